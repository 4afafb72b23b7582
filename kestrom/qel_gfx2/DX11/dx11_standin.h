// Our stand-in for the Direct3D 11, DXGI and shader-compiler calls the Direct3D back end makes. Direct3D does not
// exist here: the stand-in creates and tracks the objects the back end asks for, keeps the descriptions it was
// given and the calls made on the immediate context, and draws nothing. Tests read the kept descriptions back, make
// a chosen call fail, and check that every object was released. Objects are reference counted as the real ones
// are: a creation hands out one reference, views keep their resource alive and the immediate context keeps what is
// bound to it until it is unbound or its state is cleared.
#pragma once

#include "DX11/gfx_dx11_formats.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NDx11Standin
{
// Result codes: negative values are failures, 0 and above success (S_FALSE and the DXGI status codes included).
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_STATUS_OCCLUDED = 0x087A0001;

inline bool Failed(HRESULT result)
{
    return result < 0;
}

// Feature levels, driver types and device flags.
constexpr int32_t FEATURE_LEVEL_9_1 = 0x9100;
constexpr int32_t FEATURE_LEVEL_9_2 = 0x9200;
constexpr int32_t FEATURE_LEVEL_9_3 = 0x9300;
constexpr int32_t FEATURE_LEVEL_10_0 = 0xa000;
constexpr int32_t FEATURE_LEVEL_10_1 = 0xa100;
constexpr int32_t FEATURE_LEVEL_11_0 = 0xb000;
constexpr int32_t FEATURE_LEVEL_11_1 = 0xb100;
constexpr int32_t DRIVER_TYPE_UNKNOWN = 0;
constexpr int32_t DRIVER_TYPE_HARDWARE = 1;
constexpr uint32_t CREATE_DEVICE_DEBUG = 0x2;
constexpr uint32_t CREATE_DEVICE_BGRA_SUPPORT = 0x20;
constexpr uint32_t SDK_VERSION = 7;
constexpr uint32_t RLDO_DETAIL = 2;

// Resource usages, bind, CPU-access and misc flags.
constexpr uint32_t USAGE_DEFAULT = 0;
constexpr uint32_t USAGE_IMMUTABLE = 1;
constexpr uint32_t USAGE_DYNAMIC = 2;
constexpr uint32_t USAGE_STAGING = 3;
constexpr uint32_t BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t BIND_RENDER_TARGET = 0x20;
constexpr uint32_t BIND_DEPTH_STENCIL = 0x40;
constexpr uint32_t BIND_UNORDERED_ACCESS = 0x80;
constexpr uint32_t CPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t CPU_ACCESS_READ = 0x20000;
constexpr uint32_t MISC_TEXTURECUBE = 0x4;
constexpr uint32_t MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr uint32_t MISC_BUFFER_STRUCTURED = 0x40;

// Map types and flags, clear flags, query reads.
constexpr uint32_t MAP_READ = 1;
constexpr uint32_t MAP_WRITE = 2;
constexpr uint32_t MAP_READ_WRITE = 3;
constexpr uint32_t MAP_WRITE_DISCARD = 4;
constexpr uint32_t MAP_WRITE_NO_OVERWRITE = 5;
constexpr uint32_t MAP_FLAG_DO_NOT_WAIT = 0x100000;
constexpr uint32_t CLEAR_DEPTH = 0x1;
constexpr uint32_t CLEAR_STENCIL = 0x2;
constexpr uint32_t ASYNC_GETDATA_DONOTFLUSH = 0x1;

// Query kinds.
constexpr uint32_t QUERY_EVENT = 0;
constexpr uint32_t QUERY_OCCLUSION = 1;
constexpr uint32_t QUERY_TIMESTAMP = 2;
constexpr uint32_t QUERY_TIMESTAMP_DISJOINT = 3;
constexpr uint32_t QUERY_OCCLUSION_PREDICATE = 5;

// View dimensions, each kind of view with its own numbering.
enum ESrvDimension : int32_t
{
    SRV_DIMENSION_UNKNOWN = 0,
    SRV_DIMENSION_BUFFER = 1,
    SRV_DIMENSION_TEXTURE1D = 2,
    SRV_DIMENSION_TEXTURE1DARRAY = 3,
    SRV_DIMENSION_TEXTURE2D = 4,
    SRV_DIMENSION_TEXTURE2DARRAY = 5,
    SRV_DIMENSION_TEXTURE2DMS = 6,
    SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    SRV_DIMENSION_TEXTURE3D = 8,
    SRV_DIMENSION_TEXTURECUBE = 9,
    SRV_DIMENSION_TEXTURECUBEARRAY = 10,
};
enum ERtvDimension : int32_t
{
    RTV_DIMENSION_UNKNOWN = 0,
    RTV_DIMENSION_BUFFER = 1,
    RTV_DIMENSION_TEXTURE1D = 2,
    RTV_DIMENSION_TEXTURE1DARRAY = 3,
    RTV_DIMENSION_TEXTURE2D = 4,
    RTV_DIMENSION_TEXTURE2DARRAY = 5,
    RTV_DIMENSION_TEXTURE2DMS = 6,
    RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    RTV_DIMENSION_TEXTURE3D = 8,
};
enum EDsvDimension : int32_t
{
    DSV_DIMENSION_UNKNOWN = 0,
    DSV_DIMENSION_TEXTURE1D = 1,
    DSV_DIMENSION_TEXTURE1DARRAY = 2,
    DSV_DIMENSION_TEXTURE2D = 3,
    DSV_DIMENSION_TEXTURE2DARRAY = 4,
    DSV_DIMENSION_TEXTURE2DMS = 5,
    DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};
constexpr int32_t UAV_DIMENSION_BUFFER = 1;

// Pipeline codes.
constexpr uint32_t FILTER_ANISOTROPIC = 0x55;
constexpr uint32_t FILTER_COMPARISON_ANISOTROPIC = 0xD5;
constexpr uint32_t INPUT_PER_VERTEX_DATA = 0;
constexpr uint32_t INPUT_PER_INSTANCE_DATA = 1;
constexpr uint32_t DEPTH_WRITE_MASK_ZERO = 0;
constexpr uint32_t DEPTH_WRITE_MASK_ALL = 1;
constexpr uint32_t FILL_WIREFRAME = 2;
constexpr uint32_t FILL_SOLID = 3;
constexpr uint32_t CULL_NONE = 1;
constexpr uint32_t CULL_FRONT = 2;
constexpr uint32_t CULL_BACK = 3;
constexpr uint32_t TOPOLOGY_UNDEFINED = 0;

// DXGI.
constexpr uint32_t DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr uint32_t DXGI_MWA_NO_ALT_ENTER = 0x2;

// Compiler flags.
constexpr uint32_t COMPILE_DEBUG = 0x1;
constexpr uint32_t COMPILE_SKIP_OPTIMIZATION = 0x4;
constexpr uint32_t COMPILE_PREFER_FLOW_CONTROL = 0x400;

// Objects ----------------------------------------------------------------------------------------------------------

enum class EObjectKind : int32_t
{
    Factory,
    Adapter,
    Device,
    DeviceContext,
    DxgiDevice,
    InfoQueue,
    Debug,
    SwapChain,
    Buffer,
    Texture1D,
    Texture2D,
    Texture3D,
    ShaderResourceView,
    RenderTargetView,
    DepthStencilView,
    UnorderedAccessView,
    VertexShader,
    PixelShader,
    ComputeShader,
    InputLayout,
    SamplerState,
    BlendState,
    DepthStencilState,
    RasterizerState,
    Query,
    Predicate,
    Blob,
    Count,
};

const char* GetObjectKindName(EObjectKind kind);

// Every stand-in object: counted references (the creator gets the first), registered with the process-wide tracker
// from construction to destruction.
class CObject
{
public:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    uint32_t AddRef();
    // Destroys the object when the last reference goes; returns the references left.
    uint32_t Release();
    EObjectKind GetKind() const { return m_Kind; }
    uint64_t GetId() const { return m_Id; }
    uint32_t GetRefCount() const { return m_RefCount.load(); }

protected:
    explicit CObject(EObjectKind kind);
    virtual ~CObject();

private:
    std::atomic<uint32_t> m_RefCount{1};
    EObjectKind m_Kind;
    uint64_t m_Id;
};

// An owning reference to a stand-in object, released when it goes.
template <typename T>
class CRef
{
public:
    CRef() = default;
    CRef(const CRef& other) : m_Object(other.m_Object)
    {
        if (m_Object)
            m_Object->AddRef();
    }
    CRef(CRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    ~CRef() { Reset(); }
    CRef& operator=(const CRef& other)
    {
        Assign(other.m_Object);
        return *this;
    }
    CRef& operator=(CRef&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_Object = other.m_Object;
            other.m_Object = nullptr;
        }
        return *this;
    }
    // Takes a new reference to the object.
    void Assign(T* object)
    {
        if (object == m_Object)
            return;
        if (object)
            object->AddRef();
        Reset();
        m_Object = object;
    }
    void Reset()
    {
        T* object = m_Object;
        m_Object = nullptr;
        if (object)
            object->Release();
    }
    // The slot an out-parameter call fills; what was held is released first.
    T** Put()
    {
        Reset();
        return &m_Object;
    }
    void Swap(CRef& other) { std::swap(m_Object, other.m_Object); }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

// Descriptions ------------------------------------------------------------------------------------------------------

struct SSubresourceData
{
    const void* m_SysMem = nullptr;
    uint32_t m_SysMemPitch = 0;
    uint32_t m_SysMemSlicePitch = 0;
};

struct SBufferDesc
{
    uint32_t m_ByteWidth = 0;
    uint32_t m_Usage = USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CpuAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
    uint32_t m_StructureByteStride = 0;
};

// One description for the three texture dimensions; a 1D texture has height and depth 1, a 2D one depth 1.
struct STextureDesc
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 1;
    uint32_t m_Depth = 1;
    uint32_t m_MipLevels = 1;
    uint32_t m_ArraySize = 1;
    EDxgiFormat m_Format = EDxgiFormat::UNKNOWN;
    uint32_t m_SampleCount = 1;
    uint32_t m_SampleQuality = 0;
    uint32_t m_Usage = USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CpuAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
};

// One description for the four kinds of view; each kind reads the fields of its dimension.
struct SViewDesc
{
    EDxgiFormat m_Format = EDxgiFormat::UNKNOWN;
    int32_t m_Dimension = 0;
    uint32_t m_MipSlice = 0;
    uint32_t m_MostDetailedMip = 0;
    uint32_t m_MipLevels = 0;
    uint32_t m_FirstArraySlice = 0;
    uint32_t m_ArraySize = 0;
    uint32_t m_FirstWSlice = 0;
    uint32_t m_WSize = 0;
    uint32_t m_First2DArrayFace = 0;
    uint32_t m_NumCubes = 0;
    uint32_t m_FirstElement = 0;
    uint32_t m_NumElements = 0;
    uint32_t m_Flags = 0;
};

struct SInputElementDesc
{
    const char* m_SemanticName = nullptr;
    uint32_t m_SemanticIndex = 0;
    EDxgiFormat m_Format = EDxgiFormat::UNKNOWN;
    uint32_t m_InputSlot = 0;
    uint32_t m_AlignedByteOffset = 0;
    uint32_t m_InputSlotClass = INPUT_PER_VERTEX_DATA;
    uint32_t m_InstanceDataStepRate = 0;
};

// An input element as the layout keeps it.
struct SKeptInputElement
{
    std::string m_SemanticName;
    SInputElementDesc m_Desc;
};

struct SSamplerDesc
{
    uint32_t m_Filter = 0;
    uint32_t m_AddressU = 1;
    uint32_t m_AddressV = 1;
    uint32_t m_AddressW = 1;
    float m_MipLodBias = 0.0f;
    uint32_t m_MaxAnisotropy = 1;
    uint32_t m_ComparisonFunc = 1;
    float m_BorderColor[4] = {};
    float m_MinLod = 0.0f;
    float m_MaxLod = 0.0f;
};

struct SRenderTargetBlendDesc
{
    bool m_BlendEnable = false;
    uint32_t m_SrcBlend = 2;
    uint32_t m_DestBlend = 1;
    uint32_t m_BlendOp = 1;
    uint32_t m_SrcBlendAlpha = 2;
    uint32_t m_DestBlendAlpha = 1;
    uint32_t m_BlendOpAlpha = 1;
    uint8_t m_RenderTargetWriteMask = 15;
};

struct SBlendDesc
{
    bool m_AlphaToCoverageEnable = false;
    bool m_IndependentBlendEnable = false;
    SRenderTargetBlendDesc m_RenderTarget[8];
};

struct SDepthStencilOpDesc
{
    uint32_t m_StencilFailOp = 1;
    uint32_t m_StencilDepthFailOp = 1;
    uint32_t m_StencilPassOp = 1;
    uint32_t m_StencilFunc = 8;
};

struct SDepthStencilDesc
{
    bool m_DepthEnable = true;
    uint32_t m_DepthWriteMask = DEPTH_WRITE_MASK_ALL;
    uint32_t m_DepthFunc = 2;
    bool m_StencilEnable = false;
    uint8_t m_StencilReadMask = 0xFF;
    uint8_t m_StencilWriteMask = 0xFF;
    SDepthStencilOpDesc m_FrontFace;
    SDepthStencilOpDesc m_BackFace;
};

struct SRasterizerDesc
{
    uint32_t m_FillMode = FILL_SOLID;
    uint32_t m_CullMode = CULL_BACK;
    bool m_FrontCounterClockwise = false;
    int32_t m_DepthBias = 0;
    float m_DepthBiasClamp = 0.0f;
    float m_SlopeScaledDepthBias = 0.0f;
    bool m_DepthClipEnable = true;
    bool m_ScissorEnable = false;
    bool m_MultisampleEnable = false;
    bool m_AntialiasedLineEnable = false;
};

struct SQueryDesc
{
    uint32_t m_Query = QUERY_EVENT;
    uint32_t m_MiscFlags = 0;
};

struct SViewport
{
    float m_TopLeftX = 0.0f;
    float m_TopLeftY = 0.0f;
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_MinDepth = 0.0f;
    float m_MaxDepth = 0.0f;
};

struct SRect
{
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;
};

struct SBox
{
    uint32_t m_Left = 0;
    uint32_t m_Top = 0;
    uint32_t m_Front = 0;
    uint32_t m_Right = 0;
    uint32_t m_Bottom = 0;
    uint32_t m_Back = 0;
};

struct SMappedSubresource
{
    void* m_Data = nullptr;
    uint32_t m_RowPitch = 0;
    uint32_t m_DepthPitch = 0;
};

struct SAdapterDesc
{
    wchar_t m_Description[128] = {};
    uint32_t m_VendorId = 0;
    uint32_t m_DeviceId = 0;
    uint32_t m_SubSysId = 0;
    uint32_t m_Revision = 0;
    uint64_t m_DedicatedVideoMemory = 0;
    uint64_t m_DedicatedSystemMemory = 0;
    uint64_t m_SharedSystemMemory = 0;
};

struct SSwapChainDesc1
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    EDxgiFormat m_Format = EDxgiFormat::UNKNOWN;
    bool m_Stereo = false;
    uint32_t m_SampleCount = 1;
    uint32_t m_SampleQuality = 0;
    uint32_t m_BufferUsage = 0;
    uint32_t m_BufferCount = 0;
    uint32_t m_Scaling = 0;
    uint32_t m_SwapEffect = 0;
    uint32_t m_AlphaMode = 0;
    uint32_t m_Flags = 0;
};

// The description the older factory takes.
struct SSwapChainDesc
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_RefreshNumerator = 0;
    uint32_t m_RefreshDenominator = 0;
    EDxgiFormat m_Format = EDxgiFormat::UNKNOWN;
    uint32_t m_ScanlineOrdering = 0;
    uint32_t m_Scaling = 0;
    uint32_t m_SampleCount = 1;
    uint32_t m_SampleQuality = 0;
    uint32_t m_BufferUsage = 0;
    uint32_t m_BufferCount = 0;
    void* m_OutputWindow = nullptr;
    bool m_Windowed = true;
    uint32_t m_SwapEffect = 0;
    uint32_t m_Flags = 0;
};

// Resources and views ---------------------------------------------------------------------------------------------

// A buffer or a texture.
class CResource : public CObject
{
public:
    uint32_t GetBindFlags() const;
    uint32_t GetUsage() const;
    // Marked by a draw that reads it; a map that waits clears it.
    bool m_Busy = false;

protected:
    using CObject::CObject;
};

class CBuffer : public CResource
{
public:
    explicit CBuffer(const SBufferDesc& desc);
    const SBufferDesc& GetDesc() const { return m_Desc; }
    // The buffer's contents: the initial data, later updates, copies and what was written through a map.
    std::vector<uint8_t> m_Bytes;

private:
    SBufferDesc m_Desc;
};

class CTexture : public CResource
{
public:
    CTexture(EObjectKind kind, const STextureDesc& desc);
    const STextureDesc& GetDesc() const { return m_Desc; }
    // The records the texture was created with (pointers are not kept valid; only whether one was given).
    std::vector<SSubresourceData> m_InitialData;
    // Mapped memory, per subresource, while it is mapped.
    std::vector<std::vector<uint8_t>> m_Mapped;

private:
    STextureDesc m_Desc;
};

class CView : public CObject
{
public:
    CView(EObjectKind kind, CResource* resource, const SViewDesc& desc);
    const SViewDesc& GetDesc() const { return m_Desc; }
    CResource* GetResource() const { return m_Resource.Get(); }

private:
    CRef<CResource> m_Resource;
    SViewDesc m_Desc;
};

class CShader : public CObject
{
public:
    CShader(EObjectKind kind, const void* bytecode, size_t size);
    const std::vector<uint8_t>& GetBytecode() const { return m_Bytecode; }

private:
    std::vector<uint8_t> m_Bytecode;
};

class CInputLayout : public CObject
{
public:
    CInputLayout(const SInputElementDesc* elements, uint32_t count);
    const std::vector<SKeptInputElement>& GetElements() const { return m_Elements; }

private:
    std::vector<SKeptInputElement> m_Elements;
};

// A pipeline state object with the description it was made from.
template <typename TDesc, EObjectKind TKind>
class CStateObject : public CObject
{
public:
    explicit CStateObject(const TDesc& desc) : CObject(TKind), m_Desc(desc) {}
    const TDesc& GetDesc() const { return m_Desc; }

private:
    TDesc m_Desc;
};

using CSamplerState = CStateObject<SSamplerDesc, EObjectKind::SamplerState>;
using CBlendState = CStateObject<SBlendDesc, EObjectKind::BlendState>;
using CDepthStencilState = CStateObject<SDepthStencilDesc, EObjectKind::DepthStencilState>;
using CRasterizerState = CStateObject<SRasterizerDesc, EObjectKind::RasterizerState>;

// Queries and predicates. A query begun and ended answers its data after the configured number of polls.
class CQuery : public CObject
{
public:
    CQuery(EObjectKind kind, const SQueryDesc& desc);
    const SQueryDesc& GetDesc() const { return m_Desc; }
    bool IsEnded() const { return m_Ended; }

private:
    friend class CDeviceContext;
    SQueryDesc m_Desc;
    bool m_Ended = false;
    int32_t m_PollsLeft = 0;
    uint64_t m_Timestamp = 0;
    bool m_Disjoint = false;
    uint64_t m_Samples = 0;
};

class CBlob : public CObject
{
public:
    CBlob(const void* data, size_t size);
    const void* GetBufferPointer() const { return m_Bytes.data(); }
    size_t GetBufferSize() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// DXGI ------------------------------------------------------------------------------------------------------------

class CFactory;
class CDevice;
class CDeviceContext;

class CAdapter : public CObject
{
public:
    CAdapter(CFactory* factory, int32_t index);
    HRESULT GetDesc(SAdapterDesc* desc);
    // GetParent for the factory: IDXGIFactory2, or the older factory.
    HRESULT GetParentFactory2(CFactory** factory);
    HRESULT GetParentFactory(CFactory** factory);
    int32_t GetIndex() const { return m_Index; }

private:
    CRef<CFactory> m_Factory;
    int32_t m_Index;
};

class CSwapChain : public CObject
{
public:
    CSwapChain(const SSwapChainDesc1& desc, void* window, bool createdForWindowHandle);
    HRESULT GetBuffer(uint32_t index, CTexture** buffer);
    HRESULT GetDesc(SSwapChainDesc* desc);
    HRESULT Present(uint32_t syncInterval, uint32_t flags);
    const SSwapChainDesc1& GetDesc1() const { return m_Desc; }
    void* GetWindow() const { return m_Window; }
    // Made by the newer factory's call for a window handle, or by the older one.
    bool WasCreatedForWindowHandle() const { return m_CreatedForWindowHandle; }
    uint64_t GetPresentCount() const { return m_PresentCount.load(); }
    uint32_t GetLastSyncInterval() const { return m_LastSyncInterval.load(); }

private:
    SSwapChainDesc1 m_Desc;
    void* m_Window;
    bool m_CreatedForWindowHandle;
    CRef<CTexture> m_BackBuffer;
    std::atomic<uint64_t> m_PresentCount{0};
    std::atomic<uint32_t> m_LastSyncInterval{0};
};

// Both factory generations in one object; without the newer one (SetFactory2Available) its parent query fails.
class CFactory : public CObject
{
public:
    CFactory();
    HRESULT EnumAdapters(uint32_t index, CAdapter** adapter);
    HRESULT CreateSwapChainForHwnd(CDevice* device, void* window, const SSwapChainDesc1* desc, const void* fullscreen,
                                   const void* output, CSwapChain** swapChain);
    HRESULT CreateSwapChain(CDevice* device, SSwapChainDesc* desc, CSwapChain** swapChain);
    HRESULT MakeWindowAssociation(void* window, uint32_t flags);
    uint32_t GetLastAssociationFlags() const { return m_AssociationFlags; }

private:
    uint32_t m_AssociationFlags = 0;
};

HRESULT CreateDXGIFactory1(CFactory** factory);

// The DXGI face of the device.
class CDxgiDevice : public CObject
{
public:
    explicit CDxgiDevice(CAdapter* adapter);
    // GetParent for the adapter the device runs on.
    HRESULT GetParentAdapter(CAdapter** adapter);

private:
    CRef<CAdapter> m_Adapter;
};

// Debug layer -----------------------------------------------------------------------------------------------------

class CInfoQueue : public CObject
{
public:
    CInfoQueue();
    // The allow list is empty here; the denied message ids are kept in order.
    HRESULT AddStorageFilterEntries(const std::vector<uint32_t>& allowedIds, const std::vector<uint32_t>& deniedIds);
    const std::vector<uint32_t>& GetDeniedIds() const { return m_DeniedIds; }

private:
    std::vector<uint32_t> m_DeniedIds;
};

class CDebug : public CObject
{
public:
    CDebug();
    // Kept as a report (see GetLiveObjectReports).
    HRESULT ReportLiveDeviceObjects(uint32_t flags);
};

// Device ----------------------------------------------------------------------------------------------------------

// The state the immediate context holds, with references to what is bound.
struct SStageState
{
    CRef<CShader> m_Shader;
    std::array<CRef<CBuffer>, 14> m_ConstantBuffers;
    std::array<CRef<CView>, 128> m_ShaderResources;
    std::array<CRef<CSamplerState>, 16> m_Samplers;
};

struct SVertexBufferBinding
{
    CRef<CBuffer> m_Buffer;
    uint32_t m_Stride = 0;
    uint32_t m_Offset = 0;
};

// The last UpdateSubresource, as it was asked for.
struct SUpdateRecord
{
    const CResource* m_Resource = nullptr;
    uint32_t m_Subresource = 0;
    bool m_HasBox = false;
    SBox m_Box;
    uint32_t m_RowPitch = 0;
    uint32_t m_DepthPitch = 0;
};

// The immediate context. Every call is kept by name in the call list; binds change the state below.
class CDeviceContext : public CObject
{
public:
    CDeviceContext();

    void OMSetRenderTargets(uint32_t count, CView* const* views, CView* depthView);
    void ClearRenderTargetView(CView* view, const float color[4]);
    void ClearDepthStencilView(CView* view, uint32_t flags, float depth, uint8_t stencil);
    void IASetVertexBuffers(uint32_t firstSlot, uint32_t count, CBuffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets);
    void IASetIndexBuffer(CBuffer* buffer, EDxgiFormat format, uint32_t offset);
    void IASetPrimitiveTopology(uint32_t topology);
    void IASetInputLayout(CInputLayout* layout);
    // Stage 0 vertex, 1 pixel, 2 compute.
    void SetConstantBuffers(int32_t stage, uint32_t first, uint32_t count, CBuffer* const* buffers);
    void SetShaderResources(int32_t stage, uint32_t first, uint32_t count, CView* const* views);
    void SetSamplers(int32_t stage, uint32_t first, uint32_t count, CSamplerState* const* samplers);
    void SetShader(int32_t stage, CShader* shader);
    void CSSetUnorderedAccessViews(uint32_t first, uint32_t count, CView* const* views, const uint32_t* initialCounts);
    void OMSetBlendState(CBlendState* state, const float factor[4], uint32_t sampleMask);
    void OMSetDepthStencilState(CDepthStencilState* state, uint32_t stencilRef);
    void RSSetState(CRasterizerState* state);
    void RSSetViewports(uint32_t count, const SViewport* viewports);
    void RSSetScissorRects(uint32_t count, const SRect* rects);
    // A buffer reads its whole width from the data without a box, and the box's width with one.
    void UpdateSubresource(CResource* resource, uint32_t subresource, const SBox* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch);
    HRESULT Map(CResource* resource, uint32_t subresource, uint32_t type, uint32_t flags, SMappedSubresource* mapped);
    void Unmap(CResource* resource, uint32_t subresource);
    void CopySubresourceRegion(CResource* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                               uint32_t z, CResource* source, uint32_t sourceSubresource, const SBox* box);
    void CopyResource(CResource* destination, CResource* source);
    void ResolveSubresource(CResource* destination, uint32_t destinationSubresource, CResource* source,
                            uint32_t sourceSubresource, EDxgiFormat format);
    void Draw(uint32_t vertexCount, uint32_t startVertex);
    void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance);
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t startIndex,
                              int32_t baseVertex, uint32_t startInstance);
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);
    void Begin(CQuery* query);
    void End(CQuery* query);
    // S_FALSE while the data is not there yet; E_INVALIDARG for a size that does not fit the query kind.
    HRESULT GetData(CQuery* query, void* data, uint32_t size, uint32_t flags);
    void SetPredication(CQuery* predicate, bool value);
    // Unbinds everything.
    void ClearState();
    void Flush();

    // The calls made, each as its name and its plain arguments ("IASetPrimitiveTopology 35").
    std::vector<std::string> TakeCalls();
    int32_t CountCalls(const std::string& call) const;

    // What is bound now.
    SStageState m_Stages[3];
    std::array<CRef<CView>, 64> m_UnorderedAccessViews;
    std::array<SVertexBufferBinding, 32> m_VertexBuffers;
    CRef<CBuffer> m_IndexBuffer;
    EDxgiFormat m_IndexFormat = EDxgiFormat::UNKNOWN;
    uint32_t m_IndexOffset = 0;
    uint32_t m_Topology = TOPOLOGY_UNDEFINED;
    CRef<CInputLayout> m_InputLayout;
    std::array<CRef<CView>, 8> m_RenderTargets;
    CRef<CView> m_DepthStencilView;
    CRef<CBlendState> m_BlendState;
    float m_BlendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_SampleMask = 0xFFFFFFFFu;
    CRef<CDepthStencilState> m_DepthStencilState;
    uint32_t m_StencilRef = 0;
    CRef<CRasterizerState> m_RasterizerState;
    std::vector<SViewport> m_Viewports;
    std::vector<SRect> m_ScissorRects;
    CRef<CQuery> m_Predicate;
    bool m_PredicateValue = false;
    SUpdateRecord m_LastUpdate;

private:
    void AddCall(std::string call);

    std::vector<std::string> m_Calls;
};

class CDevice : public CObject
{
public:
    CDevice(CAdapter* adapter, int32_t driverType, uint32_t flags, int32_t featureLevel,
            std::vector<int32_t> requestedLevels);

    HRESULT CreateBuffer(const SBufferDesc* desc, const SSubresourceData* initialData, CBuffer** buffer);
    HRESULT CreateTexture1D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture);
    HRESULT CreateTexture2D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture);
    HRESULT CreateTexture3D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture);
    HRESULT CreateShaderResourceView(CResource* resource, const SViewDesc* desc, CView** view);
    HRESULT CreateRenderTargetView(CResource* resource, const SViewDesc* desc, CView** view);
    HRESULT CreateDepthStencilView(CResource* resource, const SViewDesc* desc, CView** view);
    HRESULT CreateUnorderedAccessView(CResource* resource, const SViewDesc* desc, CView** view);
    // The bytecode must come from the stand-in's compiler with a profile of the stage.
    HRESULT CreateVertexShader(const void* bytecode, size_t size, const void* classLinkage, CShader** shader);
    HRESULT CreatePixelShader(const void* bytecode, size_t size, const void* classLinkage, CShader** shader);
    HRESULT CreateComputeShader(const void* bytecode, size_t size, const void* classLinkage, CShader** shader);
    HRESULT CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* bytecode, size_t size,
                              CInputLayout** layout);
    HRESULT CreateSamplerState(const SSamplerDesc* desc, CSamplerState** state);
    HRESULT CreateBlendState(const SBlendDesc* desc, CBlendState** state);
    HRESULT CreateDepthStencilState(const SDepthStencilDesc* desc, CDepthStencilState** state);
    HRESULT CreateRasterizerState(const SRasterizerDesc* desc, CRasterizerState** state);
    HRESULT CreateQuery(const SQueryDesc* desc, CQuery** query);
    HRESULT CreatePredicate(const SQueryDesc* desc, CQuery** predicate);
    HRESULT CheckMultisampleQualityLevels(EDxgiFormat format, uint32_t sampleCount, uint32_t* qualityLevels);
    // QueryInterface for the DXGI device, and, on a debug device only, the info queue and the debug interface.
    HRESULT QueryDxgiDevice(CDxgiDevice** device);
    HRESULT QueryInfoQueue(CInfoQueue** queue);
    HRESULT QueryDebug(CDebug** debug);

    int32_t GetFeatureLevel() const { return m_FeatureLevel; }
    uint32_t GetCreationFlags() const { return m_Flags; }
    int32_t GetDriverType() const { return m_DriverType; }
    // The index of the adapter the device runs on.
    int32_t GetAdapterIndex() const;
    const std::vector<int32_t>& GetRequestedLevels() const { return m_RequestedLevels; }
    CDeviceContext* GetImmediateContext() const { return m_Context.Get(); }

private:
    HRESULT CreateTexture(EObjectKind kind, const STextureDesc* desc, const SSubresourceData* initialData,
                          CTexture** texture);
    HRESULT CreateView(EObjectKind kind, CResource* resource, const SViewDesc* desc, CView** view);
    HRESULT CreateShader(EObjectKind kind, const char* profilePrefix, const void* bytecode, size_t size,
                         CShader** shader);

    CRef<CAdapter> m_Adapter;
    int32_t m_DriverType;
    uint32_t m_Flags;
    int32_t m_FeatureLevel;
    std::vector<int32_t> m_RequestedLevels;
    // The device creation hands out a reference of its own.
    CRef<CDeviceContext> m_Context;
    // One per debug device, as every query for it answers the same object.
    CRef<CInfoQueue> m_InfoQueue;
};

// Creates the device on the adapter (null: the first adapter) with the first of the requested levels the stand-in
// offers, and its immediate context.
HRESULT D3D11CreateDevice(CAdapter* adapter, int32_t driverType, void* software, uint32_t flags,
                          const int32_t* featureLevels, uint32_t levelCount, uint32_t sdkVersion, CDevice** device,
                          int32_t* featureLevel, CDeviceContext** context);

// Compiler --------------------------------------------------------------------------------------------------------

// Compiles "main" for the profile: bytes derived from the profile, the flags and the source; a source holding a
// marker made bad by a test fails with "memory(line,col): error ..." at the marker. The definitions, the include
// handler and the second flags are not used.
HRESULT D3DCompile(const void* source, size_t length, const char* sourceName, const void* defines, void* include,
                   const char* entryPoint, const char* target, uint32_t flags1, uint32_t flags2, CBlob** code,
                   CBlob** errors);
// The profile a compiled bytecode was made for; empty for bytes that are no stand-in bytecode.
std::string GetBytecodeProfile(const void* bytecode, size_t size);

// Platform services ------------------------------------------------------------------------------------------------

// The system's text for a result code, or false when it has none.
bool FormatResultMessage(HRESULT result, std::string& text);
// Gives up the rest of the thread's time slice (what a sleep of 0 does).
void YieldThread();

// Test controls ----------------------------------------------------------------------------------------------------

// The adapters the stand-in offers, in order.
const std::vector<SAdapterDesc>& GetAdapterDescs();

// Makes the named call return the result: after skip calls, for times calls (negative: until reset). Names are the
// call names ("CreateBuffer", "D3D11CreateDevice", "Present") and, where two interfaces share a name,
// "Adapter::GetDesc", "SwapChain::GetDesc", "QueryInterface(IDXGIDevice)", "GetParent(IDXGIAdapter)",
// "GetParent(IDXGIFactory2)", "GetParent(IDXGIFactory)". A success code given to Present is returned as it is.
void InjectResult(const char* call, HRESULT result, int32_t times = 1, int32_t skip = 0);
// A source holding the marker does not compile.
void MarkSourceBad(const std::string& marker);
// The highest feature level devices get (11_0 unless set).
void SetMaxFeatureLevel(int32_t level);
void SetFactory2Available(bool available);
// Polls a query answers S_FALSE to after it ended (0 unless set).
void SetQueryLatency(int32_t polls);
// Timestamp-disjoint queries ended while set report their frame as disjoint.
void SetDisjoint(bool disjoint);
void SetOcclusionSamples(uint64_t samples);
// Back buffers are no larger than this (as for a window smaller than asked for); 0 for no limit.
void SetMaxBackBufferSize(uint32_t width, uint32_t height);
// Clears every injection, mark and setting above and the counters below; objects stay.
void ResetStandin();

int32_t GetLiveObjectCount();
int32_t GetLiveObjectCount(EObjectKind kind);
// "Kind#id" of each live object, for failure messages.
std::string DescribeLiveObjects();
int32_t GetCompileCount();
int32_t GetYieldCount();
// The flags of each live-object report made through a debug interface.
std::vector<uint32_t> GetLiveObjectReports();
}  // namespace NDx11Standin

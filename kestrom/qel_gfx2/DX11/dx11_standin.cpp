#include "DX11/dx11_standin.h"

#include "text/qel_text.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace NDx11Standin
{
namespace
{
// Every live object, for the live counts and reports.
struct STracker
{
    std::mutex m_Mutex;
    std::map<uint64_t, CObject*> m_Objects;
    uint64_t m_NextId = 1;
};

// Never destroyed: objects may go while the process exits.
STracker& GetTracker()
{
    static STracker* tracker = new STracker;
    return *tracker;
}

struct SInjection
{
    std::string m_Call;
    HRESULT m_Result;
    int32_t m_Times;
    int32_t m_Skip;
};

struct SSettings
{
    std::mutex m_Mutex;
    std::vector<SInjection> m_Injections;
    std::vector<std::string> m_BadMarkers;
    int32_t m_MaxFeatureLevel = FEATURE_LEVEL_11_0;
    bool m_Factory2Available = true;
    int32_t m_QueryLatency = 0;
    bool m_Disjoint = false;
    uint64_t m_OcclusionSamples = 0;
    uint32_t m_MaxBackBufferWidth = 0;
    uint32_t m_MaxBackBufferHeight = 0;
    std::vector<uint32_t> m_LiveObjectReports;
    uint64_t m_Timestamp = 0;
};

SSettings& GetSettings()
{
    static SSettings* settings = new SSettings;
    return *settings;
}

// Tests change one setting at a time while stand-in calls may read them from other threads.
template <typename T, typename V>
void SetUnderLock(T SSettings::*member, V value)
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    settings.*member = value;
}

std::atomic<int32_t> s_CompileCount{0};
std::atomic<int32_t> s_YieldCount{0};

// True, with the result, when a test made this call fail (or answer with a status).
bool TakeInjected(const char* call, HRESULT& result)
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    for (SInjection& injection : settings.m_Injections)
    {
        if (injection.m_Call != call || injection.m_Times == 0)
            continue;
        if (injection.m_Skip > 0)
        {
            --injection.m_Skip;
            return false;
        }
        if (injection.m_Times > 0)
            --injection.m_Times;
        result = injection.m_Result;
        return true;
    }
    return false;
}

// A failure a test asked for; status codes are not failures.
#define STANDIN_INJECTED_FAILURE(call)                                                                                 \
    do                                                                                                                 \
    {                                                                                                                  \
        HRESULT injected = S_OK;                                                                                       \
        if (TakeInjected(call, injected) && Failed(injected))                                                          \
            return injected;                                                                                           \
    } while (false)

// kind, name
const char* const kKindNames[] = {
    "Factory",
    "Adapter",
    "Device",
    "DeviceContext",
    "DxgiDevice",
    "InfoQueue",
    "Debug",
    "SwapChain",
    "Buffer",
    "Texture1D",
    "Texture2D",
    "Texture3D",
    "ShaderResourceView",
    "RenderTargetView",
    "DepthStencilView",
    "UnorderedAccessView",
    "VertexShader",
    "PixelShader",
    "ComputeShader",
    "InputLayout",
    "SamplerState",
    "BlendState",
    "DepthStencilState",
    "RasterizerState",
    "Query",
    "Predicate",
    "Blob",
};
static_assert(std::size(kKindNames) == static_cast<size_t>(EObjectKind::Count), "one name per kind");

// result, text
struct SResultText
{
    HRESULT m_Result;
    const char* m_Text;
};
const SResultText kResultTexts[] = {
    {E_FAIL, "Unspecified failure."},
    {E_INVALIDARG, "One or more arguments are not valid."},
    {E_OUTOFMEMORY, "Not enough memory to complete the call."},
    {E_NOINTERFACE, "The object does not offer the requested interface."},
    {DXGI_ERROR_INVALID_CALL, "The call is not valid for the object in its current state."},
    {DXGI_ERROR_NOT_FOUND, "The object was not found."},
    {DXGI_ERROR_DEVICE_REMOVED, "The graphics device was removed."},
    {DXGI_ERROR_WAS_STILL_DRAWING, "The GPU is still using the resource."},
};

// The profiles the compiler knows.
const char* const kProfiles[] = {
    "vs_4_0_level_9_1", "ps_4_0_level_9_1", "vs_4_0_level_9_3", "ps_4_0_level_9_3", "vs_4_0", "ps_4_0",
    "cs_4_0",           "vs_4_1",           "ps_4_1",           "cs_4_1",           "vs_5_0", "ps_5_0",
    "cs_5_0",           "vs_5_1",           "ps_5_1",           "cs_5_1",
};

// Stand-in bytecode: tag, profile, flags, source length, source hash.
constexpr char kBytecodeTag[4] = {'S', 'B', 'C', '1'};
constexpr size_t kProfileBytes = 24;
constexpr size_t kBytecodeSize = 4 + kProfileBytes + 4 + 4 + 8;

uint64_t HashBytes(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t index = 0; index < size; ++index)
        hash = (hash ^ bytes[index]) * 0x100000001B3ull;
    return hash;
}

void PutU32(uint8_t* at, uint32_t value)
{
    for (int32_t index = 0; index < 4; ++index)
        at[index] = static_cast<uint8_t>(value >> (8 * index));
}

bool IsDepthFormat(EDxgiFormat format)
{
    return format == EDxgiFormat::D16_UNORM || format == EDxgiFormat::D24_UNORM_S8_UINT ||
           format == EDxgiFormat::D32_FLOAT || format == EDxgiFormat::D32_FLOAT_S8X24_UINT;
}

bool IsDisplayFormat(EDxgiFormat format)
{
    return format == EDxgiFormat::B8G8R8A8_UNORM || format == EDxgiFormat::R8G8B8A8_UNORM ||
           format == EDxgiFormat::B8G8R8A8_UNORM_SRGB || format == EDxgiFormat::R8G8B8A8_UNORM_SRGB ||
           format == EDxgiFormat::R16G16B16A16_FLOAT;
}

bool IsInRange(uint32_t value, uint32_t low, uint32_t high)
{
    return value >= low && value <= high;
}

// Blend factors exist from 1 to 19 without 12 and 13.
bool IsBlendFactor(uint32_t value)
{
    return IsInRange(value, 1, 19) && value != 12 && value != 13;
}

// What the device reads of initial data: the checksum keeps the reads from being dropped.
std::atomic<uint64_t> s_ReadSink{0};

void ReadBytes(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (size_t index = 0; index < size; ++index)
        sum += bytes[index];
    s_ReadSink.fetch_add(sum, std::memory_order_relaxed);
}

// A call as the call list keeps it.
#define STANDIN_CALL(...)                                                                                              \
    [&] {                                                                                                              \
        char text[256];                                                                                                \
        FormatToBuffer256(text, __VA_ARGS__);                                                                          \
        return std::string(text);                                                                                      \
    }()

const char* const kStageNames[] = {"VS", "PS", "CS"};

// The size of a mip level's side.
uint32_t MipSide(uint32_t side, uint32_t mip)
{
    return std::max(1u, side >> std::min(mip, 31u));
}
}  // namespace

const char* GetObjectKindName(EObjectKind kind)
{
    const int32_t index = static_cast<int32_t>(kind);
    return index >= 0 && index < static_cast<int32_t>(EObjectKind::Count) ? kKindNames[index] : "Unknown";
}

// Objects --------------------------------------------------------------------------------------------------------

CObject::CObject(EObjectKind kind) : m_Kind(kind)
{
    STracker& tracker = GetTracker();
    std::lock_guard<std::mutex> lock(tracker.m_Mutex);
    m_Id = tracker.m_NextId++;
    tracker.m_Objects[m_Id] = this;
}

CObject::~CObject()
{
    STracker& tracker = GetTracker();
    std::lock_guard<std::mutex> lock(tracker.m_Mutex);
    tracker.m_Objects.erase(m_Id);
}

uint32_t CObject::AddRef()
{
    return m_RefCount.fetch_add(1) + 1;
}

uint32_t CObject::Release()
{
    const uint32_t left = m_RefCount.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

uint32_t CResource::GetBindFlags() const
{
    if (GetKind() == EObjectKind::Buffer)
        return static_cast<const CBuffer*>(this)->GetDesc().m_BindFlags;
    return static_cast<const CTexture*>(this)->GetDesc().m_BindFlags;
}

uint32_t CResource::GetUsage() const
{
    if (GetKind() == EObjectKind::Buffer)
        return static_cast<const CBuffer*>(this)->GetDesc().m_Usage;
    return static_cast<const CTexture*>(this)->GetDesc().m_Usage;
}

CBuffer::CBuffer(const SBufferDesc& desc) : CResource(EObjectKind::Buffer), m_Bytes(desc.m_ByteWidth), m_Desc(desc)
{
}

CTexture::CTexture(EObjectKind kind, const STextureDesc& desc) : CResource(kind), m_Desc(desc)
{
}

CView::CView(EObjectKind kind, CResource* resource, const SViewDesc& desc) : CObject(kind), m_Desc(desc)
{
    m_Resource.Assign(resource);
}

CShader::CShader(EObjectKind kind, const void* bytecode, size_t size)
    : CObject(kind), m_Bytecode(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + size)
{
}

CInputLayout::CInputLayout(const SInputElementDesc* elements, uint32_t count) : CObject(EObjectKind::InputLayout)
{
    for (uint32_t index = 0; index < count; ++index)
    {
        SKeptInputElement element;
        element.m_SemanticName = elements[index].m_SemanticName;
        element.m_Desc = elements[index];
        element.m_Desc.m_SemanticName = nullptr;
        m_Elements.push_back(std::move(element));
    }
}

CQuery::CQuery(EObjectKind kind, const SQueryDesc& desc) : CObject(kind), m_Desc(desc)
{
}

CBlob::CBlob(const void* data, size_t size)
    : CObject(EObjectKind::Blob), m_Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{
}

// DXGI --------------------------------------------------------------------------------------------------------------

CAdapter::CAdapter(CFactory* factory, int32_t index) : CObject(EObjectKind::Adapter), m_Index(index)
{
    m_Factory.Assign(factory);
}

HRESULT CAdapter::GetDesc(SAdapterDesc* desc)
{
    STANDIN_INJECTED_FAILURE("Adapter::GetDesc");
    if (!desc)
        return E_INVALIDARG;
    *desc = GetAdapterDescs()[static_cast<size_t>(m_Index)];
    return S_OK;
}

HRESULT CAdapter::GetParentFactory2(CFactory** factory)
{
    STANDIN_INJECTED_FAILURE("GetParent(IDXGIFactory2)");
    if (!factory)
        return E_INVALIDARG;
    bool available = false;
    {
        SSettings& settings = GetSettings();
        std::lock_guard<std::mutex> lock(settings.m_Mutex);
        available = settings.m_Factory2Available;
    }
    if (!available)
    {
        *factory = nullptr;
        return E_NOINTERFACE;
    }
    m_Factory->AddRef();
    *factory = m_Factory.Get();
    return S_OK;
}

HRESULT CAdapter::GetParentFactory(CFactory** factory)
{
    STANDIN_INJECTED_FAILURE("GetParent(IDXGIFactory)");
    if (!factory)
        return E_INVALIDARG;
    m_Factory->AddRef();
    *factory = m_Factory.Get();
    return S_OK;
}

CSwapChain::CSwapChain(const SSwapChainDesc1& desc, void* window, bool createdForWindowHandle)
    : CObject(EObjectKind::SwapChain), m_Desc(desc), m_Window(window), m_CreatedForWindowHandle(createdForWindowHandle)
{
    STextureDesc buffer;
    buffer.m_Width = desc.m_Width;
    buffer.m_Height = desc.m_Height;
    buffer.m_Format = desc.m_Format;
    buffer.m_BindFlags = BIND_RENDER_TARGET;
    *m_BackBuffer.Put() = new CTexture(EObjectKind::Texture2D, buffer);
}

HRESULT CSwapChain::GetBuffer(uint32_t index, CTexture** buffer)
{
    STANDIN_INJECTED_FAILURE("GetBuffer");
    // A discarding chain lets only its first buffer be reached.
    if (!buffer || index != 0)
        return DXGI_ERROR_INVALID_CALL;
    m_BackBuffer->AddRef();
    *buffer = m_BackBuffer.Get();
    return S_OK;
}

HRESULT CSwapChain::GetDesc(SSwapChainDesc* desc)
{
    STANDIN_INJECTED_FAILURE("SwapChain::GetDesc");
    if (!desc)
        return E_INVALIDARG;
    *desc = SSwapChainDesc();
    desc->m_Width = m_Desc.m_Width;
    desc->m_Height = m_Desc.m_Height;
    desc->m_Format = m_Desc.m_Format;
    desc->m_SampleCount = m_Desc.m_SampleCount;
    desc->m_SampleQuality = m_Desc.m_SampleQuality;
    desc->m_BufferUsage = m_Desc.m_BufferUsage;
    desc->m_BufferCount = m_Desc.m_BufferCount;
    desc->m_OutputWindow = m_Window;
    desc->m_SwapEffect = m_Desc.m_SwapEffect;
    desc->m_Flags = m_Desc.m_Flags;
    return S_OK;
}

HRESULT CSwapChain::Present(uint32_t syncInterval, uint32_t flags)
{
    HRESULT injected = S_OK;
    if (TakeInjected("Present", injected))
        return injected;
    if (syncInterval > 4)
        return DXGI_ERROR_INVALID_CALL;
    m_LastSyncInterval = syncInterval;
    ++m_PresentCount;
    return S_OK;
}

CFactory::CFactory() : CObject(EObjectKind::Factory)
{
}

HRESULT CreateDXGIFactory1(CFactory** factory)
{
    STANDIN_INJECTED_FAILURE("CreateDXGIFactory1");
    if (!factory)
        return E_INVALIDARG;
    *factory = new CFactory;
    return S_OK;
}

HRESULT CFactory::EnumAdapters(uint32_t index, CAdapter** adapter)
{
    STANDIN_INJECTED_FAILURE("EnumAdapters");
    if (!adapter)
        return E_INVALIDARG;
    *adapter = nullptr;
    if (index >= GetAdapterDescs().size())
        return DXGI_ERROR_NOT_FOUND;
    *adapter = new CAdapter(this, static_cast<int32_t>(index));
    return S_OK;
}

namespace
{
// A chain's buffers take the window's size where the description asks for 0, and no more than the limit.
void SettleBufferSize(void* window, uint32_t& width, uint32_t& height)
{
    if (width == 0 || height == 0)
    {
        int windowWidth = 8;
        int windowHeight = 8;
        if (window)
            SDL_GetWindowSize(static_cast<SDL_Window*>(window), &windowWidth, &windowHeight);
        width = width == 0 ? static_cast<uint32_t>(std::max(windowWidth, 1)) : width;
        height = height == 0 ? static_cast<uint32_t>(std::max(windowHeight, 1)) : height;
    }
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    if (settings.m_MaxBackBufferWidth > 0)
        width = std::min(width, settings.m_MaxBackBufferWidth);
    if (settings.m_MaxBackBufferHeight > 0)
        height = std::min(height, settings.m_MaxBackBufferHeight);
}

HRESULT CheckSwapChainDesc(const SSwapChainDesc1& desc)
{
    if (!IsDisplayFormat(desc.m_Format) || desc.m_BufferCount < 1 || desc.m_SampleCount < 1 ||
        (desc.m_BufferUsage & DXGI_USAGE_RENDER_TARGET_OUTPUT) == 0)
        return E_INVALIDARG;
    return S_OK;
}
}  // namespace

HRESULT CFactory::CreateSwapChainForHwnd(CDevice* device, void* window, const SSwapChainDesc1* desc, const void*,
                                         const void*, CSwapChain** swapChain)
{
    STANDIN_INJECTED_FAILURE("CreateSwapChainForHwnd");
    if (!device || !desc || !swapChain)
        return E_INVALIDARG;
    SSwapChainDesc1 settled = *desc;
    if (Failed(CheckSwapChainDesc(settled)))
        return E_INVALIDARG;
    SettleBufferSize(window, settled.m_Width, settled.m_Height);
    *swapChain = new CSwapChain(settled, window, true);
    return S_OK;
}

HRESULT CFactory::CreateSwapChain(CDevice* device, SSwapChainDesc* desc, CSwapChain** swapChain)
{
    STANDIN_INJECTED_FAILURE("CreateSwapChain");
    if (!device || !desc || !swapChain || !desc->m_Windowed)
        return E_INVALIDARG;
    SSwapChainDesc1 settled;
    settled.m_Width = desc->m_Width;
    settled.m_Height = desc->m_Height;
    settled.m_Format = desc->m_Format;
    settled.m_SampleCount = desc->m_SampleCount;
    settled.m_SampleQuality = desc->m_SampleQuality;
    settled.m_BufferUsage = desc->m_BufferUsage;
    settled.m_BufferCount = desc->m_BufferCount;
    settled.m_SwapEffect = desc->m_SwapEffect;
    settled.m_Flags = desc->m_Flags;
    if (Failed(CheckSwapChainDesc(settled)))
        return E_INVALIDARG;
    SettleBufferSize(desc->m_OutputWindow, settled.m_Width, settled.m_Height);
    *swapChain = new CSwapChain(settled, desc->m_OutputWindow, false);
    return S_OK;
}

HRESULT CFactory::MakeWindowAssociation(void*, uint32_t flags)
{
    STANDIN_INJECTED_FAILURE("MakeWindowAssociation");
    m_AssociationFlags = flags;
    return S_OK;
}

CDxgiDevice::CDxgiDevice(CAdapter* adapter) : CObject(EObjectKind::DxgiDevice)
{
    m_Adapter.Assign(adapter);
}

HRESULT CDxgiDevice::GetParentAdapter(CAdapter** adapter)
{
    STANDIN_INJECTED_FAILURE("GetParent(IDXGIAdapter)");
    if (!adapter)
        return E_INVALIDARG;
    m_Adapter->AddRef();
    *adapter = m_Adapter.Get();
    return S_OK;
}

// Debug layer -------------------------------------------------------------------------------------------------------

CInfoQueue::CInfoQueue() : CObject(EObjectKind::InfoQueue)
{
}

HRESULT CInfoQueue::AddStorageFilterEntries(const std::vector<uint32_t>&, const std::vector<uint32_t>& deniedIds)
{
    STANDIN_INJECTED_FAILURE("AddStorageFilterEntries");
    m_DeniedIds.insert(m_DeniedIds.end(), deniedIds.begin(), deniedIds.end());
    return S_OK;
}

CDebug::CDebug() : CObject(EObjectKind::Debug)
{
}

HRESULT CDebug::ReportLiveDeviceObjects(uint32_t flags)
{
    STANDIN_INJECTED_FAILURE("ReportLiveDeviceObjects");
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    settings.m_LiveObjectReports.push_back(flags);
    return S_OK;
}

// Device --------------------------------------------------------------------------------------------------------

CDevice::CDevice(CAdapter* adapter, int32_t driverType, uint32_t flags, int32_t featureLevel,
                 std::vector<int32_t> requestedLevels)
    : CObject(EObjectKind::Device), m_DriverType(driverType), m_Flags(flags), m_FeatureLevel(featureLevel),
      m_RequestedLevels(std::move(requestedLevels))
{
    m_Adapter.Assign(adapter);
    *m_Context.Put() = new CDeviceContext;
    if (m_Flags & CREATE_DEVICE_DEBUG)
        *m_InfoQueue.Put() = new CInfoQueue;
}

int32_t CDevice::GetAdapterIndex() const
{
    return m_Adapter ? m_Adapter->GetIndex() : -1;
}

HRESULT CDevice::CreateBuffer(const SBufferDesc* desc, const SSubresourceData* initialData, CBuffer** buffer)
{
    STANDIN_INJECTED_FAILURE("CreateBuffer");
    if (!desc || !buffer || desc->m_ByteWidth == 0)
        return E_INVALIDARG;
    const bool constant = (desc->m_BindFlags & BIND_CONSTANT_BUFFER) != 0;
    // Constant buffers come in whole registers, at most 4096 of them, and bind as nothing else.
    if (constant &&
        (desc->m_ByteWidth % 16 != 0 || desc->m_ByteWidth > 65536 || desc->m_BindFlags != BIND_CONSTANT_BUFFER))
        return E_INVALIDARG;
    if (desc->m_Usage == USAGE_IMMUTABLE && (!initialData || !initialData->m_SysMem))
        return E_INVALIDARG;
    if (desc->m_Usage == USAGE_DYNAMIC && (desc->m_CpuAccessFlags & CPU_ACCESS_WRITE) == 0)
        return E_INVALIDARG;
    if (desc->m_Usage == USAGE_STAGING && desc->m_BindFlags != 0)
        return E_INVALIDARG;
    if ((desc->m_MiscFlags & MISC_BUFFER_STRUCTURED) != 0 &&
        (desc->m_StructureByteStride == 0 || desc->m_ByteWidth % desc->m_StructureByteStride != 0))
        return E_INVALIDARG;
    if (initialData && !initialData->m_SysMem)
        return E_INVALIDARG;
    CBuffer* created = new CBuffer(*desc);
    // The whole width is read from the initial data.
    if (initialData)
        std::memcpy(created->m_Bytes.data(), initialData->m_SysMem, desc->m_ByteWidth);
    *buffer = created;
    return S_OK;
}

HRESULT CDevice::CreateTexture(EObjectKind kind, const STextureDesc* desc, const SSubresourceData* initialData,
                               CTexture** texture)
{
    if (!desc || !texture || desc->m_Width == 0 || desc->m_Height == 0 || desc->m_Depth == 0 ||
        desc->m_ArraySize == 0 || desc->m_SampleCount == 0 || desc->m_Format == EDxgiFormat::UNKNOWN)
        return E_INVALIDARG;
    if ((desc->m_MiscFlags & MISC_TEXTURECUBE) != 0 && desc->m_ArraySize % 6 != 0)
        return E_INVALIDARG;
    if (desc->m_Usage == USAGE_IMMUTABLE && !initialData)
        return E_INVALIDARG;
    const uint32_t mips = std::max(desc->m_MipLevels, 1u);
    const uint32_t count = mips * desc->m_ArraySize;
    if (initialData)
    {
        // Every subresource's data is read; a missing one is refused as the real call does.
        for (uint32_t index = 0; index < count; ++index)
        {
            const SSubresourceData& data = initialData[index];
            if (!data.m_SysMem || data.m_SysMemPitch == 0)
                return E_INVALIDARG;
            const uint32_t mip = index % mips;
            const uint64_t bytes = kind == EObjectKind::Texture3D
                                       ? uint64_t{data.m_SysMemSlicePitch} * MipSide(desc->m_Depth, mip)
                                   : kind == EObjectKind::Texture2D ? uint64_t{data.m_SysMemSlicePitch}
                                                                    : uint64_t{data.m_SysMemPitch};
            ReadBytes(data.m_SysMem, static_cast<size_t>(bytes));
        }
    }
    CTexture* created = new CTexture(kind, *desc);
    if (initialData)
        created->m_InitialData.assign(initialData, initialData + count);
    *texture = created;
    return S_OK;
}

HRESULT CDevice::CreateTexture1D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture)
{
    STANDIN_INJECTED_FAILURE("CreateTexture1D");
    if (desc && (desc->m_Height != 1 || desc->m_Depth != 1))
        return E_INVALIDARG;
    return CreateTexture(EObjectKind::Texture1D, desc, initialData, texture);
}

HRESULT CDevice::CreateTexture2D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture)
{
    STANDIN_INJECTED_FAILURE("CreateTexture2D");
    if (desc && desc->m_Depth != 1)
        return E_INVALIDARG;
    return CreateTexture(EObjectKind::Texture2D, desc, initialData, texture);
}

HRESULT CDevice::CreateTexture3D(const STextureDesc* desc, const SSubresourceData* initialData, CTexture** texture)
{
    STANDIN_INJECTED_FAILURE("CreateTexture3D");
    if (desc && desc->m_ArraySize != 1)
        return E_INVALIDARG;
    return CreateTexture(EObjectKind::Texture3D, desc, initialData, texture);
}

HRESULT CDevice::CreateView(EObjectKind kind, CResource* resource, const SViewDesc* desc, CView** view)
{
    if (!resource || !desc || !view || desc->m_Dimension == 0)
        return E_INVALIDARG;
    uint32_t needed = BIND_SHADER_RESOURCE;
    if (kind == EObjectKind::RenderTargetView)
        needed = BIND_RENDER_TARGET;
    else if (kind == EObjectKind::DepthStencilView)
        needed = BIND_DEPTH_STENCIL;
    else if (kind == EObjectKind::UnorderedAccessView)
        needed = BIND_UNORDERED_ACCESS;
    if ((resource->GetBindFlags() & needed) == 0)
        return E_INVALIDARG;
    if (kind == EObjectKind::DepthStencilView && !IsDepthFormat(desc->m_Format))
        return E_INVALIDARG;
    const bool buffer = resource->GetKind() == EObjectKind::Buffer;
    if (buffer && desc->m_NumElements == 0)
        return E_INVALIDARG;
    if (buffer && kind == EObjectKind::ShaderResourceView && desc->m_Format == EDxgiFormat::UNKNOWN)
        return E_INVALIDARG;
    *view = new CView(kind, resource, *desc);
    return S_OK;
}

HRESULT CDevice::CreateShaderResourceView(CResource* resource, const SViewDesc* desc, CView** view)
{
    STANDIN_INJECTED_FAILURE("CreateShaderResourceView");
    return CreateView(EObjectKind::ShaderResourceView, resource, desc, view);
}

HRESULT CDevice::CreateRenderTargetView(CResource* resource, const SViewDesc* desc, CView** view)
{
    STANDIN_INJECTED_FAILURE("CreateRenderTargetView");
    return CreateView(EObjectKind::RenderTargetView, resource, desc, view);
}

HRESULT CDevice::CreateDepthStencilView(CResource* resource, const SViewDesc* desc, CView** view)
{
    STANDIN_INJECTED_FAILURE("CreateDepthStencilView");
    return CreateView(EObjectKind::DepthStencilView, resource, desc, view);
}

HRESULT CDevice::CreateUnorderedAccessView(CResource* resource, const SViewDesc* desc, CView** view)
{
    STANDIN_INJECTED_FAILURE("CreateUnorderedAccessView");
    return CreateView(EObjectKind::UnorderedAccessView, resource, desc, view);
}

HRESULT CDevice::CreateShader(EObjectKind kind, const char* profilePrefix, const void* bytecode, size_t size,
                              CShader** shader)
{
    if (!bytecode || !shader || GetBytecodeProfile(bytecode, size).rfind(profilePrefix, 0) != 0)
        return E_INVALIDARG;
    *shader = new CShader(kind, bytecode, size);
    return S_OK;
}

HRESULT CDevice::CreateVertexShader(const void* bytecode, size_t size, const void*, CShader** shader)
{
    STANDIN_INJECTED_FAILURE("CreateVertexShader");
    return CreateShader(EObjectKind::VertexShader, "vs_", bytecode, size, shader);
}

HRESULT CDevice::CreatePixelShader(const void* bytecode, size_t size, const void*, CShader** shader)
{
    STANDIN_INJECTED_FAILURE("CreatePixelShader");
    return CreateShader(EObjectKind::PixelShader, "ps_", bytecode, size, shader);
}

HRESULT CDevice::CreateComputeShader(const void* bytecode, size_t size, const void*, CShader** shader)
{
    STANDIN_INJECTED_FAILURE("CreateComputeShader");
    return CreateShader(EObjectKind::ComputeShader, "cs_", bytecode, size, shader);
}

HRESULT CDevice::CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* bytecode, size_t size,
                                   CInputLayout** layout)
{
    STANDIN_INJECTED_FAILURE("CreateInputLayout");
    if (!layout || (count > 0 && !elements) || count > 32 || !bytecode ||
        GetBytecodeProfile(bytecode, size).rfind("vs_", 0) != 0)
        return E_INVALIDARG;
    for (uint32_t index = 0; index < count; ++index)
    {
        const SInputElementDesc& element = elements[index];
        if (!element.m_SemanticName || element.m_SemanticName[0] == '\0' || element.m_Format == EDxgiFormat::UNKNOWN ||
            element.m_InputSlot >= 32 || element.m_InputSlotClass > INPUT_PER_INSTANCE_DATA)
            return E_INVALIDARG;
        // Per-vertex data has no step rate.
        if (element.m_InputSlotClass == INPUT_PER_VERTEX_DATA && element.m_InstanceDataStepRate != 0)
            return E_INVALIDARG;
    }
    *layout = new CInputLayout(elements, count);
    return S_OK;
}

HRESULT CDevice::CreateSamplerState(const SSamplerDesc* desc, CSamplerState** state)
{
    STANDIN_INJECTED_FAILURE("CreateSamplerState");
    if (!desc || !state || desc->m_MaxAnisotropy > 16 || !IsInRange(desc->m_AddressU, 1, 5) ||
        !IsInRange(desc->m_AddressV, 1, 5) || !IsInRange(desc->m_AddressW, 1, 5) ||
        !IsInRange(desc->m_ComparisonFunc, 1, 8))
        return E_INVALIDARG;
    *state = new CSamplerState(*desc);
    return S_OK;
}

HRESULT CDevice::CreateBlendState(const SBlendDesc* desc, CBlendState** state)
{
    STANDIN_INJECTED_FAILURE("CreateBlendState");
    if (!desc || !state)
        return E_INVALIDARG;
    for (const SRenderTargetBlendDesc& target : desc->m_RenderTarget)
    {
        if (!IsBlendFactor(target.m_SrcBlend) || !IsBlendFactor(target.m_DestBlend) ||
            !IsBlendFactor(target.m_SrcBlendAlpha) || !IsBlendFactor(target.m_DestBlendAlpha) ||
            !IsInRange(target.m_BlendOp, 1, 5) || !IsInRange(target.m_BlendOpAlpha, 1, 5) ||
            target.m_RenderTargetWriteMask > 15)
            return E_INVALIDARG;
    }
    *state = new CBlendState(*desc);
    return S_OK;
}

HRESULT CDevice::CreateDepthStencilState(const SDepthStencilDesc* desc, CDepthStencilState** state)
{
    STANDIN_INJECTED_FAILURE("CreateDepthStencilState");
    if (!desc || !state || desc->m_DepthWriteMask > DEPTH_WRITE_MASK_ALL || !IsInRange(desc->m_DepthFunc, 1, 8))
        return E_INVALIDARG;
    for (const SDepthStencilOpDesc* face : {&desc->m_FrontFace, &desc->m_BackFace})
    {
        if (!IsInRange(face->m_StencilFailOp, 1, 8) || !IsInRange(face->m_StencilDepthFailOp, 1, 8) ||
            !IsInRange(face->m_StencilPassOp, 1, 8) || !IsInRange(face->m_StencilFunc, 1, 8))
            return E_INVALIDARG;
    }
    *state = new CDepthStencilState(*desc);
    return S_OK;
}

HRESULT CDevice::CreateRasterizerState(const SRasterizerDesc* desc, CRasterizerState** state)
{
    STANDIN_INJECTED_FAILURE("CreateRasterizerState");
    if (!desc || !state || !IsInRange(desc->m_FillMode, FILL_WIREFRAME, FILL_SOLID) ||
        !IsInRange(desc->m_CullMode, CULL_NONE, CULL_BACK))
        return E_INVALIDARG;
    *state = new CRasterizerState(*desc);
    return S_OK;
}

HRESULT CDevice::CreateQuery(const SQueryDesc* desc, CQuery** query)
{
    STANDIN_INJECTED_FAILURE("CreateQuery");
    if (!desc || !query || desc->m_Query > 15)
        return E_INVALIDARG;
    *query = new CQuery(EObjectKind::Query, *desc);
    return S_OK;
}

HRESULT CDevice::CreatePredicate(const SQueryDesc* desc, CQuery** predicate)
{
    STANDIN_INJECTED_FAILURE("CreatePredicate");
    if (!desc || !predicate || desc->m_Query != QUERY_OCCLUSION_PREDICATE)
        return E_INVALIDARG;
    *predicate = new CQuery(EObjectKind::Predicate, *desc);
    return S_OK;
}

HRESULT CDevice::CheckMultisampleQualityLevels(EDxgiFormat format, uint32_t sampleCount, uint32_t* qualityLevels)
{
    STANDIN_INJECTED_FAILURE("CheckMultisampleQualityLevels");
    if (!qualityLevels || format == EDxgiFormat::UNKNOWN)
        return E_INVALIDARG;
    *qualityLevels = sampleCount == 1 || sampleCount == 2 || sampleCount == 4 || sampleCount == 8 ? 1 : 0;
    return S_OK;
}

HRESULT CDevice::QueryDxgiDevice(CDxgiDevice** device)
{
    STANDIN_INJECTED_FAILURE("QueryInterface(IDXGIDevice)");
    if (!device)
        return E_INVALIDARG;
    *device = new CDxgiDevice(m_Adapter.Get());
    return S_OK;
}

HRESULT CDevice::QueryInfoQueue(CInfoQueue** queue)
{
    STANDIN_INJECTED_FAILURE("QueryInterface(ID3D11InfoQueue)");
    if (!queue)
        return E_INVALIDARG;
    *queue = nullptr;
    if (!m_InfoQueue)
        return E_NOINTERFACE;
    m_InfoQueue->AddRef();
    *queue = m_InfoQueue.Get();
    return S_OK;
}

HRESULT CDevice::QueryDebug(CDebug** debug)
{
    STANDIN_INJECTED_FAILURE("QueryInterface(ID3D11Debug)");
    if (!debug)
        return E_INVALIDARG;
    *debug = nullptr;
    if ((m_Flags & CREATE_DEVICE_DEBUG) == 0)
        return E_NOINTERFACE;
    *debug = new CDebug;
    return S_OK;
}

HRESULT D3D11CreateDevice(CAdapter* adapter, int32_t driverType, void* software, uint32_t flags,
                          const int32_t* featureLevels, uint32_t levelCount, uint32_t sdkVersion, CDevice** device,
                          int32_t* featureLevel, CDeviceContext** context)
{
    STANDIN_INJECTED_FAILURE("D3D11CreateDevice");
    // A given adapter goes with the unknown driver type, no adapter with a named one.
    if (!device || sdkVersion != SDK_VERSION || software || (adapter && driverType != DRIVER_TYPE_UNKNOWN) ||
        (!adapter && driverType != DRIVER_TYPE_HARDWARE))
        return E_INVALIDARG;
    std::vector<int32_t> requested;
    if (featureLevels)
        requested.assign(featureLevels, featureLevels + levelCount);
    else
        requested = {FEATURE_LEVEL_11_0, FEATURE_LEVEL_10_1, FEATURE_LEVEL_10_0,
                     FEATURE_LEVEL_9_3,  FEATURE_LEVEL_9_2,  FEATURE_LEVEL_9_1};
    int32_t maxLevel = FEATURE_LEVEL_11_0;
    {
        SSettings& settings = GetSettings();
        std::lock_guard<std::mutex> lock(settings.m_Mutex);
        maxLevel = settings.m_MaxFeatureLevel;
    }
    const auto level = std::find_if(requested.begin(), requested.end(), [&](int32_t each) { return each <= maxLevel; });
    if (level == requested.end())
        return E_INVALIDARG;
    CRef<CAdapter> chosen;
    if (adapter)
    {
        chosen.Assign(adapter);
    }
    else
    {
        CRef<CFactory> factory;
        *factory.Put() = new CFactory;
        factory->EnumAdapters(0, chosen.Put());
    }
    CDevice* created = new CDevice(chosen.Get(), driverType, flags, *level, requested);
    *device = created;
    if (featureLevel)
        *featureLevel = *level;
    if (context)
    {
        created->GetImmediateContext()->AddRef();
        *context = created->GetImmediateContext();
    }
    return S_OK;
}

// Immediate context -------------------------------------------------------------------------------------------------

CDeviceContext::CDeviceContext() : CObject(EObjectKind::DeviceContext)
{
}

void CDeviceContext::AddCall(std::string call)
{
    m_Calls.push_back(std::move(call));
}

std::vector<std::string> CDeviceContext::TakeCalls()
{
    std::vector<std::string> calls;
    calls.swap(m_Calls);
    return calls;
}

int32_t CDeviceContext::CountCalls(const std::string& call) const
{
    return static_cast<int32_t>(std::count(m_Calls.begin(), m_Calls.end(), call));
}

void CDeviceContext::OMSetRenderTargets(uint32_t count, CView* const* views, CView* depthView)
{
    if (count > m_RenderTargets.size())
    {
        AddCall("OMSetRenderTargets refused");
        return;
    }
    AddCall(STANDIN_CALL("OMSetRenderTargets %u %d", count, depthView ? 1 : 0));
    for (uint32_t index = 0; index < m_RenderTargets.size(); ++index)
        m_RenderTargets[index].Assign(index < count && views ? views[index] : nullptr);
    m_DepthStencilView.Assign(depthView);
}

void CDeviceContext::ClearRenderTargetView(CView* view, const float color[4])
{
    AddCall(STANDIN_CALL("ClearRenderTargetView %g %g %g %g%s", color[0], color[1], color[2], color[3],
                         view ? "" : " null"));
}

void CDeviceContext::ClearDepthStencilView(CView* view, uint32_t flags, float depth, uint8_t stencil)
{
    AddCall(STANDIN_CALL("ClearDepthStencilView %u %g %u%s", flags, depth, stencil, view ? "" : " null"));
}

void CDeviceContext::IASetVertexBuffers(uint32_t firstSlot, uint32_t count, CBuffer* const* buffers,
                                        const uint32_t* strides, const uint32_t* offsets)
{
    if (firstSlot + count > m_VertexBuffers.size() || !buffers || !strides || !offsets)
    {
        AddCall("IASetVertexBuffers refused");
        return;
    }
    std::string call = STANDIN_CALL("IASetVertexBuffers %u %u", firstSlot, count);
    for (uint32_t index = 0; index < count; ++index)
    {
        SVertexBufferBinding& binding = m_VertexBuffers[firstSlot + index];
        binding.m_Buffer.Assign(buffers[index]);
        binding.m_Stride = strides[index];
        binding.m_Offset = offsets[index];
        call += STANDIN_CALL(" %u/%u", strides[index], offsets[index]);
    }
    AddCall(std::move(call));
}

void CDeviceContext::IASetIndexBuffer(CBuffer* buffer, EDxgiFormat format, uint32_t offset)
{
    AddCall(STANDIN_CALL("IASetIndexBuffer %d %u", static_cast<int32_t>(format), offset));
    m_IndexBuffer.Assign(buffer);
    m_IndexFormat = format;
    m_IndexOffset = offset;
}

void CDeviceContext::IASetPrimitiveTopology(uint32_t topology)
{
    AddCall(STANDIN_CALL("IASetPrimitiveTopology %u", topology));
    m_Topology = topology;
}

void CDeviceContext::IASetInputLayout(CInputLayout* layout)
{
    AddCall(layout ? "IASetInputLayout" : "IASetInputLayout null");
    m_InputLayout.Assign(layout);
}

namespace
{
// Binds count objects from the first slot; a range past the slots is refused whole, as the call's name says.
template <typename T, size_t N>
bool BindSlots(std::array<CRef<T>, N>& slots, uint32_t first, uint32_t count, T* const* objects)
{
    if (first > N || count > N - first || (count > 0 && !objects))
        return false;
    for (uint32_t index = 0; index < count; ++index)
        slots[first + index].Assign(objects[index]);
    return true;
}
}  // namespace

void CDeviceContext::SetConstantBuffers(int32_t stage, uint32_t first, uint32_t count, CBuffer* const* buffers)
{
    const bool bound = BindSlots(m_Stages[stage].m_ConstantBuffers, first, count, buffers);
    AddCall(bound ? STANDIN_CALL("%sSetConstantBuffers %u %u", kStageNames[stage], first, count)
                  : STANDIN_CALL("%sSetConstantBuffers refused", kStageNames[stage]));
}

void CDeviceContext::SetShaderResources(int32_t stage, uint32_t first, uint32_t count, CView* const* views)
{
    const bool bound = BindSlots(m_Stages[stage].m_ShaderResources, first, count, views);
    AddCall(bound ? STANDIN_CALL("%sSetShaderResources %u %u", kStageNames[stage], first, count)
                  : STANDIN_CALL("%sSetShaderResources refused", kStageNames[stage]));
}

void CDeviceContext::SetSamplers(int32_t stage, uint32_t first, uint32_t count, CSamplerState* const* samplers)
{
    const bool bound = BindSlots(m_Stages[stage].m_Samplers, first, count, samplers);
    AddCall(bound ? STANDIN_CALL("%sSetSamplers %u %u", kStageNames[stage], first, count)
                  : STANDIN_CALL("%sSetSamplers refused", kStageNames[stage]));
}

void CDeviceContext::SetShader(int32_t stage, CShader* shader)
{
    AddCall(STANDIN_CALL("%sSetShader%s", kStageNames[stage], shader ? "" : " null"));
    m_Stages[stage].m_Shader.Assign(shader);
}

void CDeviceContext::CSSetUnorderedAccessViews(uint32_t first, uint32_t count, CView* const* views, const uint32_t*)
{
    const bool bound = BindSlots(m_UnorderedAccessViews, first, count, views);
    AddCall(bound ? STANDIN_CALL("CSSetUnorderedAccessViews %u %u", first, count)
                  : std::string("CSSetUnorderedAccessViews refused"));
}

void CDeviceContext::OMSetBlendState(CBlendState* state, const float factor[4], uint32_t sampleMask)
{
    AddCall(STANDIN_CALL("OMSetBlendState %g %g %g %g %08X", factor[0], factor[1], factor[2], factor[3], sampleMask));
    m_BlendState.Assign(state);
    std::memcpy(m_BlendFactor, factor, sizeof(m_BlendFactor));
    m_SampleMask = sampleMask;
}

void CDeviceContext::OMSetDepthStencilState(CDepthStencilState* state, uint32_t stencilRef)
{
    AddCall(STANDIN_CALL("OMSetDepthStencilState %u", stencilRef));
    m_DepthStencilState.Assign(state);
    m_StencilRef = stencilRef;
}

void CDeviceContext::RSSetState(CRasterizerState* state)
{
    AddCall(state ? "RSSetState" : "RSSetState null");
    m_RasterizerState.Assign(state);
}

void CDeviceContext::RSSetViewports(uint32_t count, const SViewport* viewports)
{
    if (count > 16 || (count > 0 && !viewports))
    {
        AddCall("RSSetViewports refused");
        return;
    }
    AddCall(STANDIN_CALL("RSSetViewports %u", count));
    m_Viewports.assign(viewports, viewports + count);
}

void CDeviceContext::RSSetScissorRects(uint32_t count, const SRect* rects)
{
    if (count > 16 || (count > 0 && !rects))
    {
        AddCall("RSSetScissorRects refused");
        return;
    }
    AddCall(STANDIN_CALL("RSSetScissorRects %u", count));
    m_ScissorRects.assign(rects, rects + count);
}

void CDeviceContext::UpdateSubresource(CResource* resource, uint32_t subresource, const SBox* box, const void* data,
                                       uint32_t rowPitch, uint32_t depthPitch)
{
    if (!resource || !data)
    {
        AddCall("UpdateSubresource refused");
        return;
    }
    AddCall(STANDIN_CALL("UpdateSubresource %u %u %u", subresource, rowPitch, depthPitch));
    m_LastUpdate = SUpdateRecord{resource, subresource, box != nullptr, box ? *box : SBox(), rowPitch, depthPitch};
    if (resource->GetKind() != EObjectKind::Buffer)
        return;
    CBuffer* buffer = static_cast<CBuffer*>(resource);
    const uint32_t width = buffer->GetDesc().m_ByteWidth;
    const uint32_t first = box ? box->m_Left : 0;
    const uint32_t last = box ? box->m_Right : width;
    // A box outside the buffer is dropped.
    if (first > last || last > width)
        return;
    std::memcpy(buffer->m_Bytes.data() + first, data, last - first);
}

HRESULT CDeviceContext::Map(CResource* resource, uint32_t subresource, uint32_t type, uint32_t flags,
                            SMappedSubresource* mapped)
{
    AddCall(STANDIN_CALL("Map %u %u %X", subresource, type, flags));
    if (mapped)
        *mapped = SMappedSubresource();
    STANDIN_INJECTED_FAILURE("Map");
    if (!resource || !mapped)
        return E_INVALIDARG;
    const uint32_t usage = resource->GetUsage();
    const bool allowed = usage == USAGE_DYNAMIC   ? (type == MAP_WRITE_DISCARD || type == MAP_WRITE_NO_OVERWRITE)
                         : usage == USAGE_STAGING ? (type == MAP_READ || type == MAP_WRITE || type == MAP_READ_WRITE)
                                                  : false;
    if (!allowed)
        return E_INVALIDARG;
    if (resource->m_Busy && (flags & MAP_FLAG_DO_NOT_WAIT) != 0)
        return DXGI_ERROR_WAS_STILL_DRAWING;
    resource->m_Busy = false;
    if (resource->GetKind() == EObjectKind::Buffer)
    {
        CBuffer* buffer = static_cast<CBuffer*>(resource);
        mapped->m_Data = buffer->m_Bytes.data();
        mapped->m_RowPitch = buffer->GetDesc().m_ByteWidth;
        mapped->m_DepthPitch = buffer->GetDesc().m_ByteWidth;
        return S_OK;
    }
    CTexture* texture = static_cast<CTexture*>(resource);
    const STextureDesc& desc = texture->GetDesc();
    const uint32_t mips = std::max(desc.m_MipLevels, 1u);
    if (subresource >= mips * desc.m_ArraySize)
        return E_INVALIDARG;
    const uint32_t mip = subresource % mips;
    // Room for the widest pixels of every format.
    mapped->m_RowPitch = MipSide(desc.m_Width, mip) * 16;
    mapped->m_DepthPitch = mapped->m_RowPitch * MipSide(desc.m_Height, mip);
    texture->m_Mapped.resize(mips * desc.m_ArraySize);
    texture->m_Mapped[subresource].assign(uint64_t{mapped->m_DepthPitch} * MipSide(desc.m_Depth, mip), 0);
    mapped->m_Data = texture->m_Mapped[subresource].data();
    return S_OK;
}

void CDeviceContext::Unmap(CResource* resource, uint32_t subresource)
{
    AddCall(STANDIN_CALL("Unmap %u", subresource));
    if (resource && resource->GetKind() != EObjectKind::Buffer)
    {
        CTexture* texture = static_cast<CTexture*>(resource);
        if (subresource < texture->m_Mapped.size())
            std::vector<uint8_t>().swap(texture->m_Mapped[subresource]);
    }
}

void CDeviceContext::CopySubresourceRegion(CResource* destination, uint32_t destinationSubresource, uint32_t x,
                                           uint32_t y, uint32_t z, CResource* source, uint32_t sourceSubresource,
                                           const SBox* box)
{
    AddCall(STANDIN_CALL("CopySubresourceRegion %u %u %u %u %u", destinationSubresource, x, y, z, sourceSubresource));
    if (!destination || !source || destination->GetKind() != EObjectKind::Buffer ||
        source->GetKind() != EObjectKind::Buffer)
        return;
    CBuffer* to = static_cast<CBuffer*>(destination);
    CBuffer* from = static_cast<CBuffer*>(source);
    const uint32_t first = box ? box->m_Left : 0;
    const uint32_t last = box ? box->m_Right : from->GetDesc().m_ByteWidth;
    // A region outside either buffer is dropped.
    if (first > last || last > from->GetDesc().m_ByteWidth || uint64_t{x} + (last - first) > to->GetDesc().m_ByteWidth)
        return;
    std::memmove(to->m_Bytes.data() + x, from->m_Bytes.data() + first, last - first);
}

void CDeviceContext::CopyResource(CResource* destination, CResource* source)
{
    AddCall(destination && source ? "CopyResource" : "CopyResource refused");
}

void CDeviceContext::ResolveSubresource(CResource* destination, uint32_t destinationSubresource, CResource* source,
                                        uint32_t sourceSubresource, EDxgiFormat format)
{
    AddCall(STANDIN_CALL("ResolveSubresource %u %u %d", destinationSubresource, sourceSubresource,
                         static_cast<int32_t>(format)));
}

namespace
{
void MarkBusy(std::array<SVertexBufferBinding, 32>& vertexBuffers)
{
    for (SVertexBufferBinding& binding : vertexBuffers)
    {
        if (binding.m_Buffer)
            binding.m_Buffer->m_Busy = true;
    }
}
}  // namespace

void CDeviceContext::Draw(uint32_t vertexCount, uint32_t startVertex)
{
    AddCall(STANDIN_CALL("Draw %u %u", vertexCount, startVertex));
    MarkBusy(m_VertexBuffers);
}

void CDeviceContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex)
{
    AddCall(STANDIN_CALL("DrawIndexed %u %u %d", indexCount, startIndex, baseVertex));
    MarkBusy(m_VertexBuffers);
    if (m_IndexBuffer)
        m_IndexBuffer->m_Busy = true;
}

void CDeviceContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t startVertex,
                                   uint32_t startInstance)
{
    AddCall(STANDIN_CALL("DrawInstanced %u %u %u %u", verticesPerInstance, instanceCount, startVertex, startInstance));
    MarkBusy(m_VertexBuffers);
}

void CDeviceContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                          int32_t baseVertex, uint32_t startInstance)
{
    AddCall(STANDIN_CALL("DrawIndexedInstanced %u %u %u %d %u", indicesPerInstance, instanceCount, startIndex,
                         baseVertex, startInstance));
    MarkBusy(m_VertexBuffers);
    if (m_IndexBuffer)
        m_IndexBuffer->m_Busy = true;
}

void CDeviceContext::Dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    AddCall(STANDIN_CALL("Dispatch %u %u %u", x, y, z));
}

void CDeviceContext::Begin(CQuery* query)
{
    AddCall("Begin");
    if (query)
        query->m_Ended = false;
}

void CDeviceContext::End(CQuery* query)
{
    AddCall("End");
    if (!query)
        return;
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    query->m_Ended = true;
    query->m_PollsLeft = settings.m_QueryLatency;
    query->m_Timestamp = settings.m_Timestamp += 1000;
    query->m_Disjoint = settings.m_Disjoint;
    query->m_Samples = settings.m_OcclusionSamples;
}

HRESULT CDeviceContext::GetData(CQuery* query, void* data, uint32_t size, uint32_t flags)
{
    AddCall(STANDIN_CALL("GetData %u", flags));
    STANDIN_INJECTED_FAILURE("GetData");
    if (!query)
        return E_INVALIDARG;
    if (!query->m_Ended)
        return S_FALSE;
    if (query->m_PollsLeft > 0)
    {
        --query->m_PollsLeft;
        return S_FALSE;
    }
    uint32_t expected = 0;
    switch (query->GetDesc().m_Query)
    {
    case QUERY_EVENT:
    case QUERY_OCCLUSION_PREDICATE: expected = 4; break;
    case QUERY_OCCLUSION:
    case QUERY_TIMESTAMP: expected = 8; break;
    case QUERY_TIMESTAMP_DISJOINT: expected = 16; break;
    default: return E_INVALIDARG;
    }
    if (!data && size == 0)
        return S_OK;
    if (!data || size != expected)
        return E_INVALIDARG;
    std::memset(data, 0, size);
    switch (query->GetDesc().m_Query)
    {
    case QUERY_EVENT:
    {
        const int32_t done = 1;
        std::memcpy(data, &done, 4);
        break;
    }
    case QUERY_OCCLUSION_PREDICATE:
    {
        const int32_t passed = query->m_Samples > 0 ? 1 : 0;
        std::memcpy(data, &passed, 4);
        break;
    }
    case QUERY_OCCLUSION: std::memcpy(data, &query->m_Samples, 8); break;
    case QUERY_TIMESTAMP: std::memcpy(data, &query->m_Timestamp, 8); break;
    default:
    {
        const uint64_t frequency = 1000000000ull;
        const int32_t disjoint = query->m_Disjoint ? 1 : 0;
        std::memcpy(data, &frequency, 8);
        std::memcpy(static_cast<uint8_t*>(data) + 8, &disjoint, 4);
        break;
    }
    }
    return S_OK;
}

void CDeviceContext::SetPredication(CQuery* predicate, bool value)
{
    AddCall(STANDIN_CALL("SetPredication%s %d", predicate ? "" : " null", value ? 1 : 0));
    m_Predicate.Assign(predicate);
    m_PredicateValue = value;
}

void CDeviceContext::ClearState()
{
    AddCall("ClearState");
    for (SStageState& stage : m_Stages)
        stage = SStageState();
    for (CRef<CView>& view : m_UnorderedAccessViews)
        view.Reset();
    for (SVertexBufferBinding& binding : m_VertexBuffers)
        binding = SVertexBufferBinding();
    m_IndexBuffer.Reset();
    m_IndexFormat = EDxgiFormat::UNKNOWN;
    m_IndexOffset = 0;
    m_Topology = TOPOLOGY_UNDEFINED;
    m_InputLayout.Reset();
    for (CRef<CView>& view : m_RenderTargets)
        view.Reset();
    m_DepthStencilView.Reset();
    m_BlendState.Reset();
    m_DepthStencilState.Reset();
    m_RasterizerState.Reset();
    m_Viewports.clear();
    m_ScissorRects.clear();
    m_Predicate.Reset();
    m_PredicateValue = false;
    m_LastUpdate = SUpdateRecord();
}

void CDeviceContext::Flush()
{
    AddCall("Flush");
}

// Compiler ------------------------------------------------------------------------------------------------------

HRESULT D3DCompile(const void* source, size_t length, const char*, const void*, void*, const char* entryPoint,
                   const char* target, uint32_t flags1, uint32_t, CBlob** code, CBlob** errors)
{
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    STANDIN_INJECTED_FAILURE("D3DCompile");
    if (!source || !entryPoint || !target || !code)
        return E_INVALIDARG;
    s_CompileCount.fetch_add(1);
    const std::string text(static_cast<const char*>(source), length);
    std::string error;
    if (std::strcmp(entryPoint, "main") != 0)
        error = STANDIN_CALL("memory(1,1): error S1002: entry point '%s' not found", entryPoint);
    else if (std::find_if(std::begin(kProfiles), std::end(kProfiles), [&](const char* profile) {
                 return std::strcmp(profile, target) == 0;
             }) == std::end(kProfiles))
        error = STANDIN_CALL("memory(1,1): error S1003: unknown target '%s'", target);
    if (error.empty())
    {
        std::vector<std::string> markers;
        {
            SSettings& settings = GetSettings();
            std::lock_guard<std::mutex> lock(settings.m_Mutex);
            markers = settings.m_BadMarkers;
        }
        for (const std::string& marker : markers)
        {
            const size_t at = text.find(marker);
            if (marker.empty() || at == std::string::npos)
                continue;
            const size_t lineStart = text.rfind('\n', at);
            const int32_t line = 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + at, '\n'));
            const int32_t column = static_cast<int32_t>(at - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 1;
            error = STANDIN_CALL("memory(%d,%d): error S1001: '%s' does not compile", line, column, marker.c_str());
            break;
        }
    }
    if (!error.empty())
    {
        if (errors)
            *errors = new CBlob(error.c_str(), error.size() + 1);
        return E_FAIL;
    }
    uint8_t bytes[kBytecodeSize] = {};
    std::memcpy(bytes, kBytecodeTag, sizeof(kBytecodeTag));
    std::strncpy(reinterpret_cast<char*>(bytes + 4), target, kProfileBytes - 1);
    PutU32(bytes + 4 + kProfileBytes, flags1);
    PutU32(bytes + 8 + kProfileBytes, static_cast<uint32_t>(length));
    const uint64_t hash = HashBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    PutU32(bytes + 12 + kProfileBytes, static_cast<uint32_t>(hash));
    PutU32(bytes + 16 + kProfileBytes, static_cast<uint32_t>(hash >> 32));
    *code = new CBlob(bytes, sizeof(bytes));
    return S_OK;
}

std::string GetBytecodeProfile(const void* bytecode, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(bytecode);
    if (!bytes || size != kBytecodeSize || std::memcmp(bytes, kBytecodeTag, sizeof(kBytecodeTag)) != 0)
        return std::string();
    const char* profile = reinterpret_cast<const char*>(bytes + 4);
    return std::string(profile, strnlen(profile, kProfileBytes));
}

// Platform services ------------------------------------------------------------------------------------------------

bool FormatResultMessage(HRESULT result, std::string& text)
{
    for (const SResultText& row : kResultTexts)
    {
        if (row.m_Result == result)
        {
            text = row.m_Text;
            return true;
        }
    }
    return false;
}

void YieldThread()
{
    s_YieldCount.fetch_add(1);
    std::this_thread::yield();
}

// Test controls ----------------------------------------------------------------------------------------------------

const std::vector<SAdapterDesc>& GetAdapterDescs()
{
    static const std::vector<SAdapterDesc> adapters = [] {
        // description, vendor, device, subsystem, revision, dedicated video memory
        struct SRow
        {
            const wchar_t* m_Description;
            uint32_t m_VendorId;
            uint32_t m_DeviceId;
            uint32_t m_SubSysId;
            uint32_t m_Revision;
            uint64_t m_VideoMemory;
        };
        const SRow rows[] = {
            {L"Stand-in Adapter A", 0x10DE, 0x1F08, 0x13051462, 0xA1, 6ull << 30},
            {L"Stand-in Adapter B", 0x1002, 0x73DF, 0x23051DA2, 0xC1, 12ull << 30},
        };
        std::vector<SAdapterDesc> descs;
        for (const SRow& row : rows)
        {
            SAdapterDesc desc;
            std::wcsncpy(desc.m_Description, row.m_Description, 127);
            desc.m_VendorId = row.m_VendorId;
            desc.m_DeviceId = row.m_DeviceId;
            desc.m_SubSysId = row.m_SubSysId;
            desc.m_Revision = row.m_Revision;
            desc.m_DedicatedVideoMemory = row.m_VideoMemory;
            desc.m_SharedSystemMemory = 8ull << 30;
            descs.push_back(desc);
        }
        return descs;
    }();
    return adapters;
}

void InjectResult(const char* call, HRESULT result, int32_t times, int32_t skip)
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    settings.m_Injections.push_back(SInjection{call ? call : "", result, times, skip});
}

void MarkSourceBad(const std::string& marker)
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    settings.m_BadMarkers.push_back(marker);
}

void SetMaxFeatureLevel(int32_t level)
{
    SetUnderLock(&SSettings::m_MaxFeatureLevel, level);
}

void SetFactory2Available(bool available)
{
    SetUnderLock(&SSettings::m_Factory2Available, available);
}

void SetQueryLatency(int32_t polls)
{
    SetUnderLock(&SSettings::m_QueryLatency, polls);
}

void SetDisjoint(bool disjoint)
{
    SetUnderLock(&SSettings::m_Disjoint, disjoint);
}

void SetOcclusionSamples(uint64_t samples)
{
    SetUnderLock(&SSettings::m_OcclusionSamples, samples);
}

void SetMaxBackBufferSize(uint32_t width, uint32_t height)
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    settings.m_MaxBackBufferWidth = width;
    settings.m_MaxBackBufferHeight = height;
}

void ResetStandin()
{
    {
        SSettings& settings = GetSettings();
        std::lock_guard<std::mutex> lock(settings.m_Mutex);
        settings.m_Injections.clear();
        settings.m_BadMarkers.clear();
        settings.m_MaxFeatureLevel = FEATURE_LEVEL_11_0;
        settings.m_Factory2Available = true;
        settings.m_QueryLatency = 0;
        settings.m_Disjoint = false;
        settings.m_OcclusionSamples = 0;
        settings.m_MaxBackBufferWidth = 0;
        settings.m_MaxBackBufferHeight = 0;
        settings.m_LiveObjectReports.clear();
    }
    s_CompileCount = 0;
    s_YieldCount = 0;
}

int32_t GetLiveObjectCount()
{
    STracker& tracker = GetTracker();
    std::lock_guard<std::mutex> lock(tracker.m_Mutex);
    return static_cast<int32_t>(tracker.m_Objects.size());
}

int32_t GetLiveObjectCount(EObjectKind kind)
{
    STracker& tracker = GetTracker();
    std::lock_guard<std::mutex> lock(tracker.m_Mutex);
    return static_cast<int32_t>(std::count_if(tracker.m_Objects.begin(), tracker.m_Objects.end(),
                                              [kind](const auto& entry) { return entry.second->GetKind() == kind; }));
}

std::string DescribeLiveObjects()
{
    STracker& tracker = GetTracker();
    std::lock_guard<std::mutex> lock(tracker.m_Mutex);
    std::string text;
    for (const auto& [id, object] : tracker.m_Objects)
    {
        if (!text.empty())
            text += ", ";
        text += GetObjectKindName(object->GetKind());
        text += '#';
        text += std::to_string(id);
    }
    return text;
}

int32_t GetCompileCount()
{
    return s_CompileCount.load();
}

int32_t GetYieldCount()
{
    return s_YieldCount.load();
}

std::vector<uint32_t> GetLiveObjectReports()
{
    SSettings& settings = GetSettings();
    std::lock_guard<std::mutex> lock(settings.m_Mutex);
    return settings.m_LiveObjectReports;
}
}  // namespace NDx11Standin

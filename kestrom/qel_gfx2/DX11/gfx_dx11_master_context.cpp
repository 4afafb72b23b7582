#include "DX11/gfx_dx11_master_context.h"

#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_error.h"
#include "DX11/gfx_dx11_queries.h"
#include "DX11/gfx_dx11_render_context.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "DX11/gfx_dx11_states.h"
#include "DX11/gfx_dx11_swapchain.h"
#include "DX11/gfx_dx11_views.h"
#include "gfx_shader_cache.h"
#include "gfx_shaderbuilder.h"
#include "gfx_shaderfile.h"
#include "log/qel_log.h"

#include <atomic>
#include <vector>

using namespace NDx11Standin;

namespace
{
std::atomic<CGfxDX11MasterContext*> s_Current{nullptr};

constexpr int32_t kMaxTextureSize = 16384;
constexpr int32_t kMaxAnisotropy = 16;
constexpr uint32_t kAmdVendorId = 0x1002;
constexpr uint32_t kMaxSampleCount = 31;
// The compiled bytes of a shader stay in place up to this size.
constexpr int32_t kInlineBytecode = 10240;

const int32_t kFeatureLevels[] = {FEATURE_LEVEL_11_0, FEATURE_LEVEL_10_1, FEATURE_LEVEL_10_0,
                                  FEATURE_LEVEL_9_3,  FEATURE_LEVEL_9_2,  FEATURE_LEVEL_9_1};

// Hazards the debug layer reports for resources that are bound for reading and writing in turn, which the engine
// does on purpose: one message id of the layer's own, then render target, pixel-shader and vertex-shader resource.
const std::vector<uint32_t> kDeniedDebugMessages = {0x300161, 9, 7, 3};

// At most 127 characters; a character outside ASCII becomes '?'.
std::string NarrowDescription(const wchar_t* description)
{
    std::string text;
    for (size_t index = 0; index < 127 && description[index] != L'\0'; ++index)
    {
        const wchar_t character = description[index];
        text += character > 0 && character < 128 ? static_cast<char>(character) : '?';
    }
    return text;
}

EGfxVendor VendorOf(const SAdapterDesc& desc)
{
    return desc.m_VendorId == kAmdVendorId ? EGfxVendor::AMD : CGfxDX11MasterContext::GetGfxVendor(desc);
}

// Allocates the object, runs its creation step, and gives it back, or drops it after the operation's line.
template <typename TBase, typename TObject, typename TCreate>
CQelPtr<TBase> CreateWith(TObject* object, TCreate create, const char* failure)
{
    CQelPtr<TObject> held(object);
    if (!create(*object))
    {
        QEL_LOG_ERROR("%s", failure);
        return CQelPtr<TBase>();
    }
    return CQelPtr<TBase>(held);
}
}  // namespace

CGfxDX11MasterContext* GetDX11MasterContext()
{
    return s_Current.load(std::memory_order_acquire);
}

CDevice* GetDX11Device()
{
    CGfxDX11MasterContext* master = GetDX11MasterContext();
    return master ? master->GetDevice() : nullptr;
}

CGfxDX11MasterContext::CGfxDX11MasterContext()
{
    s_Current.store(this, std::memory_order_release);
}

CGfxDX11MasterContext::~CGfxDX11MasterContext()
{
    Shutdown();
    CGfxDX11MasterContext* self = this;
    s_Current.compare_exchange_strong(self, nullptr);
}

CGfxRenderContextInterface* CGfxDX11MasterContext::CreateRenderContext()
{
    return new CGfxDX11RenderContext(this, m_ImmediateContext.Get());
}

EGfxVendor CGfxDX11MasterContext::GetGfxVendor(const SAdapterDesc& desc)
{
    const EGfxVendor vendor = GetVendorFromPciId(desc.m_VendorId);
    if (vendor == EGfxVendor::Other)
        QEL_LOG_ERROR("Unknown GfxVendor ID '0x%x' for '%s'", desc.m_VendorId,
                      NarrowDescription(desc.m_Description).c_str());
    return vendor;
}

bool CGfxDX11MasterContext::DescribeAdapter(CAdapter* adapter, const char* prefix)
{
    SAdapterDesc desc;
    const HRESULT hr = adapter->GetDesc(&desc);
    if (DX11_FAILED(hr, "gfx_dx11_master_context"))
        return false;
    QEL_LOG_DEBUG("%s%s (%.2f MB)", prefix, NarrowDescription(desc.m_Description).c_str(),
                  static_cast<double>(static_cast<float>(desc.m_DedicatedVideoMemory) / 1048576.0f));
    return true;
}

bool CGfxDX11MasterContext::Init(const SGfxDeviceSetup& setup)
{
    if (m_Device)
        Shutdown();
    CRef<CFactory> factory;
    HRESULT hr = CreateDXGIFactory1(factory.Put());
    if (DX11_FAILED(hr, "gfx_dx11_master_context"))
    {
        QEL_LOG_ERROR("Failed creating DX11 device");
        return false;
    }
    CRef<CAdapter> chosen;
    for (uint32_t index = 0;; ++index)
    {
        CRef<CAdapter> adapter;
        // Any failure ends the list, not only its end: the loop must not run on forever.
        if (Failed(factory->EnumAdapters(index, adapter.Put())))
            break;
        char prefix[32];
        std::snprintf(prefix, sizeof(prefix), "Adapter %u: ", index);
        if (!DescribeAdapter(adapter.Get(), prefix))
            QEL_LOG_ERROR("Failed getting description for adapter %u", index);
        if (setup.m_AdapterIndex >= 0 && static_cast<uint32_t>(setup.m_AdapterIndex) == index)
            chosen = adapter;
    }

    const uint32_t flags = CREATE_DEVICE_BGRA_SUPPORT | (m_Debug ? CREATE_DEVICE_DEBUG : 0);
    hr = D3D11CreateDevice(chosen.Get(), chosen ? DRIVER_TYPE_UNKNOWN : DRIVER_TYPE_HARDWARE, nullptr, flags,
                           kFeatureLevels, static_cast<uint32_t>(std::size(kFeatureLevels)), SDK_VERSION,
                           m_Device.Put(), &m_FeatureLevel, m_ImmediateContext.Put());
    if (DX11_FAILED(hr, "gfx_dx11_master_context"))
    {
        QEL_LOG_ERROR("Failed creating DX11 device");
        return false;
    }
    factory.Reset();
    chosen.Reset();

    hr = m_Device->QueryDxgiDevice(m_DxgiDevice.Put());
    if (DX11_FAILED(hr, "gfx_dx11_master_context"))
        return false;
    hr = m_DxgiDevice->GetParentAdapter(m_Adapter.Put());
    if (DX11_FAILED(hr, "gfx_dx11_master_context"))
        return false;
    DescribeAdapter(m_Adapter.Get(), "Selected adapter: ");
    SAdapterDesc desc;
    hr = m_Adapter->GetDesc(&desc);
    if (!DX11_FAILED(hr, "gfx_dx11_master_context"))
    {
        m_Vendor = VendorOf(desc);
        QEL_LOG_DEBUG("VendorId: %d", static_cast<int32_t>(desc.m_VendorId));
        QEL_LOG_DEBUG("DeviceId: %d", static_cast<int32_t>(desc.m_DeviceId));
        QEL_LOG_DEBUG("SubSysId: %d", static_cast<int32_t>(desc.m_SubSysId));
        QEL_LOG_DEBUG("Revision: %d", static_cast<int32_t>(desc.m_Revision));
    }
    // The swap chains use the newer factory when there is one.
    if (Failed(m_Adapter->GetParentFactory2(m_Factory2.Put())))
    {
        QEL_LOG_DEBUG("Failed getting IDXGIFactory2 will try to use IDXGIFactory instead");
        hr = m_Adapter->GetParentFactory(m_Factory.Put());
        if (DX11_FAILED(hr, "gfx_dx11_master_context"))
            return false;
    }
    if (flags & CREATE_DEVICE_DEBUG)
    {
        CRef<CInfoQueue> queue;
        if (!Failed(m_Device->QueryInfoQueue(queue.Put())))
            queue->AddStorageFilterEntries({}, kDeniedDebugMessages);
    }
    return true;
}

void CGfxDX11MasterContext::Shutdown()
{
    m_Factory2.Reset();
    m_Factory.Reset();
    m_Adapter.Reset();
    m_DxgiDevice.Reset();
    if (m_ImmediateContext)
    {
        m_ImmediateContext->ClearState();
        m_ImmediateContext->Flush();
    }
    if (m_Debug && m_Device)
    {
        CRef<CDebug> debug;
        if (!Failed(m_Device->QueryDebug(debug.Put())))
            debug->ReportLiveDeviceObjects(RLDO_DETAIL);
    }
    m_ImmediateContext.Reset();
    m_Device.Reset();
}

void CGfxDX11MasterContext::EnumerateAdapters(CQelArray<SGfxAdapterInfo>& adapters)
{
    CRef<CFactory> factory;
    if (Failed(CreateDXGIFactory1(factory.Put())))
        return;
    for (uint32_t index = 0;; ++index)
    {
        CRef<CAdapter> adapter;
        if (Failed(factory->EnumAdapters(index, adapter.Put())))
            break;
        SAdapterDesc desc;
        if (Failed(adapter->GetDesc(&desc)))
            continue;
        adapters.Add(SGfxAdapterInfo{NarrowDescription(desc.m_Description), VendorOf(desc), desc.m_DeviceId});
    }
}

void CGfxDX11MasterContext::GetCapabilities(SGfxCapabilities& capabilities)
{
    if (!m_Device)
        return;
    capabilities.m_MaxTextureSize = kMaxTextureSize;
    capabilities.m_MaxAnisotropy = kMaxAnisotropy;
    capabilities.m_Vendor = static_cast<int32_t>(m_Vendor);
    capabilities.m_MultisampleModes.Clear();
    for (uint32_t count = 0; count <= kMaxSampleCount; ++count)
    {
        uint32_t levels = 0;
        if (!Failed(m_Device->CheckMultisampleQualityLevels(EDxgiFormat::R8G8B8A8_UNORM, count, &levels)) && levels > 0)
            capabilities.m_MultisampleModes.Add(
                SGfxMultisampleMode{static_cast<int32_t>(count), static_cast<int32_t>(levels)});
    }
}

void CGfxDX11MasterContext::ClearShaderDefinesCache()
{
    ClearHLSLDefineFilesCache();
}

// Creation ----------------------------------------------------------------------------------------------------------

CQelPtr<CGfxSwapChain> CGfxDX11MasterContext::CreateSwapChain(const SGfxSwapChainProperties& properties)
{
    return CreateWith<CGfxSwapChain>(
        new CGfxDX11SwapChain(properties), [](CGfxDX11SwapChain& chain) { return chain.Create(); },
        "Failed creating swap chain");
}

CQelPtr<CGfxBlendState> CGfxDX11MasterContext::CreateBlendState(const SGfxBlendStateProperties& properties)
{
    return CreateWith<CGfxBlendState>(new CGfxDX11BlendState(properties), CreateBlendStateObject,
                                      "Failed creating blend state");
}

CQelPtr<CGfxDepthStencilState>
CGfxDX11MasterContext::CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties)
{
    return CreateWith<CGfxDepthStencilState>(new CGfxDX11DepthStencilState(properties), CreateDepthStencilStateObject,
                                             "Failed creating depth stencil state");
}

CQelPtr<CGfxRasterizerState>
CGfxDX11MasterContext::CreateRasterizerState(const SGfxRasterizerStateProperties& properties)
{
    return CreateWith<CGfxRasterizerState>(new CGfxDX11RasterizerState(properties), CreateRasterizerStateObject,
                                           "Failed creating rasterizer state");
}

CQelPtr<CGfxVertexBuffer> CGfxDX11MasterContext::CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                                    const void* data, int32_t dataSize)
{
    const SGfxBaseBufferDesc desc{
        .m_Size = properties.m_Size, .m_Usage = properties.m_Usage, .m_CpuAccess = properties.m_CpuAccess};
    return CreateWith<CGfxVertexBuffer>(
        new CGfxDX11VertexBuffer(properties),
        [&](CGfxDX11VertexBuffer& buffer) {
            return CreateDX11Buffer(buffer.m_Native, desc, BIND_VERTEX_BUFFER, data, dataSize);
        },
        "Failed creating vertex buffer");
}

CQelPtr<CGfxIndexBuffer> CGfxDX11MasterContext::CreateIndexBuffer(const SGfxIndexBufferProperties& properties,
                                                                  const void* data, int32_t dataSize)
{
    const SGfxBaseBufferDesc desc{
        .m_Size = properties.m_Size, .m_Usage = properties.m_Usage, .m_CpuAccess = properties.m_CpuAccess};
    return CreateWith<CGfxIndexBuffer>(
        new CGfxDX11IndexBuffer(properties),
        [&](CGfxDX11IndexBuffer& buffer) {
            return CreateDX11Buffer(buffer.m_Native, desc, BIND_INDEX_BUFFER, data, dataSize);
        },
        "Failed creating index buffer");
}

CQelPtr<CGfxConstantBuffer> CGfxDX11MasterContext::CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                                        const void* data, int32_t dataSize)
{
    // Whole 16-byte registers; the unrounded size stays in the properties and the byte total.
    const SGfxBaseBufferDesc desc{.m_Size =
                                      static_cast<int32_t>((static_cast<uint32_t>(properties.m_Size) + 15) & ~15u),
                                  .m_Usage = properties.m_Usage,
                                  .m_CpuAccess = properties.m_CpuAccess};
    return CreateWith<CGfxConstantBuffer>(
        new CGfxDX11ConstantBuffer(properties),
        [&](CGfxDX11ConstantBuffer& buffer) {
            return CreateDX11Buffer(buffer.m_Native, desc, BIND_CONSTANT_BUFFER, data, dataSize);
        },
        "Failed creating constant buffer");
}

CQelPtr<CGfxRWBuffer> CGfxDX11MasterContext::CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                                            int32_t dataSize)
{
    const SGfxBaseBufferDesc desc{.m_Size = properties.m_Size,
                                  .m_Usage = properties.m_Usage,
                                  .m_CpuAccess = properties.m_CpuAccess,
                                  .m_Stride = properties.m_ElementStride,
                                  .m_UnorderedAccess = properties.m_ShaderWritable,
                                  .m_Structured = properties.m_Structured,
                                  .m_Raw = properties.m_Raw};
    const uint32_t bindFlags = properties.m_ShaderReadable ? BIND_SHADER_RESOURCE : 0;
    return CreateWith<CGfxRWBuffer>(
        new CGfxDX11RWBuffer(properties),
        [&](CGfxDX11RWBuffer& buffer) { return CreateDX11Buffer(buffer.m_Native, desc, bindFlags, data, dataSize); },
        "Failed creating rwbuffer");
}

CQelPtr<CGfxBuffer> CGfxDX11MasterContext::CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                                        int32_t dataSize)
{
    const SGfxBaseBufferDesc desc{.m_Size = properties.m_Size, .m_Usage = 0, .m_CpuAccess = properties.m_CpuAccess};
    return CreateWith<CGfxBuffer>(
        new CGfxDX11Buffer(properties),
        [&](CGfxDX11Buffer& buffer) {
            return CreateDX11Buffer(buffer.m_Native, desc, BIND_SHADER_RESOURCE, data, dataSize);
        },
        "Failed creating buffer");
}

CQelPtr<CGfxPixelBuffer> CGfxDX11MasterContext::CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                                                  const SGfxPixelBufferData* data, int32_t dataCount)
{
    return CreateWith<CGfxPixelBuffer>(
        new CGfxDX11PixelBuffer(properties),
        [&](CGfxDX11PixelBuffer& pixelBuffer) {
            switch (properties.m_Type)
            {
            case EGfxTextureType::Texture1D: return CreatePixelBufferTexture1D(pixelBuffer);
            case EGfxTextureType::Texture3D: return CreatePixelBufferTexture3D(pixelBuffer);
            case EGfxTextureType::Texture2D:
            case EGfxTextureType::Texture2DArray:
            case EGfxTextureType::TextureCube: return CreatePixelBufferTexture2D(pixelBuffer, data, dataCount);
            }
            return false;
        },
        "Failed creating pixel buffer");
}

CQelPtr<CGfxRenderTarget> CGfxDX11MasterContext::CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                                    const SGfxRenderTargetView& view)
{
    if (!pixelBuffer)
        return CQelPtr<CGfxRenderTarget>();
    return CreateWith<CGfxRenderTarget>(new CGfxDX11RenderTarget(pixelBuffer, view), CreateRenderTargetView,
                                        "Failed creating rendertarget");
}

CQelPtr<CGfxTexture> CGfxDX11MasterContext::CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
{
    if (!pixelBuffer)
        return CQelPtr<CGfxTexture>();
    return CreateWith<CGfxTexture>(new CGfxDX11Texture(pixelBuffer, view), CreateTextureView,
                                   "Failed creating texture");
}

CQelPtr<CGfxBufferTexture> CGfxDX11MasterContext::CreateBufferTexture(CGfxBuffer* buffer)
{
    if (!buffer)
        return CQelPtr<CGfxBufferTexture>();
    return CreateWith<CGfxBufferTexture>(new CGfxDX11BufferTexture(buffer), CreateBufferTextureView,
                                         "Failed creating buffer texture");
}

CQelPtr<CGfxRWTexture> CGfxDX11MasterContext::CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView& view)
{
    if (!buffer)
        return CQelPtr<CGfxRWTexture>();
    return CreateWith<CGfxRWTexture>(
        new CGfxDX11RWTexture(view),
        [buffer](CGfxDX11RWTexture& texture) { return CreateRWTextureView(texture, buffer); },
        "Failed creating rwtexture");
}

CQelPtr<CGfxShaderState> CGfxDX11MasterContext::CreateShaderState(const SGfxCreateShaderStateProperties& properties)
{
    return CreateWith<CGfxShaderState>(
        new CGfxDX11ShaderState,
        [&](CGfxDX11ShaderState& state) { return CreateShaderStateObjects(state, properties); },
        "Failed creating shader state");
}

CQelPtr<CGfxSampler> CGfxDX11MasterContext::CreateSampler(const SGfxSamplerProperties& properties)
{
    return CreateWith<CGfxSampler>(new CGfxDX11Sampler(properties), CreateSamplerObject, "Failed creating sampler");
}

CQelPtr<CGfxFence> CGfxDX11MasterContext::CreateFence()
{
    return CreateWith<CGfxFence>(new CGfxDX11Fence, CreateFenceQuery, "Failed creating fence");
}

CQelPtr<CGfxOcclusionQuery> CGfxDX11MasterContext::CreateOcclusionQuery(int32_t kind)
{
    return CreateWith<CGfxOcclusionQuery>(new CGfxDX11OcclusionQuery(kind), CreateOcclusionQueryObject,
                                          "Failed creating occlusion query");
}

CQelPtr<CGfxTimeStamp> CGfxDX11MasterContext::CreateTimeStamp()
{
    return CreateWith<CGfxTimeStamp>(new CGfxDX11TimeStamp, CreateTimeStampQuery, "Failed creating timestamp");
}

// Shaders ---------------------------------------------------------------------------------------------------------

uint32_t CGfxDX11MasterContext::GetCompileFlags() const
{
    uint32_t flags = m_Debug || m_Nsight ? COMPILE_DEBUG : 0;
    if (m_Nsight)
        flags |= COMPILE_SKIP_OPTIMIZATION | COMPILE_PREFER_FLOW_CONTROL;
    return flags;
}

bool CGfxDX11MasterContext::CompileDX11Shader(const char* source, int32_t length, const std::string& profile,
                                              uint32_t flags, CQelArray<uint8_t>& bytecode)
{
    const std::string folder = "shadercache/dx11/" + profile + "/";
    std::string key;
    // An entry whose bytecode is empty is compiled again.
    if (ShaderCacheLookup(folder, key, source, length, flags, bytecode) && !bytecode.IsEmpty())
        return true;
    bytecode.Clear();
    CRef<CBlob> code;
    CRef<CBlob> errors;
    const HRESULT hr = D3DCompile(source, static_cast<size_t>(length), nullptr, nullptr, nullptr, "main",
                                  profile.c_str(), flags, 0, code.Put(), errors.Put());
    if (Failed(hr))
    {
        if (errors)
        {
            const char* text = static_cast<const char*>(errors->GetBufferPointer());
            const std::string message(text, strnlen(text, errors->GetBufferSize()));
            QEL_LOG_ERROR("Compile error:\n %s", message.c_str());
            WriteErrorShader(folder.c_str(), source, length, flags, message.c_str());
        }
        return false;
    }
    bytecode.Assign(static_cast<int32_t>(code->GetBufferSize()), static_cast<const uint8_t*>(code->GetBufferPointer()));
    ShaderCacheStore(folder + key, source, length, bytecode);
    return !bytecode.IsEmpty();
}

CQelPtr<CGfxShader> CGfxDX11MasterContext::CreateShader(const char* source, int32_t length, EGfxShaderStage stage)
{
    if (!source || length < 0)
        return CQelPtr<CGfxShader>();
    const std::string profile = GetShaderProfileName(m_FeatureLevel, static_cast<int32_t>(stage));
    CQelInlineBufArray<uint8_t, kInlineBytecode> bytecode;
    if (!CompileDX11Shader(source, length, profile, GetCompileFlags(), bytecode))
        return CQelPtr<CGfxShader>();
    return CreateWith<CGfxShader>(
        new CGfxDX11Shader(stage),
        [&](CGfxDX11Shader& shader) {
            return CreateShaderObject(shader, bytecode.GetData(), static_cast<size_t>(bytecode.GetSize()));
        },
        "Failed creating shader");
}

// The Direct3D 11 back end's device, over our stand-in of Direct3D, DXGI and the shader compiler
// (DX11/dx11_standin.h): it makes the device on the chosen adapter, lists the adapters for the graphics-device
// setting, creates every resource of the back end, and compiles HLSL through the disk cache of compiled shaders.
// Nothing is drawn here; on a display the Direct3D choice shows through OpenGL (see the context owner).
#pragma once

#include "DX11/dx11_standin.h"
#include "containers/qel_array.h"
#include "gfx_backend.h"
#include "gfx_types.h"

#include <cstdint>
#include <string>

// One adapter of the machine.
struct SGfxAdapterInfo
{
    std::string m_Description;  // at most 127 characters
    EGfxVendor m_Vendor = EGfxVendor::Other;
    uint64_t m_DeviceId = 0;
};

class CGfxDX11MasterContext : public CGfxMasterContextInterface, public CGfxMasterContextShaderAPI
{
public:
    // Becomes the process's current Direct3D 11 master context, which the resources reach the device through.
    CGfxDX11MasterContext();
    // Stops being the current one; the native objects went with Shutdown (called here when it was not).
    ~CGfxDX11MasterContext() override;

    CGfxRenderContextInterface* CreateRenderContext() override;
    // The device on the adapter of the setup's index (the default adapter for -1 or an index past the last).
    bool Init(const SGfxDeviceSetup& setup) override;
    void Shutdown() override;
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override;
    CQelPtr<CGfxBlendState> CreateBlendState(const SGfxBlendStateProperties& properties) override;
    CQelPtr<CGfxDepthStencilState> CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties) override;
    CQelPtr<CGfxRasterizerState> CreateRasterizerState(const SGfxRasterizerStateProperties& properties) override;
    // Adds the size to the process's vertex-buffer bytes.
    CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                 int32_t dataSize) override;
    CQelPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                               int32_t dataSize) override;
    // Made with the size raised to a multiple of 16; the properties and the byte total keep the size asked for.
    CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                                     int32_t dataSize) override;
    CQelPtr<CGfxRWBuffer> CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                         int32_t dataSize) override;
    CQelPtr<CGfxBuffer> CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                     int32_t dataSize) override;
    // 1D and 3D pixel buffers are made without their initial data; an unknown texture type fails.
    CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, int32_t dataCount) override;
    // The four views return null without a log line for a null resource.
    CQelPtr<CGfxRenderTarget> CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                 const SGfxRenderTargetView& view) override;
    CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) override;
    CQelPtr<CGfxBufferTexture> CreateBufferTexture(CGfxBuffer* buffer) override;
    CQelPtr<CGfxRWTexture> CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView& view) override;
    // The HLSL define files are read again by the next shader build.
    void ClearShaderDefinesCache() override;
    CQelPtr<CGfxShaderState> CreateShaderState(const SGfxCreateShaderStateProperties& properties) override;
    CQelPtr<CGfxSampler> CreateSampler(const SGfxSamplerProperties& properties) override;
    CQelPtr<CGfxFence> CreateFence() override;
    CQelPtr<CGfxOcclusionQuery> CreateOcclusionQuery(int32_t kind) override;
    CQelPtr<CGfxTimeStamp> CreateTimeStamp() override;
    // Maximum texture size, maximum anisotropy, vendor and the multisample counts of R8G8B8A8_UNORM.
    void GetCapabilities(SGfxCapabilities& capabilities) override;

    // Compiles for the device's profile of the stage (debug compilation with "gfxdebug" or "nsight") through the
    // disk cache; null when it does not compile or the shader cannot be made.
    CQelPtr<CGfxShader> CreateShader(const char* source, int32_t length, EGfxShaderStage stage) override;

    // Appends one entry per adapter of the machine; needs no device.
    static void EnumerateAdapters(CQelArray<SGfxAdapterInfo>& adapters);
    // The vendor of an adapter by its PCI vendor id; an unknown id is logged and gives Other.
    static EGfxVendor GetGfxVendor(const NDx11Standin::SAdapterDesc& desc);

    // The compile step: bytecode from the disk cache under "shadercache/dx11/" + profile + "/", or compiled and
    // stored there; a compile error is logged and the source written to the entry's "_Error.shader".
    bool CompileDX11Shader(const char* source, int32_t length, const std::string& profile, uint32_t flags,
                           CQelArray<uint8_t>& bytecode);
    // 0, or the debug flags "gfxdebug" and "nsight" ask for.
    uint32_t GetCompileFlags() const;

    // Null before Init and after Shutdown.
    NDx11Standin::CDevice* GetDevice() const { return m_Device.Get(); }
    NDx11Standin::CDeviceContext* GetImmediateContext() const { return m_ImmediateContext.Get(); }
    NDx11Standin::CAdapter* GetAdapter() const { return m_Adapter.Get(); }
    // The newer factory when the adapter's has one, else the older one.
    NDx11Standin::CFactory* GetFactory2() const { return m_Factory2.Get(); }
    NDx11Standin::CFactory* GetFactory() const { return m_Factory.Get(); }
    int32_t GetFeatureLevel() const { return m_FeatureLevel; }
    EGfxVendor GetVendor() const { return m_Vendor; }

private:
    // Logs the adapter's description and memory after the prefix; false when it has none.
    bool DescribeAdapter(NDx11Standin::CAdapter* adapter, const char* prefix);

    NDx11Standin::CRef<NDx11Standin::CDevice> m_Device;
    NDx11Standin::CRef<NDx11Standin::CDeviceContext> m_ImmediateContext;
    int32_t m_FeatureLevel = NDx11Standin::FEATURE_LEVEL_11_0;
    NDx11Standin::CRef<NDx11Standin::CDxgiDevice> m_DxgiDevice;
    NDx11Standin::CRef<NDx11Standin::CAdapter> m_Adapter;
    NDx11Standin::CRef<NDx11Standin::CFactory> m_Factory2;
    NDx11Standin::CRef<NDx11Standin::CFactory> m_Factory;
    EGfxVendor m_Vendor = EGfxVendor::Other;
};

// The current Direct3D 11 master context of the process, or null.
CGfxDX11MasterContext* GetDX11MasterContext();
// Its device, through which every Direct3D 11 resource is made; null without one.
NDx11Standin::CDevice* GetDX11Device();

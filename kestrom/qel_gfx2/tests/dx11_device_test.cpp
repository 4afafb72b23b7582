#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_swapchain.h"
#include "dx11_test_support.h"
#include "gfx_render_context.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

using namespace NDx11Standin;

namespace
{
class Dx11Device : public CDx11Test
{
};

// The error lines without their line ends.
std::vector<std::string> ErrorsOf(const CScopedRecordingLogger& log)
{
    std::vector<std::string> lines = log.GetTexts(LOG_KESTROM_ERROR);
    for (std::string& line : lines)
    {
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}
}  // namespace

TEST_F(Dx11Device, StartsOnTheChosenAdapterAndLeavesNothingAfterShutdown)
{
    struct SCase
    {
        int32_t m_Setting;
        int32_t m_Adapter;
        int32_t m_DriverType;
        EGfxVendor m_Vendor;
    };
    // -1 and an index past the last adapter make the device on the default adapter.
    const SCase cases[] = {
        {-1, 0, DRIVER_TYPE_HARDWARE, EGfxVendor::NVIDIA},
        {0, 0, DRIVER_TYPE_UNKNOWN, EGfxVendor::NVIDIA},
        {1, 1, DRIVER_TYPE_UNKNOWN, EGfxVendor::AMD},
        {2, 0, DRIVER_TYPE_HARDWARE, EGfxVendor::NVIDIA},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        ASSERT_TRUE(StartDevice(c.m_Setting)) << m_Log.Dump();
        EXPECT_EQ(Device().GetAdapterIndex(), c.m_Adapter) << c.m_Setting;
        EXPECT_EQ(Device().GetDriverType(), c.m_DriverType) << c.m_Setting;
        EXPECT_EQ(Device().GetCreationFlags(), CREATE_DEVICE_BGRA_SUPPORT) << c.m_Setting;
        EXPECT_EQ(Device().GetRequestedLevels(),
                  (std::vector<int32_t>{FEATURE_LEVEL_11_0, FEATURE_LEVEL_10_1, FEATURE_LEVEL_10_0, FEATURE_LEVEL_9_3,
                                        FEATURE_LEVEL_9_2, FEATURE_LEVEL_9_1}));
        EXPECT_EQ(m_BackEnd->GetFeatureLevel(), FEATURE_LEVEL_11_0);
        EXPECT_EQ(m_Device->GetCapabilities().m_Vendor, static_cast<int32_t>(c.m_Vendor)) << c.m_Setting;
        ASSERT_NE(m_BackEnd->GetFactory2(), nullptr);
        EXPECT_EQ(m_BackEnd->GetFactory(), nullptr);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Adapter 0: Stand-in Adapter A (6144.00 MB)"), 1) << m_Log.Dump();
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Adapter 1: Stand-in Adapter B (12288.00 MB)"), 1);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Selected adapter: Stand-in Adapter"), 1);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "VendorId: "), 1);
        EXPECT_TRUE(ErrorsOf(m_Log).empty()) << m_Log.Dump();
        StopDevice();
        EXPECT_EQ(GetLiveObjectCount(), m_LiveAtStart) << DescribeLiveObjects();
    }
}

TEST_F(Dx11Device, DebugAndGraphicsDebuggerFlags)
{
    struct SCase
    {
        bool m_Debug;
        bool m_Nsight;
        uint32_t m_CreationFlags;
        uint32_t m_CompileFlags;
        std::vector<uint32_t> m_LiveReports;
    };
    const SCase cases[] = {
        {false, false, CREATE_DEVICE_BGRA_SUPPORT, 0, {}},
        {true, false, CREATE_DEVICE_BGRA_SUPPORT | CREATE_DEVICE_DEBUG, 1, {RLDO_DETAIL}},
        {false, true, CREATE_DEVICE_BGRA_SUPPORT, 0x405, {}},
    };
    for (const SCase& c : cases)
    {
        ResetStandin();
        ASSERT_TRUE(StartDevice(-1, c.m_Debug, c.m_Nsight)) << m_Log.Dump();
        EXPECT_EQ(Device().GetCreationFlags(), c.m_CreationFlags);
        EXPECT_EQ(m_BackEnd->GetCompileFlags(), c.m_CompileFlags);
        CRef<CInfoQueue> queue;
        if (c.m_Debug)
        {
            ASSERT_EQ(Device().QueryInfoQueue(queue.Put()), S_OK);
            EXPECT_EQ(queue->GetDeniedIds(), (std::vector<uint32_t>{0x300161, 9, 7, 3}));
        }
        else
        {
            EXPECT_EQ(Device().QueryInfoQueue(queue.Put()), E_NOINTERFACE);
        }
        queue.Reset();
        StopDevice();
        EXPECT_EQ(GetLiveObjectReports(), c.m_LiveReports);
    }
}

TEST_F(Dx11Device, SetupFailuresReportTheCallAndEndTheStart)
{
    struct SCase
    {
        const char* m_Call;
        const char* m_Failure;
    };
    const SCase cases[] = {
        {"CreateDXGIFactory1", "Failed creating DX11 device"},
        {"D3D11CreateDevice", "Failed creating DX11 device"},
        {"QueryInterface(IDXGIDevice)", nullptr},
        {"GetParent(IDXGIAdapter)", nullptr},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        InjectResult(c.m_Call, E_FAIL);
        EXPECT_FALSE(StartDevice()) << c.m_Call;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error (kestrom/qel_gfx2/DX11/gfx_dx11_master_context:"), 1)
            << c.m_Call << m_Log.Dump();
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "hr returned: Unspecified failure."), 1) << c.m_Call;
        if (c.m_Failure)
        {
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Failure), 1) << c.m_Call;
        }
        StopDevice();
        EXPECT_EQ(GetLiveObjectCount(), m_LiveAtStart) << c.m_Call << ": " << DescribeLiveObjects();
    }
    // A second failure at the same place is not reported again; the start still fails with its line.
    m_Log.Clear();
    InjectResult("D3D11CreateDevice", E_OUTOFMEMORY);
    EXPECT_FALSE(StartDevice());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error"), 0) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating DX11 device"), 1);
}

TEST_F(Dx11Device, AdaptersWithoutDescriptionAndFactoriesWithoutTheNewerOne)
{
    InjectResult("Adapter::GetDesc", E_FAIL, -1);
    SetFactory2Available(false);
    ASSERT_TRUE(StartDevice()) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed getting description for adapter 0"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed getting description for adapter 1"), 1);
    EXPECT_EQ(m_Device->GetCapabilities().m_Vendor, static_cast<int32_t>(EGfxVendor::Other));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Failed getting IDXGIFactory2 will try to use IDXGIFactory instead"), 1);
    EXPECT_EQ(m_BackEnd->GetFactory2(), nullptr);
    ASSERT_NE(m_BackEnd->GetFactory(), nullptr);

    // The swap chain is made by the older factory then.
    SGfxSwapChainProperties properties;
    properties.m_Width = 320;
    properties.m_Height = 200;
    CQelPtr<CGfxSwapChain> swapChain = m_Device->CreateSwapChain(properties);
    ASSERT_TRUE(swapChain) << m_Log.Dump();
    EXPECT_FALSE(static_cast<CGfxDX11SwapChain*>(swapChain.Get())->GetNative()->WasCreatedForWindowHandle());
    EXPECT_EQ(m_BackEnd->GetFactory()->GetLastAssociationFlags(), DXGI_MWA_NO_ALT_ENTER);
    swapChain.Reset();

    // A listing that fails ends the list (here after the first adapter); the start goes on.
    StopDevice();
    ResetStandin();
    m_Log.Clear();
    InjectResult("EnumAdapters", E_FAIL, 1, 1);
    ASSERT_TRUE(StartDevice()) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Adapter 0: "), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Adapter 1: "), 0);

    // Without any factory the start fails.
    StopDevice();
    SetFactory2Available(false);
    InjectResult("GetParent(IDXGIFactory)", E_NOINTERFACE);
    EXPECT_FALSE(StartDevice());
}

TEST_F(Dx11Device, AdapterListAndVendors)
{
    CQelArray<SGfxAdapterInfo> adapters;
    adapters.Add(SGfxAdapterInfo{"kept", EGfxVendor::Intel, 7});
    CGfxDX11MasterContext::EnumerateAdapters(adapters);
    ASSERT_EQ(adapters.GetSize(), 3);
    EXPECT_EQ(adapters[0].m_Description, "kept");
    EXPECT_EQ(adapters[1].m_Description, "Stand-in Adapter A");
    EXPECT_EQ(adapters[1].m_Vendor, EGfxVendor::NVIDIA);
    EXPECT_EQ(adapters[1].m_DeviceId, 0x1F08u);
    EXPECT_EQ(adapters[2].m_Vendor, EGfxVendor::AMD);
    InjectResult("CreateDXGIFactory1", E_FAIL);
    CGfxDX11MasterContext::EnumerateAdapters(adapters);
    EXPECT_EQ(adapters.GetSize(), 3);

    struct SCase
    {
        uint32_t m_Id;
        EGfxVendor m_Vendor;
    };
    const SCase cases[] = {{0x10DE, EGfxVendor::NVIDIA},
                           {0x1414, EGfxVendor::Microsoft},
                           {0x8086, EGfxVendor::Intel},
                           {0x1234, EGfxVendor::Other}};
    for (const SCase& c : cases)
    {
        SAdapterDesc desc;
        desc.m_VendorId = c.m_Id;
        std::wcsncpy(desc.m_Description, L"Test card", 127);
        EXPECT_EQ(CGfxDX11MasterContext::GetGfxVendor(desc), c.m_Vendor) << c.m_Id;
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown GfxVendor ID '0x1234' for 'Test card'"), 1) << m_Log.Dump();
    EXPECT_EQ(ErrorsOf(m_Log).size(), 1u);
}

TEST_F(Dx11Device, CapabilitiesListTheMultisampleCountsTheDeviceHas)
{
    ASSERT_TRUE(StartDevice());
    const SGfxCapabilities& capabilities = m_Device->GetCapabilities();
    EXPECT_EQ(capabilities.m_MaxTextureSize, 16384);
    EXPECT_EQ(capabilities.m_MaxAnisotropy, 16);
    std::vector<int32_t> counts;
    for (const SGfxMultisampleMode& mode : capabilities.m_MultisampleModes)
    {
        counts.push_back(mode.m_SampleCount);
        EXPECT_EQ(mode.m_QualityLevels, 1);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 4, 8}));
    // A count whose query fails is left out.
    InjectResult("CheckMultisampleQualityLevels", E_FAIL, 1, 2);
    SGfxCapabilities again;
    m_BackEnd->GetCapabilities(again);
    EXPECT_EQ(again.m_MultisampleModes.GetSize(), 3);
}

TEST_F(Dx11Device, EveryFailedCreationLogsItsTextAndEachPlaceReportsOnce)
{
    ASSERT_TRUE(StartDevice());
    CGfxDX11MasterContext& master = *m_BackEnd;
    SGfxPixelBufferProperties pixels;
    pixels.m_Width = 4;
    pixels.m_Height = 4;
    pixels.m_Format = EGfxFormat::R8G8B8A8_UNORM;
    pixels.m_BindFlags = GFX_BIND_SHADER_RESOURCE | GFX_BIND_RENDER_TARGET;
    pixels.m_Usage = 1;
    CQelPtr<CGfxPixelBuffer> pixelBuffer = master.CreatePixelBuffer(pixels, nullptr, 0);
    ASSERT_TRUE(pixelBuffer);
    SGfxBufferProperties bufferProperties;
    bufferProperties.m_ElementFormat = EGfxFormat::R32_FLOAT;
    bufferProperties.m_Size = 64;
    // A generic buffer is immutable without CPU access, so it needs its contents at creation.
    const float elements[16] = {};
    CQelPtr<CGfxBuffer> buffer = master.CreateBuffer(bufferProperties, elements, sizeof(elements));
    SGfxRWBufferProperties rwProperties;
    rwProperties.m_Size = 64;
    rwProperties.m_Usage = 1;
    rwProperties.m_ShaderWritable = true;
    CQelPtr<CGfxRWBuffer> rwBuffer = master.CreateRWBuffer(rwProperties, nullptr, 0);
    ASSERT_TRUE(buffer) << m_Log.Dump();
    ASSERT_TRUE(rwBuffer) << m_Log.Dump();
    SGfxVertexBufferProperties vertices;
    vertices.m_Size = 64;
    vertices.m_Usage = 1;
    SGfxIndexBufferProperties indices;
    indices.m_Size = 64;
    indices.m_Usage = 1;
    SGfxConstantBufferProperties constants;
    constants.m_Size = 64;
    constants.m_Usage = 1;

    struct SCase
    {
        const char* m_Call;
        std::function<bool()> m_Create;
        const char* m_Failure;
        // The family's report; null when an earlier row failed at the same place.
        const char* m_Family;
    };
    const SCase cases[] = {
        {"CreateBuffer", [&] { return bool(master.CreateVertexBuffer(vertices, nullptr, 0)); },
         "Failed creating vertex buffer", "gfx_dx11_base_buffer"},
        {"CreateBuffer", [&] { return bool(master.CreateIndexBuffer(indices, nullptr, 0)); },
         "Failed creating index buffer", nullptr},
        {"CreateBuffer", [&] { return bool(master.CreateConstantBuffer(constants, nullptr, 0)); },
         "Failed creating constant buffer", nullptr},
        {"CreateBuffer", [&] { return bool(master.CreateRWBuffer(rwProperties, nullptr, 0)); },
         "Failed creating rwbuffer", nullptr},
        {"CreateBuffer", [&] { return bool(master.CreateBuffer(bufferProperties, elements, sizeof(elements))); },
         "Failed creating buffer", nullptr},
        {"CreateTexture2D", [&] { return bool(master.CreatePixelBuffer(pixels, nullptr, 0)); },
         "Failed creating pixel buffer", "gfx_dx11_pixelbuffer"},
        {"CreateRenderTargetView",
         [&] { return bool(master.CreateRenderTarget(pixelBuffer.Get(), SGfxRenderTargetView())); },
         "Failed creating rendertarget", "gfx_dx11_rendertarget"},
        {"CreateShaderResourceView", [&] { return bool(master.CreateTexture(pixelBuffer.Get(), SGfxTextureView())); },
         "Failed creating texture", "gfx_dx11_texture"},
        {"CreateShaderResourceView", [&] { return bool(master.CreateBufferTexture(buffer.Get())); },
         "Failed creating buffer texture", "gfx_dx11_buffer_texture"},
        {"CreateUnorderedAccessView", [&] { return bool(master.CreateRWTexture(rwBuffer.Get(), SGfxRWTextureView())); },
         "Failed creating rwtexture", "gfx_dx11_rwtexture"},
        {"CreateSamplerState", [&] { return bool(master.CreateSampler(SGfxSamplerProperties())); },
         "Failed creating sampler", "gfx_dx11_sampler"},
        {"CreateBlendState", [&] { return bool(master.CreateBlendState(SGfxBlendStateProperties())); },
         "Failed creating blend state", "gfx_dx11_blendstate"},
        {"CreateDepthStencilState",
         [&] { return bool(master.CreateDepthStencilState(SGfxDepthStencilStateProperties())); },
         "Failed creating depth stencil state", "gfx_dx11_depthstencilstate"},
        {"CreateRasterizerState", [&] { return bool(master.CreateRasterizerState(SGfxRasterizerStateProperties())); },
         "Failed creating rasterizer state", "gfx_dx11_rasterizerstate"},
        {"CreateQuery", [&] { return bool(master.CreateFence()); }, "Failed creating fence", "gfx_dx11_fence"},
        {"CreateQuery", [&] { return bool(master.CreateOcclusionQuery(0)); }, "Failed creating occlusion query",
         "gfx_dx11_occlusionquery"},
        {"CreatePredicate", [&] { return bool(master.CreateOcclusionQuery(1)); }, "Failed creating occlusion query",
         "gfx_dx11_occlusionquery"},
        {"CreateQuery", [&] { return bool(master.CreateTimeStamp()); }, "Failed creating timestamp",
         "gfx_dx11_timestamp"},
        {"CreateSwapChainForHwnd", [&] { return bool(master.CreateSwapChain(SGfxSwapChainProperties())); },
         "Failed creating swap chain", "gfx_dx11_swapchain"},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        InjectResult(c.m_Call, E_OUTOFMEMORY);
        EXPECT_FALSE(c.m_Create()) << c.m_Failure;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, c.m_Failure), 1) << m_Log.Dump();
        const std::vector<std::string> errors = ErrorsOf(m_Log);
        ASSERT_EQ(errors.size(), c.m_Family ? 2u : 1u) << c.m_Failure << m_Log.Dump();
        if (c.m_Family)
        {
            EXPECT_EQ(errors[0].rfind(std::string("D3D error (kestrom/qel_gfx2/DX11/") + c.m_Family + ":", 0), 0u)
                << errors[0];
            EXPECT_NE(errors[0].find("): hr returned: Not enough memory to complete the call."), std::string::npos)
                << errors[0];
        }
        // Without the injection the same creation works.
        EXPECT_TRUE(c.m_Create()) << c.m_Failure << m_Log.Dump();
    }
}

TEST_F(Dx11Device, NullStorageMakesNoViewAndLogsNothing)
{
    ASSERT_TRUE(StartDevice());
    EXPECT_FALSE(m_BackEnd->CreateTexture(nullptr, SGfxTextureView()));
    EXPECT_FALSE(m_BackEnd->CreateRenderTarget(nullptr, SGfxRenderTargetView()));
    EXPECT_FALSE(m_BackEnd->CreateRWTexture(nullptr, SGfxRWTextureView()));
    EXPECT_FALSE(m_BackEnd->CreateBufferTexture(nullptr));
    EXPECT_TRUE(ErrorsOf(m_Log).empty()) << m_Log.Dump();
}

TEST_F(Dx11Device, AResultWithoutSystemTextIsAnUnknownError)
{
    ASSERT_TRUE(StartDevice());
    InjectResult("CreateSamplerState", static_cast<HRESULT>(0x8BADF00Du), 2);
    for (int32_t attempt = 0; attempt < 2; ++attempt)
        EXPECT_FALSE(m_BackEnd->CreateSampler(SGfxSamplerProperties()));
    const std::vector<std::string> errors = ErrorsOf(m_Log);
    ASSERT_EQ(errors.size(), 3u) << m_Log.Dump();
    EXPECT_EQ(errors[0].rfind("D3D error (kestrom/qel_gfx2/DX11/gfx_dx11_sampler:", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("): hr returned: Unknown error"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[1], "Failed creating sampler");
    EXPECT_EQ(errors[2], "Failed creating sampler");
}

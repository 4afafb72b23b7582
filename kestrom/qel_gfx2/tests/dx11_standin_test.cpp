#include "DX11/dx11_standin.h"

#include "gfx_shaderfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace NDx11Standin;

namespace
{
class Dx11Standin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetStandin();
        m_Live = GetLiveObjectCount();
    }
    void TearDown() override
    {
        m_Context.Reset();
        m_Device.Reset();
        ResetStandin();
        EXPECT_EQ(GetLiveObjectCount(), m_Live) << DescribeLiveObjects();
    }

    // A device on the first adapter with its context.
    void MakeDevice(uint32_t flags = 0)
    {
        ASSERT_EQ(D3D11CreateDevice(nullptr, DRIVER_TYPE_HARDWARE, nullptr, flags, nullptr, 0, SDK_VERSION,
                                    m_Device.Put(), nullptr, m_Context.Put()),
                  S_OK);
    }

    int32_t m_Live = 0;
    CRef<CDevice> m_Device;
    CRef<CDeviceContext> m_Context;
};

std::string TextOf(CBlob* blob)
{
    return std::string(static_cast<const char*>(blob->GetBufferPointer()));
}
}  // namespace

TEST_F(Dx11Standin, ObjectsLiveWhileReferencedAndViewsKeepTheirResource)
{
    MakeDevice();
    SBufferDesc desc;
    desc.m_ByteWidth = 64;
    desc.m_BindFlags = BIND_SHADER_RESOURCE;
    CRef<CBuffer> buffer;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, buffer.Put()), S_OK);
    SViewDesc view;
    view.m_Format = EDxgiFormat::R32_FLOAT;
    view.m_Dimension = SRV_DIMENSION_BUFFER;
    view.m_NumElements = 16;
    CRef<CView> shaderView;
    ASSERT_EQ(m_Device->CreateShaderResourceView(buffer.Get(), &view, shaderView.Put()), S_OK);
    buffer.Reset();
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::Buffer), 1);
    // Bound to the context, the view outlives the last reference of its creator until the state is cleared.
    CView* views[] = {shaderView.Get()};
    m_Context->SetShaderResources(1, 0, 1, views);
    shaderView.Reset();
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::ShaderResourceView), 1);
    m_Context->ClearState();
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::ShaderResourceView), 0);
    EXPECT_EQ(GetLiveObjectCount(EObjectKind::Buffer), 0);
}

TEST_F(Dx11Standin, InjectedResultsHitTheChosenCallsOnly)
{
    MakeDevice();
    SBufferDesc desc;
    desc.m_ByteWidth = 16;
    desc.m_BindFlags = BIND_VERTEX_BUFFER;
    InjectResult("CreateBuffer", E_OUTOFMEMORY, 1, 1);
    std::vector<HRESULT> results;
    for (int32_t attempt = 0; attempt < 3; ++attempt)
    {
        CRef<CBuffer> buffer;
        results.push_back(m_Device->CreateBuffer(&desc, nullptr, buffer.Put()));
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, S_OK}));

    InjectResult("CreateTexture2D", E_FAIL, -1);
    STextureDesc texture;
    texture.m_Width = 4;
    texture.m_Height = 4;
    texture.m_Format = EDxgiFormat::R8G8B8A8_UNORM;
    for (int32_t attempt = 0; attempt < 3; ++attempt)
    {
        CRef<CTexture> made;
        EXPECT_EQ(m_Device->CreateTexture2D(&texture, nullptr, made.Put()), E_FAIL) << attempt;
    }
    ResetStandin();
    CRef<CTexture> made;
    EXPECT_EQ(m_Device->CreateTexture2D(&texture, nullptr, made.Put()), S_OK);
}

TEST_F(Dx11Standin, FactoryListsTwoAdaptersAndDevicesTakeTheFirstLevelOffered)
{
    CRef<CFactory> factory;
    ASSERT_EQ(CreateDXGIFactory1(factory.Put()), S_OK);
    std::vector<uint32_t> vendors;
    for (uint32_t index = 0;; ++index)
    {
        CRef<CAdapter> adapter;
        const HRESULT hr = factory->EnumAdapters(index, adapter.Put());
        if (hr == DXGI_ERROR_NOT_FOUND)
            break;
        ASSERT_EQ(hr, S_OK);
        SAdapterDesc desc;
        ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
        vendors.push_back(desc.m_VendorId);
    }
    EXPECT_EQ(vendors, (std::vector<uint32_t>{0x10DE, 0x1002}));

    CRef<CAdapter> second;
    ASSERT_EQ(factory->EnumAdapters(1, second.Put()), S_OK);
    CRef<CDevice> device;
    const int32_t levels[] = {FEATURE_LEVEL_11_0, FEATURE_LEVEL_10_1, FEATURE_LEVEL_9_3};
    int32_t level = 0;
    // An adapter goes with the unknown driver type, no adapter with the hardware one.
    EXPECT_EQ(D3D11CreateDevice(second.Get(), DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 3, SDK_VERSION, device.Put(),
                                &level, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(D3D11CreateDevice(nullptr, DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 3, SDK_VERSION, device.Put(), &level,
                                nullptr),
              E_INVALIDARG);
    SetMaxFeatureLevel(FEATURE_LEVEL_10_0);
    ASSERT_EQ(D3D11CreateDevice(second.Get(), DRIVER_TYPE_UNKNOWN, nullptr, 0, levels, 3, SDK_VERSION, device.Put(),
                                &level, nullptr),
              S_OK);
    EXPECT_EQ(level, FEATURE_LEVEL_9_3);
    EXPECT_EQ(device->GetAdapterIndex(), 1);
}

TEST_F(Dx11Standin, CompilerBytesFollowTheSourceAndMarkedSourcesFailAtTheMarker)
{
    const std::string source = "float4 main() : SV_Target\n{\n    return BROKEN;\n}\n";
    auto compile = [&](const char* profile, uint32_t flags, const std::string& text, CRef<CBlob>& errors) {
        CRef<CBlob> code;
        const HRESULT hr = D3DCompile(text.data(), text.size(), nullptr, nullptr, nullptr, "main", profile, flags, 0,
                                      code.Put(), errors.Put());
        return Failed(hr) ? std::vector<uint8_t>()
                          : std::vector<uint8_t>(static_cast<const uint8_t*>(code->GetBufferPointer()),
                                                 static_cast<const uint8_t*>(code->GetBufferPointer()) +
                                                     code->GetBufferSize());
    };
    CRef<CBlob> errors;
    const std::vector<uint8_t> first = compile("ps_5_0", 0, source, errors);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(compile("ps_5_0", 0, source, errors), first);
    EXPECT_NE(compile("ps_5_0", 1, source, errors), first);
    EXPECT_NE(compile("ps_5_0", 0, source + " ", errors), first);
    EXPECT_EQ(GetBytecodeProfile(first.data(), first.size()), "ps_5_0");
    EXPECT_EQ(GetCompileCount(), 4);

    MarkSourceBad("BROKEN");
    EXPECT_TRUE(compile("ps_5_0", 0, source, errors).empty());
    ASSERT_TRUE(errors);
    const std::string message = TextOf(errors.Get());
    EXPECT_EQ(message, "memory(3,12): error S1001: 'BROKEN' does not compile");
    EXPECT_EQ(ParseCompilerErrorLine(message.c_str()), 3);
    // A target the compiler does not know fails with an error text too.
    EXPECT_TRUE(compile("ps_9_9", 0, "float4 main() : SV_Target { return 0; }", errors).empty());
    ASSERT_TRUE(errors);
    EXPECT_NE(TextOf(errors.Get()).find("error"), std::string::npos);
}

TEST_F(Dx11Standin, ResultTextsComeFromASmallTable)
{
    std::string text;
    EXPECT_TRUE(FormatResultMessage(E_INVALIDARG, text));
    EXPECT_EQ(text, "One or more arguments are not valid.");
    EXPECT_TRUE(FormatResultMessage(DXGI_ERROR_DEVICE_REMOVED, text));
    EXPECT_FALSE(FormatResultMessage(static_cast<HRESULT>(0x8BADF00Du), text));
    EXPECT_FALSE(FormatResultMessage(S_OK, text));
}

TEST_F(Dx11Standin, QueriesAnswerAfterTheirLatencyAndCheckTheSizeRead)
{
    MakeDevice();
    SQueryDesc desc;
    desc.m_Query = QUERY_EVENT;
    CRef<CQuery> query;
    ASSERT_EQ(m_Device->CreateQuery(&desc, query.Put()), S_OK);
    int32_t done = 0;
    EXPECT_EQ(m_Context->GetData(query.Get(), &done, 4, 0), S_FALSE) << "not ended yet";
    SetQueryLatency(2);
    m_Context->End(query.Get());
    EXPECT_EQ(m_Context->GetData(query.Get(), &done, 4, 0), S_FALSE);
    EXPECT_EQ(m_Context->GetData(query.Get(), &done, 4, 0), S_FALSE);
    EXPECT_EQ(m_Context->GetData(query.Get(), &done, 8, 0), E_INVALIDARG);
    EXPECT_EQ(m_Context->GetData(query.Get(), &done, 4, 0), S_OK);
    EXPECT_EQ(done, 1);
    // A predicate is made by its own call only.
    desc.m_Query = QUERY_OCCLUSION;
    CRef<CQuery> predicate;
    EXPECT_EQ(m_Device->CreatePredicate(&desc, predicate.Put()), E_INVALIDARG);
}

TEST_F(Dx11Standin, MapsFollowTheUsageAndBusyResourcesRefuseNotToWait)
{
    MakeDevice();
    struct SCase
    {
        uint32_t m_Usage;
        uint32_t m_CpuAccess;
        uint32_t m_MapType;
        HRESULT m_Result;
    };
    const SCase cases[] = {
        {USAGE_DEFAULT, 0, MAP_WRITE_DISCARD, E_INVALIDARG},
        {USAGE_DYNAMIC, CPU_ACCESS_WRITE, MAP_WRITE_DISCARD, S_OK},
        {USAGE_DYNAMIC, CPU_ACCESS_WRITE, MAP_READ, E_INVALIDARG},
        {USAGE_STAGING, CPU_ACCESS_READ, MAP_READ, S_OK},
    };
    for (const SCase& c : cases)
    {
        SBufferDesc desc;
        desc.m_ByteWidth = 32;
        desc.m_Usage = c.m_Usage;
        desc.m_CpuAccessFlags = c.m_CpuAccess;
        desc.m_BindFlags = c.m_Usage == USAGE_STAGING ? 0 : BIND_VERTEX_BUFFER;
        CRef<CBuffer> buffer;
        ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, buffer.Put()), S_OK) << c.m_Usage;
        SMappedSubresource mapped;
        EXPECT_EQ(m_Context->Map(buffer.Get(), 0, c.m_MapType, 0, &mapped), c.m_Result) << c.m_Usage;
        EXPECT_EQ(mapped.m_Data != nullptr, c.m_Result == S_OK) << c.m_Usage;
    }

    SBufferDesc desc;
    desc.m_ByteWidth = 32;
    desc.m_Usage = USAGE_DYNAMIC;
    desc.m_CpuAccessFlags = CPU_ACCESS_WRITE;
    desc.m_BindFlags = BIND_VERTEX_BUFFER;
    CRef<CBuffer> buffer;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, nullptr, buffer.Put()), S_OK);
    CBuffer* buffers[] = {buffer.Get()};
    const uint32_t stride = 16;
    const uint32_t offset = 0;
    m_Context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
    m_Context->Draw(3, 0);
    SMappedSubresource mapped;
    EXPECT_EQ(m_Context->Map(buffer.Get(), 0, MAP_WRITE_DISCARD, MAP_FLAG_DO_NOT_WAIT, &mapped),
              DXGI_ERROR_WAS_STILL_DRAWING);
    // Waiting for the GPU ends its use.
    EXPECT_EQ(m_Context->Map(buffer.Get(), 0, MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    m_Context->ClearState();
}

TEST_F(Dx11Standin, BuffersReadTheirWholeWidthAndUpdatesWriteTheirBox)
{
    MakeDevice();
    uint8_t initial[32];
    for (uint8_t index = 0; index < 32; ++index)
        initial[index] = index;
    SBufferDesc desc;
    desc.m_ByteWidth = 32;
    desc.m_BindFlags = BIND_VERTEX_BUFFER;
    const SSubresourceData data{initial, 32, 32};
    CRef<CBuffer> buffer;
    ASSERT_EQ(m_Device->CreateBuffer(&desc, &data, buffer.Put()), S_OK);
    EXPECT_EQ(std::memcmp(buffer->m_Bytes.data(), initial, 32), 0);
    const uint8_t patch[4] = {200, 201, 202, 203};
    SBox box;
    box.m_Left = 8;
    box.m_Right = 12;
    box.m_Bottom = 1;
    box.m_Back = 1;
    m_Context->UpdateSubresource(buffer.Get(), 0, &box, patch, 4, 0);
    EXPECT_EQ(buffer->m_Bytes[7], 7);
    EXPECT_EQ(buffer->m_Bytes[8], 200);
    EXPECT_EQ(buffer->m_Bytes[11], 203);
    EXPECT_EQ(buffer->m_Bytes[12], 12);
    // Constant buffers come in whole registers.
    desc.m_ByteWidth = 100;
    desc.m_BindFlags = BIND_CONSTANT_BUFFER;
    CRef<CBuffer> constants;
    EXPECT_EQ(m_Device->CreateBuffer(&desc, nullptr, constants.Put()), E_INVALIDARG);
}

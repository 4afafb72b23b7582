// The translation tables of the Direct3D 11 back end, read back from the descriptions the stand-in kept.
#include "DX11/gfx_dx11_buffers.h"
#include "DX11/gfx_dx11_shaderstate.h"
#include "DX11/gfx_dx11_states.h"
#include "DX11/gfx_dx11_views.h"
#include "dx11_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NDx11Standin;

namespace
{
class Dx11Resources : public CDx11Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CDx11Test::SetUp());
        ASSERT_TRUE(StartDevice()) << m_Log.Dump();
    }

    static CTexture* NativeTexture(const CGfxPixelBuffer* pixelBuffer)
    {
        return static_cast<CTexture*>(GetNativeResource(pixelBuffer));
    }

    CQelPtr<CGfxPixelBuffer> MakePixels(SGfxPixelBufferProperties properties, const SGfxPixelBufferData* data = nullptr,
                                        int32_t count = 0)
    {
        return m_BackEnd->CreatePixelBuffer(properties, data, count);
    }
};

SGfxPixelBufferProperties Pixels(uint32_t width, uint32_t height, EGfxFormat format, int32_t bindFlags)
{
    SGfxPixelBufferProperties properties;
    properties.m_Width = width;
    properties.m_Height = height;
    properties.m_Format = format;
    properties.m_BindFlags = bindFlags;
    properties.m_Usage = 1;
    return properties;
}
}  // namespace

TEST_F(Dx11Resources, FormatsOfTexturesAndViews)
{
    struct SCase
    {
        EGfxFormat m_Format;
        EDxgiFormat m_Typed;
        EDxgiFormat m_Typeless;
    };
    const SCase cases[] = {
        {EGfxFormat::DXT1, EDxgiFormat::BC1_UNORM, EDxgiFormat::BC1_TYPELESS},
        {EGfxFormat::DXT1_sRGB, EDxgiFormat::BC1_UNORM_SRGB, EDxgiFormat::BC1_TYPELESS},
        {EGfxFormat::DXT5, EDxgiFormat::BC3_UNORM, EDxgiFormat::BC3_TYPELESS},
        {EGfxFormat::BC6H_UF16, EDxgiFormat::BC6H_UF16, EDxgiFormat::BC6H_TYPELESS},
        {EGfxFormat::R8_UNORM, EDxgiFormat::R8_UNORM, EDxgiFormat::R8_TYPELESS},
        {EGfxFormat::A8_UNORM, EDxgiFormat::A8_UNORM, EDxgiFormat::UNKNOWN},
        {EGfxFormat::R8G8B8A8_UNORM, EDxgiFormat::R8G8B8A8_UNORM, EDxgiFormat::R8G8B8A8_TYPELESS},
        {EGfxFormat::R8G8B8A8_UNORM_sRGB, EDxgiFormat::R8G8B8A8_UNORM_SRGB, EDxgiFormat::R8G8B8A8_TYPELESS},
        {EGfxFormat::B8G8R8A8_UNORM, EDxgiFormat::B8G8R8A8_UNORM, EDxgiFormat::B8G8R8A8_TYPELESS},
        {EGfxFormat::R16G16B16A16_FLOAT, EDxgiFormat::R16G16B16A16_FLOAT, EDxgiFormat::R16G16B16A16_TYPELESS},
        {EGfxFormat::R32_FLOAT, EDxgiFormat::R32_FLOAT, EDxgiFormat::R32_TYPELESS},
        {EGfxFormat::R32G32B32A32_UINT, EDxgiFormat::R32G32B32A32_UINT, EDxgiFormat::R32G32B32A32_TYPELESS},
    };
    for (const SCase& c : cases)
    {
        for (bool typeless : {false, true})
        {
            if (typeless && c.m_Typeless == EDxgiFormat::UNKNOWN)
                continue;
            SGfxPixelBufferProperties properties = Pixels(4, 4, c.m_Format, GFX_BIND_SHADER_RESOURCE);
            properties.m_Typeless = typeless;
            CQelPtr<CGfxPixelBuffer> pixels = MakePixels(properties);
            ASSERT_TRUE(pixels) << GetFormatName(c.m_Format) << m_Log.Dump();
            EXPECT_EQ(NativeTexture(pixels.Get())->GetDesc().m_Format, typeless ? c.m_Typeless : c.m_Typed)
                << GetFormatName(c.m_Format);
            // A view without a format of its own reads the typed format.
            CQelPtr<CGfxTexture> texture = m_BackEnd->CreateTexture(pixels.Get(), SGfxTextureView());
            ASSERT_TRUE(texture) << GetFormatName(c.m_Format);
            EXPECT_EQ(static_cast<CGfxDX11Texture*>(texture.Get())->m_View->GetDesc().m_Format, c.m_Typed);
        }
    }
    // A view may choose the sRGB reading of a typeless buffer.
    SGfxPixelBufferProperties properties = Pixels(4, 4, EGfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE);
    properties.m_Typeless = true;
    CQelPtr<CGfxPixelBuffer> pixels = MakePixels(properties);
    SGfxTextureView view;
    view.m_Format = EGfxFormat::R8G8B8A8_UNORM_sRGB;
    CQelPtr<CGfxTexture> texture = m_BackEnd->CreateTexture(pixels.Get(), view);
    ASSERT_TRUE(texture);
    EXPECT_EQ(static_cast<CGfxDX11Texture*>(texture.Get())->m_View->GetDesc().m_Format,
              EDxgiFormat::R8G8B8A8_UNORM_SRGB);

    for (EGfxFormat format : {EGfxFormat::R16_UINT, EGfxFormat::R32_UINT})
    {
        SGfxIndexBufferProperties indices;
        indices.m_Size = 64;
        indices.m_IndexFormat = format;
        indices.m_Usage = 1;
        CQelPtr<CGfxIndexBuffer> buffer = m_BackEnd->CreateIndexBuffer(indices, nullptr, 0);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(static_cast<CGfxDX11IndexBuffer*>(buffer.Get())->m_Format,
                  format == EGfxFormat::R16_UINT ? EDxgiFormat::R16_UINT : EDxgiFormat::R32_UINT);
    }
}

TEST_F(Dx11Resources, BlendFactorsOperationsComparisonsAndStencilOperations)
{
    // engine code, Direct3D value; the last code of each list is outside the engine's table
    const uint32_t blendFactors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 1};
    const uint32_t blendOps[] = {1, 2, 3, 4, 5, 1};
    const uint32_t comparisons[] = {1, 8, 3, 6, 2, 4, 5, 7, 1};
    const uint32_t stencilOps[] = {1, 2, 3, 4, 5, 6, 7, 8, 1};
    for (int32_t code = 0; code < static_cast<int32_t>(std::size(blendFactors)); ++code)
    {
        SGfxBlendStateProperties properties;
        SGfxRenderTargetBlendProperties& target = properties.m_RenderTargets[3];
        target.m_SourceBlend = code;
        target.m_DestBlendAlpha = code;
        target.m_BlendOp = code % static_cast<int32_t>(std::size(blendOps));
        target.m_WriteMask = GFX_WRITE_RED | GFX_WRITE_ALPHA;
        CQelPtr<CGfxBlendState> state = m_BackEnd->CreateBlendState(properties);
        ASSERT_TRUE(state) << code << m_Log.Dump();
        const SRenderTargetBlendDesc& native =
            static_cast<CGfxDX11BlendState*>(state.Get())->m_Native->GetDesc().m_RenderTarget[3];
        EXPECT_EQ(native.m_SrcBlend, blendFactors[code]) << code;
        EXPECT_EQ(native.m_DestBlendAlpha, blendFactors[code]) << code;
        EXPECT_EQ(native.m_BlendOp, blendOps[code % std::size(blendOps)]) << code;
        EXPECT_EQ(native.m_RenderTargetWriteMask, 9) << code;
    }
    for (int32_t code = 0; code < static_cast<int32_t>(std::size(comparisons)); ++code)
    {
        SGfxDepthStencilStateProperties properties;
        properties.m_DepthWriteEnable = code % 2 == 0;
        properties.m_DepthFunction = code;
        properties.m_BackFace.m_Func = code;
        properties.m_FrontFace.m_DepthFailOp = code;
        properties.m_BackFace.m_PassOp = code;
        properties.m_StencilReadMask = 0x0F;
        CQelPtr<CGfxDepthStencilState> state = m_BackEnd->CreateDepthStencilState(properties);
        ASSERT_TRUE(state) << code << m_Log.Dump();
        const SDepthStencilDesc& native = static_cast<CGfxDX11DepthStencilState*>(state.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_DepthFunc, comparisons[code]) << code;
        EXPECT_EQ(native.m_BackFace.m_StencilFunc, comparisons[code]) << code;
        EXPECT_EQ(native.m_FrontFace.m_StencilDepthFailOp, stencilOps[code]) << code;
        EXPECT_EQ(native.m_BackFace.m_StencilPassOp, stencilOps[code]) << code;
        EXPECT_EQ(native.m_DepthWriteMask, code % 2 == 0 ? DEPTH_WRITE_MASK_ALL : DEPTH_WRITE_MASK_ZERO) << code;
        EXPECT_EQ(native.m_StencilReadMask, 0x0F);
    }
}

TEST_F(Dx11Resources, RasterizerModes)
{
    struct SCase
    {
        int32_t m_Fill;
        int32_t m_Cull;
        uint32_t m_NativeFill;
        uint32_t m_NativeCull;
    };
    const SCase cases[] = {{0, 0, FILL_WIREFRAME, CULL_NONE},
                           {1, 1, FILL_SOLID, CULL_FRONT},
                           {1, 2, FILL_SOLID, CULL_BACK},
                           {1, 5, FILL_SOLID, CULL_NONE}};
    for (const SCase& c : cases)
    {
        SGfxRasterizerStateProperties properties;
        properties.m_FillMode = c.m_Fill;
        properties.m_CullMode = c.m_Cull;
        properties.m_DepthBias = -3;
        properties.m_Scissor = true;
        CQelPtr<CGfxRasterizerState> state = m_BackEnd->CreateRasterizerState(properties);
        ASSERT_TRUE(state);
        const SRasterizerDesc& native = static_cast<CGfxDX11RasterizerState*>(state.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_FillMode, c.m_NativeFill) << c.m_Cull;
        EXPECT_EQ(native.m_CullMode, c.m_NativeCull) << c.m_Cull;
        EXPECT_EQ(native.m_DepthBias, -3);
        EXPECT_TRUE(native.m_ScissorEnable);
        EXPECT_FALSE(native.m_AntialiasedLineEnable);
    }
}

TEST_F(Dx11Resources, SamplerFiltersAnisotropyAndAddresses)
{
    const int32_t point = static_cast<int32_t>(EGfxFilter::Point);
    const int32_t linear = static_cast<int32_t>(EGfxFilter::Linear);
    struct SCase
    {
        const char* m_Name;
        int32_t m_Min, m_Mag, m_Mip;
        int32_t m_Anisotropy;
        bool m_Compare;
        uint32_t m_Filter;
        uint32_t m_NativeAnisotropy;
    };
    const SCase cases[] = {
        {"linear, 8", linear, linear, linear, 8, false, 0x55, 8},
        {"linear, 1", linear, linear, linear, 1, false, 0x15, 1},
        {"point comparison", point, point, point, 1, true, 0x80, 1},
        {"linear comparison, 8", linear, linear, linear, 8, true, 0xD5, 8},
        {"minification only, 4", linear, point, point, 4, false, 0x10, 4},
        {"magnification and mip", point, linear, linear, 0, false, 0x05, 1},
        {"device setting", linear, linear, linear, -1, false, 0x55, 16},
    };
    for (const SCase& c : cases)
    {
        SGfxSamplerProperties properties;
        properties.m_MinFilter = c.m_Min;
        properties.m_MagFilter = c.m_Mag;
        properties.m_MipFilter = c.m_Mip;
        properties.m_MaxAnisotropy = c.m_Anisotropy;
        properties.m_SamplerType =
            static_cast<int32_t>(c.m_Compare ? EGfxSamplerType::Compare : EGfxSamplerType::Regular);
        properties.m_ComparisonFunction = static_cast<int32_t>(EGfxComparison::LessEqual);
        CQelPtr<CGfxSampler> sampler = m_BackEnd->CreateSampler(properties);
        ASSERT_TRUE(sampler) << c.m_Name << m_Log.Dump();
        const SSamplerDesc& native = static_cast<CGfxDX11Sampler*>(sampler.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_Filter, c.m_Filter) << c.m_Name;
        EXPECT_EQ(native.m_MaxAnisotropy, c.m_NativeAnisotropy) << c.m_Name;
        EXPECT_EQ(native.m_ComparisonFunc, 4u) << c.m_Name;
    }
    // The device's setting, when it changes, is what a negative maximum takes.
    m_Device->SetMaxAnisotropy(4);
    SGfxSamplerProperties properties;
    properties.m_MinFilter = properties.m_MagFilter = properties.m_MipFilter = linear;
    CQelPtr<CGfxSampler> sampler = m_BackEnd->CreateSampler(properties);
    EXPECT_EQ(static_cast<CGfxDX11Sampler*>(sampler.Get())->m_Native->GetDesc().m_MaxAnisotropy, 4u);

    // wrap, mirror, clamp, border, mirror_once and an unknown code
    const uint32_t addresses[] = {1, 2, 3, 4, 5, 1};
    for (int32_t code = 0; code < static_cast<int32_t>(std::size(addresses)); ++code)
    {
        properties.m_AddressU = code;
        properties.m_AddressW = code;
        sampler = m_BackEnd->CreateSampler(properties);
        ASSERT_TRUE(sampler);
        const SSamplerDesc& native = static_cast<CGfxDX11Sampler*>(sampler.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_AddressU, addresses[code]) << code;
        EXPECT_EQ(native.m_AddressW, addresses[code]) << code;
    }
    // Swap trades the native samplers, so that a sampler is replaced where it is held.
    CQelPtr<CGfxSampler> other = m_BackEnd->CreateSampler(SGfxSamplerProperties());
    CSamplerState* first = static_cast<CGfxDX11Sampler*>(sampler.Get())->m_Native.Get();
    CSamplerState* second = static_cast<CGfxDX11Sampler*>(other.Get())->m_Native.Get();
    sampler->Swap(*other);
    EXPECT_EQ(static_cast<CGfxDX11Sampler*>(sampler.Get())->m_Native.Get(), second);
    EXPECT_EQ(static_cast<CGfxDX11Sampler*>(other.Get())->m_Native.Get(), first);
}

TEST_F(Dx11Resources, BufferUsageBindAndMiscFlags)
{
    struct SCase
    {
        int32_t m_Usage;
        int32_t m_CpuAccess;
        uint32_t m_NativeUsage;
        uint32_t m_NativeCpuAccess;
    };
    const SCase usages[] = {
        {0, 3, USAGE_DYNAMIC, CPU_ACCESS_WRITE},
        {0, 2, USAGE_DEFAULT, CPU_ACCESS_READ},
        {1, 0, USAGE_DEFAULT, 0},
        {5, 0, USAGE_DEFAULT, 0},
        {2, 2, USAGE_STAGING, CPU_ACCESS_READ},
        {1, 4, USAGE_DEFAULT, 1},
    };
    for (const SCase& c : usages)
    {
        SGfxVertexBufferProperties properties;
        properties.m_Size = 48;
        properties.m_Stride = 12;
        properties.m_Usage = c.m_Usage;
        properties.m_CpuAccess = c.m_CpuAccess;
        CQelPtr<CGfxVertexBuffer> buffer = m_BackEnd->CreateVertexBuffer(properties, nullptr, 0);
        ASSERT_TRUE(buffer) << c.m_Usage << "/" << c.m_CpuAccess << m_Log.Dump();
        const SBufferDesc& native = static_cast<CGfxDX11VertexBuffer*>(buffer.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_Usage, c.m_NativeUsage) << c.m_Usage << "/" << c.m_CpuAccess;
        EXPECT_EQ(native.m_CpuAccessFlags, c.m_NativeCpuAccess) << c.m_Usage << "/" << c.m_CpuAccess;
        // A staging buffer is bound to nothing.
        EXPECT_EQ(native.m_BindFlags, c.m_Usage == 2 ? 0u : BIND_VERTEX_BUFFER);
    }

    struct SRWCase
    {
        bool m_Raw;
        uint32_t m_MiscFlags;
    };
    for (const SRWCase& c : {SRWCase{false, 0x40}, SRWCase{true, 0x60}})
    {
        SGfxRWBufferProperties properties;
        properties.m_Size = 4096;
        properties.m_Usage = 1;
        properties.m_ElementStride = 16;
        properties.m_ShaderReadable = true;
        properties.m_ShaderWritable = true;
        properties.m_Structured = true;
        properties.m_Raw = c.m_Raw;
        CQelPtr<CGfxRWBuffer> buffer = m_BackEnd->CreateRWBuffer(properties, nullptr, 0);
        ASSERT_TRUE(buffer) << m_Log.Dump();
        const SBufferDesc& native = static_cast<CGfxDX11RWBuffer*>(buffer.Get())->m_Native->GetDesc();
        EXPECT_EQ(native.m_BindFlags, 0x88u);
        EXPECT_EQ(native.m_MiscFlags, c.m_MiscFlags);
        EXPECT_EQ(native.m_StructureByteStride, 16u);
    }

    // The generic buffer is immutable with its contents when no CPU access is asked for.
    SGfxBufferProperties generic;
    generic.m_ElementFormat = EGfxFormat::R32_FLOAT;
    generic.m_Size = 64;
    const float contents[16] = {1.0f};
    CQelPtr<CGfxBuffer> buffer = m_BackEnd->CreateBuffer(generic, contents, sizeof(contents));
    ASSERT_TRUE(buffer);
    const SBufferDesc& native = static_cast<CGfxDX11Buffer*>(buffer.Get())->m_Native->GetDesc();
    EXPECT_EQ(native.m_BindFlags, BIND_SHADER_RESOURCE);
    EXPECT_EQ(native.m_Usage, USAGE_IMMUTABLE);
}

TEST_F(Dx11Resources, ConstantBuffersAreMadeInWholeRegistersAndCountedAsAsked)
{
    struct SCase
    {
        int32_t m_Size;
        uint32_t m_ByteWidth;
    };
    for (const SCase& c : {SCase{100, 112}, SCase{20, 32}, SCase{64, 64}})
    {
        const int64_t before = GetGfxMemoryCounters().m_ConstantBufferBytes.load();
        SGfxConstantBufferProperties properties;
        properties.m_Size = c.m_Size;
        properties.m_Usage = 1;
        CQelPtr<CGfxConstantBuffer> buffer = m_BackEnd->CreateConstantBuffer(properties, nullptr, 0);
        ASSERT_TRUE(buffer) << c.m_Size << m_Log.Dump();
        EXPECT_EQ(static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->m_Native->GetDesc().m_ByteWidth, c.m_ByteWidth);
        EXPECT_EQ(buffer->GetProperties().m_Size, c.m_Size);
        EXPECT_EQ(GetGfxMemoryCounters().m_ConstantBufferBytes.load() - before, c.m_Size);
    }
}

TEST_F(Dx11Resources, InitialDataShorterThanTheBufferIsHandedOverPadded)
{
    // The device reads the buffer's whole width (here 112 bytes) from the data; 100 given must not be read past.
    std::vector<uint8_t> data(100, 0xAB);
    SGfxConstantBufferProperties properties;
    properties.m_Size = 100;
    properties.m_Usage = 1;
    CQelPtr<CGfxConstantBuffer> buffer = m_BackEnd->CreateConstantBuffer(properties, data.data(), 100);
    ASSERT_TRUE(buffer) << m_Log.Dump();
    const std::vector<uint8_t>& bytes = static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->m_Native->m_Bytes;
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 100, 0xAB), 100);
    EXPECT_EQ(std::count(bytes.begin() + 100, bytes.end(), 0), 12);
}

TEST_F(Dx11Resources, InitialDataPitchesAndCubeEntries)
{
    struct SCase
    {
        EGfxFormat m_Format;
        uint32_t m_RowPitch;
        uint32_t m_SlicePitch;
    };
    for (const SCase& c : {SCase{EGfxFormat::DXT1, 512, 32768}, SCase{EGfxFormat::R8G8B8A8_UNORM, 1024, 262144}})
    {
        std::vector<uint8_t> pixels(c.m_SlicePitch);
        SGfxPixelBufferData record;
        record.m_Width = 256;
        record.m_Height = 256;
        record.m_Data = pixels.data();
        SGfxPixelBufferProperties properties = Pixels(256, 256, c.m_Format, GFX_BIND_SHADER_RESOURCE);
        properties.m_Usage = 0;
        CQelPtr<CGfxPixelBuffer> buffer = MakePixels(properties, &record, 1);
        ASSERT_TRUE(buffer) << GetFormatName(c.m_Format) << m_Log.Dump();
        const CTexture* native = NativeTexture(buffer.Get());
        ASSERT_EQ(native->m_InitialData.size(), 1u);
        EXPECT_EQ(native->m_InitialData[0].m_SysMemPitch, c.m_RowPitch) << GetFormatName(c.m_Format);
        EXPECT_EQ(native->m_InitialData[0].m_SysMemSlicePitch, c.m_SlicePitch) << GetFormatName(c.m_Format);
        EXPECT_EQ(native->GetDesc().m_Usage, USAGE_IMMUTABLE);
    }

    // A cube of 3 levels: face f, level m is entry f * 3 + m of 18.
    std::vector<std::vector<uint8_t>> levels;
    std::vector<SGfxPixelBufferData> records;
    for (int32_t face = 0; face < 6; ++face)
    {
        for (int32_t mip = 0; mip < 3; ++mip)
        {
            const uint32_t side = 16u >> mip;
            levels.emplace_back(side * side * 4);
            SGfxPixelBufferData record;
            record.m_Mip = mip;
            record.m_Slice = face;
            record.m_Width = side;
            record.m_Height = side;
            records.push_back(record);
        }
    }
    for (size_t index = 0; index < records.size(); ++index)
        records[index].m_Data = levels[index].data();
    // A record naming a level the cube does not have is left out with a log line.
    SGfxPixelBufferData stray = records[0];
    stray.m_Mip = 3;
    records.push_back(stray);
    SGfxPixelBufferProperties properties = Pixels(16, 16, EGfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE);
    properties.m_Type = EGfxTextureType::TextureCube;
    properties.m_MipLevels = 3;
    CQelPtr<CGfxPixelBuffer> cube = MakePixels(properties, records.data(), static_cast<int32_t>(records.size()));
    ASSERT_TRUE(cube) << m_Log.Dump();
    const CTexture* native = NativeTexture(cube.Get());
    EXPECT_EQ(native->GetDesc().m_ArraySize, 6u);
    EXPECT_EQ(native->GetDesc().m_MiscFlags, MISC_TEXTURECUBE);
    ASSERT_EQ(native->m_InitialData.size(), 18u);
    EXPECT_EQ(native->m_InitialData[7].m_SysMem, levels[7].data());
    EXPECT_EQ(records[7].m_Slice, 2);
    EXPECT_EQ(records[7].m_Mip, 1);
    EXPECT_EQ(native->m_InitialData[7].m_SysMemPitch, 32u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Pixel data for mip 3, slice 0 lies outside a pixel buffer of 3 mips"), 1)
        << m_Log.Dump();

    // 1D and 3D pixel buffers are made without their data; an unknown kind fails.
    for (EGfxTextureType type : {EGfxTextureType::Texture1D, EGfxTextureType::Texture3D})
    {
        SGfxPixelBufferProperties flat = Pixels(16, type == EGfxTextureType::Texture1D ? 1 : 16,
                                                EGfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE);
        flat.m_Type = type;
        flat.m_Depth = type == EGfxTextureType::Texture3D ? 4 : 1;
        CQelPtr<CGfxPixelBuffer> made = MakePixels(flat, records.data(), 1);
        ASSERT_TRUE(made) << m_Log.Dump();
        EXPECT_TRUE(NativeTexture(made.Get())->m_InitialData.empty());
    }
    SGfxPixelBufferProperties unknown = Pixels(16, 16, EGfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE);
    unknown.m_Type = static_cast<EGfxTextureType>(5);
    EXPECT_FALSE(MakePixels(unknown));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating pixel buffer"), 1);
}

TEST_F(Dx11Resources, RenderTargetViews)
{
    struct SCase
    {
        const char* m_Name;
        EGfxFormat m_Format;
        EGfxTextureType m_Type;
        uint32_t m_Samples;
        uint32_t m_ArraySize;
        bool m_Depth;
        int32_t m_Dimension;
        uint32_t m_FirstArraySlice;
    };
    const SCase cases[] = {
        {"colour", EGfxFormat::R8G8B8A8_UNORM, EGfxTextureType::Texture2D, 1, 1, false, RTV_DIMENSION_TEXTURE2D, 0},
        {"D16", EGfxFormat::D16_UNORM, EGfxTextureType::Texture2D, 1, 1, true, DSV_DIMENSION_TEXTURE2D, 0},
        {"D24S8", EGfxFormat::D24_UNORM_S8_UINT, EGfxTextureType::Texture2D, 1, 1, true, DSV_DIMENSION_TEXTURE2D, 0},
        {"D32", EGfxFormat::D32_FLOAT, EGfxTextureType::Texture2D, 4, 1, true, DSV_DIMENSION_TEXTURE2DMS, 0},
        {"D32S8", EGfxFormat::D32_FLOAT_S8_UINT, EGfxTextureType::Texture2DArray, 1, 4, true,
         DSV_DIMENSION_TEXTURE2DARRAY, 2},
        {"multisampled colour", EGfxFormat::R8G8B8A8_UNORM, EGfxTextureType::Texture2D, 4, 1, false,
         RTV_DIMENSION_TEXTURE2DMS, 0},
        {"cube face 3 of cube 2", EGfxFormat::R8G8B8A8_UNORM, EGfxTextureType::TextureCube, 1, 3, false,
         RTV_DIMENSION_TEXTURE2DARRAY, 15},
    };
    for (const SCase& c : cases)
    {
        SGfxPixelBufferProperties properties =
            Pixels(32, 32, c.m_Format, c.m_Depth ? GFX_BIND_DEPTH_STENCIL : GFX_BIND_RENDER_TARGET);
        properties.m_Type = c.m_Type;
        properties.m_SampleCount = c.m_Samples;
        properties.m_ArraySize = c.m_ArraySize;
        CQelPtr<CGfxPixelBuffer> pixels = MakePixels(properties);
        ASSERT_TRUE(pixels) << c.m_Name << m_Log.Dump();
        SGfxRenderTargetView view;
        view.m_CubeFace = 3;
        view.m_FirstArraySlice = 2;
        CQelPtr<CGfxRenderTarget> target = m_BackEnd->CreateRenderTarget(pixels.Get(), view);
        ASSERT_TRUE(target) << c.m_Name << m_Log.Dump();
        const CGfxDX11RenderTarget* native = static_cast<CGfxDX11RenderTarget*>(target.Get());
        const CView* made = c.m_Depth ? native->m_DepthStencilView.Get() : native->m_RenderTargetView.Get();
        ASSERT_NE(made, nullptr) << c.m_Name;
        EXPECT_EQ(c.m_Depth ? native->m_RenderTargetView.Get() : native->m_DepthStencilView.Get(), nullptr);
        EXPECT_EQ(made->GetKind(), c.m_Depth ? EObjectKind::DepthStencilView : EObjectKind::RenderTargetView);
        EXPECT_EQ(made->GetDesc().m_Dimension, c.m_Dimension) << c.m_Name;
        EXPECT_EQ(made->GetDesc().m_FirstArraySlice, c.m_FirstArraySlice) << c.m_Name;
        EXPECT_EQ(made->GetDesc().m_Format, GetDXGIFormat(c.m_Format)) << c.m_Name;
    }
    // A 3D pixel buffer has no depth-stencil view.
    SGfxPixelBufferProperties volume = Pixels(8, 8, EGfxFormat::D32_FLOAT, GFX_BIND_DEPTH_STENCIL);
    volume.m_Type = EGfxTextureType::Texture3D;
    volume.m_Depth = 4;
    CQelPtr<CGfxPixelBuffer> pixels = MakePixels(volume);
    ASSERT_TRUE(pixels);
    EXPECT_FALSE(m_BackEnd->CreateRenderTarget(pixels.Get(), SGfxRenderTargetView()));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating rendertarget"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error (kestrom/qel_gfx2/DX11/gfx_dx11_rendertarget:"), 1);

    // The device's own render targets ask for usage 0, which must not make them immutable.
    CQelPtr<CGfxRenderTarget> made = m_Device->CreateRenderTarget(64, 32, EGfxFormat::R16G16B16A16_FLOAT, 1, true);
    ASSERT_TRUE(made) << m_Log.Dump();
    EXPECT_EQ(NativeTexture(made->GetPixelBuffer())->GetDesc().m_Usage, USAGE_DEFAULT);
    EXPECT_EQ(NativeTexture(made->GetPixelBuffer())->GetDesc().m_BindFlags, BIND_RENDER_TARGET | BIND_SHADER_RESOURCE);
}

TEST_F(Dx11Resources, TextureViewsOfCubesAndTheirSwap)
{
    struct SCase
    {
        uint32_t m_Cubes;
        int32_t m_FirstSlice;
        int32_t m_Dimension;
        uint32_t m_FirstFace;
        uint32_t m_CubeCount;
    };
    for (const SCase& c :
         {SCase{1, 0, SRV_DIMENSION_TEXTURECUBE, 0, 0}, SCase{7, 1, SRV_DIMENSION_TEXTURECUBEARRAY, 6, 2}})
    {
        SGfxPixelBufferProperties properties = Pixels(8, 8, EGfxFormat::R8G8B8A8_UNORM, GFX_BIND_SHADER_RESOURCE);
        properties.m_Type = EGfxTextureType::TextureCube;
        properties.m_ArraySize = c.m_Cubes;
        CQelPtr<CGfxPixelBuffer> pixels = MakePixels(properties);
        ASSERT_TRUE(pixels) << m_Log.Dump();
        SGfxTextureView view;
        view.m_FirstArraySlice = c.m_FirstSlice;
        view.m_ArraySize = 2;
        CQelPtr<CGfxTexture> texture = m_BackEnd->CreateTexture(pixels.Get(), view);
        ASSERT_TRUE(texture) << m_Log.Dump();
        const SViewDesc& desc = static_cast<CGfxDX11Texture*>(texture.Get())->m_View->GetDesc();
        EXPECT_EQ(desc.m_Dimension, c.m_Dimension) << c.m_Cubes;
        EXPECT_EQ(desc.m_First2DArrayFace, c.m_FirstFace) << c.m_Cubes;
        EXPECT_EQ(desc.m_NumCubes, c.m_CubeCount) << c.m_Cubes;
        EXPECT_EQ(desc.m_MipLevels, 0xFFFFFFFFu) << "every level";
    }

    CQelPtr<CGfxPixelBuffer> firstPixels = MakePixels(Pixels(8, 8, EGfxFormat::R8_UNORM, GFX_BIND_SHADER_RESOURCE));
    CQelPtr<CGfxPixelBuffer> secondPixels = MakePixels(Pixels(4, 4, EGfxFormat::R32_FLOAT, GFX_BIND_SHADER_RESOURCE));
    SGfxTextureView secondView;
    secondView.m_MostDetailedMip = 0;
    secondView.m_MipLevels = 1;
    CQelPtr<CGfxTexture> first = m_BackEnd->CreateTexture(firstPixels.Get(), SGfxTextureView());
    CQelPtr<CGfxTexture> second = m_BackEnd->CreateTexture(secondPixels.Get(), secondView);
    ASSERT_TRUE(first && second);
    CView* secondNative = static_cast<CGfxDX11Texture*>(second.Get())->m_View.Get();
    first->Swap(*second);
    EXPECT_EQ(first->GetPixelBuffer(), secondPixels.Get());
    EXPECT_EQ(first->GetView().m_MipLevels, 1);
    EXPECT_EQ(static_cast<CGfxDX11Texture*>(first.Get())->m_View.Get(), secondNative);
    EXPECT_EQ(second->GetPixelBuffer(), firstPixels.Get());
}

TEST_F(Dx11Resources, ReadWriteAndBufferTextureElementCounts)
{
    struct SCase
    {
        bool m_Structured;
        int32_t m_Count;
        uint32_t m_Elements;
    };
    for (const SCase& c : {SCase{true, -1, 256}, SCase{false, -1, 4096}, SCase{true, 10, 10}})
    {
        SGfxRWBufferProperties properties;
        properties.m_Size = 4096;
        properties.m_Usage = 1;
        properties.m_ElementStride = 16;
        properties.m_ShaderWritable = true;
        properties.m_Structured = c.m_Structured;
        CQelPtr<CGfxRWBuffer> buffer = m_BackEnd->CreateRWBuffer(properties, nullptr, 0);
        ASSERT_TRUE(buffer) << m_Log.Dump();
        SGfxRWTextureView view;
        view.m_ElementCount = c.m_Count;
        view.m_FirstElement = 2;
        CQelPtr<CGfxRWTexture> texture = m_BackEnd->CreateRWTexture(buffer.Get(), view);
        ASSERT_TRUE(texture) << m_Log.Dump();
        const SViewDesc& desc = static_cast<CGfxDX11RWTexture*>(texture.Get())->m_View->GetDesc();
        EXPECT_EQ(desc.m_NumElements, c.m_Elements) << c.m_Structured << c.m_Count;
        EXPECT_EQ(desc.m_FirstElement, 2u);
        EXPECT_EQ(desc.m_Dimension, UAV_DIMENSION_BUFFER);
        EXPECT_EQ(desc.m_Format, EDxgiFormat::UNKNOWN);
        EXPECT_EQ(texture->GetHeldResource(0), buffer.Get());
    }

    const float contents[16] = {};
    SGfxBufferProperties properties;
    properties.m_ElementFormat = EGfxFormat::R32_FLOAT;
    properties.m_Size = 64;
    CQelPtr<CGfxBuffer> buffer = m_BackEnd->CreateBuffer(properties, contents, sizeof(contents));
    CQelPtr<CGfxBufferTexture> texture = m_BackEnd->CreateBufferTexture(buffer.Get());
    ASSERT_TRUE(texture) << m_Log.Dump();
    const SViewDesc& desc = static_cast<CGfxDX11BufferTexture*>(texture.Get())->m_View->GetDesc();
    EXPECT_EQ(desc.m_NumElements, 16u);
    EXPECT_EQ(desc.m_Format, EDxgiFormat::R32_FLOAT);
    EXPECT_EQ(desc.m_Dimension, SRV_DIMENSION_BUFFER);

    // An element format without a size is refused before its count would divide by it.
    properties.m_ElementFormat = EGfxFormat::D32_FLOAT_S8_UINT;
    CQelPtr<CGfxBuffer> sizeless = m_BackEnd->CreateBuffer(properties, contents, sizeof(contents));
    ASSERT_TRUE(sizeless);
    Context().TakeCalls();
    EXPECT_FALSE(m_BackEnd->CreateBufferTexture(sizeless.Get()));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "A buffer texture cannot view a buffer of format D32_FLOAT_S8_UINT: the format has no size"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed creating buffer texture"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "D3D error"), 0);
}

TEST_F(Dx11Resources, InputLayoutElements)
{
    const std::string source = "float4 main(float4 p : POSITION) : SV_Position { return p; }";
    CRef<CBlob> code;
    CRef<CBlob> errors;
    ASSERT_EQ(D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, "main", "vs_5_0", 0, 0, code.Put(),
                         errors.Put()),
              S_OK);
    struct SCase
    {
        int32_t m_Semantic;
        int32_t m_PerInstance;
        uint32_t m_StepRate;
        const char* m_Name;
        uint32_t m_Class;
        uint32_t m_NativeRate;
    };
    const SCase cases[] = {
        {0, 0, 0, "POSITION", INPUT_PER_VERTEX_DATA, 0},   {1, 0, 5, "COLOR", INPUT_PER_VERTEX_DATA, 0},
        {2, 1, 0, "TEXCOORD", INPUT_PER_INSTANCE_DATA, 1}, {3, 1, 3, "NORMAL", INPUT_PER_INSTANCE_DATA, 3},
        {2, 2, 1, "TEXCOORD", INPUT_PER_INSTANCE_DATA, 1},
    };
    SGfxCreateShaderStateProperties properties;
    for (const SCase& c : cases)
        properties.m_InputLayout.Add(SGfxVertexInputLayout{.m_Slot = 1,
                                                           .m_Offset = 12,
                                                           .m_Format = EGfxFormat::R32G32B32_FLOAT,
                                                           .m_Semantic = c.m_Semantic,
                                                           .m_SemanticIndex = 2,
                                                           .m_PerInstance = c.m_PerInstance,
                                                           .m_StepRate = c.m_StepRate});
    CGfxDX11ShaderState state;
    ASSERT_TRUE(CreateInputLayout(state, properties, code->GetBufferPointer(), code->GetBufferSize())) << m_Log.Dump();
    const std::vector<SKeptInputElement>& elements = state.m_InputLayout->GetElements();
    ASSERT_EQ(elements.size(), std::size(cases));
    for (size_t index = 0; index < elements.size(); ++index)
    {
        const SCase& c = cases[index];
        EXPECT_EQ(elements[index].m_SemanticName, c.m_Name) << index;
        EXPECT_EQ(elements[index].m_Desc.m_InputSlotClass, c.m_Class) << index;
        EXPECT_EQ(elements[index].m_Desc.m_InstanceDataStepRate, c.m_NativeRate) << index;
        EXPECT_EQ(elements[index].m_Desc.m_Format, EDxgiFormat::R32G32B32_FLOAT);
        EXPECT_EQ(elements[index].m_Desc.m_InputSlot, 1u);
        EXPECT_EQ(elements[index].m_Desc.m_AlignedByteOffset, 12u);
        EXPECT_EQ(elements[index].m_Desc.m_SemanticIndex, 2u);
    }
    // An unknown semantic has no name, which the device refuses; the state stays without a layout.
    properties.m_InputLayout[0].m_Semantic = 9;
    EXPECT_FALSE(CreateInputLayout(state, properties, code->GetBufferPointer(), code->GetBufferSize()));
    EXPECT_FALSE(state.m_InputLayout);
}

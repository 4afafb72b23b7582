#include "marrun_load_screen_graphics.h"

#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "gfx_texture.h"
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_application.h"
#include "qel_application_window.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_graphics_frame.h"
#include "qel_gui_context.h"
#include "system/qelsysinfo.h"

#include <iterator>
#include <vector>

namespace
{
const char kShaderFile[] = "gfx/FX/marrun/simple.shader";
const char kEffectName[] = "Simple";
constexpr int32_t kQuadVertexCount = 4;

// Position, texture coordinate and colour of SMarrunLoadScreenVertex.
const SGfxVertexInputLayout kVertexLayout[] = {
    {.m_Offset = 0, .m_Format = EGfxFormat::R32G32B32_FLOAT, .m_Semantic = 0},
    {.m_Offset = 12, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
    {.m_Offset = 20, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1},
};

const float kIdentity[16] = {
    1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
};
}  // namespace

std::array<SMarrunLoadScreenVertex, 4> BuildLoadScreenQuad(float screenWidth, float screenHeight, float pictureWidth,
                                                           float pictureHeight)
{
    float left = 0.0f;
    float right = 1.0f;
    float top = 0.0f;
    float bottom = 1.0f;
    // A minimised window has no shape to crop to; dividing by its size would give coordinates that are no numbers.
    if (screenWidth > 0.0f && screenHeight > 0.0f && pictureWidth > 0.0f && pictureHeight > 0.0f)
    {
        if (pictureHeight / screenHeight <= pictureWidth / screenWidth)
        {
            const float kept = (screenWidth / pictureWidth) * (pictureHeight / screenHeight);
            left = (1.0f - kept) / 2.0f;
            right = left + kept;
        }
        else
        {
            const float kept = (screenHeight / pictureHeight) * (pictureWidth / screenWidth);
            top = (1.0f - kept) / 2.0f;
            bottom = top + kept;
        }
    }
    return {{
        {-1.0f, 1.0f, 0.5f, left, top, {255, 255, 255, 255}},
        {1.0f, 1.0f, 0.5f, right, top, {255, 255, 255, 255}},
        {-1.0f, -1.0f, 0.5f, left, bottom, {255, 255, 255, 255}},
        {1.0f, -1.0f, 0.5f, right, bottom, {255, 255, 255, 255}},
    }};
}

uint32_t HashLoadScreenCounter(uint64_t counter)
{
    uint32_t x = static_cast<uint32_t>(counter);
    x *= 0xB5297A4Du;
    x ^= x >> 8;
    x += 0x68E31DA4u;
    x ^= x << 8;
    x *= 0x1B56C4E9u;
    x ^= x >> 8;
    x *= 0x92D68CA2u;
    x ^= x >> 8;
    return x & 0x7FFFFFFFu;
}

CMarrunLoadScreenGraphics::CMarrunLoadScreenGraphics(const SQelWindowDescription& window) : m_Window(&window)
{
    // The load screen's own GUI context is made here once the GUI core exists.
    if (!GetGfxMasterContext())
    {
        QEL_LOG_ERROR("The load screen has no graphics device to draw with");
        return;
    }
    m_Effect = GetOrCreateEffectFromArray(kShaderFile, kEffectName, kVertexLayout,
                                          static_cast<int32_t>(std::size(kVertexLayout)), CQelArray<std::string>());
}

CMarrunLoadScreenGraphics::~CMarrunLoadScreenGraphics()
{
    m_VertexBuffer.Reset();
    m_Effect.Reset();
    m_Texture.Reset();
}

void CMarrunLoadScreenGraphics::PickPicture(const char* requested)
{
    PickPicture(requested, static_cast<uint64_t>(ReadPerformanceCounter()));
}

void CMarrunLoadScreenGraphics::PickPicture(const char* requested, uint64_t counter)
{
    m_Candidates.Clear();
    const std::string* folder = FindPathSetting(LookupKeywordToken("loadingscreens"));
    if (folder && !folder->empty())
    {
        std::vector<std::string> names;
        VfsListFilesCached(folder->c_str(), names, ".dds", 0);
        for (std::string& name : names)
            m_Candidates.Add(std::move(name));
    }

    int32_t width = MARRUN_LOAD_SCREEN_DEFAULT_WIDTH;
    int32_t height = MARRUN_LOAD_SCREEN_DEFAULT_HEIGHT;
    const bool hasRequest = requested && requested[0] != '\0';
    // A picture kept from an earlier pick would be drawn through a quad cut for another size.
    m_Texture.Reset();
    if (hasRequest || m_Candidates.GetSize() > 0)
    {
        std::string path;
        if (hasRequest)
        {
            path = requested;
        }
        else
        {
            const uint32_t index = HashLoadScreenCounter(counter) % static_cast<uint32_t>(m_Candidates.GetSize());
            path = *folder + "/" + m_Candidates[static_cast<int32_t>(index)];
        }
        m_Texture = GetOrLoadTextureByPath(path.c_str());
        if (const CGfxPixelBuffer* pixels = m_Texture ? m_Texture->GetPixelBuffer() : nullptr)
        {
            width = static_cast<int32_t>(pixels->GetProperties().m_Width);
            height = static_cast<int32_t>(pixels->GetProperties().m_Height);
        }
    }

    if (m_VertexBuffer && (width != m_Width || height != m_Height))
        m_VertexBuffer.Reset();
    m_Width = width;
    m_Height = height;

    CGfxMasterContext* device = GetGfxMasterContext();
    if (!m_VertexBuffer && device)
    {
        const std::array<SMarrunLoadScreenVertex, 4> quad =
            BuildLoadScreenQuad(static_cast<float>(m_Window->m_Width), static_cast<float>(m_Window->m_Height),
                                static_cast<float>(width), static_cast<float>(height));
        SGfxVertexBufferProperties properties;
        properties.m_Size = static_cast<int32_t>(sizeof(quad));
        properties.m_Stride = static_cast<int32_t>(sizeof(SMarrunLoadScreenVertex));
        m_VertexBuffer = device->CreateVertexBuffer(properties, quad.data(), properties.m_Size);
    }
}

void CMarrunLoadScreenGraphics::Render()
{
    QueueWrappedRenderThreadTask([](CGfxRenderContext* context) {
        if (context)
            BindMainRenderTarget(*context);
    });
    // The task keeps its own reference, so the texture outlives a task still waiting on the render thread.
    CQelPtr<CGfxTexture> texture = m_Texture;
    QueueRenderThreadTask([this, texture] {
        DrawPicture();
        DrawGui(texture.Get());
    });
    EndGraphicsFrame();
}

void CMarrunLoadScreenGraphics::DrawPicture()
{
    CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
    if (!context || !m_Effect || !m_VertexBuffer)
        return;
    context->SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleStrip);
    context->ApplyShaderState(m_Effect.Get(), GFX_APPLY_ALL);
    context->SetConstantData(kIdentity, static_cast<int32_t>(sizeof(kIdentity)), g_QelConstantBufferIndex, 0);
    CGfxTexture* texture = m_Texture.Get();
    context->SetQelTextures(0, &texture, 1);
    CGfxVertexBuffer* vertices = m_VertexBuffer.Get();
    context->GetBackEnd()->SetVertexBuffers(0, &vertices, 1, nullptr, nullptr);
    context->Draw(kQuadVertexCount, 0);
}

void CMarrunLoadScreenGraphics::DrawGui(CGfxTexture*)
{
    // The load screen's GUI context prepares and draws its layers here once the GUI core exists.
}

int32_t CMarrunFrontendGuiIdlerGfx::HandleInput(const SQelInputEvent& event)
{
    m_InputRecords.Add(event);
    return 0;
}

void CMarrunFrontendGuiIdlerGfx::RenderFrame()
{
    CQelGameSetup* setup = GetGameSetup();
    CApplication* application = GetApplication();
    if (setup && application)
    {
        const float delta = static_cast<float>(application->GetFrameDelta());
        UpdateContexts(setup->GetContextOwner(), delta, delta, nullptr, 0, -1);
    }
    CQelGuiContext* gui = setup ? setup->GetContextOwner().GetGuiContext() : nullptr;
    if (gui)
    {
        // The tooltip times come from the game's defines once they are read.
        gui->SetTooltipTimes(0.0f, 0.0f, 0.0f);
        gui->HandleInput(m_InputRecords);
        gui->Update();
    }
    m_InputRecords.Clear();
    QueueWrappedRenderThreadTask([](CGfxRenderContext* context) {
        if (context)
            BindMainRenderTarget(*context);
    });
    CQelPtr<CGfxTask> task = QueueRenderThreadTask([this] { DrawGui(); });
    task->Wait();
    if (gui)
        gui->Render();
}

#include "qel_gui_drawer.h"

#include "gfx_backend.h"
#include "gfx_effect.h"
#include "gfx_master_context.h"
#include "gfx_named_index.h"
#include "gfx_render_context.h"
#include "qel_gui_enums.h"
#include "qel_gui_widget_services.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Position, texture coordinate, colour and mode of SQelGuiVertex.
const SGfxVertexInputLayout kVertexLayout[] = {
    {.m_Offset = 0, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 0},
    {.m_Offset = 8, .m_Format = EGfxFormat::R32G32_FLOAT, .m_Semantic = 2},
    {.m_Offset = 16, .m_Format = EGfxFormat::R8G8B8A8_UNORM, .m_Semantic = 1},
    {.m_Offset = 20, .m_Format = EGfxFormat::R32_FLOAT, .m_Semantic = 3},
};
constexpr int32_t kVerticesPerQuad = 6;
// The behaviour that shifts a widget back onto the screen.
constexpr int32_t kBehaviorShift = static_cast<int32_t>(QelGui::EAnchorBehavior::Shift);

uint8_t ToByte(float channel)
{
    return static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

float ShiftInside(float start, float extent, float screenExtent)
{
    // The far edge comes back onto the screen first; the near edge wins when the widget is larger than the screen.
    float target = start;
    if (target + extent > screenExtent)
        target = screenExtent - extent;
    if (target < 0.0f)
        target = 0.0f;
    return target - start;
}
}  // namespace

CQelGuiDrawer::CQelGuiDrawer() = default;

CQelGuiDrawer::~CQelGuiDrawer()
{
    m_VertexBuffer.Reset();
    m_Effect.Reset();
}

bool CQelGuiDrawer::Init()
{
    // The one place the GUI asks the effect cache for its effect.
    m_Effect = GetOrCreateEffectFromArray(QEL_GUI_SHADER_FILE, QEL_GUI_DEFAULT_EFFECT, kVertexLayout,
                                          static_cast<int32_t>(std::size(kVertexLayout)), CQelArray<std::string>());
    // The effect cache has logged why there is none; the drawer then collects its frames without drawing them.
    return HasEffect();
}

void CQelGuiDrawer::BeginFrame(const CVector2f& screenSize)
{
    m_ScreenSize = screenSize;
    m_Vertices.Clear();
    m_BatchTexture = nullptr;
    m_Clipping = false;
    m_ClipRect = SQelGuiClipRect();
    m_FrameQuads = 0;
    m_FrameBatches = 0;
    m_FrameDraws = 0;
}

void CQelGuiDrawer::EndFrame()
{
    Flush();
}

void CQelGuiDrawer::PushClipRect(const SQelGuiClipRect& rect)
{
    if (m_Clipping && rect == m_ClipRect)
        return;
    Flush();
    m_ClipRect = rect;
    m_Clipping = true;
}

void CQelGuiDrawer::DisableClipping()
{
    if (!m_Clipping)
        return;
    Flush();
    m_Clipping = false;
}

void CQelGuiDrawer::AddQuad(float x, float y, float width, float height, const CVector4f& color)
{
    AddQuad(SRectf{x, y, width, height}, color, SRectf{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
}

void CQelGuiDrawer::AddQuad(const SRectf& rect, const CVector4f& color, const SRectf& uv, float mode)
{
    if (rect.width <= 0.0f || rect.height <= 0.0f)
        return;
    const uint8_t rgba[4] = {ToByte(color.x), ToByte(color.y), ToByte(color.z), ToByte(color.w)};
    const float left = rect.x;
    const float top = rect.y;
    const float right = rect.x + rect.width;
    const float bottom = rect.y + rect.height;
    const float u0 = uv.x;
    const float v0 = uv.y;
    const float u1 = uv.x + uv.width;
    const float v1 = uv.y + uv.height;
    const float corners[kVerticesPerQuad][4] = {{left, top, u0, v0},  {right, top, u1, v0},    {left, bottom, u0, v1},
                                                {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
    for (const auto& corner : corners)
    {
        SQelGuiVertex vertex{corner[0], corner[1], corner[2], corner[3], {rgba[0], rgba[1], rgba[2], rgba[3]}, mode};
        m_Vertices.Add(vertex);
    }
    ++m_FrameQuads;
}

void CQelGuiDrawer::DrawTexturedRect(const SRectf& rect, CGfxTexture* texture, const CVector4f& color, const SRectf& uv)
{
    if (!texture)
    {
        FillRect(rect, color);
        return;
    }
    if (texture != m_BatchTexture)
    {
        // Coloured quads draw with any texture bound, so a batch of them takes the texture over.
        if (m_BatchTexture)
            Flush();
        m_BatchTexture = texture;
    }
    AddQuad(rect, color, uv, 1.0f);
}

void CQelGuiDrawer::FillRect(const SRectf& rect, const CVector4f& color)
{
    AddQuad(rect.x, rect.y, rect.width, rect.height, color);
}

void CQelGuiDrawer::OutlineRect(const SRectf& rect, const CVector4f& color, float thickness)
{
    const float edge = std::min({thickness, rect.width * 0.5f, rect.height * 0.5f});
    if (edge <= 0.0f)
        return;
    AddQuad(rect.x, rect.y, rect.width, edge, color);
    AddQuad(rect.x, rect.y + rect.height - edge, rect.width, edge, color);
    AddQuad(rect.x, rect.y + edge, edge, rect.height - 2.0f * edge, color);
    AddQuad(rect.x + rect.width - edge, rect.y + edge, edge, rect.height - 2.0f * edge, color);
}

void CQelGuiDrawer::Flush()
{
    if (m_Vertices.IsEmpty())
        return;
    ++m_FrameBatches;
    CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
    CGfxMasterContext* device = context ? context->GetDevice() : nullptr;
    if (m_Effect && device)
    {
        const int32_t count = m_Vertices.GetSize();
        if (!m_VertexBuffer || m_VertexBufferCapacity < count)
        {
            int32_t capacity = std::max(m_VertexBufferCapacity, 1024);
            while (capacity < count)
                capacity *= 2;
            SGfxVertexBufferProperties properties;
            properties.m_Size = capacity * static_cast<int32_t>(sizeof(SQelGuiVertex));
            properties.m_Stride = static_cast<int32_t>(sizeof(SQelGuiVertex));
            m_VertexBuffer = device->CreateVertexBuffer(properties, nullptr, 0);
            m_VertexBufferCapacity = m_VertexBuffer ? capacity : 0;
        }
        if (m_VertexBuffer)
        {
            context->UpdateVertexBuffer(m_VertexBuffer.Get(), m_Vertices.GetData(),
                                        static_cast<uint32_t>(count * static_cast<int32_t>(sizeof(SQelGuiVertex))));
            SGfxScissorRect scissor;
            if (m_Clipping)
                scissor = {m_ClipRect.m_X, m_ClipRect.m_Y, m_ClipRect.m_Width, m_ClipRect.m_Height};
            else
                scissor = {0, 0, static_cast<int32_t>(m_ScreenSize.x), static_cast<int32_t>(m_ScreenSize.y)};
            context->GetBackEnd()->SetScissorRects(&scissor, 1);
            context->SetPrimitiveTopology(EGfxPrimitiveTopology::TriangleList);
            context->ApplyShaderState(m_Effect.Get(), GFX_APPLY_ALL);
            // The effect places the quads by the window's size in pixels.
            const float constants[4] = {m_ScreenSize.x, m_ScreenSize.y, 0.0f, 0.0f};
            context->SetConstantData(constants, static_cast<int32_t>(sizeof(constants)), g_QelConstantBufferIndex, 0);
            if (m_BatchTexture)
                context->SetQelTextures(0, &m_BatchTexture, 1);
            CGfxVertexBuffer* buffer = m_VertexBuffer.Get();
            context->GetBackEnd()->SetVertexBuffers(0, &buffer, 1, nullptr, nullptr);
            context->Draw(count, 0);
            ++m_FrameDraws;
        }
    }
    m_Vertices.Clear();
    m_BatchTexture = nullptr;
}

CVector2f ComputeOnScreenCorrection(int32_t horizontalBehavior, int32_t verticalBehavior, const CVector2f& topLeft,
                                    const CVector2f& scaledSize, int32_t& ownAnchor, int32_t& targetAnchor,
                                    const CVector2f& screenSize)
{
    CVector2f correction;
    if (horizontalBehavior == kBehaviorShift)
        correction.x = ShiftInside(topLeft.x, scaledSize.x, screenSize.x);
    if (verticalBehavior == kBehaviorShift)
        correction.y = ShiftInside(topLeft.y, scaledSize.y, screenSize.y);
    return correction;
}

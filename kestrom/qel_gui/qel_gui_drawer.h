// The GUI drawer in least form: a frame of coloured and textured rectangles, cut by a stack of clip rectangles and
// drawn through the GUI effect. Text and the drawer's other kinds arrive with the text widgets.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "math/qel_geometry.h"
#include "math/qel_vector.h"

#include <cstdint>

class CGfxEffect;
class CGfxRenderContext;
class CGfxTexture;
class CGfxVertexBuffer;

// The shader file and effect the drawer draws with.
constexpr const char* QEL_GUI_SHADER_FILE = "gfx/FX/qelgui.shader";
constexpr const char* QEL_GUI_DEFAULT_EFFECT = "QelGuiDefault";

// One vertex of the drawer's quads: screen position, texture coordinate, colour and a mode (0 plain colour).
struct SQelGuiVertex
{
    float m_X;
    float m_Y;
    float m_U;
    float m_V;
    uint8_t m_Color[4];
    float m_Mode;
};
static_assert(sizeof(SQelGuiVertex) == 24, "the effect's vertex layout reads 24-byte vertices");

// A clip rectangle in whole pixels.
struct SQelGuiClipRect
{
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

    bool operator==(const SQelGuiClipRect&) const = default;
};

class CQelGuiDrawer
{
public:
    CQelGuiDrawer();
    ~CQelGuiDrawer();
    CQelGuiDrawer(const CQelGuiDrawer&) = delete;
    CQelGuiDrawer& operator=(const CQelGuiDrawer&) = delete;

    // Once the graphics device exists: takes the GUI effect from the effect cache. False when there is none; the
    // drawer then collects its frames without drawing them.
    bool Init();
    bool HasEffect() const { return m_Effect.Get() != nullptr; }

    // The render thread's calls, within one Draw of the context.
    void BeginFrame(const CVector2f& screenSize);
    // Ends the frame's last batch.
    void EndFrame();
    void PushClipRect(const SQelGuiClipRect& rect);
    void DisableClipping();
    bool IsClipping() const { return m_Clipping; }
    const SQelGuiClipRect& GetClipRect() const { return m_ClipRect; }
    // Colour: red, green, blue, alpha in 0..1.
    void FillRect(const SRectf& rect, const CVector4f& color);
    // A frame of the thickness inside the rectangle.
    void OutlineRect(const SRectf& rect, const CVector4f& color, float thickness = 1.0f);
    // The texture's part uv (left, top, width, height in texture coordinates) times the colour. A batch holds one
    // texture: another texture ends it.
    void DrawTexturedRect(const SRectf& rect, CGfxTexture* texture, const CVector4f& color,
                          const SRectf& uv = SRectf{0.0f, 0.0f, 1.0f, 1.0f});

    // What the last frame held: rectangles queued, batches ended and batches drawn (a batch ends at every clip
    // change and at the end of the frame).
    int32_t GetFrameQuadCount() const { return m_FrameQuads; }
    int32_t GetFrameBatchCount() const { return m_FrameBatches; }
    int32_t GetFrameDrawCount() const { return m_FrameDraws; }
    const CVector2f& GetScreenSize() const { return m_ScreenSize; }
    // The vertices of the batch being collected.
    const CQelArray<SQelGuiVertex>& GetBatchVertices() const { return m_Vertices; }

private:
    void AddQuad(float x, float y, float width, float height, const CVector4f& color);
    void AddQuad(const SRectf& rect, const CVector4f& color, const SRectf& uv, float mode);
    void Flush();

    CQelPtr<CGfxEffect> m_Effect;
    CQelPtr<CGfxVertexBuffer> m_VertexBuffer;
    int32_t m_VertexBufferCapacity = 0;
    CQelArray<SQelGuiVertex> m_Vertices;
    // The texture of the batch being collected; null while it holds only coloured quads.
    CGfxTexture* m_BatchTexture = nullptr;
    CVector2f m_ScreenSize;
    SQelGuiClipRect m_ClipRect;
    bool m_Clipping = false;
    int32_t m_FrameQuads = 0;
    int32_t m_FrameBatches = 0;
    int32_t m_FrameDraws = 0;
};

// Keeps a widget placed at an anchor point on screen: with behaviour 2 (shift) a widget that would leave the
// screen is shifted back inside on that axis. Anchors are never exchanged yet. Returns the correction offset.
CVector2f ComputeOnScreenCorrection(int32_t horizontalBehavior, int32_t verticalBehavior, const CVector2f& topLeft,
                                    const CVector2f& scaledSize, int32_t& ownAnchor, int32_t& targetAnchor,
                                    const CVector2f& screenSize);

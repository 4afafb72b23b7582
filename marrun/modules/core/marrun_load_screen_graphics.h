// The load screen: a picture chosen at random from the loading-screen folder, cropped to the window's shape and
// drawn through render-thread tasks while the main thread loads; and the frame step of the front-end screens that
// draw only a GUI, which uses the same tasks.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "marrun_idler.h"
#include "qel_input_event.h"

#include <array>
#include <cstdint>
#include <string>

class CGfxEffect;
class CGfxTexture;
class CGfxVertexBuffer;
struct SQelWindowDescription;

// One vertex of the picture quad: position, texture coordinate and colour, 24 bytes.
struct SMarrunLoadScreenVertex
{
    float m_X;
    float m_Y;
    float m_Z;
    float m_U;
    float m_V;
    uint8_t m_Color[4];
};
static_assert(sizeof(SMarrunLoadScreenVertex) == 24, "the effect's vertex layout reads 24-byte vertices");

constexpr int32_t MARRUN_LOAD_SCREEN_DEFAULT_WIDTH = 1024;
constexpr int32_t MARRUN_LOAD_SCREEN_DEFAULT_HEIGHT = 768;

// The screen-filling quad for a picture of pictureWidth x pictureHeight on a screen of screenWidth x screenHeight:
// the picture is cut left and right, or top and bottom, to the screen's shape. Top left, top right, bottom left,
// bottom right. A size that is not positive shows the whole picture.
std::array<SMarrunLoadScreenVertex, 4> BuildLoadScreenQuad(float screenWidth, float screenHeight, float pictureWidth,
                                                           float pictureHeight);
// The hash of the counter's low 32 bits that picks a candidate, with bit 31 clear.
uint32_t HashLoadScreenCounter(uint64_t counter);

class CMarrunLoadScreenGraphics
{
public:
    // The description stays the caller's and must outlive the load screen.
    explicit CMarrunLoadScreenGraphics(const SQelWindowDescription& window);
    virtual ~CMarrunLoadScreenGraphics();
    CMarrunLoadScreenGraphics(const CMarrunLoadScreenGraphics&) = delete;
    CMarrunLoadScreenGraphics& operator=(const CMarrunLoadScreenGraphics&) = delete;

    // Loads the requested picture (null or empty: one of the folder's, picked by the performance counter) and
    // builds the quad for its size; the quad is rebuilt only when that size changes.
    void PickPicture(const char* requested);
    // The same with the counter given.
    void PickPicture(const char* requested, uint64_t counter);
    // One frame: the GUI drawn through the render thread, then the frame presented.
    void Render();
    // On the render thread: the picture quad, with identity constants and the picture in the first engine texture
    // slot.
    void DrawPicture();
    // On the render thread: the load screen's GUI; the texture is not used.
    void DrawGui(CGfxTexture* texture);

    const CQelArray<std::string>& GetCandidates() const { return m_Candidates; }
    CGfxTexture* GetTexture() const { return m_Texture.Get(); }
    CGfxEffect* GetEffect() const { return m_Effect.Get(); }
    CGfxVertexBuffer* GetVertexBuffer() const { return m_VertexBuffer.Get(); }
    int32_t GetPictureWidth() const { return m_Width; }
    int32_t GetPictureHeight() const { return m_Height; }

private:
    const SQelWindowDescription* m_Window;
    CQelArray<std::string> m_Candidates;
    CQelPtr<CGfxTexture> m_Texture;
    CQelPtr<CGfxEffect> m_Effect;
    CQelPtr<CGfxVertexBuffer> m_VertexBuffer;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// The graphics part of the front-end screens that draw only a GUI.
class CMarrunFrontendGuiIdlerGfx : public CIdlerGfxBase
{
public:
    // Keeps the record for the GUI context's next input pass.
    int32_t HandleInput(const SQelInputEvent& event) override;
    // On the render thread: the screen's own drawing.
    virtual void DrawGui() = 0;

    // One frame: the contexts' update with the application's frame time; the GUI context's interface step (the
    // frame's input records, then its update); DrawGui on the render thread, waited for; then the GUI context
    // drawn over it.
    void RenderFrame();
    int32_t GetQueuedInputCount() const { return m_InputRecords.GetSize(); }

private:
    CQelArray<SQelInputEvent> m_InputRecords;
};

// The master context of a renderer: it makes the graphics device on the program's window, sizes the main view
// and presents each finished frame. One exists per render back end (none for the test renderer).
#pragma once

#include "gfx_render_type.h"

#include <cstdint>
#include <memory>

class CGfxDevice;
struct SDL_Window;

// What the render back end is initialised with: the renderer kind, the program's native window (null without
// graphics) and the chosen adapter's index.
struct SGfxRenderBackendInit
{
    EGfxRenderType m_Kind = GFX_RENDER_TYPE_NULL;
    SDL_Window* m_Window = nullptr;
    int32_t m_Device = 0;
};

class CGfxMasterContextInterface
{
public:
    virtual ~CGfxMasterContextInterface() = default;

    virtual EGfxRenderType GetKind() const = 0;
    // Makes the device; false (after a log line) when the renderer cannot run here.
    virtual bool Init(const SGfxRenderBackendInit& init) = 0;
    // Frees the device; a second call does nothing.
    virtual void Shutdown() = 0;
    // Null before Init and after Shutdown.
    virtual CGfxDevice* GetDevice() = 0;
    virtual void ResizeMainView(int32_t width, int32_t height) = 0;
    // Shows the finished frame.
    virtual void Present() = 0;
    // Makes the main render target current on the calling thread.
    virtual void MakeMainTargetCurrent() {}
};

// Draws nothing: for the program without graphics.
class CGfxNullMasterContext : public CGfxMasterContextInterface
{
public:
    CGfxNullMasterContext();
    ~CGfxNullMasterContext() override;

    EGfxRenderType GetKind() const override { return GFX_RENDER_TYPE_NULL; }
    bool Init(const SGfxRenderBackendInit& init) override;
    void Shutdown() override;
    CGfxDevice* GetDevice() override { return m_Device.get(); }
    void ResizeMainView(int32_t width, int32_t height) override;
    void Present() override { ++m_PresentCount; }

    uint64_t GetPresentCount() const { return m_PresentCount; }

private:
    std::unique_ptr<CGfxDevice> m_Device;
    uint64_t m_PresentCount = 0;
};

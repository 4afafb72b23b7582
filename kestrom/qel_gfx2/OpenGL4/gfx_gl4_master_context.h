// The OpenGL 4 core renderer through SDL2 and GLEW.
#pragma once

#include "gfx_master_context.h"

class CGfxGL4MasterContext : public CGfxMasterContextInterface
{
public:
    CGfxGL4MasterContext();
    ~CGfxGL4MasterContext() override;

    EGfxRenderType GetKind() const override { return GFX_RENDER_TYPE_OPENGL; }
    // Needs the window. The context the window made for itself is taken when it is current and OpenGL 4 or newer;
    // otherwise an OpenGL 4 core context is made on the window. False when no OpenGL 4 is to be had.
    bool Init(const SGfxRenderBackendInit& init) override;
    void Shutdown() override;
    CGfxDevice* GetDevice() override { return m_Device.get(); }
    void ResizeMainView(int32_t width, int32_t height) override;
    // Swaps the window's buffers.
    void Present() override;
    void MakeMainTargetCurrent() override;

    bool OwnsContext() const { return m_OwnsContext; }
    void* GetContext() const { return m_Context; }

private:
    // Makes the context current on the window, loads the functions and reads its major version.
    bool ActivateContext(int32_t& major);
    // The device for the current context.
    bool FinishInit();

    std::unique_ptr<CGfxDevice> m_Device;
    // The window is the setup's; it can be closed under the renderer, so it is looked up by its id before use.
    SDL_Window* GetLiveWindow() const;

    SDL_Window* m_Window = nullptr;
    uint32_t m_WindowId = 0;
    void* m_Context = nullptr;
    bool m_OwnsContext = false;
};

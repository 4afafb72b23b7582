// An OpenGL 4 graphics device for one test: a private X server (Xvfb, drawn by Mesa's software renderer), a
// hidden window, the engine's and the shared library's data mounted, the device with its render thread and a
// swap chain the render thread draws with. When any part cannot start, the reason says why, for GTEST_SKIP.
#pragma once

#include "OpenGL4/gfx_gl4_master_context.h"
#include "OpenGL4/gfx_gl4_render_context.h"
#include "OpenGL4/gfx_gl4_swap_chain.h"
#include "OpenGL4/gfx_gl4_textures.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "qel_scoped_xvfb.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGl4TestDevice
{
public:
    // startDevice false: the back end is started without the device's render thread.
    explicit CGl4TestDevice(int32_t width = 64, int32_t height = 64, bool startDevice = true)
    {
        if (!m_Server.IsRunning())
        {
            m_Reason = m_Server.GetReason();
            return;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
        {
            m_Reason = std::string("SDL could not start on Xvfb: ") + SDL_GetError();
            return;
        }
        m_SdlStarted = true;
        m_Window = SDL_CreateWindow("Dravik test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_Window)
        {
            m_Reason = std::string("no OpenGL window: ") + SDL_GetError();
            return;
        }
        const std::string data = std::string(DRAVIK_TEST_DATA_DIR) + "/../../../data";
        const std::string shared = std::string(DRAVIK_TEST_DATA_DIR) + "/../../../../marrun/data";
        const std::string tests = std::string(DRAVIK_TEST_DATA_DIR) + "/gl4";
        InitVirtualFileSystem(nullptr, false);
        const char* folders[] = {data.c_str(), shared.c_str(), tests.c_str()};
        MountArchives(folders, 3);
        VfsClearListCache();
        m_VfsStarted = true;
        m_Master = new CGfxGL4MasterContext;
        m_Device = std::make_unique<CGfxMasterContext>(m_Master, GFX_RENDER_TYPE_OPENGL);
        SGfxDeviceSetup setup;
        setup.m_RenderType = GFX_RENDER_TYPE_OPENGL;
        setup.m_Window = m_Window;
        const bool started = startDevice ? m_Device->Init(setup) : m_Master->Init(setup);
        if (!started)
        {
            m_Reason = "no OpenGL 4.1 core context here";
            m_Device.reset();
            m_Master = nullptr;
            return;
        }
        m_DeviceStarted = startDevice;
        m_Running = true;
        if (!startDevice)
            return;
        SGfxSwapChainProperties properties;
        properties.m_Window = m_Window;
        properties.m_Width = width;
        properties.m_Height = height;
        m_SwapChain = m_Device->CreateSwapChain(properties);
        m_Device->SetMainSwapChain(m_SwapChain.Get());
    }

    ~CGl4TestDevice()
    {
        m_SwapChain.Reset();
        if (m_Device)
        {
            // The device takes what the back end lets go at its shutdown.
            if (m_DeviceStarted)
                m_Device->Shutdown();
            else
                m_Master->Shutdown();
            m_Device.reset();
        }
        if (m_VfsStarted)
            VfsShutdown();
        if (m_Window)
            SDL_DestroyWindow(m_Window);
        if (m_SdlStarted)
            SDL_Quit();
    }

    CGl4TestDevice(const CGl4TestDevice&) = delete;
    CGl4TestDevice& operator=(const CGl4TestDevice&) = delete;

    bool IsRunning() const { return m_Running; }
    const std::string& GetReason() const { return m_Reason; }
    CGfxMasterContext& GetDevice() { return *m_Device; }
    CGfxGL4MasterContext& GetMaster() { return *m_Master; }
    CGfxGL4SwapChain* GetSwapChain() const { return static_cast<CGfxGL4SwapChain*>(m_SwapChain.Get()); }
    SDL_Window* GetWindow() const { return m_Window; }

    // Runs the job on the render thread with the swap chain bound, and waits for it.
    void OnRenderThread(const std::function<void(CGfxRenderContext&)>& job)
    {
        CGfxSwapChain* swapChain = m_SwapChain.Get();
        QueueWrappedRenderThreadTask([&job, swapChain](CGfxRenderContext* context) {
            if (!context)
                return;
            context->SetSwapChain(swapChain);
            job(*context);
        })->Wait();
    }

private:
    CScopedXvfb m_Server{"640x480x24"};
    std::string m_Reason;
    SDL_Window* m_Window = nullptr;
    CGfxGL4MasterContext* m_Master = nullptr;
    std::unique_ptr<CGfxMasterContext> m_Device;
    CQelPtr<CGfxSwapChain> m_SwapChain;
    bool m_SdlStarted = false;
    bool m_VfsStarted = false;
    bool m_DeviceStarted = false;
    bool m_Running = false;
};

#define SKIP_WITHOUT_GL4(device)                                                                                       \
    if (!(device).IsRunning())                                                                                         \
    GTEST_SKIP() << (device).GetReason()

// The RGBA bytes of a 2D pixel buffer of four bytes per texel, rows from the top, read with glReadPixels on the
// calling thread's context through a framebuffer of its own.
inline std::vector<uint8_t> ReadPixelsRGBA(CGfxPixelBuffer* pixelBuffer)
{
    const SGfxPixelBufferProperties& properties = pixelBuffer->GetProperties();
    std::vector<uint8_t> pixels(size_t{properties.m_Width} * properties.m_Height * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           static_cast<const CGfxGL4PixelBuffer*>(pixelBuffer)->m_Texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(properties.m_Width), static_cast<GLsizei>(properties.m_Height), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

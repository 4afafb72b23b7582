// The OpenGL 4.1 core back end over SDL2 and GLEW. GL objects can only be made on a thread with a current context:
// creation runs on the render thread while it draws with a swap chain, otherwise on the asking thread in a context
// of its own in the same share group, flushed so that the other contexts see the new object.
#pragma once

#include "OpenGL4/gfx_gl4_caps.h"
#include "containers/qel_refcount.h"
#include "gfx_backend.h"

#include <atomic>
#include <functional>

struct SDL_Window;
struct SGfxGL4Context;

class CGfxGL4MasterContext : public CGfxMasterContextInterface, public CGfxMasterContextShaderAPI
{
public:
    CGfxGL4MasterContext();
    ~CGfxGL4MasterContext() override;

    // The process's GL4 master context, or null.
    static CGfxGL4MasterContext* Get();

    CGfxRenderContextInterface* CreateRenderContext() override;
    // False, logged, without a window, without an OpenGL 4.1 core context or when the entry points do not load.
    bool Init(const SGfxDeviceSetup& setup) override;
    void Shutdown() override;
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override;
    CQelPtr<CGfxBlendState> CreateBlendState(const SGfxBlendStateProperties& properties) override;
    CQelPtr<CGfxDepthStencilState> CreateDepthStencilState(const SGfxDepthStencilStateProperties& properties) override;
    CQelPtr<CGfxRasterizerState> CreateRasterizerState(const SGfxRasterizerStateProperties& properties) override;
    CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                 int32_t dataSize) override;
    CQelPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                               int32_t dataSize) override;
    CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                                     int32_t dataSize) override;
    CQelPtr<CGfxRWBuffer> CreateRWBuffer(const SGfxRWBufferProperties& properties, const void* data,
                                         int32_t dataSize) override;
    CQelPtr<CGfxBuffer> CreateBuffer(const SGfxBufferProperties& properties, const void* data,
                                     int32_t dataSize) override;
    CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, int32_t dataCount) override;
    CQelPtr<CGfxRenderTarget> CreateRenderTarget(CGfxPixelBuffer* pixelBuffer,
                                                 const SGfxRenderTargetView& view) override;
    CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) override;
    CQelPtr<CGfxBufferTexture> CreateBufferTexture(CGfxBuffer* buffer) override;
    CQelPtr<CGfxRWTexture> CreateRWTexture(CGfxRWBuffer* buffer, const SGfxRWTextureView& view) override;
    void ClearShaderDefinesCache() override;
    CQelPtr<CGfxShaderState> CreateShaderState(const SGfxCreateShaderStateProperties& properties) override;
    CQelPtr<CGfxSampler> CreateSampler(const SGfxSamplerProperties& properties) override;
    CQelPtr<CGfxFence> CreateFence() override { return CQelPtr<CGfxFence>(); }
    CQelPtr<CGfxOcclusionQuery> CreateOcclusionQuery(int32_t kind) override { return CQelPtr<CGfxOcclusionQuery>(); }
    CQelPtr<CGfxTimeStamp> CreateTimeStamp() override;
    void GetCapabilities(SGfxCapabilities& capabilities) override;
    // Compiles on the calling thread.
    CQelPtr<CGfxShader> CreateShader(const char* source, int32_t length, EGfxShaderStage stage) override;

    // Gives the calling thread a current context of the share group when it has none.
    bool EnsureThreadContext();

    SGfxGL4Context* GetMainContext() const { return m_MainContext; }
    SDL_Window* GetWindow() const { return m_Window; }
    const SGfxGL4Caps& GetCaps() const { return m_Caps; }
    CGfxBlendState* GetDefaultBlendState() const { return m_DefaultBlendState.Get(); }
    CGfxDepthStencilState* GetDefaultDepthStencilState() const { return m_DefaultDepthStencilState.Get(); }
    CGfxRasterizerState* GetDefaultRasterizerState() const { return m_DefaultRasterizerState.Get(); }
    CGfxTexture* GetDefaultTexture() const { return m_DefaultTexture.Get(); }
    // How many creations ran on the render thread and how many on the asking thread's own context.
    int64_t GetRenderThreadCreationCount() const { return m_RenderThreadCreations; }
    int64_t GetLocalCreationCount() const { return m_LocalCreations; }

private:
    // Runs the creation where a GL context can take it (see the class comment).
    template <typename T>
    CQelPtr<T> CreateOnGLThread(const std::function<CQelPtr<T>()>& create);

    SGfxGL4Context* m_MainContext = nullptr;
    SGfxGL4Caps m_Caps;
    CQelPtr<CGfxBlendState> m_DefaultBlendState;
    CQelPtr<CGfxDepthStencilState> m_DefaultDepthStencilState;
    CQelPtr<CGfxRasterizerState> m_DefaultRasterizerState;
    CQelPtr<CGfxTexture> m_DefaultTexture;
    SDL_Window* m_Window = nullptr;
    bool m_HasClipControl = false;
    std::atomic<int64_t> m_RenderThreadCreations{0};
    std::atomic<int64_t> m_LocalCreations{0};
};

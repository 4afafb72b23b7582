// A back end for tests: the null back end that records what the render context asks of it, keeps the bytes given
// to buffers, counts what it creates and deletes, and fails creations on request.
#pragma once

#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "gfx_render_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SGfxRecording
{
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    // Bytes given at creation or by the last update, per buffer.
    std::map<const void*, std::vector<uint8_t>> m_Bytes;
    std::vector<CGfxTexture*> m_PushedTextures;
    std::vector<CGfxSampler*> m_PushedSamplers;
    std::vector<CGfxConstantBuffer*> m_PushedConstantBuffers;
    std::vector<CGfxBufferTexture*> m_PushedBufferTextures;
    std::vector<CGfxVertexBuffer*> m_BoundVertexBuffers;
    CGfxDepthStencilState* m_DepthStencilState = nullptr;
    int32_t m_UnbindBatchSize = 0;

    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(call);
    }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }
    int Count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const std::string& each : m_Calls)
            count += each == call ? 1 : 0;
        return count;
    }
    std::vector<uint8_t> BytesOf(const void* buffer)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Bytes.find(buffer);
        return found == m_Bytes.end() ? std::vector<uint8_t>() : found->second;
    }
    void SetBytes(const void* buffer, const void* data, size_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes[buffer] = data ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }
};

// Counts its deletions; Swap exchanges the pixel buffers and views, as a back end with native views does.
class CRecordingTexture : public CGfxNullTexture
{
public:
    CRecordingTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view, std::atomic<int>& deletions)
        : CGfxNullTexture(pixelBuffer, view), m_Deletions(deletions)
    {
    }
    ~CRecordingTexture() override { ++m_Deletions; }
    void Swap(CGfxTexture& other) override { SwapDescriptions(other); }

private:
    std::atomic<int>& m_Deletions;
};

// The bytes given at creation, for the tests that read pixels back.
class CRecordingPixelBuffer : public CGfxPixelBuffer
{
public:
    CRecordingPixelBuffer(const SGfxPixelBufferProperties& properties, const SGfxPixelBufferData* data, int32_t count)
        : CGfxPixelBuffer(properties)
    {
        for (int32_t index = 0; index < count; ++index)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data[index].m_Data);
            m_SubImages.emplace_back(bytes, bytes + data[index].m_Size);
        }
    }
    std::vector<std::vector<uint8_t>> m_SubImages;
};

class CRecordingSampler : public CGfxNullSampler
{
public:
    CRecordingSampler(const SGfxSamplerProperties& properties, int32_t native)
        : CGfxNullSampler(properties), m_Native(native)
    {
    }
    void Swap(CGfxSampler& other) override
    {
        CRecordingSampler& sampler = static_cast<CRecordingSampler&>(other);
        std::swap(m_Native, sampler.m_Native);
        std::swap(m_Properties, sampler.m_Properties);
    }
    int32_t m_Native;
};

class CRecordingRenderContext : public CGfxNullRenderContext
{
public:
    explicit CRecordingRenderContext(SGfxRecording& recording) : m_Recording(recording) {}

    void SetRenderTargets(CGfxRenderTarget* const*, int32_t count, CGfxRenderTarget*) override
    {
        Change("SetRenderTargets " + std::to_string(count));
    }
    void SetVertexBuffers(int32_t, CGfxVertexBuffer* const* buffers, int32_t count, const uint32_t*,
                          const uint32_t*) override
    {
        std::lock_guard<std::mutex> lock(m_Recording.m_Mutex);
        m_Recording.m_BoundVertexBuffers.assign(buffers, buffers + count);
    }
    void SetIndexBuffer(CGfxIndexBuffer*, uint32_t) override { Change("SetIndexBuffer"); }
    void SetPrimitiveTopology(int32_t topology, int32_t) override
    {
        Change("SetPrimitiveTopology " + std::to_string(topology));
    }
    void SetConstantBuffers(CGfxShaderState*, CGfxConstantBuffer* const* buffers) override
    {
        Push(m_Recording.m_PushedConstantBuffers, buffers, GFX_CONSTANT_BUFFER_SLOTS, "SetConstantBuffers");
    }
    void SetTextures(CGfxShaderState*, CGfxTexture* const* textures) override
    {
        Push(m_Recording.m_PushedTextures, textures, GFX_TEXTURE_SLOTS, "SetTextures");
    }
    void SetSamplers(CGfxShaderState*, CGfxSampler* const* samplers) override
    {
        Push(m_Recording.m_PushedSamplers, samplers, GFX_SAMPLER_SLOTS, "SetSamplers");
    }
    void SetRWTextures(CGfxShaderState*, CGfxRWTexture* const*) override { Change("SetRWTextures"); }
    void SetBufferTextures(CGfxShaderState*, CGfxBufferTexture* const* textures) override
    {
        Push(m_Recording.m_PushedBufferTextures, textures, GFX_BUFFER_TEXTURE_SLOTS, "SetBufferTextures");
    }
    void SetBlendState(CGfxBlendState*, const float[4], uint32_t) override { Change("SetBlendState"); }
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t reference) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Recording.m_Mutex);
            m_Recording.m_DepthStencilState = state;
        }
        Change("SetDepthStencilState " + std::to_string(reference));
    }
    void SetRasterizerState(CGfxRasterizerState*) override { Change("SetRasterizerState"); }
    void SetViewports(const SGfxViewport*, int32_t count) override { Change("SetViewports " + std::to_string(count)); }
    void SetShaderState(CGfxShaderState*) override { Change("SetShaderState"); }
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override
    {
        ++m_Statistics.m_ConstantBufferUploads;
        m_Statistics.m_ConstantBufferUploadBytes += static_cast<int32_t>(size);
        m_Recording.SetBytes(buffer, data, size);
        m_Recording.Add("UpdateConstantBuffer " + std::to_string(size));
    }
    void Draw(uint32_t vertexCount, uint32_t startVertex) override
    {
        m_Recording.Add("Draw " + std::to_string(vertexCount) + " " + std::to_string(startVertex));
    }
    void DrawIndexed(uint32_t indexCount, uint32_t, int32_t) override
    {
        m_Recording.Add("DrawIndexed " + std::to_string(indexCount));
    }
    void DrawIndexedInstanced(uint32_t indices, uint32_t instances, uint32_t, int32_t, uint32_t) override
    {
        m_Recording.Add("DrawIndexedInstanced " + std::to_string(indices) + " " + std::to_string(instances));
    }
    void UnbindDeletedResources(const SGfxResourceDeletionLists& doomed) override
    {
        int32_t size = 0;
        for (int32_t kind = 0; kind < GFX_RESOURCE_KIND_COUNT; ++kind)
            size += doomed.GetList(static_cast<EGfxResourceKind>(kind)).GetSize();
        std::lock_guard<std::mutex> lock(m_Recording.m_Mutex);
        m_Recording.m_UnbindBatchSize = size;
    }
    void EndFrame(CGfxSwapChain*, int32_t) override { m_Recording.Add("EndFrame"); }
    // Copies and resolves move the bytes a recording pixel buffer was made with.
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override
    {
        MoveBytes(destination, source);
        m_Recording.Add("CopyTexture");
    }
    void ResolveTexture(CGfxTexture* destination, int32_t, CGfxTexture* source, int32_t) override
    {
        MoveBytes(destination, source);
        m_Recording.Add("ResolveTexture");
    }
    // The first sub-image, in rows padded by 12 bytes.
    SGfxMappedSubresource MapTexture(CGfxTexture* texture, EGfxMapMode, int32_t, int32_t) override
    {
        CRecordingPixelBuffer* pixels = PixelsOf(texture);
        if (!pixels || pixels->m_SubImages.empty())
            return SGfxMappedSubresource();
        const SGfxPixelBufferProperties& properties = pixels->GetProperties();
        const uint32_t rowBytes = properties.m_Width * GetFormatBitsPerPixel(properties.m_Format) / 8;
        const uint32_t pitch = rowBytes + kMappedRowPadding;
        const std::vector<uint8_t>& bytes = pixels->m_SubImages[0];
        m_Mapped.assign(static_cast<size_t>(pitch) * properties.m_Height, 0xEE);
        for (uint32_t row = 0; row < properties.m_Height && (row + 1) * rowBytes <= bytes.size(); ++row)
            std::memcpy(m_Mapped.data() + row * pitch, bytes.data() + row * rowBytes, rowBytes);
        m_Recording.Add("MapTexture");
        return SGfxMappedSubresource{m_Mapped.data(), pitch, 0};
    }
    void UnmapTexture(CGfxTexture*, int32_t) override { m_Recording.Add("UnmapTexture"); }

    static constexpr uint32_t kMappedRowPadding = 12;
    void SetSwapChain(CGfxSwapChain*) override { Change("SetSwapChain"); }

private:
    static CRecordingPixelBuffer* PixelsOf(CGfxTexture* texture)
    {
        return texture ? dynamic_cast<CRecordingPixelBuffer*>(texture->GetPixelBuffer()) : nullptr;
    }
    static void MoveBytes(CGfxTexture* destination, CGfxTexture* source)
    {
        CRecordingPixelBuffer* to = PixelsOf(destination);
        CRecordingPixelBuffer* from = PixelsOf(source);
        if (to && from)
            to->m_SubImages = from->m_SubImages;
    }

    void Change(const std::string& call)
    {
        ++m_Statistics.m_StateChanges;
        m_Recording.Add(call);
    }
    template <typename T>
    void Push(std::vector<T*>& pushed, T* const* slots, int32_t count, const char* call)
    {
        {
            std::lock_guard<std::mutex> lock(m_Recording.m_Mutex);
            pushed.assign(slots, slots + count);
        }
        Change(call);
    }

    SGfxRecording& m_Recording;
    std::vector<uint8_t> m_Mapped;
};

// Records the presenting handshake of its swap chain, with the thread of each step.
class CRecordingSwapChain : public CGfxNullSwapChain
{
public:
    CRecordingSwapChain(const SGfxSwapChainProperties& properties, CGfxRenderTarget* backBuffer,
                        SGfxRecording& recording)
        : CGfxNullSwapChain(properties, backBuffer), m_Recording(recording)
    {
    }
    void ReleaseContext() override { m_Recording.Add(std::string("ReleaseContext") + ThreadMark()); }
    void RestoreContext() override { m_Recording.Add(std::string("RestoreContext") + ThreadMark()); }
    bool Present() override
    {
        m_Recording.Add(std::string("Present") + ThreadMark() + (IsVsync() ? " vsync" : ""));
        return true;
    }

private:
    static const char* ThreadMark() { return IsRenderThread() ? " on render thread" : " on caller"; }
    SGfxRecording& m_Recording;
};

class CRecordingMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override { return new CRecordingRenderContext(m_Recording); }
    bool Init(const SGfxDeviceSetup&) override { return m_InitSucceeds; }
    CQelPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties) override
    {
        CQelPtr<CGfxSwapChain> plain = CGfxNullMasterContext::CreateSwapChain(properties);
        return CQelPtr<CGfxSwapChain>(new CRecordingSwapChain(properties, plain->GetBackBuffer(), m_Recording));
    }
    CQelPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties, const void* data,
                                                 int32_t dataSize) override
    {
        CQelPtr<CGfxVertexBuffer> buffer = CGfxNullMasterContext::CreateVertexBuffer(properties, data, dataSize);
        m_Recording.SetBytes(buffer.Get(), data, dataSize > 0 ? static_cast<size_t>(dataSize) : 0);
        return buffer;
    }
    CQelPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties, const void* data,
                                                     int32_t dataSize) override
    {
        if (m_FailConstantBuffers)
            return CQelPtr<CGfxConstantBuffer>();
        ++m_ConstantBuffersMade;
        return CGfxNullMasterContext::CreateConstantBuffer(properties, data, dataSize);
    }
    CQelPtr<CGfxTexture> CreateTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view) override
    {
        if (m_BeforeTexture)
            m_BeforeTexture(pixelBuffer);
        ++m_TexturesMade;
        if (m_FailTextures)
            return CQelPtr<CGfxTexture>();
        return CQelPtr<CGfxTexture>(new CRecordingTexture(pixelBuffer, view, m_TexturesDeleted));
    }
    CQelPtr<CGfxSampler> CreateSampler(const SGfxSamplerProperties& properties) override
    {
        return CQelPtr<CGfxSampler>(new CRecordingSampler(properties, ++m_SamplersMade));
    }
    CQelPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, int32_t dataCount) override
    {
        ++m_PixelBuffersMade;
        return CQelPtr<CGfxPixelBuffer>(new CRecordingPixelBuffer(properties, data, data ? dataCount : 0));
    }
    CQelPtr<CGfxShaderState> CreateShaderState(const SGfxCreateShaderStateProperties& properties) override
    {
        if (m_BeforeShaderState)
            m_BeforeShaderState(properties);
        ++m_ShaderStatesMade;
        if (m_FailShaderStates)
            return CQelPtr<CGfxShaderState>();
        {
            std::lock_guard<std::mutex> lock(m_Recording.m_Mutex);
            m_ShaderStateDefines.push_back(properties.m_Defines);
        }
        return CGfxNullMasterContext::CreateShaderState(properties);
    }
    void ClearShaderDefinesCache() override { ++m_DefinesCacheClears; }
    CQelPtr<CGfxBlendState> CreateBlendState(const SGfxBlendStateProperties& properties) override
    {
        ++m_BlendStatesMade;
        return CGfxNullMasterContext::CreateBlendState(properties);
    }
    void GetCapabilities(SGfxCapabilities& capabilities) override { capabilities = m_Capabilities; }

    SGfxRecording m_Recording;
    SGfxCapabilities m_Capabilities;
    bool m_InitSucceeds = true;
    std::atomic<bool> m_FailConstantBuffers{false};
    std::atomic<bool> m_FailTextures{false};
    std::atomic<int> m_ConstantBuffersMade{0};
    std::atomic<int> m_TexturesMade{0};
    std::atomic<int> m_TexturesDeleted{0};
    std::atomic<int> m_SamplersMade{0};
    std::atomic<int> m_BlendStatesMade{0};
    std::atomic<int> m_PixelBuffersMade{0};
    std::atomic<int> m_ShaderStatesMade{0};
    std::atomic<bool> m_FailShaderStates{false};
    std::atomic<int> m_DefinesCacheClears{0};
    // Called on the creating thread before a texture or a shader state is made; set before the objects are asked
    // for, so that a test can hold a creation there.
    std::function<void(CGfxPixelBuffer*)> m_BeforeTexture;
    std::function<void(const SGfxCreateShaderStateProperties&)> m_BeforeShaderState;
    // The defines of each shader state made, under the recording's mutex.
    std::vector<CQelArray<std::string>> m_ShaderStateDefines;
};

// Runs the function on the device's render thread with its current render context and waits for it.
template <typename TFunction>
void RunOnRenderThread(TFunction function)
{
    QueueWrappedRenderThreadTask([&function](CGfxRenderContext* context) { function(*context); })->Wait();
}

// A device over a recording back end for the length of a test; shut down and deleted at its end.
class CRecordingDevice
{
public:
    explicit CRecordingDevice(EGfxRenderType renderType = GFX_RENDER_TYPE_NULL,
                              const SGfxCapabilities* capabilities = nullptr)
        : m_BackEnd(new CRecordingMasterContext)
    {
        if (capabilities)
            m_BackEnd->m_Capabilities = *capabilities;
        m_Device = new CGfxMasterContext(m_BackEnd, renderType);
        m_Started = m_Device->Init(SGfxDeviceSetup());
    }
    ~CRecordingDevice()
    {
        if (m_Device && m_Started)
            m_Device->Shutdown();
        delete m_Device;
    }
    CRecordingDevice(const CRecordingDevice&) = delete;
    CRecordingDevice& operator=(const CRecordingDevice&) = delete;

    CGfxMasterContext& operator*() const { return *m_Device; }
    CGfxMasterContext* operator->() const { return m_Device; }
    CRecordingMasterContext& BackEnd() const { return *m_BackEnd; }
    SGfxRecording& Recording() const { return m_BackEnd->m_Recording; }
    // Ends the main render context's frame on the render thread.
    void EndFrame()
    {
        RunOnRenderThread([](CGfxRenderContext& context) { context.EndFrame(nullptr, 0); });
    }

private:
    CRecordingMasterContext* m_BackEnd;
    CGfxMasterContext* m_Device = nullptr;
    bool m_Started = false;
};

// Holds the threads that reach it until it is opened; tells whether one has arrived.
class CGfxTestGate
{
public:
    void Pass()
    {
        m_Arrived = true;
        while (!m_Open.load())
            std::this_thread::yield();
    }
    void Open() { m_Open = true; }
    bool HasArrived() const { return m_Arrived.load(); }

private:
    std::atomic<bool> m_Arrived{false};
    std::atomic<bool> m_Open{false};
};

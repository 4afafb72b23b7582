// The Direct3D 11 objects behind buffers and texture storage: vertex, index, constant, read-write and generic buffers
// (all made by one common creation), buffer textures (typed views of generic buffers) and pixel buffers (the storage
// of 1D, 2D, 2D-array, cube and 3D textures with their initial pixels).
#pragma once

#include "DX11/dx11_standin.h"
#include "gfx_resources.h"

#include <cstdint>

// The record of the common buffer creation.
struct SGfxBaseBufferDesc
{
    int32_t m_Size = 0;
    int32_t m_Usage = 0;
    int32_t m_CpuAccess = 0;
    int32_t m_Stride = 0;
    bool m_UnorderedAccess = false;
    bool m_Structured = false;
    bool m_Raw = false;
};

// Usage kind 0 is immutable without CPU access, dynamic with CPU access 3 and default otherwise; 2 is staging; any
// other kind default.
uint32_t GetDX11Usage(int32_t usage, int32_t cpuAccess);
// CPU access 2 reads, 3 writes, 4 gives 1; anything else nothing.
uint32_t GetDX11CpuAccess(int32_t cpuAccess);

// Makes the native buffer with the bind flags (none for staging). Initial data shorter than the buffer is handed
// over in a zero-filled copy of the buffer's size, since the device reads the whole width. False after the failure
// was reported, or without a Direct3D 11 device.
bool CreateDX11Buffer(NDx11Standin::CRef<NDx11Standin::CBuffer>& buffer, const SGfxBaseBufferDesc& desc,
                      uint32_t bindFlags, const void* data, int32_t dataSize);

class CGfxDX11VertexBuffer : public CGfxVertexBuffer
{
public:
    using CGfxVertexBuffer::CGfxVertexBuffer;
    NDx11Standin::CRef<NDx11Standin::CBuffer> m_Native;
};

class CGfxDX11IndexBuffer : public CGfxIndexBuffer
{
public:
    explicit CGfxDX11IndexBuffer(const SGfxIndexBufferProperties& properties);
    NDx11Standin::CRef<NDx11Standin::CBuffer> m_Native;
    EDxgiFormat m_Format;
};

class CGfxDX11ConstantBuffer : public CGfxConstantBuffer
{
public:
    using CGfxConstantBuffer::CGfxConstantBuffer;
    NDx11Standin::CRef<NDx11Standin::CBuffer> m_Native;
};

class CGfxDX11RWBuffer : public CGfxRWBuffer
{
public:
    using CGfxRWBuffer::CGfxRWBuffer;
    NDx11Standin::CRef<NDx11Standin::CBuffer> m_Native;
};

class CGfxDX11Buffer : public CGfxBuffer
{
public:
    using CGfxBuffer::CGfxBuffer;
    NDx11Standin::CRef<NDx11Standin::CBuffer> m_Native;
};

class CGfxDX11BufferTexture : public CGfxBufferTexture
{
public:
    explicit CGfxDX11BufferTexture(CGfxBuffer* buffer) : m_Buffer(buffer) {}
    CGfxBuffer* GetBuffer() const { return m_Buffer.Get(); }

    CQelPtr<CGfxBuffer> m_Buffer;
    // Declared after the buffer, so that it goes first.
    NDx11Standin::CRef<NDx11Standin::CView> m_View;
};

// The view of all the buffer's elements in its element format. A format without a bit count is refused with a log
// line, before its element count would divide by 0.
bool CreateBufferTextureView(CGfxDX11BufferTexture& texture);

class CGfxDX11PixelBuffer : public CGfxPixelBuffer
{
public:
    explicit CGfxDX11PixelBuffer(const SGfxPixelBufferProperties& properties) : CGfxPixelBuffer(properties) {}
    // Releases the native texture only when it owns it: a swap chain's back buffer is wrapped without.
    ~CGfxDX11PixelBuffer() override;

    NDx11Standin::CResource* m_Native = nullptr;
    bool m_Owned = true;
};

// The native texture of each dimension; only the 2D one (kinds 2D, 2D array and cube) takes initial data.
bool CreatePixelBufferTexture1D(CGfxDX11PixelBuffer& pixelBuffer);
bool CreatePixelBufferTexture2D(CGfxDX11PixelBuffer& pixelBuffer, const SGfxPixelBufferData* data, int32_t count);
bool CreatePixelBufferTexture3D(CGfxDX11PixelBuffer& pixelBuffer);

// The native resource of a pixel buffer of this back end, or null.
NDx11Standin::CResource* GetNativeResource(const CGfxPixelBuffer* pixelBuffer);

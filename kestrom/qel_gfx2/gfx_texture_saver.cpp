#include "gfx_texture_saver.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_render_context.h"
#include "gfx_resources.h"
#include "log/qel_log.h"

#include <FreeImage.h>
#include <physfs.h>

#include <cstdio>

namespace
{
constexpr int32_t kUsageStaging = 2;
constexpr int32_t kCpuAccessRead = 2;

// FreeImage's input and output over an open file of the virtual file system.
unsigned DLL_CALLCONV ReadFromVfs(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    const PHYSFS_sint64 read =
        PHYSFS_readBytes(static_cast<PHYSFS_File*>(handle), buffer, static_cast<PHYSFS_uint64>(size) * count);
    return read <= 0 || size == 0 ? 0 : static_cast<unsigned>(read / size);
}

unsigned DLL_CALLCONV WriteToVfs(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    const PHYSFS_uint64 bytes = static_cast<PHYSFS_uint64>(size) * count;
    const PHYSFS_sint64 written = PHYSFS_writeBytes(static_cast<PHYSFS_File*>(handle), buffer, bytes);
    return written >= 0 && static_cast<PHYSFS_uint64>(written) == bytes ? count : 0;
}

long DLL_CALLCONV TellVfs(fi_handle handle)
{
    const PHYSFS_sint64 position = PHYSFS_tell(static_cast<PHYSFS_File*>(handle));
    return position < 0 ? -1 : static_cast<long>(position);
}

int DLL_CALLCONV SeekVfs(fi_handle handle, long offset, int origin)
{
    PHYSFS_File* file = static_cast<PHYSFS_File*>(handle);
    PHYSFS_sint64 base = 0;
    if (origin == SEEK_CUR)
        base = PHYSFS_tell(file);
    else if (origin == SEEK_END)
        base = PHYSFS_fileLength(file);
    const PHYSFS_sint64 target = base + offset;
    if (base < 0 || target < 0)
        return -1;
    return PHYSFS_seek(file, static_cast<PHYSFS_uint64>(target)) ? 0 : -1;
}

FREE_IMAGE_FORMAT FreeImageTypeOf(EGfxImageFileType fileType)
{
    switch (fileType)
    {
    case EGfxImageFileType::Tga: return FIF_TARGA;
    case EGfxImageFileType::Bmp: return FIF_BMP;
    case EGfxImageFileType::Png:
    default: return FIF_PNG;
    }
}

bool IsCpuReadable(const SGfxPixelBufferProperties& properties)
{
    return properties.m_CpuAccess == 2 || properties.m_CpuAccess == 4;
}

// A plain 2D description of the same size and format with one sample, one level and one slice.
SGfxPixelBufferProperties SingleLevelCopyOf(const SGfxPixelBufferProperties& source)
{
    SGfxPixelBufferProperties copy;
    copy.m_Width = source.m_Width;
    copy.m_Height = source.m_Height;
    copy.m_Format = source.m_Format;
    copy.m_Type = EGfxTextureType::Texture2D;
    copy.m_BindFlags = 0;
    return copy;
}
}  // namespace

bool SaveImageToFile(const char* path, const void* pixels, uint32_t rowPitch,
                     const SGfxImageSaveDescription& description)
{
    const char* fileName = path ? path : "";
    const int32_t width = description.m_Width;
    const int32_t height = description.m_Height;
    const uint32_t pixelBytes =
        description.m_BitsPerPixel > 0 ? static_cast<uint32_t>(description.m_BitsPerPixel) / 8 : 0;
    // Three bytes of each pixel are read, within the rows the pitch describes.
    if (!pixels || width <= 0 || height <= 0 || pixelBytes < 3 ||
        uint64_t{rowPitch} < uint64_t{pixelBytes} * static_cast<uint64_t>(width))
    {
        QEL_LOG_ERROR("Failed saving screenshot: %s (%d x %d pixels of %d bits, rows of %u bytes)", fileName, width,
                      height, description.m_BitsPerPixel, rowPitch);
        return false;
    }
    SVfsHandle* file = VfsOpenFile(fileName, VFS_MODE_WRITE);
    if (!file)
    {
        QEL_LOG_ERROR("Failed to open file for writing: %s", fileName);
        return false;
    }
    const bool redFirst =
        description.m_Format == EGfxFormat::R8G8B8A8_UNORM || description.m_Format == EGfxFormat::R8G8B8A8_UNORM_sRGB;
    const size_t outRowBytes = static_cast<size_t>(width) * 3;
    CQelArray<uint8_t> rows;
    rows.ResizeUninitialized(static_cast<int32_t>(outRowBytes * static_cast<size_t>(height)));
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = source + static_cast<size_t>(rowPitch) * static_cast<size_t>(y);
        uint8_t* out = rows.GetData() + outRowBytes * static_cast<size_t>(y);
        if (redFirst)
        {
            for (int32_t x = 0; x < width; ++x, in += pixelBytes, out += 3)
            {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        else
        {
            for (int32_t x = 0; x < width; ++x, in += pixelBytes, out += 3)
            {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(rows.GetData(), width, height, static_cast<int>(outRowBytes), 24,
                                                    0xFF0000, 0x00FF00, 0x0000FF, description.m_TopDown ? TRUE : FALSE);
    FreeImageIO io = {&ReadFromVfs, &WriteToVfs, &SeekVfs, &TellVfs};
    const bool saved = bitmap && FreeImage_SaveToHandle(FreeImageTypeOf(description.m_FileType), bitmap, &io,
                                                        static_cast<fi_handle>(file->m_File), 0);
    if (!saved)
        QEL_LOG_ERROR("Failed saving screenshot: %s", fileName);
    if (bitmap)
        FreeImage_Unload(bitmap);
    VfsCloseFile(file);
    return saved;
}

CQelPtr<CGfxPixelBuffer> ResolveMultisampledPixelBuffer(CGfxPixelBuffer* pixelBuffer)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
    if (!device || !context || !pixelBuffer)
        return CQelPtr<CGfxPixelBuffer>();
    if (pixelBuffer->GetProperties().m_SampleCount <= 1)
        return CQelPtr<CGfxPixelBuffer>(pixelBuffer);
    SGfxPixelBufferProperties properties = SingleLevelCopyOf(pixelBuffer->GetProperties());
    properties.m_Usage = 1;
    properties.m_CpuAccess = 1;
    CQelPtr<CGfxPixelBuffer> resolved = device->CreatePixelBuffer(properties, nullptr, 0);
    if (!resolved)
        return resolved;
    CQelPtr<CGfxTexture> destination = device->CreateTexture(resolved.Get(), SGfxTextureView());
    CQelPtr<CGfxTexture> source = device->CreateTexture(pixelBuffer, SGfxTextureView());
    if (!destination || !source)
        return CQelPtr<CGfxPixelBuffer>();
    context->GetBackEnd()->ResolveTexture(destination.Get(), 0, source.Get(), 0);
    return resolved;
}

CQelPtr<CGfxPixelBuffer> MakeReadableCopy(CGfxPixelBuffer* pixelBuffer)
{
    CQelPtr<CGfxPixelBuffer> resolved = ResolveMultisampledPixelBuffer(pixelBuffer);
    if (!resolved || IsCpuReadable(resolved->GetProperties()))
        return resolved;
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
    SGfxPixelBufferProperties properties = SingleLevelCopyOf(resolved->GetProperties());
    properties.m_Usage = kUsageStaging;
    properties.m_CpuAccess = kCpuAccessRead;
    CQelPtr<CGfxPixelBuffer> copy = device->CreatePixelBuffer(properties, nullptr, 0);
    if (!copy)
        return copy;
    CQelPtr<CGfxTexture> destination = device->CreateTexture(copy.Get(), SGfxTextureView());
    CQelPtr<CGfxTexture> source = device->CreateTexture(resolved.Get(), SGfxTextureView());
    if (!destination || !source)
        return CQelPtr<CGfxPixelBuffer>();
    context->GetBackEnd()->CopyTexture(destination.Get(), source.Get());
    return copy;
}

bool SavePixelBufferToFile(const char* path, CGfxPixelBuffer* pixelBuffer)
{
    CGfxMasterContext* device = GetGfxMasterContext();
    CGfxRenderContext* context = CGfxRenderContext::GetCurrent();
    if (!device || !context || !pixelBuffer)
        return false;
    // Four bytes of every pixel are read from the mapped rows.
    const SGfxPixelBufferProperties& properties = pixelBuffer->GetProperties();
    if (GetFormatBitsPerPixel(properties.m_Format) != 32)
    {
        QEL_LOG_ERROR("Failed saving screenshot: %s (pixels of the format %s are not saved)", path ? path : "",
                      GetFormatName(properties.m_Format));
        return false;
    }
    CQelPtr<CGfxPixelBuffer> readable = MakeReadableCopy(pixelBuffer);
    if (!readable)
        return false;
    CQelPtr<CGfxTexture> view = device->CreateTexture(readable.Get(), SGfxTextureView());
    if (!view)
        return false;
    CGfxRenderContextInterface* backEnd = context->GetBackEnd();
    const SGfxMappedSubresource mapped = backEnd->MapTexture(view.Get(), EGfxMapMode::Read, 0, 0);
    if (!mapped.m_Data)
        return false;
    SGfxImageSaveDescription description;
    description.m_Width = static_cast<int32_t>(properties.m_Width);
    description.m_Height = static_cast<int32_t>(properties.m_Height);
    description.m_BitsPerPixel = 32;
    description.m_FileType = EGfxImageFileType::Png;
    description.m_Format = properties.m_Format;
    description.m_TopDown = true;
    const bool saved = SaveImageToFile(path, mapped.m_Data, mapped.m_RowPitch, description);
    backEnd->UnmapTexture(view.Get(), 0);
    return saved;
}

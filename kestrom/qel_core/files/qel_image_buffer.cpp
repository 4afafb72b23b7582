#include "files/qel_image_buffer.h"

#include "log/qel_log.h"

#include <cstring>
#include <initializer_list>

namespace
{

size_t PixelOffset(const SImageBuffer& image, int32_t x, int32_t y)
{
    return (static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(image.m_Width)) *
           static_cast<size_t>(image.m_Channels) * static_cast<size_t>(image.m_BytesPerChannel);
}

size_t PixelSize(const SImageBuffer& image)
{
    return static_cast<size_t>(image.m_Channels) * static_cast<size_t>(image.m_BytesPerChannel);
}

}  // namespace

SImageBuffer::SImageBuffer(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel, bool zeroFill)
{
    // The product must fit one array; checked factor by factor so that it cannot overflow on the way. A pixel
    // needs a channel of at least one byte: rectangles of a buffer without pixel bytes would be handed to memset
    // and memmove without storage.
    int64_t byteCount = 1;
    bool valid = channels > 0 && bytesPerChannel > 0;
    for (const int32_t factor : {width, height, channels, bytesPerChannel})
    {
        byteCount *= factor;
        valid = valid && factor >= 0 && byteCount <= INT32_MAX;
        if (!valid)
        {
            break;
        }
    }
    if (!valid)
    {
        QEL_LOG_ERROR("Invalid image buffer size %d x %d, %d channels of %d bytes", width, height, channels,
                      bytesPerChannel);
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Channels = channels;
    m_BytesPerChannel = bytesPerChannel;
    m_Data.ResizeUninitialized(static_cast<int32_t>(byteCount));
    if (zeroFill && byteCount > 0)
    {
        std::memset(m_Data.GetData(), 0, static_cast<size_t>(byteCount));
    }
}

SImageBuffer::SImageBuffer(const SImageBuffer& other)
    : m_Width(other.m_Width), m_Height(other.m_Height), m_Channels(other.m_Channels),
      m_BytesPerChannel(other.m_BytesPerChannel), m_Data(other.m_Data)
{
}

SImageBuffer& SImageBuffer::operator=(const SImageBuffer& other)
{
    if (this != &other)
    {
        m_Width = other.m_Width;
        m_Height = other.m_Height;
        m_Channels = other.m_Channels;
        m_BytesPerChannel = other.m_BytesPerChannel;
        m_Data = other.m_Data;
    }
    return *this;
}

void SImageBuffer::ClearRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x0 < 0 || y0 < 0 || x1 > m_Width || y1 > m_Height || x1 - x0 <= 0 || y1 - y0 <= 0)
    {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * PixelSize(*this);
    for (int32_t y = y0; y < y1; ++y)
    {
        std::memset(m_Data.GetData() + PixelOffset(*this, x0, y), 0, rowBytes);
    }
}

void SImageBuffer::CopyRect(int32_t destinationX, int32_t destinationY, const SImageBuffer& source, int32_t sourceX,
                            int32_t sourceY, int32_t w, int32_t h)
{
    // An empty or negative block copies nothing; sums are taken in 64 bits so that huge sizes cannot wrap.
    if (m_Channels != source.m_Channels || m_BytesPerChannel != source.m_BytesPerChannel || destinationX < 0 ||
        destinationY < 0 || sourceX < 0 || sourceY < 0 || w <= 0 || h <= 0 || int64_t{destinationX} + w > m_Width ||
        int64_t{sourceX} + w > source.m_Width || int64_t{destinationY} + h > m_Height ||
        int64_t{sourceY} + h > source.m_Height)
    {
        return;
    }
    const size_t rowBytes = static_cast<size_t>(w) * PixelSize(*this);
    for (int32_t row = 0; row < h; ++row)
    {
        // memmove: a buffer may copy a block within itself.
        std::memmove(m_Data.GetData() + PixelOffset(*this, destinationX, destinationY + row),
                     source.m_Data.GetData() + PixelOffset(source, sourceX, sourceY + row), rowBytes);
    }
}

void SImageBuffer::CopyChannel(int32_t destinationChannel, const SImageBuffer& source, int32_t sourceChannel)
{
    if (m_BytesPerChannel != source.m_BytesPerChannel || destinationChannel < 0 || destinationChannel >= m_Channels ||
        sourceChannel < 0 || sourceChannel >= source.m_Channels || source.m_Height < 1)
    {
        return;
    }
    if (m_Width < source.m_Width || m_Height < source.m_Height)
    {
        // Every source pixel needs a pixel at the same position here.
        QEL_LOG_ERROR("CopyChannel: destination %d x %d is smaller than source %d x %d", m_Width, m_Height,
                      source.m_Width, source.m_Height);
        return;
    }
    const size_t channelBytes = static_cast<size_t>(m_BytesPerChannel);
    for (int32_t y = 0; y < source.m_Height; ++y)
    {
        for (int32_t x = 0; x < source.m_Width; ++x)
        {
            std::memmove(m_Data.GetData() + PixelOffset(*this, x, y) + destinationChannel * channelBytes,
                         source.m_Data.GetData() + PixelOffset(source, x, y) + sourceChannel * channelBytes,
                         channelBytes);
        }
    }
}

SPackNode* PackRectangle(SPackNode* node, const CVector2i& size)
{
    if (node == nullptr)
    {
        return nullptr;
    }
    if (size.x < 0 || size.y < 0)
    {
        QEL_LOG_ERROR("PackRectangle: invalid size %d x %d", size.x, size.y);
        return nullptr;
    }
    while (!node->m_First)
    {
        if (node->m_Used || node->m_Width < size.x || node->m_Height < size.y)
        {
            return nullptr;
        }
        if (node->m_Width == size.x && node->m_Height == size.y)
        {
            node->m_Used = true;
            return node;
        }
        const int32_t dw = node->m_Width - size.x;
        const int32_t dh = node->m_Height - size.y;
        node->m_First = std::make_unique<SPackNode>();
        node->m_Second = std::make_unique<SPackNode>();
        SPackNode& first = *node->m_First;
        SPackNode& second = *node->m_Second;
        if (dh < dw)
        {
            // Split into columns.
            first.m_X = node->m_X;
            first.m_Y = node->m_Y;
            first.m_Width = size.x;
            first.m_Height = node->m_Height;
            second.m_X = node->m_X + size.x;
            second.m_Y = node->m_Y;
            second.m_Width = dw;
            second.m_Height = node->m_Height;
        }
        else
        {
            // Split into rows; ties go this way.
            first.m_X = node->m_X;
            first.m_Y = node->m_Y;
            first.m_Width = node->m_Width;
            first.m_Height = size.y;
            second.m_X = node->m_X;
            second.m_Y = node->m_Y + size.y;
            second.m_Width = node->m_Width;
            second.m_Height = dh;
        }
        node = &first;
    }
    if (SPackNode* placed = PackRectangle(node->m_First.get(), size))
    {
        return placed;
    }
    return PackRectangle(node->m_Second.get(), size);
}

void DestroyPackTree(SPackNode* node)
{
    if (node == nullptr)
    {
        return;
    }
    node->m_First.reset();
    node->m_Second.reset();
}

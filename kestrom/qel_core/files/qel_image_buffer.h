// In-memory images of any channel count and width, and a rectangle packer for texture atlases.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_vector.h"

#include <cstdint>
#include <memory>

// Rows one after another without padding, pixels within a row, channels within a pixel.
struct SImageBuffer
{
    // The bytes are zeroed only when zeroFill is set. Negative sizes, no channels, channels of no bytes, or a size
    // too large for one array give an empty buffer and a log line.
    SImageBuffer(int32_t width, int32_t height, int32_t channels, int32_t bytesPerChannel, bool zeroFill);
    SImageBuffer(const SImageBuffer& other);
    SImageBuffer& operator=(const SImageBuffer& other);

    // Zeroes columns x0..x1-1 of rows y0..y1-1; does nothing unless the rectangle lies inside and is not empty.
    void ClearRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Copies a w x h block of whole pixels; does nothing unless both buffers have the same pixel format and both
    // blocks lie inside their buffers.
    void CopyRect(int32_t destinationX, int32_t destinationY, const SImageBuffer& source, int32_t sourceX,
                  int32_t sourceY, int32_t w, int32_t h);
    // Copies one channel of every source pixel into one channel of the pixel at the same position here.
    void CopyChannel(int32_t destinationChannel, const SImageBuffer& source, int32_t sourceChannel);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Channels = 0;
    int32_t m_BytesPerChannel = 0;
    CQelArray<uint8_t> m_Data;
};

// Node of the packing tree: a leaf, or a node with both children; the root's rectangle is the whole area.
struct SPackNode
{
    std::unique_ptr<SPackNode> m_First;
    std::unique_ptr<SPackNode> m_Second;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    bool m_Used = false;
};

// Places a rectangle of the size in the tree; returns the leaf that now holds it, or null when it does not fit.
SPackNode* PackRectangle(SPackNode* node, const CVector2i& size);
// Deletes the node's children recursively and clears both child pointers.
void DestroyPackTree(SPackNode* node);

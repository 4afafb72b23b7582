// Small uncompressed DDS pictures for the tests that load textures.
#pragma once

#include <cstdint>
#include <string>

namespace NTestDds
{
inline void PutU32(std::string& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}
}  // namespace NTestDds

// An uncompressed 32-bit DDS picture: pixel (x, y) has blue x, green y, red 7, alpha 255.
inline std::string MakeTestDds(uint32_t width, uint32_t height)
{
    std::string bytes = "DDS ";
    NTestDds::PutU32(bytes, 124);                             // header size
    NTestDds::PutU32(bytes, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
    NTestDds::PutU32(bytes, height);
    NTestDds::PutU32(bytes, width);
    NTestDds::PutU32(bytes, width * 4);
    NTestDds::PutU32(bytes, 0);  // depth
    NTestDds::PutU32(bytes, 0);  // mipmaps
    for (int i = 0; i < 11; ++i)
        NTestDds::PutU32(bytes, 0);
    NTestDds::PutU32(bytes, 32);          // pixel format size
    NTestDds::PutU32(bytes, 0x40 | 0x1);  // RGB with alpha
    NTestDds::PutU32(bytes, 0);           // no four-character code
    NTestDds::PutU32(bytes, 32);          // bits
    NTestDds::PutU32(bytes, 0x00FF0000);  // red
    NTestDds::PutU32(bytes, 0x0000FF00);  // green
    NTestDds::PutU32(bytes, 0x000000FF);  // blue
    NTestDds::PutU32(bytes, 0xFF000000);  // alpha
    NTestDds::PutU32(bytes, 0x1000);      // texture
    for (int i = 0; i < 4; ++i)           // caps 2 to 4, reserved
        NTestDds::PutU32(bytes, 0);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            bytes.push_back(static_cast<char>(x));
            bytes.push_back(static_cast<char>(y));
            bytes.push_back(7);
            bytes.push_back(static_cast<char>(0xFF));
        }
    }
    return bytes;
}

// The key hash of the hash tables and keyed lookups.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NQelMurmurHash
{
inline uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

inline uint32_t ScrambleBlock(uint32_t block)
{
    block *= 0xCC9E2D51u;
    block = RotateLeft(block, 15);
    return block * 0x1B873593u;
}
}  // namespace NQelMurmurHash

// MurmurHash3, x86 32-bit variant, seed 0. Inline: lookups by name hash their key every time.
inline uint32_t MurmurHash32(const void* data, size_t length)
{
    using namespace NQelMurmurHash;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t hash = 0;
    const size_t blockCount = length / 4;
    for (size_t block = 0; block < blockCount; ++block)
    {
        // Blocks are read little-endian whatever the alignment of the key.
        const uint8_t* at = bytes + block * 4;
        const uint32_t value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                               (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
        hash ^= ScrambleBlock(value);
        hash = RotateLeft(hash, 13);
        hash = hash * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = bytes + blockCount * 4;
    uint32_t tailValue = 0;
    switch (length & 3)
    {
    case 3: tailValue ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: tailValue ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
        tailValue ^= tail[0];
        hash ^= ScrambleBlock(tailValue);
        break;
    default: break;
    }

    hash ^= static_cast<uint32_t>(length);
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}
// The same hash, also stored in the output.
inline uint32_t MurmurHash32(const void* data, size_t length, uint32_t& hash)
{
    hash = MurmurHash32(data, length);
    return hash;
}

// MurmurHash32 over the characters before the terminating zero; a null text hashes like an empty one.
uint32_t MurmurHashCString(const char* text);

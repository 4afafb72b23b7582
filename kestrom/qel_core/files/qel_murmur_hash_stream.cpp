#include "files/qel_murmur_hash_stream.h"

#include <cstring>

namespace
{

constexpr uint32_t kC1 = 0xCC9E2D51u;
constexpr uint32_t kC2 = 0x1B873593u;

constexpr uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

constexpr uint32_t ScrambleBlock(uint32_t k)
{
    k *= kC1;
    k = RotateLeft(k, 15);
    return k * kC2;
}

constexpr uint32_t MixBlock(uint32_t h1, uint32_t k)
{
    h1 ^= ScrambleBlock(k);
    h1 = RotateLeft(h1, 13);
    return h1 * 5 + 0xE6546B64u;
}

}  // namespace

void MurmurHash3Process(SMurmurHash3State& state, const void* data, size_t length)
{
    if (data == nullptr || length == 0)
    {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t h1 = state.m_H1;
    uint32_t pending = state.m_Carry & 3u;
    uint32_t carry = state.m_Carry & ~3u;

    // Complete a started block byte by byte first.
    while (pending != 0 && length != 0)
    {
        carry = (carry >> 8) | (uint32_t{*bytes++} << 24);
        --length;
        if (++pending == 4)
        {
            h1 = MixBlock(h1, carry);
            carry = 0;
            pending = 0;
        }
    }

    for (; length >= 4; length -= 4, bytes += 4)
    {
        const uint32_t block =
            uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
        h1 = MixBlock(h1, block);
    }

    for (; length != 0; --length)
    {
        carry = (carry >> 8) | (uint32_t{*bytes++} << 24);
        ++pending;
    }

    state.m_H1 = h1;
    state.m_Carry = (carry & ~3u) | pending;
}

uint32_t MurmurHash3Result(const SMurmurHash3State& state, size_t totalLength)
{
    uint32_t h1 = state.m_H1;
    const uint32_t pending = state.m_Carry & 3u;
    if (pending != 0)
    {
        // The pending bytes sit in the top bytes; bring them down as the little-endian tail.
        h1 ^= ScrambleBlock(state.m_Carry >> (32 - 8 * pending));
    }
    h1 ^= static_cast<uint32_t>(totalLength);
    h1 ^= h1 >> 16;
    h1 *= 0x85EBCA6Bu;
    h1 ^= h1 >> 13;
    h1 *= 0xC2B2AE35u;
    h1 ^= h1 >> 16;
    return h1;
}

// Counter-based random generator: each draw hashes the seed with the draw's position, so a generator is just two
// numbers and can be copied, stored and replayed freely.
#pragma once

#include <cstdint>

// Position a fresh generator starts at before its owner replaces it.
constexpr int32_t kHashRandomStartPosition = static_cast<int32_t>(0xE5F10AFAu);

// The mixing steps applied to seed - position * 0x4AD685B3; all 32 bits are returned.
constexpr uint32_t HashRandomMix(uint32_t h)
{
    h ^= h >> 8;
    h += 0x68E31DA4u;
    h ^= h << 8;
    h *= 0x1B56C4E9u;
    h ^= h >> 8;
    h *= 0x92D68CA2u;
    h ^= h >> 8;
    return h;
}

struct SHashRandom
{
    int32_t m_Position = kHashRandomStartPosition;
    uint32_t m_Seed = 0;

    // 0 .. 2^31 - 1.
    uint32_t NextInt()
    {
        const uint32_t position = static_cast<uint32_t>(m_Position);
        const uint32_t value = HashRandomMix(m_Seed - position * 0x4AD685B3u) & 0x7FFFFFFFu;
        m_Position = static_cast<int32_t>(position + 1u);
        return value;
    }

    // 0 .. 1; the conversion to single precision can give exactly 1.
    float NextUnitFloat() { return static_cast<float>(NextInt()) * 4.656613e-10f; }

    // -1 .. 1.
    float NextSignedFloat() { return (NextUnitFloat() - 0.5f) * 2.0f; }
};

// The key hash of the hash tables and keyed lookups.
#pragma once

#include <cstddef>
#include <cstdint>

// MurmurHash3, x86 32-bit variant, seed 0.
uint32_t MurmurHash32(const void* data, size_t length);
// The same hash, also stored in the output.
inline uint32_t MurmurHash32(const void* data, size_t length, uint32_t& hash)
{
    hash = MurmurHash32(data, length);
    return hash;
}

// MurmurHash32 over the characters before the terminating zero; a null text hashes like an empty one.
uint32_t MurmurHashCString(const char* text);

#include "files/qel_murmur_hash.h"

#include <cstring>

uint32_t MurmurHashCString(const char* text)
{
    if (!text)
        return MurmurHash32("", 0);
    return MurmurHash32(text, std::strlen(text));
}

#include "files/qel_murmur_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Published MurmurHash3 x86_32 results for seed 0.
TEST(MurmurHash, MatchesPublishedVectors)
{
    struct SCase
    {
        std::string m_Bytes;
        uint32_t m_Hash;
    };
    const SCase cases[] = {
        {std::string(), 0x00000000u},
        {std::string("\x00", 1), 0x514E28B7u},
        {std::string("\x00\x00", 2), 0x30F4C306u},
        {std::string("\x00\x00\x00", 3), 0x85F0B427u},
        {std::string("\x00\x00\x00\x00", 4), 0x2362F9DEu},
        {"\x21", 0x72661CF4u},
        {"\x21\x43", 0xA0F7B07Au},
        {"\x21\x43\x65", 0x7E4A8634u},
        {"\x21\x43\x65\x87", 0xF55B516Bu},
        {"\xff\xff\xff\xff", 0x76293B50u},
        {"test", 0xBA6BD213u},
        {"Hello, world!", 0xC0363E43u},
        {"The quick brown fox jumps over the lazy dog", 0x2E4FF723u},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(MurmurHash32(c.m_Bytes.data(), c.m_Bytes.size()), c.m_Hash) << testing::PrintToString(c.m_Bytes);
}

TEST(MurmurHash, ReadsBlocksAtAnyAlignment)
{
    alignas(8) char buffer[64] = {};
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (size_t offset = 0; offset < 8; ++offset)
    {
        text.copy(buffer + offset, text.size());
        EXPECT_EQ(MurmurHash32(buffer + offset, text.size()), 0x2E4FF723u) << offset;
    }
}

TEST(MurmurHash, CStringHashesTheCharactersBeforeTheZero)
{
    EXPECT_EQ(MurmurHashCString("Hello, world!"), 0xC0363E43u);
    EXPECT_EQ(MurmurHashCString(""), 0u);
    EXPECT_EQ(MurmurHashCString(nullptr), 0u);
}

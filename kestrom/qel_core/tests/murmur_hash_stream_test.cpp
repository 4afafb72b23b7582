#include "files/qel_murmur_hash.h"
#include "files/qel_murmur_hash_stream.h"
#include "math/qel_hash_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

uint32_t HashInPieces(const std::string& text, uint32_t seed, const std::initializer_list<size_t>& cuts)
{
    SMurmurHash3State state{seed, 0};
    size_t start = 0;
    for (size_t cut : cuts)
    {
        MurmurHash3Process(state, text.data() + start, cut - start);
        start = cut;
    }
    MurmurHash3Process(state, text.data() + start, text.size() - start);
    return MurmurHash3Result(state, text.size());
}

}  // namespace

TEST(MurmurHashStreamTest, PublishedValues)
{
    struct SCase
    {
        const char* text;
        uint32_t seed;
        uint32_t expected;
    };
    const SCase cases[] = {
        {"", 0, 0},
        {"", 0x9747B28C, 0xEBB6C228},
        {"hello", 0, 0x248BFA47},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(HashInPieces(c.text, c.seed, {}), c.expected) << c.text;
    }
}

TEST(MurmurHashStreamTest, PiecesLeaveTheSameStateAsOneCall)
{
    SMurmurHash3State pieces;
    MurmurHash3Process(pieces, "abc", 3);
    EXPECT_EQ(pieces.m_Carry & 3u, 3u);
    MurmurHash3Process(pieces, "def", 3);
    SMurmurHash3State whole;
    MurmurHash3Process(whole, "abcdef", 6);
    EXPECT_EQ(pieces.m_H1, whole.m_H1);
    EXPECT_EQ(pieces.m_Carry, whole.m_Carry);
    EXPECT_EQ(MurmurHash3Result(pieces, 6), 0x6181C085u);

    // Empty pieces and null data change nothing.
    MurmurHash3Process(pieces, nullptr, 0);
    MurmurHash3Process(pieces, "x", 0);
    EXPECT_EQ(pieces.m_H1, whole.m_H1);
    EXPECT_EQ(pieces.m_Carry, whole.m_Carry);
}

TEST(MurmurHashStreamTest, EverySplitOfTheTextGivesTheSameHash)
{
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (size_t first = 0; first <= text.size(); ++first)
    {
        for (size_t second = first; second <= text.size(); ++second)
        {
            ASSERT_EQ(HashInPieces(text, 0x9747B28C, {first, second}), 0x2FA826CDu) << first << " " << second;
        }
    }
    // Byte by byte.
    SMurmurHash3State state;
    for (char c : text)
    {
        MurmurHash3Process(state, &c, 1);
    }
    EXPECT_EQ(MurmurHash3Result(state, text.size()), 0x2E4FF723u);
}

TEST(MurmurHashStreamTest, RandomPiecesMatchTheOnePieceHash)
{
    SHashRandom random{0, 77};
    unsigned char bytes[300];
    for (unsigned char& byte : bytes)
    {
        byte = static_cast<unsigned char>(random.NextInt());
    }
    for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{7}, size_t{64}, size_t{299}, size_t{300}})
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            SMurmurHash3State state;
            size_t fed = 0;
            while (fed < length)
            {
                const size_t piece = std::min(length - fed, static_cast<size_t>(random.NextInt() % 9));
                MurmurHash3Process(state, bytes + fed, piece);
                fed += piece;
            }
            ASSERT_EQ(MurmurHash3Result(state, length), MurmurHash32(bytes, length)) << length;
        }
    }
}

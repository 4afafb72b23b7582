#include "codec_reference_tools.h"
#include "files/qel_md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
std::string HexOf(const void* bytes, uint32_t length)
{
    MD5 digest;
    digest.update(bytes, length);
    digest.finalize();
    char text[33];
    return digest.hex_digest(text);
}
}  // namespace

TEST(MD5, KnownDigests)
{
    EXPECT_EQ(HexOf("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(HexOf("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, MatchesMd5sumForEveryLengthAndALargeBuffer)
{
    const std::vector<SCodecCase>& cases = GetCodecReferenceCases();
    ASSERT_FALSE(cases.empty()) << "md5sum, base32 and base64 could not be run";
    for (const SCodecCase& c : cases)
        EXPECT_EQ(HexOf(c.m_Bytes.data(), static_cast<uint32_t>(c.m_Bytes.size())), c.m_Expected.m_Md5Hex)
            << "length " << c.m_Bytes.size();
}

TEST(MD5, PiecewiseFeedingGivesTheSameDigest)
{
    const std::vector<unsigned char> bytes = MakeTestBytes(5000, 7);
    const std::string whole = HexOf(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Piece sizes that cross the 64-byte block edge in every way, including empty pieces.
    for (uint32_t pieceSize : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 1000u})
    {
        MD5 digest;
        for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
        {
            const uint32_t length = static_cast<uint32_t>(std::min<size_t>(pieceSize, bytes.size() - offset));
            digest.update(bytes.data() + offset, length);
            digest.update(bytes.data() + offset, 0);
        }
        digest.finalize();
        char text[33];
        EXPECT_EQ(whole, digest.hex_digest(text)) << "pieces of " << pieceSize;
    }
}

TEST(MD5, RawDigestIsTheHexDigestAsBytes)
{
    MD5 digest;
    digest.update("abc", 3);
    digest.finalize();
    std::unique_ptr<unsigned char[]> raw(digest.raw_digest());
    const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                        0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(0, std::memcmp(raw.get(), expected, 16));
    // Without a buffer the process-wide one is filled.
    EXPECT_STREQ(digest.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, MisuseReportsOnStandardErrorAndKeepsTheDigest)
{
    MD5 digest;
    digest.update("abc", 3);

    testing::internal::CaptureStderr();
    std::unique_ptr<unsigned char[]> early(digest.raw_digest());
    char text[33] = "unchanged";
    const char* earlyHex = digest.hex_digest(text);
    const std::string earlyErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(earlyErrors, "MD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n"
                           "MD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n");
    EXPECT_EQ(early[0], 0);
    EXPECT_STREQ(earlyHex, "");

    digest.finalize();
    testing::internal::CaptureStderr();
    digest.update("more", 4);
    digest.finalize();
    const std::string lateErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lateErrors, "MD5::update:  Can't update a finalized digest!\n"
                          "MD5::finalize:  Already finalized this digest!");
    EXPECT_STREQ(digest.hex_digest(text), "900150983cd24fb0d6963f7d28e17f72");
}

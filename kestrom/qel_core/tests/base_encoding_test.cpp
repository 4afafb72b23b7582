#include "codec_reference_tools.h"
#include "text/qel_base_encoding.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>

namespace
{
std::string Encode32(const std::string& text)
{
    std::string out((text.size() + 4) / 5 * 8 + 1, '#');
    const int written =
        Base32Encode(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    EXPECT_EQ(out[written], '#') << "encoder wrote past its characters";
    return out.substr(0, static_cast<size_t>(written));
}

std::string Encode64(const std::string& text)
{
    std::string out((text.size() + 2) / 3 * 4 + 1, '#');
    const int written =
        Base64Encode(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    EXPECT_EQ(out[written], '#') << "encoder wrote past its characters";
    return out.substr(0, static_cast<size_t>(written));
}

// Decodes and returns the data bytes; checks that exactly DecodedSize bytes were written.
std::string Decode32(const std::string& text)
{
    const int size = Base32DecodedSize(static_cast<uint32_t>(text.size()));
    std::string out(static_cast<size_t>(size) + 1, '#');
    const int dataBytes =
        Base32Decode(reinterpret_cast<unsigned char*>(out.data()), text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(out[static_cast<size_t>(size)], '#') << "decoder wrote past its groups";
    return out.substr(0, static_cast<size_t>(dataBytes));
}

std::string Decode64(const std::string& text)
{
    const int size = Base64DecodedSize(static_cast<uint32_t>(text.size()));
    std::string out(static_cast<size_t>(size) + 1, '#');
    const int dataBytes =
        Base64Decode(reinterpret_cast<unsigned char*>(out.data()), text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_EQ(out[static_cast<size_t>(size)], '#') << "decoder wrote past its groups";
    return out.substr(0, static_cast<size_t>(dataBytes));
}

std::string RuntimeErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "no error";
}
}  // namespace

TEST(BaseEncoding, StandardTestVectors)
{
    struct SCase
    {
        const char* data;
        const char* base32;
        const char* base64;
    };
    static const SCase kCases[] = {
        {"", "", ""},
        {"f", "MY======", "Zg=="},
        {"fo", "MZXQ====", "Zm8="},
        {"foo", "MZXW6===", "Zm9v"},
        {"foob", "MZXW6YQ=", "Zm9vYg=="},
        {"fooba", "MZXW6YTB", "Zm9vYmE="},
        {"foobar", "MZXW6YTBOI======", "Zm9vYmFy"},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(Encode32(c.data), c.base32) << c.data;
        EXPECT_EQ(Encode64(c.data), c.base64) << c.data;
        EXPECT_EQ(Decode32(c.base32), c.data) << c.base32;
        EXPECT_EQ(Decode64(c.base64), c.data) << c.base64;
    }
}

TEST(BaseEncoding, MatchesBase32AndBase64CommandsForEveryLength)
{
    const std::vector<SCodecCase>& cases = GetCodecReferenceCases();
    ASSERT_FALSE(cases.empty()) << "md5sum, base32 and base64 could not be run";
    for (const SCodecCase& c : cases)
    {
        const std::string data(c.m_Bytes.begin(), c.m_Bytes.end());
        EXPECT_EQ(Encode32(data), c.m_Expected.m_Base32) << "length " << data.size();
        EXPECT_EQ(Encode64(data), c.m_Expected.m_Base64) << "length " << data.size();
        EXPECT_EQ(Decode32(c.m_Expected.m_Base32), data) << "length " << data.size();
        EXPECT_EQ(Decode64(c.m_Expected.m_Base64), data) << "length " << data.size();
    }
}

TEST(BaseEncoding, Base32DecodingIgnoresCase)
{
    std::string lower = "mzxw6yq=";
    EXPECT_EQ(Decode32(lower), "foob");
    EXPECT_EQ(Decode32("MZXW6YQ="), "foob");
    // Every lower-case letter decodes like its capital.
    std::string upperAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string lowerAlphabet = upperAlphabet;
    for (char& c : lowerAlphabet)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Decode32(lowerAlphabet), Decode32(upperAlphabet));
}

TEST(BaseEncoding, DecodersWriteWholeGroupsAndCountDataBytes)
{
    unsigned char out[3] = {0, 0, 0};
    EXPECT_EQ(Base64Decode(out, "Zg==", 4), 1);
    EXPECT_EQ(out[0], 'f');
    unsigned char out32[5] = {};
    EXPECT_EQ(Base32Decode(out32, "MZXW6YQ=", 8), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out32), 4), "foob");
    // Foreign characters are not reported; the result still counts the group as data.
    EXPECT_EQ(Base64Decode(out, "!!!!", 4), 3);
    EXPECT_EQ(Base32Decode(out32, "!!!!!!!!", 8), 5);
}

TEST(BaseEncoding, MisuseThrowsFixedMessagesBeforeWriting)
{
    unsigned char out[16] = {0x5A};
    char text[16] = {};
    const unsigned char data[1] = {1};
    EXPECT_EQ(RuntimeErrorOf([&] { Base32Decode(out, "MZXW6YQ=MZXW", 12); }),
              "Invalid source, size is not a multiple of 8");
    EXPECT_EQ(RuntimeErrorOf([&] { Base32DecodedSize(12); }), "Invalid source, size is not a multiple of 8");
    EXPECT_EQ(RuntimeErrorOf([&] { Base64DecodedSize(6); }), "Invalid source, size is not a multiple of 4");
    EXPECT_EQ(RuntimeErrorOf([&] { Base64Decode(out, "Zg==Zg", 6); }), "Invalid source, size is not a multiple of 4");
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(RuntimeErrorOf([&] { Base32Encode(nullptr, data, 1); }), "Invalid parameter");
    EXPECT_EQ(RuntimeErrorOf([&] { Base64Encode(text, nullptr, 1); }), "Invalid parameter");
    EXPECT_EQ(RuntimeErrorOf([&] { Base32Decode(out, nullptr, 8); }), "Invalid parameter");
    EXPECT_EQ(RuntimeErrorOf([&] { Base64Decode(nullptr, "Zg==", 4); }), "Invalid parameter");
}

TEST(BaseEncoding, EmptyInputWritesNothing)
{
    char text[4] = {'#', '#', '#', '#'};
    unsigned char out[4] = {'#', '#', '#', '#'};
    const unsigned char data[1] = {1};
    EXPECT_EQ(Base32Encode(text, data, 0), 0);
    EXPECT_EQ(Base64Encode(text, data, 0), 0);
    EXPECT_EQ(Base32Decode(out, "", 0), 0);
    EXPECT_EQ(Base64Decode(out, "", 0), 0);
    EXPECT_EQ(Base32DecodedSize(0), 0);
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(out[0], '#');
}

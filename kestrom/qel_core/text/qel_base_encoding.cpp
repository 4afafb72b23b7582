#include "text/qel_base_encoding.h"

#include <array>
#include <cstring>
#include <stdexcept>

const char BASE32_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567=";
const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

namespace
{
constexpr unsigned char kNotInAlphabet = 255;

constexpr std::array<unsigned char, 256> MakeBase32DecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (unsigned char& value : table)
        value = kNotInAlphabet;
    for (int i = 0; i < 26; ++i)
    {
        table['A' + i] = static_cast<unsigned char>(i);
        table['a' + i] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 6; ++i)
        table['2' + i] = static_cast<unsigned char>(26 + i);
    table['='] = 32;
    return table;
}

constexpr std::array<unsigned char, 256> MakeBase64DecodeTable()
{
    std::array<unsigned char, 256> table{};
    for (unsigned char& value : table)
        value = kNotInAlphabet;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    for (int i = 0; i <= 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
    return table;
}

// Two Base64 characters for every 12-bit value, so one 3-byte group is two lookups.
constexpr std::array<char, 8192> MakeBase64PairTable()
{
    std::array<char, 8192> table{};
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 4096; ++i)
    {
        table[i * 2] = alphabet[i >> 6];
        table[i * 2 + 1] = alphabet[i & 63];
    }
    return table;
}

constexpr std::array<unsigned char, 256> kBase32Decode = MakeBase32DecodeTable();
constexpr std::array<unsigned char, 256> kBase64Decode = MakeBase64DecodeTable();
constexpr std::array<char, 8192> kBase64Pairs = MakeBase64PairTable();

void CheckPointers(const void* output, const void* input)
{
    if (!output || !input)
        throw std::runtime_error("Invalid parameter");
}
}  // namespace

int Base32Encode(char* output, const unsigned char* input, int inputLength)
{
    CheckPointers(output, input);
    if (inputLength <= 0)
        return 0;
    char* out = output;
    int left = inputLength;
    for (; left >= 5; left -= 5, input += 5, out += 8)
    {
        const uint64_t group = (uint64_t(input[0]) << 32) | (uint64_t(input[1]) << 24) | (uint64_t(input[2]) << 16) |
                               (uint64_t(input[3]) << 8) | uint64_t(input[4]);
        for (int i = 0; i < 8; ++i)
            out[i] = BASE32_ALPHABET[(group >> (35 - i * 5)) & 31];
    }
    if (left > 0)
    {
        unsigned char last[5] = {};
        std::memcpy(last, input, static_cast<size_t>(left));
        const uint64_t group = (uint64_t(last[0]) << 32) | (uint64_t(last[1]) << 24) | (uint64_t(last[2]) << 16) |
                               (uint64_t(last[3]) << 8) | uint64_t(last[4]);
        // 1, 2, 3 or 4 bytes carry 8, 16, 24 or 32 bits: 2, 4, 5 or 7 characters.
        static const int kCharactersForBytes[5] = {0, 2, 4, 5, 7};
        const int characters = kCharactersForBytes[left];
        for (int i = 0; i < 8; ++i)
            out[i] = i < characters ? BASE32_ALPHABET[(group >> (35 - i * 5)) & 31] : '=';
        out += 8;
    }
    return static_cast<int>(out - output);
}

int Base64Encode(char* output, const unsigned char* input, int inputLength)
{
    CheckPointers(output, input);
    if (inputLength <= 0)
        return 0;
    char* out = output;
    int left = inputLength;
    for (; left >= 3; left -= 3, input += 3, out += 4)
    {
        const uint32_t group = (uint32_t(input[0]) << 16) | (uint32_t(input[1]) << 8) | uint32_t(input[2]);
        std::memcpy(out, &kBase64Pairs[(group >> 12) * 2], 2);
        std::memcpy(out + 2, &kBase64Pairs[(group & 0xFFF) * 2], 2);
    }
    if (left > 0)
    {
        const uint32_t group = (uint32_t(input[0]) << 16) | (left == 2 ? uint32_t(input[1]) << 8 : 0);
        out[0] = BASE64_ALPHABET[group >> 18];
        out[1] = BASE64_ALPHABET[(group >> 12) & 63];
        out[2] = left == 2 ? BASE64_ALPHABET[(group >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return static_cast<int>(out - output);
}

int Base32DecodedSize(uint32_t encodedLength)
{
    if (encodedLength % 8 != 0)
        throw std::runtime_error("Invalid source, size is not a multiple of 8");
    return static_cast<int>(encodedLength / 8 * 5);
}

int Base64DecodedSize(uint32_t encodedLength)
{
    if (encodedLength % 4 != 0)
        throw std::runtime_error("Invalid source, size is not a multiple of 4");
    return static_cast<int>(encodedLength / 4 * 3);
}

int Base32Decode(unsigned char* output, const char* input, uint32_t inputLength)
{
    CheckPointers(output, input);
    Base32DecodedSize(inputLength);
    int dataBytes = 0;
    unsigned char* out = output;
    for (uint32_t offset = 0; offset < inputLength; offset += 8, out += 5)
    {
        const char* group = input + offset;
        unsigned char v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = kBase32Decode[static_cast<unsigned char>(group[i])];
        // Values above 31 (padding, foreign bytes) combine like the others; the byte casts drop the surplus.
        out[0] = static_cast<unsigned char>((v[0] << 3) | (v[1] >> 2));
        out[1] = static_cast<unsigned char>((v[1] << 6) | (v[2] << 1) | (v[3] >> 4));
        out[2] = static_cast<unsigned char>((v[3] << 4) | (v[4] >> 1));
        out[3] = static_cast<unsigned char>((v[4] << 7) | (v[5] << 2) | (v[6] >> 3));
        out[4] = static_cast<unsigned char>((v[6] << 5) | v[7]);
        if (group[7] != '=')
            dataBytes += 5;
        else if (group[5] != '=')
            dataBytes += 4;
        else if (group[4] != '=')
            dataBytes += 3;
        else if (group[2] != '=')
            dataBytes += 2;
        else
            dataBytes += 1;
    }
    return dataBytes;
}

int Base64Decode(unsigned char* output, const char* input, uint32_t inputLength)
{
    CheckPointers(output, input);
    Base64DecodedSize(inputLength);
    int dataBytes = 0;
    unsigned char* out = output;
    for (uint32_t offset = 0; offset < inputLength; offset += 4, out += 3)
    {
        const char* group = input + offset;
        const unsigned char v0 = kBase64Decode[static_cast<unsigned char>(group[0])];
        const unsigned char v1 = kBase64Decode[static_cast<unsigned char>(group[1])];
        const unsigned char v2 = kBase64Decode[static_cast<unsigned char>(group[2])];
        const unsigned char v3 = kBase64Decode[static_cast<unsigned char>(group[3])];
        out[0] = static_cast<unsigned char>((v0 << 2) | (v1 >> 4));
        out[1] = static_cast<unsigned char>((v1 << 4) | (v2 >> 2));
        out[2] = static_cast<unsigned char>((v2 << 6) | v3);
        if (group[3] != '=')
            dataBytes += 3;
        else if (group[2] != '=')
            dataBytes += 2;
        else
            dataBytes += 1;
    }
    return dataBytes;
}

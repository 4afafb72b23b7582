// Base32 and Base64 (RFC 4648, with padding) on caller-owned buffers. Misuse throws std::runtime_error.
#pragma once

#include <cstdint>

// Group sizes: the encoders turn this many data bytes into this many characters. Callers size their
// buffers with them: ceil(n / data) x text characters to encode, DecodedSize bytes to decode.
constexpr int BASE32_DATA_BLOCK = 5;
constexpr int BASE32_TEXT_BLOCK = 8;
constexpr int BASE64_DATA_BLOCK = 3;
constexpr int BASE64_TEXT_BLOCK = 4;

// The 32 or 64 symbols, then the padding character.
extern const char BASE32_ALPHABET[];
extern const char BASE64_ALPHABET[];

// Write no terminating zero; return the number of characters written.
int Base32Encode(char* output, const unsigned char* input, int inputLength);
int Base64Encode(char* output, const unsigned char* input, int inputLength);

// Bytes a decoder writes for an encoded text of this length (whole groups).
int Base32DecodedSize(uint32_t encodedLength);
int Base64DecodedSize(uint32_t encodedLength);

// Write whole groups (DecodedSize bytes) and return how many of them are data. Characters outside the
// alphabet are not reported; they decode to meaningless bits. Base32 ignores letter case.
int Base32Decode(unsigned char* output, const char* input, uint32_t inputLength);
int Base64Decode(unsigned char* output, const char* input, uint32_t inputLength);

// Strict conversions between UTF-8, UTF-16 and UTF-32 on caller-owned buffers, and simple case mapping.
#pragma once

#include <cstdint>
#include <string>

// Conversion results.
constexpr int UTF_CONVERSION_OK = 0;
constexpr int UTF_SOURCE_EXHAUSTED = 1;  // the source ends inside a multi-byte sequence
constexpr int UTF_TARGET_EXHAUSTED = 2;  // no room for the next unit (or surrogate pair)
constexpr int UTF_SOURCE_ILLEGAL = 3;    // an illegal sequence or value

// Each conversion reads from *source up to sourceEnd and writes from *target up to targetEnd. On return both
// cursors stand after the last unit converted completely; on results 1 to 3 the source cursor stands on the
// first unit that was not converted. Nothing is ever written at or past targetEnd.
int ConvertUtf8ToUtf32(const uint8_t** source, const uint8_t* sourceEnd, char32_t** target, char32_t* targetEnd);
int ConvertUtf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, char16_t** target, char16_t* targetEnd);
// A code point above U+10FFFF is written as U+FFFD and makes the result 3 while the rest is still converted.
int ConvertUtf32ToUtf8(const char32_t** source, const char32_t* sourceEnd, uint8_t** target, uint8_t* targetEnd);

// Whether the length bytes (1 to 6) form one well-formed UTF-8 sequence.
bool IsLegalUtf8Sequence(const uint8_t* bytes, int length);

// Converts a whole text; on failure logs the text and leaves the count alone.
bool ConvertUtf8TextToUtf32(const char* text, uint32_t byteLength, char32_t* target, uint32_t capacity,
                            uint32_t* count);
// Replaces the string's contents with the converted text; a null text empties it, a failure keeps it.
void AssignUtf8ToUtf32String(std::u32string& string, const char* text, int32_t byteLength);

// Simple case mappings of Unicode 8.0; code points without one come back unchanged.
uint32_t ToLowerCodePoint(uint32_t codePoint);
uint32_t ToUpperCodePoint(uint32_t codePoint);

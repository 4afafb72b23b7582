// Number, colour and fixed-buffer text functions used all over the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Bounded printf-style formatting into a fixed buffer; the text is cut to the buffer size minus one and
// always ends with a zero byte. Returns the untruncated length (negative on a format error).
int FormatToBuffer16(char (&buffer)[16], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer32(char (&buffer)[32], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer64(char (&buffer)[64], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer128(char (&buffer)[128], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer256(char (&buffer)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer512(char (&buffer)[512], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer1024(char (&buffer)[1024], const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatToBuffer2048(char (&buffer)[2048], const char* format, ...) __attribute__((format(printf, 2, 3)));

// Room Int64ToDecimal needs: sign, 19 digits and the zero byte (one spare).
constexpr size_t INT64_DECIMAL_BUFFER_SIZE = 21;

// Writes the value in decimal (leading '-' for negatives) and a zero byte, without allocating; returns buffer.
char* Int64ToDecimal(int64_t value, char* buffer);

// Lower-cases 'A'-'Z' in place, up to maxLength characters or the first zero byte.
void ToLowerBuffer(char* buffer, size_t maxLength);

// Whether the text holds the part, or ends with the end, with 'A'-'Z' and 'a'-'z' taken as the same letters.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
bool EndsWithIgnoringCase(std::string_view text, std::string_view end);

// Packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. Float colour: red, green, blue, alpha.
// Text is lower-case hex "rrggbb" or "rrggbbaa".
void ColorToHexText(std::string& out, uint32_t color, bool withAlpha);
void ColorFloatsToHexText(std::string& out, const float* rgba, bool withAlpha);

// Reads up to four hex pairs (red, green, blue, alpha); missing or unreadable pairs give 0.
void HexTextToColor(std::string_view text, uint32_t& color);
// As HexTextToColor, each channel divided by 255; returns the alpha channel.
float HexTextToColorFloats(std::string_view text, float* rgba);

// The shared empty value getters return by reference, and the one other static strings start as a copy of.
// Both exist from static initialisation on, whatever the order of the translation units.
const std::string& GetEmptyString();
const std::string& GetEmptyStringForCopies();

// Number, colour and fixed-buffer text functions used all over the engine.
#pragma once

#include <cstdint>
#include <string>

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

// UTF-8 texts by character position: counting, cutting, reading, masking, and filling from UTF-32 text.
#pragma once

#include <cstdint>
#include <string>

// A position inside a text.
struct SUtf8Position
{
    int32_t m_ByteIndex;
    const std::string* m_String;
};

// The engine's UTF-8 text for the GUI.
class CUTF8String : public std::string
{
public:
    using std::string::string;
    CUTF8String() = default;
    CUTF8String(const std::string& text) : std::string(text) {}
    CUTF8String(std::string&& text) : std::string(std::move(text)) {}

    // Removes space, tab, carriage return and newline from both ends in place.
    void Trim();
};

// Lead bytes (below 0x80 or from 0xC0 on) up to the terminating zero.
uint32_t Utf8CharacterCount(const std::string& text);
// count characters from character number first (counting from 0); empty when first is past the end.
std::string Utf8Substring(const std::string& text, uint32_t first, uint32_t count);
// The code point that starts at the position; 0 when there is none or the bytes there are not legal UTF-8.
uint32_t Utf8CodePointAt(const SUtf8Position& position);
// Replaces the character at the position, whatever its length, by one "*".
void Utf8MaskCharacter(std::string& target, const SUtf8Position& position);
// Fill or extend the target from zero-terminated UTF-32 text; text that cannot be converted (a surrogate)
// leaves the target unchanged. A null text empties the target (assign) or adds nothing (append).
void AssignUtf32Text(std::string& target, const char32_t* text);
void AppendUtf32Text(std::string& target, const char32_t* text);
// The text without any byte of value 0x80 or above.
std::string Utf8ToAsciiString(const CUTF8String& text);

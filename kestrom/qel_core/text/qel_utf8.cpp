#include "text/qel_utf8.h"

#include "text/ConvertUTF.h"

#include <cstring>
#include <memory>

namespace
{
inline bool IsLeadByte(unsigned char byte)
{
    return byte < 0x80 || byte >= 0xC0;
}

inline bool IsTrimmedWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Byte length of the character that starts at index: up to the next lead byte or the end.
size_t CharacterEnd(const std::string& text, size_t index)
{
    size_t end = index + 1;
    while (end < text.size() && !IsLeadByte(static_cast<unsigned char>(text[end])))
        ++end;
    return end;
}

// Converts the code points up to and including the terminator; false when the text cannot be converted.
bool EncodeUtf32Text(const char32_t* text, std::unique_ptr<uint8_t[]>& buffer)
{
    size_t count = 0;
    while (text[count] != 0)
        ++count;
    // Six bytes per code point cover any sequence length the encoder could write.
    const size_t capacity = 6 * count + 6;
    buffer.reset(new uint8_t[capacity]);
    const char32_t* source = text;
    uint8_t* target = buffer.get();
    return ConvertUtf32ToUtf8(&source, text + count + 1, &target, buffer.get() + capacity) == UTF_CONVERSION_OK;
}
}  // namespace

void CUTF8String::Trim()
{
    size_t first = 0;
    while (first < size() && IsTrimmedWhitespace((*this)[first]))
        ++first;
    if (first == size())
    {
        clear();
        return;
    }
    size_t last = size() - 1;
    while (IsTrimmedWhitespace((*this)[last]))
        --last;
    if (first == 0 && last == size() - 1)
        return;
    // The white-space characters are single bytes below 0x80, so these cuts never split a character.
    erase(last + 1);
    erase(0, first);
}

uint32_t Utf8CharacterCount(const std::string& text)
{
    uint32_t count = 0;
    for (const char* c = text.c_str(); *c != '\0'; ++c)
        count += IsLeadByte(static_cast<unsigned char>(*c));
    return count;
}

std::string Utf8Substring(const std::string& text, uint32_t first, uint32_t count)
{
    const uint32_t total = Utf8CharacterCount(text);
    if (first >= total || count == 0)
        return std::string();
    const char* bytes = text.c_str();
    const size_t length = std::strlen(bytes);
    size_t start = 0;
    for (uint32_t leads = 0;; ++start)
    {
        if (IsLeadByte(static_cast<unsigned char>(bytes[start])) && leads++ == first)
            break;
    }
    const uint32_t wanted = count < total - first ? count : total - first;
    size_t end = start;
    for (uint32_t leads = 0; end < length; ++end)
    {
        if (IsLeadByte(static_cast<unsigned char>(bytes[end])) && leads++ == wanted)
            break;
    }
    return std::string(bytes + start, end - start);
}

uint32_t Utf8CodePointAt(const SUtf8Position& position)
{
    if (!position.m_String || position.m_ByteIndex < 0 ||
        static_cast<size_t>(position.m_ByteIndex) >= position.m_String->size())
        return 0;
    const uint8_t* start = reinterpret_cast<const uint8_t*>(position.m_String->data());
    const uint8_t* source = start + position.m_ByteIndex;
    char32_t codePoint = 0;
    char32_t* target = &codePoint;
    const int result = ConvertUtf8ToUtf32(&source, start + position.m_String->size(), &target, &codePoint + 1);
    return result == UTF_CONVERSION_OK || result == UTF_TARGET_EXHAUSTED ? static_cast<uint32_t>(codePoint) : 0;
}

void Utf8MaskCharacter(std::string& target, const SUtf8Position& position)
{
    if (!position.m_String || position.m_ByteIndex < 0 ||
        static_cast<size_t>(position.m_ByteIndex) >= position.m_String->size())
        return;
    // The position may index a different string than the target; never cut outside the target.
    const size_t index = static_cast<size_t>(position.m_ByteIndex);
    if (index >= target.size())
        return;
    const char32_t asterisk[1] = {U'*'};
    const char32_t* source = asterisk;
    uint8_t encoded[1];
    uint8_t* out = encoded;
    ConvertUtf32ToUtf8(&source, asterisk + 1, &out, encoded + 1);
    const size_t end = CharacterEnd(target, index);
    target[index] = static_cast<char>(encoded[0]);
    target.erase(index + 1, end - index - 1);
}

void AssignUtf32Text(std::string& target, const char32_t* text)
{
    if (!text)
    {
        target.clear();
        return;
    }
    std::unique_ptr<uint8_t[]> buffer;
    if (EncodeUtf32Text(text, buffer))
        target.assign(reinterpret_cast<const char*>(buffer.get()));
}

void AppendUtf32Text(std::string& target, const char32_t* text)
{
    if (!text)
        return;
    std::unique_ptr<uint8_t[]> buffer;
    if (EncodeUtf32Text(text, buffer))
        target.append(reinterpret_cast<const char*>(buffer.get()));
}

std::string Utf8ToAsciiString(const CUTF8String& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
    {
        if (static_cast<unsigned char>(c) < 0x80)
            result.push_back(c);
    }
    return result;
}

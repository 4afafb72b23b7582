#include "text/ConvertUTF.h"

#include "log/qel_log.h"

#include <algorithm>
#include <memory>

namespace
{
constexpr uint32_t kMaxLegalCodePoint = 0x10FFFF;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kSurrogateHighStart = 0xD800;
constexpr uint32_t kSurrogateLowStart = 0xDC00;
constexpr uint32_t kSurrogateLowEnd = 0xDFFF;

// Trailing bytes by lead byte. 0x80-0xBF count 0 and are then refused as lead bytes; 0xF8-0xFF claim 4 and
// 5, so a text cut inside them waits for more bytes before it is refused as illegal.
constexpr uint8_t TrailingBytesOf(uint8_t lead)
{
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// Subtracted after accumulating a sequence: removes the lead-byte marks and the 0x80 of each continuation.
constexpr uint32_t kOffsetsFromUtf8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

// First-byte marks by encoded length 1 to 4.
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Decodes one legal-length sequence at the cursor. Returns the result code for problems found before the
// value is known; on success stores the value and the sequence length.
int DecodeUtf8Sequence(const uint8_t* cursor, const uint8_t* sourceEnd, uint32_t& value, int& length)
{
    const int trailing = TrailingBytesOf(*cursor);
    if (trailing >= sourceEnd - cursor)
        return UTF_SOURCE_EXHAUSTED;
    if (!IsLegalUtf8Sequence(cursor, trailing + 1))
        return UTF_SOURCE_ILLEGAL;
    uint32_t accumulated = 0;
    for (int i = 0; i <= trailing; ++i)
    {
        accumulated += cursor[i];
        if (i < trailing)
            accumulated <<= 6;
    }
    value = accumulated - kOffsetsFromUtf8[trailing];
    length = trailing + 1;
    return UTF_CONVERSION_OK;
}

struct SCaseMapping
{
    uint32_t m_From;
    uint32_t m_To;
};

#include "text/unicode_case_data.inc"

template <size_t N>
uint32_t MapCodePoint(const SCaseMapping (&table)[N], uint32_t codePoint)
{
    const SCaseMapping* end = table + N;
    const SCaseMapping* found = std::lower_bound(
        table, end, codePoint, [](const SCaseMapping& mapping, uint32_t value) { return mapping.m_From < value; });
    return found != end && found->m_From == codePoint ? found->m_To : codePoint;
}
}  // namespace

bool IsLegalUtf8Sequence(const uint8_t* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 2; i < length; ++i)
    {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    }
    const uint8_t lead = bytes[0];
    if (length >= 2)
    {
        const uint8_t second = bytes[1];
        if (second > 0xBF)
            return false;
        switch (lead)
        {
        // Overlong three- and four-byte forms, surrogates, and values above U+10FFFF.
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xED:
            if (second > 0x9F)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second > 0x8F)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
        }
    }
    // Continuation bytes and the overlong two-byte leads C0 and C1 cannot start a sequence.
    if (lead >= 0x80 && lead < 0xC2)
        return false;
    return lead <= 0xF4;
}

int ConvertUtf8ToUtf32(const uint8_t** source, const uint8_t* sourceEnd, char32_t** target, char32_t* targetEnd)
{
    int result = UTF_CONVERSION_OK;
    const uint8_t* in = *source;
    char32_t* out = *target;
    while (in < sourceEnd)
    {
        uint32_t value = 0;
        int length = 0;
        result = DecodeUtf8Sequence(in, sourceEnd, value, length);
        if (result != UTF_CONVERSION_OK)
            break;
        if (out >= targetEnd)
        {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        if (value >= kSurrogateHighStart && value <= kSurrogateLowEnd)
        {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        *out++ = static_cast<char32_t>(value);
        in += length;
    }
    *source = in;
    *target = out;
    return result;
}

int ConvertUtf8ToUtf16(const uint8_t** source, const uint8_t* sourceEnd, char16_t** target, char16_t* targetEnd)
{
    int result = UTF_CONVERSION_OK;
    const uint8_t* in = *source;
    char16_t* out = *target;
    while (in < sourceEnd)
    {
        uint32_t value = 0;
        int length = 0;
        result = DecodeUtf8Sequence(in, sourceEnd, value, length);
        if (result != UTF_CONVERSION_OK)
            break;
        if (out >= targetEnd)
        {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        if (value <= 0xFFFF)
        {
            if (value >= kSurrogateHighStart && value <= kSurrogateLowEnd)
            {
                result = UTF_SOURCE_ILLEGAL;
                break;
            }
            *out++ = static_cast<char16_t>(value);
        }
        else if (value > kMaxLegalCodePoint)
        {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        else
        {
            if (targetEnd - out < 2)
            {
                result = UTF_TARGET_EXHAUSTED;
                break;
            }
            value -= 0x10000;
            *out++ = static_cast<char16_t>((value >> 10) + kSurrogateHighStart);
            *out++ = static_cast<char16_t>((value & 0x3FF) + kSurrogateLowStart);
        }
        in += length;
    }
    *source = in;
    *target = out;
    return result;
}

int ConvertUtf32ToUtf8(const char32_t** source, const char32_t* sourceEnd, uint8_t** target, uint8_t* targetEnd)
{
    int result = UTF_CONVERSION_OK;
    const char32_t* in = *source;
    uint8_t* out = *target;
    while (in < sourceEnd)
    {
        uint32_t value = static_cast<uint32_t>(*in);
        if (value >= kSurrogateHighStart && value <= kSurrogateLowEnd)
        {
            result = UTF_SOURCE_ILLEGAL;
            break;
        }
        int length;
        if (value < 0x80)
            length = 1;
        else if (value < 0x800)
            length = 2;
        else if (value < 0x10000)
            length = 3;
        else if (value <= kMaxLegalCodePoint)
            length = 4;
        else
        {
            length = 3;
            value = kReplacementCharacter;
            result = UTF_SOURCE_ILLEGAL;
        }
        if (targetEnd - out < length)
        {
            result = UTF_TARGET_EXHAUSTED;
            break;
        }
        for (int i = length - 1; i > 0; --i)
        {
            out[i] = static_cast<uint8_t>(0x80 | (value & 0x3F));
            value >>= 6;
        }
        out[0] = static_cast<uint8_t>(kFirstByteMark[length] | value);
        out += length;
        ++in;
    }
    *source = in;
    *target = out;
    return result;
}

bool ConvertUtf8TextToUtf32(const char* text, uint32_t byteLength, char32_t* target, uint32_t capacity, uint32_t* count)
{
    if (!text && byteLength > 0)
    {
        QEL_LOG_ERROR("Failed conversion of utf8 string: %s", "");
        return false;
    }
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    char32_t* out = target;
    const int result = ConvertUtf8ToUtf32(&in, in + byteLength, &out, target + capacity);
    if (result != UTF_CONVERSION_OK)
    {
        QEL_LOG_ERROR("Failed conversion of utf8 string: %.*s", static_cast<int>(byteLength), text);
        return false;
    }
    if (count)
        *count = static_cast<uint32_t>(out - target);
    return true;
}

void AssignUtf8ToUtf32String(std::u32string& string, const char* text, int32_t byteLength)
{
    if (!text)
    {
        string.clear();
        return;
    }
    // One code point per byte is enough for any text, so the target is never exhausted.
    const uint32_t length = byteLength > 0 ? static_cast<uint32_t>(byteLength) : 0;
    std::unique_ptr<char32_t[]> buffer(new char32_t[length > 0 ? length : 1]);
    uint32_t count = 0;
    if (ConvertUtf8TextToUtf32(text, length, buffer.get(), length, &count))
        string.assign(buffer.get(), count);
}

uint32_t ToLowerCodePoint(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + 32 : codePoint;
    return MapCodePoint(kLowerCaseMappings, codePoint);
}

uint32_t ToUpperCodePoint(uint32_t codePoint)
{
    if (codePoint < 0x80)
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 32 : codePoint;
    return MapCodePoint(kUpperCaseMappings, codePoint);
}

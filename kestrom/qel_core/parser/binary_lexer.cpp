#include "files/file.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/lexer_memory.h"
#include "parser/token_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Binary codes that carry a payload after them.
constexpr uint32_t BINARY_CODE_INT32 = 12;
constexpr uint32_t BINARY_CODE_FLOAT = 13;
constexpr uint32_t BINARY_CODE_BOOL = 14;
constexpr uint32_t BINARY_CODE_STRING = 15;
constexpr uint32_t BINARY_CODE_UINT32 = 20;
constexpr uint32_t BINARY_CODE_WORD_TEXT = 23;
constexpr uint32_t BINARY_CODE_INT64 = 359;
constexpr uint32_t BINARY_CODE_UINT64 = 668;

uint64_t ReadLittleEndian(const uint8_t* bytes, int32_t count)
{
    uint64_t value = 0;
    for (int32_t i = count - 1; i >= 0; --i)
    {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// "%.3f" of a float, as std::to_chars prints it, without its general algorithm: the value is m * 2^e with m
// below 2^24, so its thousandths m * 1000 * 2^e are exact in 64 bits, and rounding them half to even is what
// the printed decimals do. False, writing nothing, for infinities, NaN and values of 2^53 and up.
bool FormatFloatThousandths(float value, char* out, size_t& length)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t exponentBits = (bits >> 23) & 0xFF;
    uint64_t mantissa = bits & 0x7FFFFF;
    if (exponentBits == 0xFF)
    {
        return false;
    }
    int32_t exponent = -149;
    if (exponentBits != 0)
    {
        mantissa |= 0x800000;
        exponent = static_cast<int32_t>(exponentBits) - 150;
    }
    const uint64_t scaled = mantissa * 1000;
    uint64_t thousandths = 0;
    if (exponent >= 0)
    {
        if (exponent > 29)
        {
            return false;
        }
        thousandths = scaled << exponent;
    }
    else if (exponent >= -40)
    {
        // Smaller values stay below half a thousandth: they print as zero.
        const int32_t shift = -exponent;
        thousandths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (thousandths & 1)))
        {
            ++thousandths;
        }
    }
    char* at = out;
    if (bits >> 31)
    {
        *at++ = '-';
    }
    at = std::to_chars(at, at + 24, thousandths / 1000).ptr;
    const uint32_t fraction = static_cast<uint32_t>(thousandths % 1000);
    at[0] = '.';
    at[1] = static_cast<char>('0' + fraction / 100);
    at[2] = static_cast<char>('0' + fraction / 10 % 10);
    at[3] = static_cast<char>('0' + fraction % 10);
    length = static_cast<size_t>(at + 4 - out);
    return true;
}

// A short built-in text from its record, whose bytes after the text are zero up to the last one, into 16
// bytes of a token's buffer, terminated. One 16-byte store where the processor can: the reader copies the
// token in whole blocks next, and a block read of several smaller stores waits until they reach the cache.
inline void StoreShortText(char* out, const char* record)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record));
    // The last byte (the record's length) shifted out.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_srli_si128(_mm_slli_si128(bytes, 1), 1));
#else
    std::memcpy(out, record, 15);
    out[15] = '\0';
#endif
}

// Room for the longest number text: "-", 20 digits, or a float's 16 digits, its point and 3 decimals.
constexpr size_t kLongestNumber = 31;

// The token's buffer when it has room for any number text, null otherwise. Nothing is written yet: only the
// text's own stores should stand before the reader's block copy of it.
inline char* NumberRoom(SScriptToken& token)
{
    return token.m_Text.GetCapacity() > static_cast<int32_t>(kLongestNumber) ? token.m_Text.GetData() : nullptr;
}

// The decimal text of a number, printed straight into the token's buffer rather than copied there.
template <typename T>
void SetNumberText(SScriptToken& token, T value)
{
    char* out = NumberRoom(token);
    if (!out)
    {
        char number[kLongestNumber];
        const std::to_chars_result written = std::to_chars(number, number + sizeof(number), value);
        token.SetText(number, static_cast<size_t>(written.ptr - number));
        return;
    }
    const size_t length = static_cast<size_t>(std::to_chars(out, out + kLongestNumber, value).ptr - out);
    token.m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
    out[length] = '\0';
}

// Bytes of a memory source, read in place.
class CMemoryBytes
{
public:
    CMemoryBytes(const char* data, int64_t position, int64_t length)
        : m_Data(data), m_Position(position), m_Length(length)
    {
    }

    int64_t GetBytesLeft() const { return m_Length - m_Position; }
    int64_t GetOffset() const { return m_Position; }
    // Only after GetBytesLeft has shown that the bytes are there.
    bool Read(void* out, size_t count)
    {
        std::memcpy(out, m_Data + m_Position, count);
        m_Position += static_cast<int64_t>(count);
        return true;
    }
    void SkipToEnd() { m_Position = m_Length; }

    const char* m_Data;
    int64_t m_Position;
    int64_t m_Length;
};

// Bytes of any other file object, through its Read.
class CFileBytes
{
public:
    explicit CFileBytes(CFile* file) : m_File(file) {}

    int64_t GetBytesLeft() const
    {
        const int64_t position = m_File->Tell();
        return position < 0 ? 0 : m_File->Length() - position;
    }
    int64_t GetOffset() const { return m_File->Tell(); }
    bool Read(void* out, size_t count)
    {
        try
        {
            return m_File->Read(out, count);
        }
        catch (const CFileException& exception)
        {
            QEL_LOG_ERROR("%s", exception.Describe().c_str());
            return false;
        }
    }
    void SkipToEnd() { m_File->SeekToEnd(); }

private:
    CFile* m_File;
};
}  // namespace

CBinLexer::CBinLexer(CFile* file) : CLexer(file)
{
}

int32_t CBinLexer::NextToken()
{
    if (m_LookAhead)
    {
        m_LookAhead = false;
        return m_SavedResult;
    }
    const char* data;
    int64_t position;
    int64_t length;
    if (GetMemoryView(data, position, length))
    {
        if (LexInPlace(data, position, length))
        {
            MoveMemoryPosition(position);
            return 1;
        }
        CMemoryBytes bytes(data, position, length);
        const int32_t result = Lex(bytes);
        // Binary data has no lines: only the position follows.
        MoveMemoryPosition(bytes.m_Position);
        return result;
    }
    if (!m_Source || !m_Source->IsGood())
    {
        return 0;
    }
    CFileBytes bytes(m_Source);
    return Lex(bytes);
}

// Forced into NextToken: it runs once per token, and the call costs more than most of its tokens.
__attribute__((always_inline)) inline bool CBinLexer::LexInPlace(const char* data, int64_t& position, int64_t length)
{
    // The longest fixed-size token: a code and 8 bytes of payload.
    if (length - position < 10)
    {
        return false;
    }
    const uint8_t* at = reinterpret_cast<const uint8_t*>(data + position);
    const uint32_t code = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8);
    at += 2;
    auto setNumber = [&](int32_t type, auto value, int64_t size) {
        m_Token.m_Type = type;
        SetNumberText(m_Token, value);
        position += 2 + size;
    };
    switch (code)
    {
    case BINARY_CODE_INT32:
        setNumber(SCRIPT_TOKEN_NUMBER, static_cast<int32_t>(ReadLittleEndian(at, 4)), 4);
        return true;
    case BINARY_CODE_UINT32:
        setNumber(SCRIPT_TOKEN_NUMBER, static_cast<uint32_t>(ReadLittleEndian(at, 4)), 4);
        return true;
    case BINARY_CODE_INT64:
        setNumber(SCRIPT_TOKEN_LONG_FLOAT, static_cast<int64_t>(ReadLittleEndian(at, 8)), 8);
        return true;
    case BINARY_CODE_UINT64: setNumber(SCRIPT_TOKEN_UNUM64, ReadLittleEndian(at, 8), 8); return true;
    case BINARY_CODE_FLOAT:
    {
        const uint32_t bits = static_cast<uint32_t>(ReadLittleEndian(at, 4));
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        char* out = NumberRoom(m_Token);
        size_t printed;
        if (!out || !FormatFloatThousandths(value, out, printed))
        {
            return false;
        }
        m_Token.m_Text.ResizeUninitialized(static_cast<int32_t>(printed + 1));
        out[printed] = '\0';
        m_Token.m_Type = SCRIPT_TOKEN_FLOAT;
        position += 6;
        return true;
    }
    case BINARY_CODE_BOOL:
        m_Token.m_Type = SCRIPT_TOKEN_BOOL;
        if (at[0] != 0)
            m_Token.SetText("yes", 3);
        else
            m_Token.SetText("no", 2);
        position += 3;
        return true;
    case BINARY_CODE_STRING:
    case BINARY_CODE_WORD_TEXT:
    {
        const int64_t textLength = static_cast<int64_t>(ReadLittleEndian(at, 2));
        if (length - position < 4 + textLength)
        {
            return false;
        }
        char* text = m_Token.ResizeText(static_cast<size_t>(textLength));
        std::memcpy(text, at + 2, static_cast<size_t>(textLength));
        m_Token.m_Type = (code == BINARY_CODE_STRING) ? SCRIPT_TOKEN_STRING : m_Tree->LookupKeywordToken(text);
        position += 4 + textLength;
        return true;
    }
    default: break;
    }
    m_Token.m_Type = static_cast<int32_t>(code);
    position += 2;
    // Most codes are built-in keywords: their text from one record, a short one in one 16-byte move.
    const char* staticText;
    size_t staticLength;
    bool padded;
    if (code != 0 && m_Tree->FindStaticText(static_cast<int32_t>(code), staticText, staticLength, padded))
    {
        if (padded && m_Token.m_Text.GetCapacity() >= 16)
        {
            m_Token.m_Text.ResizeUninitialized(static_cast<int32_t>(staticLength + 1));
            StoreShortText(m_Token.m_Text.GetData(), staticText);
        }
        else
        {
            m_Token.SetText(staticText, staticLength);
        }
        return true;
    }
    if (code == 0 || static_cast<int32_t>(code) >= m_Tree->GetTableSize())
    {
        m_Token.SetText("", 0);
        return true;
    }
    const std::string& text = m_Tree->GetTokenText(static_cast<int32_t>(code));
    // Keyword texts are short: one fixed-size move when the string's storage holds 16 bytes.
    char* out = text.size() < 16 && text.capacity() >= 15 ? TokenTextRoom(m_Token, text.size()) : nullptr;
    if (out && m_Token.m_Text.GetCapacity() >= 16)
    {
        std::memcpy(out, text.data(), 16);
        out[text.size()] = '\0';
    }
    else
    {
        m_Token.SetText(text.data(), text.size());
    }
    return true;
}

// The data comes from other machines and from save files: every field is checked against the bytes that are
// left before it is read, and a token cut short ends the input with one error line.
template <typename TSource>
int32_t CBinLexer::Lex(TSource& source)
{
    const int64_t tokenOffset = source.GetOffset();
    uint32_t code = 0;
    auto fail = [&](int64_t count) {
        const int64_t left = source.GetBytesLeft();
        QEL_LOG_ERROR("Binary data of '%s' ends inside a token: code %u at byte %lld needs %lld more bytes, %lld "
                      "left",
                      GetFileName().c_str(), code, static_cast<long long>(tokenOffset), static_cast<long long>(count),
                      static_cast<long long>(left < 0 ? 0 : left));
        source.SkipToEnd();
    };
    auto take = [&](void* out, int64_t count) -> bool {
        if (source.GetBytesLeft() >= count && source.Read(out, static_cast<size_t>(count)))
        {
            return true;
        }
        fail(count);
        return false;
    };

    const int64_t left = source.GetBytesLeft();
    if (left <= 0)
    {
        return 0;
    }
    uint8_t field[8];
    if (!take(field, 2))
    {
        return 0;
    }
    code = static_cast<uint32_t>(ReadLittleEndian(field, 2));

    char number[64];
    auto setNumber = [&](int32_t type, auto value) {
        const std::to_chars_result written = std::to_chars(number, number + sizeof(number), value);
        m_Token.m_Type = type;
        m_Token.SetText(number, static_cast<size_t>(written.ptr - number));
    };

    switch (code)
    {
    case BINARY_CODE_INT32:
        if (!take(field, 4))
            return 0;
        setNumber(SCRIPT_TOKEN_NUMBER, static_cast<int32_t>(ReadLittleEndian(field, 4)));
        break;
    case BINARY_CODE_UINT32:
        if (!take(field, 4))
            return 0;
        setNumber(SCRIPT_TOKEN_NUMBER, static_cast<uint32_t>(ReadLittleEndian(field, 4)));
        break;
    case BINARY_CODE_INT64:
        if (!take(field, 8))
            return 0;
        setNumber(SCRIPT_TOKEN_LONG_FLOAT, static_cast<int64_t>(ReadLittleEndian(field, 8)));
        break;
    case BINARY_CODE_UINT64:
        if (!take(field, 8))
            return 0;
        setNumber(SCRIPT_TOKEN_UNUM64, ReadLittleEndian(field, 8));
        break;
    case BINARY_CODE_FLOAT:
    {
        if (!take(field, 4))
            return 0;
        const uint32_t bits = static_cast<uint32_t>(ReadLittleEndian(field, 4));
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        // As "%.3f" prints it, without the cost of printf.
        m_Token.m_Type = SCRIPT_TOKEN_FLOAT;
        size_t printed;
        if (FormatFloatThousandths(value, number, printed))
        {
            m_Token.SetText(number, printed);
            break;
        }
        const std::to_chars_result written =
            std::to_chars(number, number + sizeof(number), static_cast<double>(value), std::chars_format::fixed, 3);
        m_Token.SetText(number, written.ec == std::errc() ? static_cast<size_t>(written.ptr - number) : 0);
        break;
    }
    case BINARY_CODE_BOOL:
        if (!take(field, 1))
            return 0;
        m_Token.m_Type = SCRIPT_TOKEN_BOOL;
        if (field[0] != 0)
            m_Token.SetText("yes", 3);
        else
            m_Token.SetText("no", 2);
        break;
    case BINARY_CODE_STRING:
    case BINARY_CODE_WORD_TEXT:
    {
        if (!take(field, 2))
            return 0;
        const int64_t textLength = static_cast<int64_t>(ReadLittleEndian(field, 2));
        // Checked before the text buffer grows, so a bad length costs nothing.
        if (source.GetBytesLeft() < textLength)
        {
            fail(textLength);
            return 0;
        }
        char* text = m_Token.ResizeText(static_cast<size_t>(textLength));
        if (!take(text, textLength))
            return 0;
        m_Token.m_Type = (code == BINARY_CODE_STRING) ? SCRIPT_TOKEN_STRING : m_Tree->LookupKeywordToken(text);
        break;
    }
    default:
    {
        m_Token.m_Type = static_cast<int32_t>(code);
        // Codes without a keyword (and unknown ones) keep an empty text; the reader reports them.
        if (code != 0 && static_cast<int32_t>(code) < m_Tree->GetTableSize())
        {
            const std::string& text = m_Tree->GetTokenText(static_cast<int32_t>(code));
            // Keyword texts are short: one fixed-size move when the string's storage holds 16 bytes.
            char* out = text.size() < 16 && text.capacity() >= 15 ? TokenTextRoom(m_Token, text.size()) : nullptr;
            if (out && m_Token.m_Text.GetCapacity() >= 16)
            {
                std::memcpy(out, text.data(), 16);
                out[text.size()] = '\0';
            }
            else
            {
                m_Token.SetText(text.data(), text.size());
            }
        }
        else
        {
            m_Token.SetText("", 0);
        }
        break;
    }
    }
    return 1;
}

// Tokens of the script format and the built-in keyword table that gives every known word its id.
#pragma once

#include "containers/qel_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class CFile;
class CFixedPoint;

// Reserved token types below and between the keyword ids, and the keyword ids that double as token types.
constexpr int32_t SCRIPT_TOKEN_NONE = 0;
constexpr int32_t SCRIPT_TOKEN_EQUALS = 1;
constexpr int32_t SCRIPT_TOKEN_QUOTE = 2;
constexpr int32_t SCRIPT_TOKEN_OPEN_BRACE = 3;
constexpr int32_t SCRIPT_TOKEN_CLOSE_BRACE = 4;
constexpr int32_t SCRIPT_TOKEN_OPEN_PAREN = 5;
constexpr int32_t SCRIPT_TOKEN_CLOSE_PAREN = 6;
constexpr int32_t SCRIPT_TOKEN_COMMA = 8;
constexpr int32_t SCRIPT_TOKEN_COMMENT = 9;
constexpr int32_t SCRIPT_TOKEN_NUMBER = 12;
constexpr int32_t SCRIPT_TOKEN_FLOAT = 13;
constexpr int32_t SCRIPT_TOKEN_BOOL = 14;
constexpr int32_t SCRIPT_TOKEN_STRING = 15;
constexpr int32_t SCRIPT_TOKEN_NEWLINE = 16;
constexpr int32_t SCRIPT_TOKEN_TAB = 17;
constexpr int32_t SCRIPT_TOKEN_SPACE = 18;
constexpr int32_t SCRIPT_TOKEN_END = 19;
constexpr int32_t SCRIPT_TOKEN_UNSIGNED = 20;
constexpr int32_t SCRIPT_TOKEN_WORD_TEXT = 23;
constexpr int32_t SCRIPT_TOKEN_LONG_FLOAT = 359;
constexpr int32_t SCRIPT_TOKEN_GREATER = 467;
constexpr int32_t SCRIPT_TOKEN_LESS = 468;
constexpr int32_t SCRIPT_TOKEN_UNUM64 = 668;
constexpr int32_t SCRIPT_TOKEN_GREATER_EQ = 971;
constexpr int32_t SCRIPT_TOKEN_LESS_EQ = 972;
constexpr int32_t SCRIPT_TOKEN_YES = 1038;
constexpr int32_t SCRIPT_TOKEN_NO = 1039;
constexpr int32_t SCRIPT_TOKEN_DIRECTLY_EQ = 1264;
constexpr int32_t SCRIPT_TOKEN_NOT = 1371;
constexpr int32_t SCRIPT_TOKEN_NOT_EQ = 1372;

// The operators between a key and its value: "=", ">", "<", ">=", "<=", "==", "!=".
inline bool IsScriptOperator(int32_t type)
{
    switch (type)
    {
    case SCRIPT_TOKEN_EQUALS:
    case SCRIPT_TOKEN_GREATER:
    case SCRIPT_TOKEN_LESS:
    case SCRIPT_TOKEN_GREATER_EQ:
    case SCRIPT_TOKEN_LESS_EQ:
    case SCRIPT_TOKEN_DIRECTLY_EQ:
    case SCRIPT_TOKEN_NOT_EQ: return true;
    default: return false;
    }
}

constexpr int32_t KEYWORD_TOKEN_COUNT = 4551;
constexpr int32_t KEYWORD_TOKEN_TEXT_INPLACE = 256;

// What a token read from binary data keeps besides its type: its value, from which its text is made only when
// code asks for it. Text: the text is all the token holds (every token of the text form, strings, and texts
// set by code).
enum class EScriptTokenValue : int32_t
{
    Text = 0,
    Int32 = 1,    // code 12: "%d"
    UInt32 = 2,   // code 20: "%u"
    Float = 3,    // code 13: "%.3f"
    Bool = 4,     // code 14: "yes" or "no"
    Int64 = 5,    // code 359: "%lld"
    UInt64 = 6,   // code 668: "%llu"
    Keyword = 7,  // a built-in id: the id's text
};

// One token of the script format: keyword table entries, lexer tokens, reader slots and dynamic tokens.
//
// A token of binary data holds its value rather than its text: the reader takes numbers straight from the
// value, and the text is printed on the first GetText, exactly as it would have been printed when the token was
// read. Making it writes the token's buffer: such a token belongs to one thread, as the reader it comes from.
struct SScriptToken
{
    SScriptToken();
    SScriptToken(int32_t type, const char* text);
    SScriptToken(const SScriptToken& other);

    // Tokens are copied into the reader's slots for every statement: a value is copied without its text, and a
    // short text in one fixed-size move.
    SScriptToken& operator=(const SScriptToken& other)
    {
        if (this == &other)
        {
            return *this;
        }
        m_Type = other.m_Type;
        m_Quoted = other.m_Quoted;
        m_ValueKind = other.m_ValueKind;
        m_Value = other.m_Value;
        if (other.m_ValueKind != EScriptTokenValue::Text)
        {
            m_TextStale = true;
            return *this;
        }
        m_TextStale = false;
        const int32_t size = other.m_Text.GetSize();
        // Both buffers hold 32 bytes: the bytes after a short text are readable.
        if (size <= 32 && other.m_Text.GetCapacity() >= 32 && m_Text.GetCapacity() >= 32)
        {
            m_Text.ResizeUninitialized(size);
            std::memcpy(m_Text.GetData(), other.m_Text.GetData(), 32);
            return *this;
        }
        CopyText(other.m_Text.GetData(), static_cast<size_t>(size - 1));
        return *this;
    }

    // Type and text at once, quoted flag cleared.
    void Set(int32_t type, const char* text, size_t length)
    {
        m_Type = type;
        m_Quoted = 0;
        SetText(text, length);
    }

    void SetText(const char* text, size_t length)
    {
        char* data = ResizeText(length);
        std::memcpy(data, text, length);
    }

    // Room for length characters plus the terminator; the characters are left for the caller to fill.
    char* ResizeText(size_t length)
    {
        MarkText();
        m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
        char* data = m_Text.GetData();
        data[length] = '\0';
        return data;
    }

    // The same when the buffer holds length characters and the terminator without growing; null otherwise.
    // Lexers store short texts there in whole blocks of up to GetTextCapacity bytes.
    char* TextRoom(size_t length)
    {
        if (length >= static_cast<size_t>(m_Text.GetCapacity()))
        {
            return nullptr;
        }
        MarkText();
        m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
        char* data = m_Text.GetData();
        data[length] = '\0';
        return data;
    }
    int32_t GetTextCapacity() const { return m_Text.GetCapacity(); }

    const char* GetText() const
    {
        if (m_TextStale)
        {
            MakeText();
        }
        return m_Text.GetData();
    }
    // Characters without the terminator.
    int32_t GetTextLength() const
    {
        if (m_TextStale)
        {
            MakeText();
        }
        return m_Text.GetSize() - 1;
    }

    // A binary value of the given kind; its text is made when asked for. The quoted flag stays as it is.
    void SetValue(int32_t type, EScriptTokenValue kind, uint64_t payload)
    {
        m_Type = type;
        m_ValueKind = kind;
        m_Value = payload;
        m_TextStale = true;
    }
    EScriptTokenValue GetValueKind() const { return m_ValueKind; }
    // The value's bits: signed values sign-extended, a float's bits in the low 32, a bool 0 or 1, a keyword's id.
    uint64_t GetPayload() const { return m_Value; }

    // Values as token texts (script_token.cpp).
    // A type-12 token of the decimal text of the value.
    static SScriptToken FromInt(int32_t value);
    // A type-13 token of the shortest decimal text with at most three decimals: 1500 gives 1.5.
    static SScriptToken FromFixedPoint(CFixedPoint value);
    // The character at a position; the text grows to position + 1 characters (filled with spaces) when shorter.
    void SetChar(int32_t position, char c);
    // The text as a decimal number in thousandths; false when no integer part can be read.
    bool GetFixedPoint(CFixedPoint& value) const;
    // The text as a number with 15 fraction bits.
    bool GetLongFloat(int64_t& value) const;
    // "yes" or "no" in any letter case.
    bool GetBool(bool& value) const;
    // Exactly "yes".
    bool IsYes() const;
    // A number (its low 8 bits) or a character in single quotes.
    bool GetChar(char& value) const;
    // The text as it stands; a 64-bit payload token as a number with 15 fraction bits.
    void WriteText(CFile* file) const;

    int32_t m_Type;
    uint8_t m_Quoted;

private:
    // From here on the text is what the token holds.
    void MarkText()
    {
        m_ValueKind = EScriptTokenValue::Text;
        m_TextStale = false;
    }
    void CopyText(const char* text, size_t length);
    // Prints the value into the buffer (script_token.cpp).
    void MakeText() const;

    // Set while the text has not been made from the value yet.
    mutable bool m_TextStale = false;
    EScriptTokenValue m_ValueKind = EScriptTokenValue::Text;
    uint64_t m_Value = 0;
    // Always terminated once made; its size counts the terminator.
    mutable CQelInlineBufArray<char, KEYWORD_TOKEN_TEXT_INPLACE> m_Text;
};

// The 4,551 built-in keywords in ascending id order, built on the first call from any thread.
const SScriptToken* GetKeywordTokenTable();

// The entry of a built-in keyword id; the first entry (id 11, "id") for any other id, never null.
const SScriptToken* FindKeywordTokenEntry(int32_t id);

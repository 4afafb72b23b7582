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

constexpr int32_t KEYWORD_TOKEN_COUNT = 4551;
constexpr int32_t KEYWORD_TOKEN_TEXT_INPLACE = 256;

// One token of the script format: keyword table entries, lexer tokens, reader slots and dynamic tokens.
struct SScriptToken
{
    SScriptToken();
    SScriptToken(int32_t type, const char* text);
    SScriptToken(const SScriptToken& other);
    SScriptToken& operator=(const SScriptToken& other);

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
        m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
        char* data = m_Text.GetData();
        data[length] = '\0';
        return data;
    }

    const char* GetText() const { return m_Text.GetData(); }
    // Characters without the terminator.
    int32_t GetTextLength() const { return m_Text.GetSize() - 1; }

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
    // Always terminated; its size counts the terminator.
    CQelInlineBufArray<char, KEYWORD_TOKEN_TEXT_INPLACE> m_Text;
};

// The 4,551 built-in keywords in ascending id order, built on the first call from any thread.
const SScriptToken* GetKeywordTokenTable();

// The entry of a built-in keyword id; the first entry (id 11, "id") for any other id, never null.
const SScriptToken* FindKeywordTokenEntry(int32_t id);

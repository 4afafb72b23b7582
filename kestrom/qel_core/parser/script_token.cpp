// Conversions between token texts and values: fixed-point numbers, 15-bit fractions, booleans, characters.
#include "files/file.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "parser/script_numbers.h"
#include "parser/token_tree.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The magnitude of a signed value, also of the most negative one.
uint64_t Magnitude(int64_t value)
{
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Integer parts of hostile texts may be huge: the arithmetic wraps instead of being undefined.
int64_t WrapMultiplyAdd(int64_t value, int64_t factor, int64_t addend)
{
    return static_cast<int64_t>(static_cast<uint64_t>(value) * static_cast<uint64_t>(factor) +
                                static_cast<uint64_t>(addend));
}

// ASCII letters in any case; other bytes must be equal.
bool EqualsIgnoringCase(const char* text, const char* lowerCase)
{
    for (; *lowerCase; ++text, ++lowerCase)
    {
        const char c = (*text >= 'A' && *text <= 'Z') ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *lowerCase)
        {
            return false;
        }
    }
    return *text == '\0';
}

bool IsBlank(const char* text)
{
    for (; *text; ++text)
    {
        if (!std::isspace(static_cast<unsigned char>(*text)))
        {
            return false;
        }
    }
    return true;
}
}  // namespace

void SScriptToken::MakeText() const
{
    char number[NScriptNumbers::kFloatTextRoom];
    const char* text = number;
    size_t length = 0;
    const auto print = [&](auto value) {
        length = static_cast<size_t>(std::to_chars(number, number + sizeof(number), value).ptr - number);
    };
    switch (m_ValueKind)
    {
    case EScriptTokenValue::Int32: print(static_cast<int32_t>(m_Value)); break;
    case EScriptTokenValue::UInt32: print(static_cast<uint32_t>(m_Value)); break;
    case EScriptTokenValue::Int64: print(static_cast<int64_t>(m_Value)); break;
    case EScriptTokenValue::UInt64: print(m_Value); break;
    case EScriptTokenValue::Float:
    {
        const uint32_t bits = static_cast<uint32_t>(m_Value);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        length = NScriptNumbers::FormatFloat(value, number);
        break;
    }
    case EScriptTokenValue::Bool:
        text = m_Value != 0 ? "yes" : "no";
        length = std::strlen(text);
        break;
    case EScriptTokenValue::Keyword:
    {
        // Only built-in ids are kept as values: their texts never change, so the text is the one the id had
        // when the token was read.
        bool padded;
        if (!GetTokenTree().FindStaticText(static_cast<int32_t>(m_Value), text, length, padded))
        {
            text = "";
            length = 0;
        }
        break;
    }
    case EScriptTokenValue::Text: break;
    }
    m_Text.ResizeUninitialized(static_cast<int32_t>(length + 1));
    char* data = m_Text.GetData();
    std::memcpy(data, text, length);
    data[length] = '\0';
    m_TextStale = false;
}

SScriptToken SScriptToken::FromInt(int32_t value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", value);
    SScriptToken token;
    token.Set(SCRIPT_TOKEN_NUMBER, text, static_cast<size_t>(length));
    return token;
}

SScriptToken SScriptToken::FromFixedPoint(CFixedPoint value)
{
    const int64_t raw = value.GetRaw();
    const uint64_t whole = Magnitude(raw / 1000);
    const uint64_t fraction = Magnitude(raw % 1000);
    char text[48];
    int length;
    if (fraction == 0)
    {
        length = std::snprintf(text, sizeof(text), raw < 0 ? "-%llu" : "%llu", static_cast<unsigned long long>(whole));
    }
    else
    {
        // Trailing zeros of the three fraction digits go; leading ones stay.
        char digits[24];
        std::snprintf(digits, sizeof(digits), "%03llu", static_cast<unsigned long long>(fraction));
        if (digits[2] == '0')
        {
            digits[2] = '\0';
            if (digits[1] == '0')
            {
                digits[1] = '\0';
            }
        }
        length = std::snprintf(text, sizeof(text), raw < 0 ? "-%llu.%s" : "%llu.%s",
                               static_cast<unsigned long long>(whole), digits);
    }
    SScriptToken token;
    token.Set(SCRIPT_TOKEN_FLOAT, text, static_cast<size_t>(length));
    return token;
}

void SScriptToken::SetChar(int32_t position, char c)
{
    if (position < 0)
    {
        return;
    }
    const int32_t length = GetTextLength();
    if (position >= length)
    {
        char* data = ResizeText(static_cast<size_t>(position) + 1);
        for (int32_t i = length; i < position; ++i)
        {
            data[i] = ' ';
        }
    }
    // The text is made and marked as the token's own by now.
    ResizeText(static_cast<size_t>(GetTextLength()))[position] = c;
}

bool SScriptToken::GetFixedPoint(CFixedPoint& value) const
{
    const char* text = GetText();
    // An empty (or blank) text reads as 0, as the integer conversion reports no failure for it.
    int64_t whole = 0;
    if (!IsBlank(text) && !NScriptNumbers::ScanInt64(text, 0, whole))
    {
        return false;
    }
    const char* dot = std::strchr(text, '.');
    if (!dot)
    {
        value = CFixedPoint::FromRaw(WrapMultiplyAdd(whole, 1000, 0));
        return true;
    }
    // Three characters after the point over "000": "5" is 500, "25" is 250, a fourth digit is cut.
    char digits[4] = {'0', '0', '0', '\0'};
    for (int32_t i = 0; i < 3 && dot[1 + i] != '\0'; ++i)
    {
        digits[i] = dot[1 + i];
    }
    const char* significant = digits;
    while (*significant == '0')
    {
        ++significant;
    }
    int64_t fraction = 0;
    if (*significant != '\0' && !NScriptNumbers::ScanInt64(significant, 0, fraction))
    {
        fraction = 0;
    }
    if (whole < 0)
    {
        fraction = -fraction;
    }
    else if (whole == 0 && text[0] == '-')
    {
        // "-0.5": the sign stands on an integer part of 0.
        value = CFixedPoint::FromRaw(-fraction);
        return true;
    }
    value = CFixedPoint::FromRaw(WrapMultiplyAdd(whole, 1000, fraction));
    return true;
}

bool SScriptToken::GetLongFloat(int64_t& value) const
{
    const char* text = GetText();
    char* end = nullptr;
    const long long whole = std::strtoll(text, &end, 10);
    if (end == text)
    {
        return false;
    }
    // The fraction with its point, as a floating-point number; none counts 0.
    char* fractionEnd = nullptr;
    double fraction = std::strtod(end, &fractionEnd);
    if (fractionEnd == end || !std::isfinite(fraction))
    {
        fraction = 0.0;
    }
    const double scaled = std::round(fraction * 32768.0);
    // Far outside any 15-bit value; keeps the conversion to an integer defined.
    const int64_t rounded = std::fabs(scaled) < 9.0e18 ? static_cast<int64_t>(scaled) : 0;
    const int64_t signedFraction = (text[0] == '-') ? -rounded : rounded;
    value = WrapMultiplyAdd(whole, 32768, signedFraction);
    return true;
}

bool SScriptToken::GetBool(bool& value) const
{
    if (m_ValueKind == EScriptTokenValue::Bool)
    {
        value = m_Value != 0;
        return true;
    }
    const char* text = GetText();
    if (EqualsIgnoringCase(text, "yes"))
    {
        value = true;
        return true;
    }
    if (EqualsIgnoringCase(text, "no"))
    {
        value = false;
        return true;
    }
    return false;
}

bool SScriptToken::IsYes() const
{
    return std::strcmp(GetText(), "yes") == 0;
}

bool SScriptToken::GetChar(char& value) const
{
    const char* text = GetText();
    int32_t number;
    if (NScriptNumbers::ScanDecimal(text, number))
    {
        value = static_cast<char>(number & 0xFF);
        return true;
    }
    if (text[0] == '\'' && text[1] != '\0')
    {
        value = text[1];
        return true;
    }
    return false;
}

void SScriptToken::WriteText(CFile* file) const
{
    if (m_Type != SCRIPT_TOKEN_LONG_FLOAT)
    {
        file->WriteString(GetText());
        return;
    }
    int64_t raw = 0;
    NScriptNumbers::ScanInt64(*this, raw);
    const uint64_t magnitude = Magnitude(raw);
    char text[48];
    std::snprintf(text, sizeof(text), "%s%llu.%.5d", raw < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude >> 15),
                  static_cast<int>((magnitude & 0x7FFF) * 100000 / 32768));
    file->WriteString(text);
}

#include "system/qel_version.h"

#include "system/qel_system_utils.h"

#include <cstdint>

namespace
{
// An empty piece counts as digits, as the stored files have always had it.
bool IsDigitsOnly(const std::string& piece)
{
    for (const char c : piece)
    {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Digits to a number, held at the int32 limit instead of overflowing.
int32_t ToNumber(const std::string& digits)
{
    int64_t value = 0;
    for (const char c : digits)
    {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}
}

bool CVersion::Parse(const std::string& text)
{
    std::string rest = text;
    const size_t mark = text.rfind('v');
    if (mark != std::string::npos)
    {
        m_Prefix = text.substr(0, mark + 1);
        rest = text.substr(mark + 1);
    }
    const std::vector<std::string> pieces = SplitString(rest, '.');
    for (size_t index = 0; index < pieces.size() && index < 3; ++index)
    {
        if (IsDigitsOnly(pieces[index]))
            m_Numbers.push_back(ToNumber(pieces[index]));
    }
    if (pieces.size() > 3)
        m_Suffix = pieces[3];
    return IsValid();
}

std::string CVersion::ToString() const
{
    if (!IsValid())
        return "???";
    std::string text;
    for (size_t index = 0; index < 3; ++index)
    {
        if (index > 0)
            text += '.';
        text += index < m_Numbers.size() ? std::to_string(m_Numbers[index]) : std::string("*");
    }
    return text;
}

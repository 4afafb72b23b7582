#include "text/qel_delimited_text.h"

#include "files/file.h"
#include "system/qel_system_utils.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr unsigned char kEndOfFile = 0xFF;

// The leading decimal integer as the standard conversion reads it, held to the int32 range (where the
// standard conversion would be undefined).
int32_t LeadingInt32(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
}  // namespace

CExcelParse::CExcelParse(CFile* file) : m_File(file)
{
}

CExcelParse::~CExcelParse()
{
    delete m_File;
}

bool CExcelParse::ReadField(std::string& out)
{
    out.clear();
    if (!m_File)
        return false;
    for (;;)
    {
        const char c = m_File->ReadChar();
        if (c == ',' || c == ';' || c == '\n')
            return true;
        // The end of the file reads as 0xFF. The text's terminating zero is implicit in a std::string, so
        // nothing is appended: a read past the end gives an empty field.
        if (static_cast<unsigned char>(c) == kEndOfFile)
            return false;
        out.push_back(c);
    }
}

bool CExcelParse::ReadInt(int32_t& out)
{
    std::string field;
    if (!ReadField(field))
        return false;
    out = LeadingInt32(field.c_str());
    return true;
}

bool CExcelParse::SkipLine()
{
    if (!m_File)
        return false;
    for (;;)
    {
        const char c = m_File->ReadChar();
        if (c == '\n')
            return true;
        if (static_cast<unsigned char>(c) == kEndOfFile)
            return false;
    }
}

void SplitRanges(const char* text, int32_t length, CQelArray<STextRange>& out, char separator)
{
    if (!text || length <= 0 || !std::memchr(text, separator, static_cast<size_t>(length)))
    {
        out.Add(STextRange{0, (text ? length : 0) - 1});
        return;
    }
    size_t separators = 0;
    for (int32_t i = 0; i < length; ++i)
        separators += text[i] == separator;
    out.Reserve(out.GetSize() + static_cast<int32_t>(separators) + 1);
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        if (text[i] == separator)
        {
            out.Add(STextRange{start, i - 1});
            start = i + 1;
        }
        else if (i == length - 1)
        {
            out.Add(STextRange{start, i});
        }
    }
}

int32_t ParseRangeInt(const STextRange& range, const char* text)
{
    if (!text || range.m_First < 0 || range.m_Last < range.m_First)
        return 0;
    const std::string digits(text + range.m_First, static_cast<size_t>(range.m_Last - range.m_First + 1));
    return LeadingInt32(digits.c_str());
}

bool SVersionPattern::Parse(const std::string& text)
{
    std::string rest = text;
    const size_t lastV = text.rfind('v');
    if (lastV != std::string::npos)
    {
        m_Name = text.substr(0, lastV + 1);
        rest = text.substr(lastV + 1);
    }
    if (!rest.empty())
    {
        const std::vector<std::string> parts = SplitString(rest, '.');
        for (size_t i = 0; i < parts.size() && i < 3; ++i)
        {
            // "*" and other words hold a place without adding a number.
            if (IsAllDigits(parts[i]))
                m_Numbers.Add(LeadingInt32(parts[i].c_str()));
        }
        if (parts.size() >= 4)
            m_Extra = parts[3];
    }
    return m_Numbers.GetSize() == 2 || m_Numbers.GetSize() == 3;
}

std::string SVersionPattern::ToString() const
{
    if (m_Numbers.GetSize() < 2 || m_Numbers.GetSize() > 3)
        return "???";
    std::string text = std::to_string(m_Numbers[0]) + "." + std::to_string(m_Numbers[1]) + ".";
    text += m_Numbers.GetSize() == 3 ? std::to_string(m_Numbers[2]) : "*";
    return text;
}

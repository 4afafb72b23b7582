#include "system/qel_system_utils.h"

#include "log/qel_log.h"
#include "platform_files.h"
#include "platform_thread.h"
#include "text/qel_text.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

// ---------------------------------------------------------------------------------------------------------------
// Paths

std::string JoinPath(const std::string& base, const std::string& tail)
{
    size_t baseEnd = base.size();
    while (baseEnd > 0 && base[baseEnd - 1] == '/')
        --baseEnd;
    size_t tailStart = 0;
    while (tailStart < tail.size() && tail[tailStart] == '/')
        ++tailStart;

    std::string joined;
    joined.reserve(baseEnd + 1 + (tail.size() - tailStart));
    joined.append(base, 0, baseEnd);
    joined += '/';
    joined.append(tail, tailStart, std::string::npos);
    return joined;
}

static bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

static bool IsAbsolutePath(const std::string& path)
{
    if (!path.empty() && IsPathSeparator(path[0]))
        return true;
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           IsPathSeparator(path[2]);
}

static void ReplaceChar(std::string& text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
}

std::string JoinAndNormalizePath(const std::string& base, const std::string& relative)
{
    if (base.empty() || relative.empty())
        return std::string();
    if (IsAbsolutePath(relative))
        return relative;

    // The separator is '/' here, where backslash-separated paths mean nothing to the system.
    std::string joined = JoinPath(base, relative);
    ReplaceChar(joined, '\\', '/');
    std::vector<std::string> components = SplitString(joined, '/');

    // The first component (a drive, the root of an absolute path or the first folder) is never removed, so
    // a ".." directly after it can only drop itself.
    size_t index = 1;
    while (index < components.size())
    {
        const std::string& component = components[index];
        if (component == "..")
        {
            if (index >= 2)
            {
                components.erase(components.begin() + (index - 1), components.begin() + (index + 1));
                --index;
            }
            else
                components.erase(components.begin() + index);
        }
        else if (component.empty() || component == ".")
            components.erase(components.begin() + index);
        else
            ++index;
    }
    if (components.size() == 1 && components[0].empty())
        return "/";
    return JoinStrings(components, "/");
}

std::string JoinStrings(const std::vector<std::string>& pieces, const std::string& separator)
{
    std::string joined;
    for (size_t index = 0; index < pieces.size(); ++index)
    {
        if (index > 0)
            joined += separator;
        joined += pieces[index];
    }
    return joined;
}

std::string GetLastPathComponent(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && IsPathSeparator(path[end - 1]))
        --end;
    const std::string rest = path.substr(0, end);
    // A '/' wins over a backslash that comes after it.
    size_t separator = rest.rfind('/');
    if (separator == std::string::npos)
        separator = rest.rfind('\\');
    if (separator == std::string::npos)
        return rest;
    return rest.substr(separator + 1);
}

std::string GetExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    return path.substr(dot + 1);
}

bool CreateOsFolder(const std::string& path)
{
    std::string osPath = path;
    ReplaceChar(osPath, '\\', '/');
    switch (PlatformCreateFolder(osPath.c_str()))
    {
    case EPlatformCreateFolderResult::Created:
    case EPlatformCreateFolderResult::Exists: return true;
    case EPlatformCreateFolderResult::Failed: break;
    }
    QEL_LOG_ERROR("Failed to create folder '%s'", osPath.c_str());
    return false;
}

bool CreateOsFolderChain(const std::string& path)
{
    std::string osPath = path;
    ReplaceChar(osPath, '\\', '/');
    const std::vector<std::string> components = SplitString(osPath, '/');
    std::string prefix;
    for (size_t count = 1; count < components.size(); ++count)
    {
        if (count > 1)
            prefix += '/';
        prefix += components[count - 1];
        // The empty first component of an absolute path is the root, which exists.
        if (prefix.empty())
            continue;
        if (!CreateOsFolder(prefix))
            return false;
    }
    return true;
}

std::u16string Utf8ToWide(const std::string& text)
{
    std::u16string wide;
    wide.reserve(text.size());
    size_t index = 0;
    while (index < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[index]);
        uint32_t codePoint = 0;
        size_t length = 0;
        uint32_t minimum = 0;
        if (lead < 0x80)
        {
            codePoint = lead;
            length = 1;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            codePoint = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            codePoint = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            codePoint = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        bool valid = length > 0 && index + length <= text.size();
        for (size_t follow = 1; valid && follow < length; ++follow)
        {
            const unsigned char next = static_cast<unsigned char>(text[index + follow]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogate halves and values past the last code point are not UTF-8.
        if (valid && (codePoint < minimum || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF))
            valid = false;
        if (!valid)
        {
            QEL_LOG_ERROR("Invalid UTF-8 at byte %zu of '%s'", index, text.c_str());
            return std::u16string();
        }
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            wide += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
        else
            wide += static_cast<char16_t>(codePoint);
        index += length;
    }
    return wide;
}

// ---------------------------------------------------------------------------------------------------------------
// Text

static bool IsTrimmedCharacter(char c)
{
    return c == '\n' || c == '\t' || c == '\r' || c == ' ';
}

std::string TrimWhitespace(const std::string& text)
{
    size_t first = 0;
    while (first < text.size() && IsTrimmedCharacter(text[first]))
        ++first;
    size_t end = text.size();
    while (end > first && IsTrimmedCharacter(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

void TrimInPlace(std::string& text)
{
    text = TrimWhitespace(text);
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    pieces.reserve(2);
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(separator, start);
        if (found == std::string::npos)
            break;
        pieces.push_back(text.substr(start, found - start));
        start = found + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::vector<std::string> SplitByString(const std::string& text, const std::string& separator, int32_t maximumCount)
{
    std::vector<std::string> pieces;
    // An empty separator would match everywhere without moving on.
    if (separator.empty())
    {
        pieces.push_back(text);
        return pieces;
    }
    size_t start = 0;
    while (maximumCount <= 0 || static_cast<int64_t>(pieces.size()) < static_cast<int64_t>(maximumCount) - 1)
    {
        const size_t found = text.find(separator, start);
        if (found == std::string::npos)
            break;
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string SubstringRange(const std::string& text, int32_t start, int32_t end)
{
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t first = start < 0 ? 0 : start;
    const int64_t last = end > length ? length : end;
    if (first >= last)
        return std::string();
    return text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
}

int32_t FindLastChar(const std::string& text, char c, int32_t limit)
{
    size_t count = text.size();
    if (limit >= 0 && static_cast<size_t>(limit) < count)
        count = static_cast<size_t>(limit);
    for (size_t index = count; index > 0; --index)
        if (text[index - 1] == c)
            return static_cast<int32_t>(index - 1);
    return -1;
}

bool ReplaceFirst(std::string& text, const std::string& find, const std::string& replacement)
{
    if (find.empty())
        return false;
    const size_t found = text.find(find);
    if (found == std::string::npos)
        return false;
    text.replace(found, find.size(), replacement);
    return true;
}

void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement)
{
    if (find.empty())
        return;
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(find, start);
        if (found == std::string::npos)
            return;
        text.replace(found, find.size(), replacement);
        start = found + replacement.size();
    }
}

void ToLowerInPlace(std::string& text)
{
    for (char& c : text)
    {
        if (c == '\0')
            return;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

void ToUpperInPlace(std::string& text)
{
    for (char& c : text)
    {
        if (c == '\0')
            return;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAllDigits(const std::string& text)
{
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

bool IsDecimalNumber(const std::string& text)
{
    bool seenDot = false;
    for (size_t index = 0; index < text.size(); ++index)
    {
        const char c = text[index];
        if (IsDigit(c))
            continue;
        if (c == '-' && index == 0)
            continue;
        if (c == '.' && !seenDot)
        {
            seenDot = true;
            continue;
        }
        return false;
    }
    return true;
}

std::string IndentLines(const std::string& text, int32_t spaces)
{
    const std::string indent(spaces > 0 ? static_cast<size_t>(spaces) : 0, ' ');
    std::vector<std::string> lines = SplitString(text, '\n');
    for (std::string& line : lines)
        if (!line.empty())
            line.insert(0, indent);
    return JoinStrings(lines, "\n");
}

std::string CharToString(char c)
{
    return std::string(1, c);
}

int64_t StringToInt64(const std::string& text)
{
    std::istringstream stream(text);
    int64_t value = 0;
    stream >> value;
    return stream.fail() ? 0 : value;
}

uint64_t StringToUInt64(const std::string& text)
{
    std::istringstream stream(text);
    uint64_t value = 0;
    stream >> value;
    return stream.fail() ? 0 : value;
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers as text

// Removes trailing zeros from a text ending in '.' and three digits, and the '.' when all three go.
static void RemoveTrailingDecimalZeros(std::string& text)
{
    const size_t length = text.size();
    if (length < 4 || text[length - 4] != '.' || !IsDigit(text[length - 3]) || !IsDigit(text[length - 2]) ||
        !IsDigit(text[length - 1]))
        return;
    size_t keep = length;
    while (keep > length - 3 && text[keep - 1] == '0')
        --keep;
    if (keep == length - 3)
        --keep;
    text.resize(keep);
}

static std::string FormatFloat(double value, int32_t decimals)
{
    const int precision = decimals >= 0 ? decimals : 3;
    char small[64];
    const int length = std::snprintf(small, sizeof(small), "%.*f", precision, value);
    std::string text;
    if (length < 0)
        return text;
    if (static_cast<size_t>(length) < sizeof(small))
        text.assign(small, static_cast<size_t>(length));
    else
    {
        text.resize(static_cast<size_t>(length) + 1);
        std::snprintf(text.data(), text.size(), "%.*f", precision, value);
        text.resize(static_cast<size_t>(length));
    }
    if (decimals < 0)
        RemoveTrailingDecimalZeros(text);
    return text;
}

static std::string FormatFixedPoint(int64_t raw, int32_t decimals)
{
    const bool negative = raw < 0;
    // Through the unsigned magnitude, so the most negative value needs no negation that overflows.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    char digits[INT64_DECIMAL_BUFFER_SIZE];
    std::string text = negative ? "-" : "";
    text += Int64ToDecimal(static_cast<int64_t>(magnitude / 1000), digits);
    if (decimals == 0)
        return text;

    const uint32_t fraction = static_cast<uint32_t>(magnitude % 1000);
    char fractionDigits[4] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                              static_cast<char>('0' + fraction % 10), '\0'};
    size_t count = 3;
    if (decimals < 0)
    {
        while (count > 0 && fractionDigits[count - 1] == '0')
            --count;
    }
    else if (decimals < 3)
        count = static_cast<size_t>(decimals);
    if (count > 0)
    {
        text += '.';
        text.append(fractionDigits, count);
    }
    return text;
}

static char* WriteTextToBuffer(char* buffer, size_t bufferSize, const std::string& text)
{
    if (!buffer || bufferSize == 0)
    {
        QEL_LOG_ERROR("No room to write the number '%s'", text.c_str());
        return buffer;
    }
    if (text.size() + 1 > bufferSize)
    {
        QEL_LOG_ERROR("The number '%s' does not fit into %zu bytes", text.c_str(), bufferSize);
        buffer[0] = '\0';
        return buffer + 1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer + text.size() + 1;
}

char* IntToTextBuffer(char* buffer, size_t bufferSize, int32_t value)
{
    char digits[INT64_DECIMAL_BUFFER_SIZE];
    return WriteTextToBuffer(buffer, bufferSize, Int64ToDecimal(value, digits));
}

char* FloatToTextBuffer(char* buffer, size_t bufferSize, double value, int32_t decimals)
{
    return WriteTextToBuffer(buffer, bufferSize, FormatFloat(value, decimals));
}

char* FixedPointToTextBuffer(char* buffer, size_t bufferSize, CFixedPoint value, int32_t decimals)
{
    return WriteTextToBuffer(buffer, bufferSize, FormatFixedPoint(value.GetRaw(), decimals));
}

std::string FixedPointToString(CFixedPoint value)
{
    return FormatFixedPoint(value.GetRaw(), -1);
}

std::string FixedPointToStringWithDecimals(CFixedPoint value, int32_t decimals)
{
    return FormatFixedPoint(value.GetRaw(), decimals);
}

std::string Fixed15ToString(int64_t value)
{
    return FormatFloat(static_cast<double>(value) / 32768.0, -1);
}

std::string FloatToString(float value)
{
    return FormatFloat(value, -1);
}

std::string FloatToStringWithDecimals(float value, int32_t decimals)
{
    return FormatFloat(value, decimals);
}

std::string DoubleToString(double value)
{
    return FormatFloat(value, -1);
}

std::string DoubleToString2(double value)
{
    return FormatFloat(value, 2);
}

CFixedPoint ParseFixedPoint(const char* text)
{
    if (!text)
        return CFixedPoint();

    // The integer part as the standard conversion reads it, held to 32 bits.
    const char* cursor = text;
    while (std::isspace(static_cast<unsigned char>(*cursor)))
        ++cursor;
    bool negative = false;
    if (*cursor == '-' || *cursor == '+')
        negative = *cursor++ == '-';
    int64_t integerPart = 0;
    while (IsDigit(*cursor))
    {
        if (integerPart <= static_cast<int64_t>(INT32_MAX) + 1)
            integerPart = integerPart * 10 + (*cursor - '0');
        ++cursor;
    }
    if (negative)
        integerPart = integerPart > static_cast<int64_t>(INT32_MAX) + 1 ? INT32_MIN : -integerPart;
    else if (integerPart > INT32_MAX)
        integerPart = INT32_MAX;

    // Three fraction digits; more are cut, fewer are filled with zeros.
    int64_t fraction = 0;
    if (const char* dot = std::strchr(text, '.'))
    {
        const char* digit = dot + 1;
        int count = 0;
        for (; count < 3 && IsDigit(*digit); ++count, ++digit)
            fraction = fraction * 10 + (*digit - '0');
        for (; count < 3; ++count)
            fraction *= 10;
    }
    // The sign belongs to the whole number, also when the integer part is 0 ("-0.5").
    if (negative)
        fraction = -fraction;
    return CFixedPoint::FromRaw(integerPart * 1000 + fraction);
}

// ---------------------------------------------------------------------------------------------------------------
// Threads

static std::atomic<int32_t> s_NextThreadNumber{0};
static std::atomic<bool> s_ThreadInfoEnabled{false};
// The name is freed by the record's destructor when the thread ends.
static thread_local SThreadInfo t_ThreadInfo;

SThreadInfo& InitCurrentThreadInfo()
{
    t_ThreadInfo.m_Created = true;
    t_ThreadInfo.m_Name.clear();
    t_ThreadInfo.m_IsMainThread = false;
    t_ThreadInfo.m_ThreadNumber = s_NextThreadNumber.fetch_add(1);
    return t_ThreadInfo;
}

SThreadInfo& GetCurrentThreadInfo()
{
    if (!t_ThreadInfo.m_Created)
        return InitCurrentThreadInfo();
    return t_ThreadInfo;
}

void SetCurrentThreadName(const char* name)
{
    SThreadInfo& info = GetCurrentThreadInfo();
    info.m_Name = name ? name : "";
    PlatformSetCurrentThreadName(info.m_Name.c_str());
}

const std::string& GetCurrentThreadName()
{
    return GetCurrentThreadInfo().m_Name;
}

void SetCurrentThreadIsMain(bool isMain)
{
    GetCurrentThreadInfo().m_IsMainThread = isMain;
}

void EnableThreadInfo(bool enable)
{
    s_ThreadInfoEnabled.store(enable);
}

bool IsThreadInfoEnabled()
{
    return s_ThreadInfoEnabled.load();
}

// ---------------------------------------------------------------------------------------------------------------
// Dates

// full, short
static const char* const kMonthNames[12][2] = {
    {"January", "Jan"},   {"February", "Feb"}, {"March", "Mar"},    {"April", "Apr"},
    {"May", "May"},       {"June", "Jun"},     {"July", "Jul"},     {"August", "Aug"},
    {"September", "Sep"}, {"October", "Oct"},  {"November", "Nov"}, {"December", "Dec"},
};

const char* GetMonthName(int32_t monthIndex, bool shortName)
{
    if (monthIndex < 0 || monthIndex > 11)
        return "";
    return kMonthNames[monthIndex][shortName ? 1 : 0];
}

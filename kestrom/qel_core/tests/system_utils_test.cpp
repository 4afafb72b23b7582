#include "platform_thread.h"
#include "qel_testing.h"
#include "system/qel_system_utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using TPieces = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------------------
// Paths

TEST(SystemUtilsPaths, JoinPath)
{
    struct SCase
    {
        const char* base;
        const char* tail;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"a/b//", "/c", "a/b/c"},      {"", "c", "/c"},       {"a", "", "a/"},
        {"/root", "x/y", "/root/x/y"}, {"a\\", "b", "a\\/b"},  // only '/' is trimmed
        {"a", "///b//", "a/b//"},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(JoinPath(c.base, c.tail), c.expected) << c.base << " + " << c.tail;

    // Long texts take another way inside but give the same result.
    const std::string longBase(1500, 'x');
    EXPECT_EQ(JoinPath(longBase + "/", "/y"), longBase + "/y");
}

TEST(SystemUtilsPaths, JoinAndNormalizePath)
{
    struct SCase
    {
        const char* base;
        const char* relative;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"C:\\x\\binaries", "../game/", "C:/x/game"},
        {"anything", "D:/y", "D:/y"},
        {"anything", "D:\\y", "D:\\y"},
        {"", "x", ""},
        {"x", "", ""},
        // Linux absolute paths.
        {"/home/u/binaries", "../game/", "/home/u/game"},
        {"/home/u", "/etc/x", "/etc/x"},
        {"/home/u", "\\etc\\x", "\\etc\\x"},
        {"/home/u/", "./a//b/./c/", "/home/u/a/b/c"},
        {"/home/u", "a/b/../../c", "/home/u/c"},
        // The first component stays: a ".." right after it only drops itself.
        {"/a", "../../b", "/b"},
        {"C:/x", "../../../y", "C:/y"},
        {"game", "../x", "game/x"},
        {"/", "x/..", "/"},
        {"base", "a\\b/..\\c", "base/a/c"},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(JoinAndNormalizePath(c.base, c.relative), c.expected) << c.base << " + " << c.relative;
}

TEST(SystemUtilsPaths, JoinStrings)
{
    EXPECT_EQ(JoinStrings({}, ", "), "");
    EXPECT_EQ(JoinStrings({"a"}, ", "), "a");
    EXPECT_EQ(JoinStrings({"a", "", "b"}, ", "), "a, , b");
}

TEST(SystemUtilsPaths, GetLastPathComponent)
{
    struct SCase
    {
        const char* path;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"a/b/c/", "c"}, {"a\\b", "b"}, {"abc", "abc"},  {"a\\b\\", "b"},    {"/x", "x"},
        {"///", ""},     {"", ""},      {"a\\b/c", "c"}, {"a/b\\c", "b\\c"}, {"abc//\\", "abc"},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(GetLastPathComponent(c.path), c.expected) << c.path;
}

TEST(SystemUtilsPaths, GetExtension)
{
    struct SCase
    {
        const char* path;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"x.tar.gz", "gz"}, {"noext", ""}, {"a.b/c", "b/c"}, {"file.", ""}, {".hidden", "hidden"}, {"", ""},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(GetExtension(c.path), c.expected) << c.path;
}

namespace
{
class CScopedWorkingFolder
{
public:
    explicit CScopedWorkingFolder(const std::string& path) : m_Old(fs::current_path()) { fs::current_path(path); }
    ~CScopedWorkingFolder() { fs::current_path(m_Old); }

private:
    fs::path m_Old;
};
}  // namespace

TEST(SystemUtilsPaths, CreateOsFolderCreatesOrFindsOneFolder)
{
    CScopedTempDir temp("dravik_core");
    const std::string root = temp.GetPath().string();
    const std::string folder = root + "/one";
    EXPECT_TRUE(CreateOsFolder(folder));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(CreateOsFolder(folder));
    EXPECT_FALSE(CreateOsFolder(root + "/missing/two"));
    // Backslashes are taken as separators.
    EXPECT_TRUE(CreateOsFolder(root + "\\one\\two"));
    EXPECT_TRUE(fs::is_directory(root + "/one/two"));

    // A file in the way is no folder.
    temp.WriteFile("file", "x");
    EXPECT_FALSE(CreateOsFolder(root + "/file"));
}

TEST(SystemUtilsPaths, CreateOsFolderChainCreatesAllButTheLastComponent)
{
    CScopedTempDir temp("dravik_core");
    const std::string root = temp.GetPath().string();
    EXPECT_TRUE(CreateOsFolderChain(root + "/a/b/file.txt"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b"));
    EXPECT_FALSE(fs::exists(root + "/a/b/file.txt"));

    // A trailing separator makes the last folder part of the chain; backslashes count as separators.
    EXPECT_TRUE(CreateOsFolderChain(root + "\\c\\d/"));
    EXPECT_TRUE(fs::is_directory(root + "/c/d"));

    // Existing folders along the way are fine.
    EXPECT_TRUE(CreateOsFolderChain(root + "/a/b/e/f.txt"));
    EXPECT_TRUE(fs::is_directory(root + "/a/b/e"));

    // Fewer than two components create nothing.
    EXPECT_TRUE(CreateOsFolderChain("just_a_file.txt"));
    EXPECT_TRUE(CreateOsFolderChain(""));

    // The first failure ends the walk.
    temp.WriteFile("blocker", "x");
    EXPECT_FALSE(CreateOsFolderChain(root + "/blocker/g/h.txt"));
    EXPECT_FALSE(fs::exists(root + "/blocker/g"));
}

TEST(SystemUtilsPaths, CreateOsFolderChainWithRelativeDrivePath)
{
    CScopedTempDir temp("dravik_core");
    const std::string root = temp.GetPath().string();
    CScopedWorkingFolder working(root);
    // The drive component is a folder like any other here, tried first.
    EXPECT_TRUE(CreateOsFolderChain("C:/a/b/file.txt"));
    EXPECT_TRUE(fs::is_directory(root + "/C:/a/b"));
}

TEST(SystemUtilsPaths, Utf8ToWide)
{
    EXPECT_EQ(Utf8ToWide(""), u"");
    EXPECT_EQ(Utf8ToWide("abc"), u"abc");
    EXPECT_EQ(Utf8ToWide("\xC3\xA4\xE2\x82\xAC"), u"\u00E4\u20AC");
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");  // a surrogate pair

    // Truncated, stray, overlong, surrogate and out-of-range forms are refused.
    static const char* const kInvalid[] = {
        "\xC3", "a\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\xC3\x41",
    };
    for (const char* text : kInvalid)
        EXPECT_EQ(Utf8ToWide(text), u"") << ::testing::PrintToString(std::string(text));
}

// ---------------------------------------------------------------------------------------------------------------
// Text

TEST(SystemUtilsText, Trim)
{
    struct SCase
    {
        const char* text;
        const char* expected;
    };
    static const SCase kCases[] = {
        {" \t\r\nab c\n ", "ab c"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\vx\v", "\vx\v"},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(TrimWhitespace(c.text), c.expected);
        std::string inPlace = c.text;
        TrimInPlace(inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(SystemUtilsText, SplitString)
{
    struct SCase
    {
        const char* text;
        TPieces expected;
    };
    const SCase kCases[] = {
        {"a,,b,", {"a", "", "b", ""}},
        {"", {""}},
        {",", {"", ""}},
        {"abc", {"abc"}},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(SplitString(c.text, ','), c.expected) << c.text;
}

TEST(SystemUtilsText, SplitByString)
{
    struct SCase
    {
        const char* text;
        const char* separator;
        int32_t maximum;
        TPieces expected;
    };
    const SCase kCases[] = {
        {"a--b--c", "--", 2, {"a", "b--c"}},
        {"a--b--c", "--", 0, {"a", "b", "c"}},
        {"a--b--c", "--", -1, {"a", "b", "c"}},
        {"a--b--c", "--", 1, {"a--b--c"}},
        {"a--b--c", "--", 5, {"a", "b", "c"}},
        {"--a---", "--", 0, {"", "a", "-"}},
        {"abc", "", 0, {"abc"}},  // an empty separator splits nothing
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(SplitByString(c.text, c.separator, c.maximum), c.expected)
            << c.text << " at " << c.separator << " max " << c.maximum;
}

TEST(SystemUtilsText, SubstringRangeClampsToTheText)
{
    EXPECT_EQ(SubstringRange("abcdef", 1, 3), "bc");
    EXPECT_EQ(SubstringRange("abcdef", -5, 2), "ab");
    EXPECT_EQ(SubstringRange("abcdef", 4, 100), "ef");
    EXPECT_EQ(SubstringRange("abcdef", 4, 2), "");
    EXPECT_EQ(SubstringRange("abc", 10, 20), "");
}

TEST(SystemUtilsText, FindLastChar)
{
    EXPECT_EQ(FindLastChar("a/b/c", '/', -1), 3);
    EXPECT_EQ(FindLastChar("a/b/c", '/', 3), 1);
    EXPECT_EQ(FindLastChar("a/b/c", '/', 4), 3);
    EXPECT_EQ(FindLastChar("a/b/c", '/', 1), -1);
    EXPECT_EQ(FindLastChar("a/b/c", '/', 100), 3);
    EXPECT_EQ(FindLastChar("abc", '/', -1), -1);
}

TEST(SystemUtilsText, Replace)
{
    std::string text = "a.b.c";
    EXPECT_TRUE(ReplaceFirst(text, ".", "::"));
    EXPECT_EQ(text, "a::b.c");
    EXPECT_FALSE(ReplaceFirst(text, "x", "y"));
    EXPECT_FALSE(ReplaceFirst(text, "", "y"));
    EXPECT_EQ(text, "a::b.c");

    text = "aXbXc";
    ReplaceAll(text, "X", "XX");  // must not loop
    EXPECT_EQ(text, "aXXbXXc");
    ReplaceAll(text, "XX", "");
    EXPECT_EQ(text, "abc");
    ReplaceAll(text, "", "y");
    EXPECT_EQ(text, "abc");
}

TEST(SystemUtilsText, ChangeCase)
{
    std::string text = "Ab1\xC3\x84z";
    ToUpperInPlace(text);
    EXPECT_EQ(text, "AB1\xC3\x84Z");
    ToLowerInPlace(text);
    EXPECT_EQ(text, "ab1\xC3\x84z");

    // Stops at the first zero byte.
    std::string withZero("AB\0CD", 5);
    ToLowerInPlace(withZero);
    EXPECT_EQ(withZero, std::string("ab\0CD", 5));
}

TEST(SystemUtilsText, NumberTests)
{
    struct SCase
    {
        const char* text;
        bool allDigits;
        bool decimal;
    };
    static const SCase kCases[] = {
        {"", true, true},      {"0123", true, true},  {"-12.5", false, true}, {"1.2.3", false, false},
        {"1-2", false, false}, {"-", false, true},    {".", false, true},     {"--1", false, false},
        {" 1", false, false},  {"12a", false, false}, {".5", false, true},    {"-.", false, true},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(IsAllDigits(c.text), c.allDigits) << c.text;
        EXPECT_EQ(IsDecimalNumber(c.text), c.decimal) << c.text;
    }
}

TEST(SystemUtilsText, IndentLines)
{
    struct SCase
    {
        const char* text;
        int32_t spaces;
        const char* expected;
    };
    static const SCase kCases[] = {
        {"a\n\nb", 2, "  a\n\n  b"}, {"a\n", 1, " a\n"}, {"", 4, ""},
        {"\n\n", 4, "\n\n"},         {"x", 0, "x"},      {"x", -3, "x"},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(IndentLines(c.text, c.spaces), c.expected) << ::testing::PrintToString(std::string(c.text));
}

TEST(SystemUtilsText, StringToInteger)
{
    EXPECT_EQ(CharToString('x'), "x");
    EXPECT_EQ(StringToInt64("  -42abc"), -42);
    EXPECT_EQ(StringToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StringToInt64("abc"), 0);
    EXPECT_EQ(StringToInt64(""), 0);
    EXPECT_EQ(StringToInt64("99999999999999999999"), 0);
    EXPECT_EQ(StringToUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(StringToUInt64("x1"), 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Numbers as text

TEST(SystemUtilsNumbers, FixedPointToString)
{
    struct SCase
    {
        int64_t raw;
        int32_t decimals;  // -1: the shortest form
        const char* expected;
    };
    static const SCase kCases[] = {
        {1239, 2, "1.23"},
        {-500, -1, "-0.5"},
        {12000, -1, "12"},
        {1239, -1, "1.239"},
        {1230, -1, "1.23"},
        {1005, -1, "1.005"},
        {0, -1, "0"},
        {-1, -1, "-0.001"},
        {1239, 0, "1"},
        {1239, 1, "1.2"},
        {1200, 3, "1.200"},
        {1200, 7, "1.200"},
        {INT64_MAX, -1, "9223372036854775.807"},
        {INT64_MIN, -1, "-9223372036854775.808"},
    };
    for (const SCase& c : kCases)
    {
        const CFixedPoint value = CFixedPoint::FromRaw(c.raw);
        const std::string text =
            c.decimals < 0 ? FixedPointToString(value) : FixedPointToStringWithDecimals(value, c.decimals);
        EXPECT_EQ(text, c.expected) << c.raw << " with " << c.decimals;
    }
}

TEST(SystemUtilsNumbers, FloatAndDoubleToString)
{
    EXPECT_EQ(FloatToString(2.5f), "2.5");
    EXPECT_EQ(FloatToString(3.0f), "3");
    EXPECT_EQ(FloatToString(0.125f), "0.125");
    EXPECT_EQ(FloatToString(-1.05f), "-1.05");
    EXPECT_EQ(FloatToString(1.0f / 3.0f), "0.333");
    EXPECT_EQ(FloatToStringWithDecimals(2.5f, 2), "2.50");
    EXPECT_EQ(FloatToStringWithDecimals(2.5f, 0), "2");
    EXPECT_EQ(DoubleToString(1e20), "100000000000000000000");
    EXPECT_EQ(DoubleToString(-0.75), "-0.75");
    EXPECT_EQ(DoubleToString2(1.0), "1.00");
    EXPECT_EQ(DoubleToString2(2.345678), "2.35");
    // Texts without three decimals are left alone.
    EXPECT_EQ(DoubleToString(std::numeric_limits<double>::infinity()), "inf");
    // The largest double needs more than any small fixed buffer.
    EXPECT_EQ(DoubleToString(1.7976931348623157e308).size(), 309u);
}

TEST(SystemUtilsNumbers, Fixed15ToString)
{
    EXPECT_EQ(Fixed15ToString(32768), "1");
    EXPECT_EQ(Fixed15ToString(16384), "0.5");
    EXPECT_EQ(Fixed15ToString(-8192), "-0.25");
    EXPECT_EQ(Fixed15ToString(1), "0");  // 0.00003 rounds to 0.000
}

TEST(SystemUtilsNumbers, TextBuffersFollowOneAnother)
{
    char buffer[64];
    char* next = IntToTextBuffer(buffer, sizeof(buffer), -45);
    next = IntToTextBuffer(next, static_cast<size_t>(buffer + sizeof(buffer) - next), 0);
    next = FloatToTextBuffer(next, static_cast<size_t>(buffer + sizeof(buffer) - next), 2.5, -1);
    next = FloatToTextBuffer(next, static_cast<size_t>(buffer + sizeof(buffer) - next), 2.5, 2);
    next = FixedPointToTextBuffer(next, static_cast<size_t>(buffer + sizeof(buffer) - next),
                                  CFixedPoint::FromRaw(-1500), -1);
    next = IntToTextBuffer(next, static_cast<size_t>(buffer + sizeof(buffer) - next), INT32_MIN);
    const char expected[] = "-45\0"
                            "0\0"
                            "2.5\0"
                            "2.50\0"
                            "-1.5\0"
                            "-2147483648";
    ASSERT_EQ(next - buffer, static_cast<ptrdiff_t>(sizeof(expected)));
    EXPECT_EQ(std::string(buffer, sizeof(expected)), std::string(expected, sizeof(expected)));
}

TEST(SystemUtilsNumbers, TextBufferTooSmallGivesEmptyText)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(IntToTextBuffer(buffer, 4, 12345), buffer + 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(IntToTextBuffer(buffer, 4, 123), buffer + 4);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(FloatToTextBuffer(buffer, 4, 1e300, 2), buffer + 1);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(FixedPointToTextBuffer(buffer, 0, CFixedPoint::FromRaw(1), -1), buffer);
}

TEST(SystemUtilsNumbers, ParseFixedPoint)
{
    struct SCase
    {
        const char* text;
        int64_t expected;
    };
    static const SCase kCases[] = {
        {"1.5", 1500},
        {"-0.25", -250},
        {"2.3456", 2345},
        {"7", 7000},
        {"-0.5", -500},
        {"-3.75", -3750},
        {"0.001", 1},
        {".5", 500},
        {"-.5", -500},
        {"", 0},
        {"abc", 0},
        {"12abc", 12000},
        {"  -2.5", -2500},
        {"+4.2", 4200},
        {"1.99999999999999999999", 1999},  // long fractions are cut, never overflow
        {"1.5 ", 1500},                    // the fraction ends at the first non-digit
        {"1.5e3", 1500},
        {"2147483647", 2147483647000},
        {"99999999999", 2147483647000},  // the integer part is held to 32 bits
        {"-99999999999.5", -2147483648500},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(ParseFixedPoint(c.text).GetRaw(), c.expected) << c.text;
    EXPECT_EQ(ParseFixedPoint(nullptr).GetRaw(), 0);
}

TEST(SystemUtilsNumbers, ParseAndPrintRoundTrip)
{
    static const int64_t kValues[] = {0, 1, -1, 999, -999, 1000, 123456, -98765, 2147483647999};
    for (int64_t raw : kValues)
        EXPECT_EQ(ParseFixedPoint(FixedPointToString(CFixedPoint::FromRaw(raw)).c_str()).GetRaw(), raw) << raw;
}

// ---------------------------------------------------------------------------------------------------------------
// Threads and dates

TEST(SystemUtilsThreads, RecordIsPerThreadWithIncreasingNumbers)
{
    SThreadInfo* first = nullptr;
    int32_t firstNumber = 0;
    int32_t secondNumber = 0;
    std::string secondNameAtStart = "unset";
    bool secondIsMain = true;
    std::thread([&] {
        first = &GetCurrentThreadInfo();
        firstNumber = first->m_ThreadNumber;
        EXPECT_EQ(&GetCurrentThreadInfo(), first);  // created once
    }).join();
    std::thread([&] {
        const SThreadInfo& info = GetCurrentThreadInfo();
        secondNumber = info.m_ThreadNumber;
        secondNameAtStart = info.m_Name;
        secondIsMain = info.m_IsMainThread;
    }).join();
    EXPECT_GT(secondNumber, firstNumber);
    EXPECT_EQ(secondNameAtStart, "");
    EXPECT_FALSE(secondIsMain);

    // A fresh record starts over: empty name, not main, a new number.
    std::thread([] {
        SetCurrentThreadName("Old");
        SetCurrentThreadIsMain(true);
        const int32_t oldNumber = GetCurrentThreadInfo().m_ThreadNumber;
        const SThreadInfo& info = InitCurrentThreadInfo();
        EXPECT_TRUE(info.m_Created);
        EXPECT_EQ(info.m_Name, "");
        EXPECT_FALSE(info.m_IsMainThread);
        EXPECT_GT(info.m_ThreadNumber, oldNumber);
    }).join();
}

TEST(SystemUtilsThreads, NameIsKeptInFullAndCutForTheSystem)
{
    std::string recordName;
    std::string systemName;
    std::thread([&] {
        SetCurrentThreadName("CMarrunSession::_InternalUpdate");
        recordName = GetCurrentThreadName();
        systemName = PlatformGetCurrentThreadName();
    }).join();
    EXPECT_EQ(recordName, "CMarrunSession::_InternalUpdate");
    EXPECT_EQ(systemName, "CMarrunSession:");

    std::thread([&] {
        SetCurrentThreadName("x");
        SetCurrentThreadName(nullptr);
        recordName = GetCurrentThreadName();
    }).join();
    EXPECT_EQ(recordName, "");
}

TEST(SystemUtilsDates, GetMonthName)
{
    struct SCase
    {
        int32_t month;
        const char* full;
        const char* shortName;
    };
    static const SCase kCases[] = {
        {0, "January", "Jan"},
        {1, "February", "Feb"},
        {2, "March", "Mar"},
        {3, "April", "Apr"},
        {4, "May", "May"},
        {5, "June", "Jun"},
        {6, "July", "Jul"},
        {7, "August", "Aug"},
        {8, "September", "Sep"},
        {9, "October", "Oct"},
        {10, "November", "Nov"},
        {11, "December", "Dec"},
        {-1, "", ""},
        {12, "", ""},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_STREQ(GetMonthName(c.month, false), c.full) << c.month;
        EXPECT_STREQ(GetMonthName(c.month, true), c.shortName) << c.month;
    }
}

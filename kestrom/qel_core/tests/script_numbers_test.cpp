// The reader's number conversions take short cuts for plain decimals; every result must equal the standard
// conversion's, bit for bit, since saves and commands must read the same everywhere.
#include "parser/script_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void ExpectSameFloat(const std::string& text)
{
    char* end = nullptr;
    const float expected = std::strtof(text.c_str(), &end);
    const bool expectedRead = end != text.c_str();
    float actual = 12345.0f;
    const bool read = NScriptNumbers::ScanFloat(text.c_str(), actual);
    ASSERT_EQ(read, expectedRead) << text;
    if (read)
    {
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(actual)) << text;
        else
            ASSERT_EQ(Bits(actual), Bits(expected)) << text;
    }
    else
    {
        EXPECT_EQ(actual, 12345.0f) << text;
    }
}

void ExpectSameIntegers(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    for (int base : {0, 10})
    {
        const long long expected = std::strtoll(begin, &end, base);
        int64_t actual = -1;
        ASSERT_EQ(NScriptNumbers::ScanInt64(begin, base, actual), end != begin) << text << " base " << base;
        if (end != begin)
        {
            ASSERT_EQ(actual, expected) << text << " base " << base;
        }
    }
    const unsigned long long expectedUnsigned = std::strtoull(begin, &end, 10);
    uint32_t actualUnsigned = 0;
    ASSERT_EQ(NScriptNumbers::ScanUnsigned(begin, 10, actualUnsigned), end != begin) << text;
    if (end != begin)
    {
        ASSERT_EQ(actualUnsigned, static_cast<uint32_t>(expectedUnsigned)) << text;
    }
    int32_t actualInt = 0;
    const long long expectedInt = std::strtoll(begin, &end, 0);
    ASSERT_EQ(NScriptNumbers::ScanInt(begin, actualInt), end != begin) << text;
    if (end != begin)
    {
        ASSERT_EQ(actualInt, static_cast<int32_t>(expectedInt)) << text;
    }
}
}  // namespace

TEST(ScriptNumbersTest, SpecialTexts)
{
    const char* texts[] = {"",
                           "-",
                           "+",
                           ".",
                           "-.",
                           "0",
                           "-0",
                           "0.000000",
                           "-0.000000",
                           ".5",
                           "5.",
                           "1e5",
                           "1.5e-3",
                           "0x1p3",
                           "inf",
                           "-nan",
                           " 12",
                           "\t-3.5",
                           "12abc",
                           "1.2.3",
                           "007",
                           "010",
                           "0x1F",
                           "08",
                           "-0x10",
                           "99999999999999999999",
                           "4294967296",
                           "-1",
                           "340282346638528859811704183484516925440.000000",
                           "1e39",
                           "1e-46",
                           "0.000000000000000000000000000000000000011754943",
                           "16777217",
                           "16777216.5",
                           "9007199254740993",
                           "9007199254740992.5",
                           "0.1",
                           "0.2",
                           "0.30000001192092896"};
    for (const char* text : texts)
    {
        ExpectSameFloat(text);
        ExpectSameIntegers(text);
    }
}

TEST(ScriptNumbersTest, RandomDecimalsMatchTheStandardConversions)
{
    std::mt19937_64 random(424242u);
    const char suffixes[] = {'\0', '\0', '\0', ' ', 'e', 'x', 'a', '.', '}'};
    for (int32_t round = 0; round < 200000; ++round)
    {
        std::string text;
        const uint64_t shape = random();
        if (shape % 4 == 0)
            text += '-';
        const int32_t integerDigits = static_cast<int32_t>(random() % 21);
        for (int32_t i = 0; i < integerDigits; ++i)
            text += static_cast<char>('0' + random() % 10);
        if (shape % 3 != 0)
        {
            text += '.';
            const int32_t fractionDigits = static_cast<int32_t>(random() % 26);
            for (int32_t i = 0; i < fractionDigits; ++i)
                text += static_cast<char>('0' + (random() % 3 == 0 ? 0 : random() % 10));
        }
        const char suffix = suffixes[random() % sizeof(suffixes)];
        if (suffix)
            text += suffix;
        ExpectSameFloat(text);
        ExpectSameIntegers(text);
    }
}

// The texts the writers make: "%f" and "%.3f" of floats, and decimals right at the halfway point of two floats.
TEST(ScriptNumbersTest, WrittenFloatsAndHalfwayPointsMatchTheStandardConversion)
{
    std::mt19937 random(99u);
    char text[512];
    for (int32_t round = 0; round < 100000; ++round)
    {
        uint32_t bits = static_cast<uint32_t>(random());
        if (round % 2 == 0)
            bits = (bits & 0x807FFFFFu) | ((100u + random() % 60u) << 23);  // ordinary magnitudes
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value))
            continue;
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        ExpectSameFloat(text);
        std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(value));
        ExpectSameFloat(text);
        const double halfway =
            (static_cast<double>(value) + static_cast<double>(std::nextafter(value, INFINITY))) / 2.0;
        for (int32_t digits : {9, 12, 15, 17})
        {
            std::snprintf(text, sizeof(text), "%.*f", digits, halfway);
            ExpectSameFloat(text);
        }
    }
}

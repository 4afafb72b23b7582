#include "defines_container.h"

#include "files/file.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// Reads one defines file from text into the container, as the registry does for each file.
void ReadDefines(CDefinesContainer& container, const std::string& text, const char* name)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName(name);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    container.Read(reader);
}

class DefinesContainerTest : public CRecordingLoggerTest
{
protected:
    CDefinesContainer m_Container;
};

TEST_F(DefinesContainerTest, TablesPerGroupStatementWithTheirFile)
{
    ReadDefines(m_Container, "NGame = { START = 1444.11.11 MAX = 5 LIST = { 1 2 3 } }\nNAI = { X = \"a b\" }\n",
                "common/defines/00.txt");
    ASSERT_EQ(m_Container.GetTables().GetSize(), 2);
    const CDefinesTable& game = *m_Container.GetTables()[0];
    EXPECT_EQ(game.GetName(), "NGame");
    EXPECT_EQ(game.GetFileName(), "common/defines/00.txt");
    ASSERT_EQ(game.GetSingleValues().GetSize(), 2);
    EXPECT_STREQ(game.GetSingleValues()[0].m_Value.GetText(), "1444.11.11");
    ASSERT_EQ(game.GetArrayValues().GetSize(), 1);
    EXPECT_EQ(game.GetArrayValues()[0].m_Values.GetSize(), 3);

    std::string text;
    EXPECT_TRUE(m_Container.ReadStringDefine("NAI", "X", text));
    EXPECT_EQ(text, "a b");
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(DefinesContainerTest, LaterFileOverridesDefineByDefine)
{
    ReadDefines(m_Container, "NGame = { A = 1 B = 2 C = 3 }", "first.txt");
    ReadDefines(m_Container, "NGame = { A = 10 C = oops }", "second.txt");
    int32_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(m_Container.ReadIntDefine("NGame", "A", a));
    EXPECT_TRUE(m_Container.ReadIntDefine("NGame", "B", b));
    // A value that does not parse falls back to the earlier table's.
    EXPECT_TRUE(m_Container.ReadIntDefine("NGame", "C", c));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Group names and define names match exactly.
    int32_t untouched = 77;
    EXPECT_FALSE(m_Container.ReadIntDefine("ngame", "A", untouched));
    EXPECT_FALSE(m_Container.ReadIntDefine("NGame", "a", untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define A in table ngame or wrong format"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define a in table NGame or wrong format"), 1);
}

TEST_F(DefinesContainerTest, TypedSingleValues)
{
    ReadDefines(m_Container, "N = { F = 1.5 B = yes P = -0.25 BAD = abc }", "t.txt");
    float f = 0;
    bool b = false;
    CFixedPoint p;
    EXPECT_TRUE(m_Container.ReadFloatDefine("N", "F", f));
    EXPECT_TRUE(m_Container.ReadBoolDefine("N", "B", b));
    EXPECT_TRUE(m_Container.ReadFixedPointDefine("N", "P", p));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(b);
    EXPECT_EQ(p.GetRaw(), -250);

    int32_t bad = 4;
    float badFloat = 2.0f;
    EXPECT_FALSE(m_Container.ReadIntDefine("N", "BAD", bad));
    EXPECT_FALSE(m_Container.ReadFloatDefine("N", "BAD", badFloat));
    EXPECT_FALSE(m_Container.ReadBoolDefine("N", "F", b));
    EXPECT_EQ(bad, 4);
    EXPECT_EQ(badFloat, 2.0f);
    EXPECT_TRUE(b);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define BAD in table N or wrong format"), 2);
}

TEST_F(DefinesContainerTest, SingleAndArrayLookupsOfTheWrongShape)
{
    ReadDefines(m_Container, "N = { KEY = { 1 2 } ONE = 3 }", "t.txt");
    int32_t value = 9;
    EXPECT_FALSE(m_Container.ReadIntDefine("N", "KEY", value));
    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(lines.size(), 2u) << m_Log.Dump();
    EXPECT_NE(
        lines[0].find("Looking for a single value KEY in N, but scripted as an array, won't assign until changed"),
        std::string::npos);
    EXPECT_NE(lines[1].find("Could not find define KEY in table N or wrong format"), std::string::npos);
    m_Log.Clear();

    CQelArray<int32_t> items;
    EXPECT_FALSE(m_Container.ReadIntArrayDefine("N", "ONE", items));
    EXPECT_TRUE(m_Log.Contains("Looking for a array value ONE in N, but scripted as a single value"));
}

TEST_F(DefinesContainerTest, ArraysAndVectors)
{
    ReadDefines(
        m_Container,
        "N = { I = { 1 0x10 -3 } F = { 0.5 2 } F4 = { 1 2 3 4 } I2 = { 7 8 } THREE = { 1 2 3 } MIX = { 1 x } }\n"
        "NCamera = { START_LOOK_AT = { 1.5 0 -2 } }",
        "t.txt");
    CQelArray<int32_t> ints;
    ASSERT_TRUE(m_Container.ReadIntArrayDefine("N", "I", ints));
    ASSERT_EQ(ints.GetSize(), 3);
    EXPECT_EQ(ints[1], 16);
    EXPECT_EQ(ints[2], -3);

    CVector2f two;
    CVector4f four;
    CVector2i twoInts;
    CVector3f lookAt;
    EXPECT_TRUE(m_Container.ReadVector2fDefine("N", "F", two));
    EXPECT_TRUE(m_Container.ReadVector4fDefine("N", "F4", four));
    EXPECT_TRUE(m_Container.ReadVector2iDefine("N", "I2", twoInts));
    EXPECT_TRUE(m_Container.ReadCameraStartLookAt(lookAt));
    EXPECT_EQ(two, (CVector2f{0.5f, 2.0f}));
    EXPECT_EQ(four, (CVector4f{1, 2, 3, 4}));
    EXPECT_EQ(twoInts, (CVector2i{7, 8}));
    EXPECT_EQ(lookAt, (CVector3f{1.5f, 0, -2}));
    EXPECT_EQ(m_Log.GetText(), "");

    // Wrong count: logged, output kept.
    CVector2f kept{9, 9};
    EXPECT_FALSE(m_Container.ReadVector2fDefine("N", "THREE", kept));
    EXPECT_EQ(kept, (CVector2f{9, 9}));
    EXPECT_TRUE(m_Log.Contains("Malformed CVector2x in N::THREE, should have 2 values"));
    m_Log.Clear();

    // Missing altogether: both messages.
    EXPECT_FALSE(m_Container.ReadVector2iDefine("N", "NONE", twoInts));
    EXPECT_TRUE(m_Log.Contains("Could not find define NONE in table N or wrong format"));
    EXPECT_TRUE(m_Log.Contains("Malformed CVector2x in N::NONE"));
    m_Log.Clear();

    // An item that does not parse leaves the array as it was.
    CQelArray<float> floats;
    floats.Add(42.0f);
    EXPECT_FALSE(m_Container.ReadFloatArrayDefine("N", "MIX", floats));
    ASSERT_EQ(floats.GetSize(), 1);
    EXPECT_EQ(floats[0], 42.0f);
}

TEST_F(DefinesContainerTest, ColorDefinesAreHsv)
{
    ReadDefines(m_Container, "N = { RED = { 0 1 1 } HALF = { 0 1 1 0.5 } SHORT = { 0 1 } }", "t.txt");
    CVector4f color;
    EXPECT_TRUE(m_Container.ReadColorDefine("N", "RED", color));
    EXPECT_EQ(color, (CVector4f{1, 0, 0, 1}));
    EXPECT_TRUE(m_Container.ReadColorDefine("N", "HALF", color));
    EXPECT_EQ(color, (CVector4f{1, 0, 0, 0.5f}));
    EXPECT_FALSE(m_Container.ReadColorDefine("N", "SHORT", color));
    EXPECT_EQ(color, (CVector4f{1, 0, 0, 0.5f}));
    EXPECT_TRUE(m_Log.Contains("Malformed Color in N::SHORT, should have 3 or 4 values as hsv"));
}

TEST_F(DefinesContainerTest, ScriptedVariablesAreResolved)
{
    ReadDefines(m_Container, "@base = 12\n@pair = 0.25\nN = { V = @base L = { @base 3 @pair } }", "t.txt");
    int32_t value = 0;
    EXPECT_TRUE(m_Container.ReadIntDefine("N", "V", value));
    EXPECT_EQ(value, 12);
    CQelArray<float> items;
    ASSERT_TRUE(m_Container.ReadFloatArrayDefine("N", "L", items));
    ASSERT_EQ(items.GetSize(), 3);
    EXPECT_EQ(items[0], 12.0f);
    EXPECT_EQ(items[2], 0.25f);
}

TEST_F(DefinesContainerTest, BadStatementsReportFileAndLine)
{
    // A top-level value that is no group is refused instead of swallowing the rest of the file.
    ReadDefines(m_Container, "N = { A = 1 }\nSTRAY = 5\nM = { B = 2 }\n", "common/defines/bad.txt");
    ASSERT_EQ(m_Container.GetTables().GetSize(), 2);
    EXPECT_EQ(m_Container.GetTables()[1]->GetName(), "M");
    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(lines.size(), 1u) << m_Log.Dump();
    EXPECT_NE(lines[0].find("Unexpected token: STRAY"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("common/defines/bad.txt"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("line: 2"), std::string::npos) << lines[0];
}

TEST_F(DefinesContainerTest, DefineWithoutEqualsSignIsRefused)
{
    // The previous statement's value must not be stored under the key that has none of its own.
    ReadDefines(m_Container, "N = {\n\tA = 7\n\tB 8\n\tC = 9\n}\n", "common/defines/x.txt");
    ASSERT_EQ(m_Container.GetTables().GetSize(), 1);
    EXPECT_EQ(m_Container.GetTables()[0]->FindSingleValue("B"), nullptr);
    ASSERT_NE(m_Container.GetTables()[0]->FindSingleValue("A"), nullptr);
    EXPECT_TRUE(m_Log.GetText().find("Expected \"=\" after define [B]") != std::string::npos) << m_Log.Dump();
}

TEST_F(DefinesContainerTest, UnclosedArrayEndsAtTheEndOfInput)
{
    ReadDefines(m_Container, "N = { A = { 1 2", "t.txt");
    ASSERT_EQ(m_Container.GetTables().GetSize(), 1);
    CQelArray<int32_t> items;
    EXPECT_TRUE(m_Container.ReadIntArrayDefine("N", "A", items));
    EXPECT_EQ(items.GetSize(), 2);
}

// Fixed-point thousandths by the rules of the define: the integer part as "%lli" reads it, then up to three digits
// after the point.
int64_t ExpectedThousandths(const char* text, long long whole)
{
    int64_t fraction = 0;
    int32_t digits = 0;
    if (const char* dot = std::strchr(text, '.'))
    {
        for (const char* digit = dot + 1; digits < 3 && std::isdigit(static_cast<unsigned char>(*digit)); ++digit)
        {
            fraction = fraction * 10 + (*digit - '0');
            ++digits;
        }
    }
    for (; digits < 3; ++digits)
        fraction *= 10;
    const bool negative = whole < 0 || (whole == 0 && text[0] == '-');
    return whole * 1000 + (negative ? -fraction : fraction);
}

TEST_F(DefinesContainerTest, NumbersReadAsTheCConversionsDoAndTrailingTextIsReported)
{
    const char* const kTexts[] = {"0x10", "010", "08", "7.9", "12abc", "-0.5", "1.2345", "+3", "1e3"};
    std::string text = "N = {\n";
    for (size_t index = 0; index < std::size(kTexts); ++index)
        text += "\tV" + std::to_string(index) + " = \"" + kTexts[index] + "\"\n";
    ReadDefines(m_Container, text + "}\n", "common/defines/numbers.txt");

    for (size_t index = 0; index < std::size(kTexts); ++index)
    {
        const char* number = kTexts[index];
        const std::string key = "V" + std::to_string(index);
        const std::string warning =
            "Define N::" + key + " in 'common/defines/numbers.txt' reads only the number at the start of";

        // "%i" and "%f": the value sscanf gives, and the warning exactly when sscanf leaves text unread.
        auto checkConversion = [&](auto scanned, const char* format, auto read) {
            int length = 0;
            ASSERT_EQ(std::sscanf(number, format, &scanned, &length), 1) << number;
            decltype(scanned) value = -1;
            m_Log.Clear();
            EXPECT_TRUE((m_Container.*read)("N", key.c_str(), value)) << number;
            EXPECT_EQ(value, scanned) << number;
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, warning), number[length] != '\0' ? 1 : 0) << number << "\n"
                                                                                               << m_Log.Dump();
        };
        checkConversion(int32_t{0}, "%i%n", &CDefinesContainer::ReadIntDefine);
        checkConversion(0.0f, "%f%n", &CDefinesContainer::ReadFloatDefine);

        long long whole = 0;
        int wholeLength = 0;
        ASSERT_EQ(std::sscanf(number, "%lli%n", &whole, &wholeLength), 1) << number;
        // The digits of the fraction are read (also those past the third, which the value leaves out).
        const char* rest = number + wholeLength;
        if (*rest == '.')
        {
            ++rest;
            while (std::isdigit(static_cast<unsigned char>(*rest)))
                ++rest;
        }
        CFixedPoint fixedValue;
        m_Log.Clear();
        EXPECT_TRUE(m_Container.ReadFixedPointDefine("N", key.c_str(), fixedValue)) << number;
        EXPECT_EQ(fixedValue.GetRaw(), ExpectedThousandths(number, whole)) << number;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, warning), *rest != '\0' ? 1 : 0) << number << "\n" << m_Log.Dump();
    }
}

TEST_F(DefinesContainerTest, EmptyNumbersFallBackAndAreLogged)
{
    // The C conversions report the end of the input for an empty text, which would count as a value.
    ReadDefines(m_Container, "N = { EARLIER = 4 }", "common/defines/a.txt");
    ReadDefines(m_Container, "N = { EARLIER = \"\" ONLY = \" \" LIST = { 1 \"\" 3 } }", "common/defines/b.txt");
    int32_t intValue = 7;
    float floatValue = 7;
    CFixedPoint fixedValue = CFixedPoint::FromInt(7);
    EXPECT_FALSE(m_Container.ReadIntDefine("N", "ONLY", intValue));
    EXPECT_FALSE(m_Container.ReadFloatDefine("N", "ONLY", floatValue));
    EXPECT_FALSE(m_Container.ReadFixedPointDefine("N", "ONLY", fixedValue));
    EXPECT_EQ(intValue, 7);
    EXPECT_EQ(floatValue, 7.0f);
    EXPECT_EQ(fixedValue.GetRaw(), 7000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define N::ONLY in 'common/defines/b.txt' has an empty value"), 3);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define ONLY in table N or wrong format"), 3);

    m_Log.Clear();
    EXPECT_TRUE(m_Container.ReadFixedPointDefine("N", "EARLIER", fixedValue));
    EXPECT_EQ(fixedValue.GetRaw(), 4000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define N::EARLIER in 'common/defines/b.txt' has an empty value"), 1);

    CQelArray<int32_t> items;
    items.Add(9);
    EXPECT_FALSE(m_Container.ReadIntArrayDefine("N", "LIST", items));
    ASSERT_EQ(items.GetSize(), 1);
    EXPECT_EQ(items[0], 9);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define N::LIST in 'common/defines/b.txt' has an empty value"), 1);
}

TEST_F(DefinesContainerTest, ListsWithTooFewItemsOrTrailingText)
{
    ReadDefines(m_Container, "N = { RANGE = { 16 60 } }", "common/defines/a.txt");
    ReadDefines(m_Container, "N = { RANGE = { 18 } ITEMS = { 1 \"2x\" 3 } }", "common/defines/b.txt");
    CQelArray<int32_t> range;
    // The later list is too short for its readers: the earlier file's stands.
    EXPECT_TRUE(m_Container.ReadIntArrayDefine("N", "RANGE", range, 2));
    ASSERT_EQ(range.GetSize(), 2);
    EXPECT_EQ(range[0], 16);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "Define N::RANGE in 'common/defines/b.txt' lists 1 values, fewer than the 2 it needs"),
              1)
        << m_Log.Dump();
    // Without a count the short list is taken.
    EXPECT_TRUE(m_Container.ReadIntArrayDefine("N", "RANGE", range));
    EXPECT_EQ(range.GetSize(), 1);

    m_Log.Clear();
    CQelArray<float> items;
    EXPECT_TRUE(m_Container.ReadFloatArrayDefine("N", "ITEMS", items));
    ASSERT_EQ(items.GetSize(), 3);
    EXPECT_EQ(items[1], 2.0f);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define N::ITEMS in 'common/defines/b.txt' reads only the number at "
                                             "the start of \"2x\", not \"x\""),
              1)
        << m_Log.Dump();
}
}  // namespace

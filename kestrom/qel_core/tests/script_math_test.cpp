#include "parser/script_math.h"

#include "files/qel_murmur_hash.h"
#include "parser_test_log.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// Keeps the value token of every statement "v = ..."; other keys are unexpected.
struct SValueCatcher : public CPersistent
{
    std::vector<SScriptToken> m_Values;

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (std::string(reader.GetKey().GetText()) != "v")
            return CPersistent::ReadMember(reader, key);
        m_Values.push_back(reader.GetValue());
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            SValueCatcher nested;
            nested.Read(reader);
            m_Values.insert(m_Values.end(), nested.m_Values.begin(), nested.m_Values.end());
        }
        return true;
    }
};

std::string Describe(const SScriptToken& token)
{
    return std::to_string(token.m_Type) + ":" + token.GetText();
}
}  // namespace

TEST(InlineMathTest, Expressions)
{
    struct SCase
    {
        const char* expression;
        bool evaluates;
        int64_t thousandths;
    };
    const SCase cases[] = {
        {"2+3*4", true, 14000},
        {"(1+2)*3", true, 9000},
        {"10/4", true, 2500},
        {"1/3", true, 333},
        {"-1/3", true, -333},
        {"2/3", true, 666},
        {"-2*3", true, -6000},
        {"2*-3", true, -6000},
        {"2--3", true, 5000},
        {"2-3", true, -1000},
        {"8-2-1", true, 5000},
        {"7/2*2", true, 7000},
        {"1.5*1.5", true, 2250},
        {"0.001*0.001", true, 0},
        {"2.0625", true, 2063},
        {"0.1+0.2", true, 300},
        {"((2))", true, 2000},
        {"1+2)", true, 3000},
        // A sign without a number is dropped with the character after it.
        {"-(1)", true, 1000},
        {"1/0", true, INLINE_MATH_DIVISION_FAILED},
        {"5/(2-2)", true, INLINE_MATH_DIVISION_FAILED},
        {"9999999999999/2", true, INLINE_MATH_DIVISION_FAILED},
        {"99999999999999999999999", true, INT64_MAX},
        {"-99999999999999999999999", true, INT64_MIN},
        {"1+", false, 0},
        {"*3", false, 0},
        {"()", false, 0},
        {"(1+2", false, 0},
        {"1 2", false, 0},
        {"", false, 0},
        {"1e5", false, 0},
    };
    for (const SCase& c : cases)
    {
        CFixedPoint result = CFixedPoint::FromRaw(-77);
        EXPECT_EQ(EvaluateInlineMath(c.expression, result), c.evaluates) << c.expression;
        EXPECT_EQ(result.GetRaw(), c.evaluates ? c.thousandths : -77) << c.expression;
    }
}

TEST(InlineMathTest, DivisionProblemsAreCounted)
{
    struct SCase
    {
        const char* expression;
        int32_t byZero;
        int32_t outOfRange;
    };
    const SCase cases[] = {{"1/0", 1, 0}, {"1/0+2/0", 2, 0}, {"9999999999999/2", 0, 1}, {"4/2", 0, 0}};
    for (const SCase& c : cases)
    {
        CFixedPoint result;
        SInlineMathIssues issues;
        EXPECT_TRUE(EvaluateInlineMath(c.expression, result, &issues)) << c.expression;
        EXPECT_EQ(issues.m_DivisionsByZero, c.byZero) << c.expression;
        EXPECT_EQ(issues.m_DivisionsOutOfRange, c.outOfRange) << c.expression;
    }
}

// The arithmetic wraps in 64 bits like two's complement on every machine; it never traps.
TEST(InlineMathTest, TokenArithmeticWraps)
{
    auto evaluate = [](std::initializer_list<SInlineMathToken> list) {
        CQelArray<SInlineMathToken> tokens;
        for (const SInlineMathToken& token : list)
            tokens.Add(token);
        CFixedPoint result;
        EXPECT_TRUE(EvaluateInlineMathTokens(tokens, result));
        return result.GetRaw();
    };
    const SInlineMathToken maximum{INLINE_MATH_NUMBER, INT64_MAX};
    const SInlineMathToken one{INLINE_MATH_NUMBER, 1};
    EXPECT_EQ(evaluate({maximum, {INLINE_MATH_ADD, 0}, one}), INT64_MIN);
    EXPECT_EQ(evaluate({{INLINE_MATH_NUMBER, INT64_MIN}, {INLINE_MATH_SUBTRACT, 0}, one}), INT64_MAX);
    EXPECT_EQ(evaluate({maximum, {INLINE_MATH_MULTIPLY, 0}, {INLINE_MATH_NUMBER, 2000}}),
              static_cast<int64_t>(static_cast<uint64_t>(INT64_MAX) * 2000u) / 1000);
    EXPECT_EQ(evaluate({{INLINE_MATH_NUMBER, INT64_MIN}, {INLINE_MATH_DIVIDE, 0}, {INLINE_MATH_NUMBER, -1}}),
              INLINE_MATH_DIVISION_FAILED);

    CQelArray<SInlineMathToken> unknownKind;
    unknownKind.Add(SInlineMathToken{7, 0});
    CFixedPoint result;
    EXPECT_FALSE(EvaluateInlineMathTokens(unknownKind, result));
}

TEST(InlineMathTest, ResolvedValues)
{
    struct SCase
    {
        const char* text;
        std::string expected;  // type:text of the value of v
        std::vector<const char*> logged;
    };
    const SCase cases[] = {
        {"v = @[ 2 + 3 * 4 ]", "13:14", {}},
        {"v = @[(1+2)*3]", "13:9", {}},
        {"v = @[10/4]", "13:2.5", {}},
        {"v = @[1/3]", "13:0.333", {}},
        {"v = @[-2*3]", "13:-6", {}},
        {"v = @[2-3]", "13:-1", {}},
        {"v = @[1/0]",
         "13:4294967.295",
         {"Division by zero in advanced statement [1/0], the result is 4294967.295 at  file: test.txt line: 1"}},
        {"@x = 1.5\nv = @[x*2]", "13:3", {}},
        {"@x = 1.5\nv = @x", "12:1.5", {}},
        {"@x = @[2*3]\nv = @x", "13:6", {}},
        {"@a = 2 @b = @a v = @[a*b]", "13:4", {}},
        {"@s = hello\nv = @[s+1]", "13:1", {"Variable s is not a number.  file: test.txt line: 2"}},
        {"v = @[y+1]",
         "12:0",
         {"unknown variable [y].  file: test.txt line: 1", "Failed to parse advanced statement at  file: test.txt"}},
        {"v = @[1,5]", "13:15", {"Invalid character ',' in advanced statement at  file: test.txt line: 1"}},
        {"v = @[1+]", "12:0", {"Failed to parse advanced statement at  file: test.txt line: 1"}},
        {"v = \"@[1+1]\"", "15:@[1+1]", {}},
        {"v = @undefined", "15:@undefined", {}},
        {"v = @[]", "15:@[]", {}},
    };
    for (const SCase& c : cases)
    {
        CScopedParserTestLog log;
        CScriptSource source(c.text, false);
        SValueCatcher catcher;
        EXPECT_TRUE(catcher.Read(source.Reader())) << c.text;
        ASSERT_EQ(catcher.m_Values.size(), 1u) << c.text;
        EXPECT_EQ(Describe(catcher.m_Values[0]), c.expected) << c.text;
        const std::string text = log.GetText();
        EXPECT_EQ(log.CountErrors(), c.logged.size()) << c.text << "\n" << text;
        for (const char* line : c.logged)
            EXPECT_NE(text.find(line), std::string::npos) << c.text << "\n" << text;
    }
}

TEST(InlineMathTest, VariablesCannotBeRedefinedOrBadlyNamed)
{
    struct SCase
    {
        const char* text;
        const char* logged;
    };
    const SCase cases[] = {
        {"@x = 1\n@x = 2\nv = @x", "Variable name x is already taken.  file: test.txt line: 2"},
        {"@x = 1\n@1x = 3\nv = @x",
         "Invalid variable name [1x]. Variable names must start with a letter and only contain letters, numbers, or "
         "under scores.  file: test.txt line: 2"},
        {"@x = 1\n@x-y = 3\nv = @x", "Invalid variable name [x-y]."},
    };
    for (const SCase& c : cases)
    {
        CScopedParserTestLog log;
        CScriptSource source(c.text, false);
        SValueCatcher catcher;
        // The "=" after the refused name is read as a key of its own, which the object does not know.
        EXPECT_FALSE(catcher.Read(source.Reader())) << c.text;
        const std::string text = log.GetText();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_NE(text.find("Unexpected token: =, near line: 2"), std::string::npos) << text;
        ASSERT_EQ(catcher.m_Values.size(), 1u) << c.text;
        EXPECT_EQ(Describe(catcher.m_Values[0]), "12:1") << c.text;
    }
}

TEST(InlineMathTest, VariablesReachNestedBlocksAndStayWithTheirReader)
{
    {
        CScriptSource source("@x = 5\nv = { v = @x v = @[x*x] }", false);
        SValueCatcher catcher;
        EXPECT_TRUE(catcher.Read(source.Reader()));
        ASSERT_EQ(catcher.m_Values.size(), 3u);
        EXPECT_EQ(Describe(catcher.m_Values[1]), "12:5");
        EXPECT_EQ(Describe(catcher.m_Values[2]), "13:25");
        ASSERT_EQ(source.Reader().GetVariables().size(), 1u);
        EXPECT_EQ(source.Reader().GetVariables()[0].m_Name, "x");
        EXPECT_EQ(source.Reader().GetVariables()[0].m_Hash, MurmurHashCString("x"));
    }
    CScriptSource other("v = @x", false);
    SValueCatcher catcher;
    EXPECT_TRUE(catcher.Read(other.Reader()));
    ASSERT_EQ(catcher.m_Values.size(), 1u);
    EXPECT_EQ(Describe(catcher.m_Values[0]), "15:@x");
}

// An expression's value feeds the number getters like any written number.
TEST(InlineMathTest, ResolvedValuesReachTheGetters)
{
    CScriptSource source("@half = 0.5\ncount = @[half*10]\n", false);
    struct SCount : public CPersistent
    {
        int32_t m_Count = 0;
        CFixedPoint m_Fixed;
        bool ReadMember(CReader& reader, int32_t key) override
        {
            reader.GetInt64Value(m_Fixed);
            return reader.GetIntValue(m_Count);
        }
    } count;
    EXPECT_TRUE(count.Read(source.Reader()));
    EXPECT_EQ(count.m_Count, 5);
    EXPECT_EQ(count.m_Fixed.GetRaw(), 5000);
}

#include "parser/lexer.h"

#include "parser/token_tree.h"
#include "parser_test_files.h"
#include "parser_test_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A token as "type:text", with a leading '"' when the quoted flag is set.
std::string Describe(const SScriptToken& token)
{
    return (token.m_Quoted ? "\"" : "") + std::to_string(token.m_Type) + ":" + token.GetText();
}

std::vector<std::string> LexAll(CLexer& lexer)
{
    std::vector<std::string> tokens;
    while (lexer.NextToken() == 1)
    {
        tokens.push_back(Describe(lexer.GetCurrentToken()));
        if (tokens.size() > 10000)
            break;
    }
    return tokens;
}

enum class ESource
{
    Memory,
    Stream,
};

std::vector<std::string> LexText(const std::string& text, ESource source)
{
    if (source == ESource::Memory)
    {
        CExactMemoryFile file(text);
        CTextLexer lexer(file.Get());
        return LexAll(lexer);
    }
    CStreamTestFile file(text);
    CTextLexer lexer(&file);
    return LexAll(lexer);
}

class TextLexerTest : public testing::TestWithParam<ESource>
{
};

INSTANTIATE_TEST_SUITE_P(Sources, TextLexerTest, testing::Values(ESource::Memory, ESource::Stream),
                         [](const testing::TestParamInfo<ESource>& info) {
                             return info.param == ESource::Memory ? std::string("Memory") : std::string("Stream");
                         });

using Tokens = std::vector<std::string>;

TEST_P(TextLexerTest, SplitsWordsOperatorsAndDelimiters)
{
    struct SCase
    {
        const char* m_Text;
        Tokens m_Tokens;
    };
    const SCase kCases[] = {
        {"foo=bar", {"15:foo", "1:=", "15:bar"}},
        {"size >= 3", {"47:size", "971:>=", "12:3"}},
        {"a!=b", {"431:a", "1372:!=", "430:b"}},
        {"!x", {"1371:!", "32:x"}},
        {"a<b a<=b a>b a==b a = = b",
         {"431:a", "468:<", "430:b", "431:a", "972:<=", "430:b", "431:a", "467:>", "430:b", "431:a", "1264:==", "430:b",
          "431:a", "1:=", "1:=", "430:b"}},
        {"-1.5 1444.1.1 .5 - --x 1.2.3a x-1",
         {"12:-1.5", "12:1444.1.1", "12:.5", "12:-", "12:--x", "12:1.2.3a", "15:x-1"}},
        {"YES Yes no", {"14:YES", "14:Yes", "14:no"}},
        {"name NAME", {"27:name", "27:NAME"}},
        {"3dposition", {"12:3dposition"}},
        {"greater_than not_eq less_eq_than", {"467:greater_than", "1372:not_eq", "972:less_eq_than"}},
        {"(a,b){}", {"5:(", "431:a", "8:,", "430:b", "6:)", "3:{", "4:}"}},
        {"key={x=1}", {"220:key", "1:=", "3:{", "32:x", "1:=", "12:1", "4:}"}},
        {"a;b", {"431:a"}},
        {"a#b\nc", {"431:a", "15:c"}},
        {"# c\nkey", {"220:key"}},
        {"\r\n\t\v\fkey\r\n", {"220:key"}},
        {"@var $x% a/b:c", {"15:@var", "15:$x%", "15:a/b:c"}},
        {"\xC3\xA9t\xC3\xA9 a\xFF"
         "b",
         {"15:\xC3\xA9t\xC3\xA9", "15:a\xFF"
                                  "b"}},
        {"@[a+b]", {"15:@[a+b]"}},
        {"", {}},
        {"   \n\t ", {}},
        {"# only a comment", {}},
    };
    for (const SCase& c : kCases)
    {
        EXPECT_EQ(LexText(c.m_Text, GetParam()), c.m_Tokens) << c.m_Text;
    }
}

TEST_P(TextLexerTest, QuotedStrings)
{
    struct SCase
    {
        const char* m_Text;
        Tokens m_Tokens;
        int m_LoggedLines;
    };
    const SCase kCases[] = {
        {"\"a\\\"b\"", {"\"15:a\"b"}, 0},
        {"\"a\\\\b\"", {"\"15:a\\b"}, 0},
        {"\"a\\nb\"", {"\"15:a\\nb"}, 1},
        {"\"x#y{}\"", {"\"15:x#y{}"}, 0},
        {"\"line\none\" later", {"\"15:line\none", "15:later"}, 0},
        {"\"\"", {"\"15:"}, 0},
        {"key=\"name\"", {"220:key", "1:=", "\"15:name"}, 0},
        {"\"unterminated", {"\"15:unterminated"}, 0},
        {"\"ends in backslash\\", {"\"15:ends in backslash\\"}, 0},
        {"\"\\\\\\\"\"", {"\"15:\\\""}, 0},
        {"\"a\\tb\\qc\"", {"\"15:a\\tb\\qc"}, 2},
    };
    for (const SCase& c : kCases)
    {
        CScopedParserTestLog log;
        EXPECT_EQ(LexText(c.m_Text, GetParam()), c.m_Tokens) << c.m_Text;
        EXPECT_EQ(log.CountErrors(), static_cast<size_t>(c.m_LoggedLines)) << c.m_Text;
    }
}

TEST_P(TextLexerTest, BackslashMessageNamesFileAndLine)
{
    CScopedParserTestLog log;
    EXPECT_EQ(LexText("a\nb\n\"x\\y\"", GetParam()), (Tokens{"431:a", "430:b", "\"15:x\\y"}));
    const std::string name = GetParam() == ESource::Memory ? "test.txt" : "stream.txt";
    EXPECT_EQ(log.GetText(), "Location: " + name +
                                 "(3): Backslash followed by neither quote nor backslash, if you meant to write a "
                                 "single backslash, write two backslashes.\n");
}

TEST_P(TextLexerTest, ResultsAtTheEndOfTheData)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<int32_t> m_Results;
        const char* m_LastToken;
    };
    const SCase kCases[] = {
        // The last word of a file without a final newline is a token like any other.
        {"a = b", {1, 1, 1, 0, 0}, "430:b"},
        {"a = b\n", {1, 1, 1, 0, 0}, "430:b"},
        {"key =", {1, 1, 0, 0}, "1:="},
        {"key >", {1, 1, 0}, "467:>"},
        {"x", {1, 0, 0}, "32:x"},
        {"\"open", {1, 0}, "\"15:open"},
        {"", {0, 0}, "0:"},
    };
    for (const SCase& c : kCases)
    {
        CExactMemoryFile memory(c.m_Text);
        CStreamTestFile stream(c.m_Text);
        CTextLexer memoryLexer(memory.Get());
        CTextLexer streamLexer(&stream);
        CTextLexer& lexer = GetParam() == ESource::Memory ? memoryLexer : streamLexer;
        std::vector<int32_t> results;
        for (size_t i = 0; i < c.m_Results.size(); ++i)
        {
            results.push_back(lexer.NextToken());
        }
        EXPECT_EQ(results, c.m_Results) << c.m_Text;
        // A result of 0 leaves the current token as it was.
        EXPECT_EQ(Describe(lexer.GetCurrentToken()), c.m_LastToken) << c.m_Text;
    }
}

TEST_P(TextLexerTest, SkippedTextIsKeptAsRowData)
{
    CExactMemoryFile memory("  # c\n\tkey = \"v\" ; tail\n ");
    CStreamTestFile stream("  # c\n\tkey = \"v\" ; tail\n ");
    CTextLexer memoryLexer(memory.Get());
    CTextLexer streamLexer(&stream);
    CTextLexer& lexer = GetParam() == ESource::Memory ? memoryLexer : streamLexer;

    EXPECT_EQ(lexer.FindRowData(), nullptr);
    const char* const kSkipped[] = {"  # c\n\t", " ", " "};
    for (const char* skipped : kSkipped)
    {
        ASSERT_EQ(lexer.NextToken(), 1);
        ASSERT_NE(lexer.FindRowData(), nullptr);
        EXPECT_EQ(lexer.FindRowData()->m_Text, skipped);
    }
    EXPECT_EQ(lexer.NextToken(), 0);
    EXPECT_EQ(lexer.FindRowData()->m_Text, " ; tail\n ");
}

TEST_P(TextLexerTest, LookAheadReturnsTheSavedResultWithoutReading)
{
    CExactMemoryFile memory("a b");
    CStreamTestFile stream("a b");
    CTextLexer memoryLexer(memory.Get());
    CTextLexer streamLexer(&stream);
    CTextLexer& lexer = GetParam() == ESource::Memory ? memoryLexer : streamLexer;

    ASSERT_EQ(lexer.NextToken(), 1);
    lexer.SetLookAhead(0);
    EXPECT_TRUE(lexer.HasLookAhead());
    EXPECT_EQ(lexer.NextToken(), 0);
    EXPECT_FALSE(lexer.HasLookAhead());
    EXPECT_EQ(Describe(lexer.GetCurrentToken()), "431:a");

    // Peeking as the reader does: the peeked token stays current until the next read.
    lexer.SetLookAhead(lexer.NextToken());
    EXPECT_EQ(Describe(lexer.GetCurrentToken()), "430:b");
    EXPECT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(Describe(lexer.GetCurrentToken()), "430:b");
    EXPECT_EQ(lexer.NextToken(), 0);
}

TEST_P(TextLexerTest, ReadUntilTakesTheRestOfAnExpression)
{
    CExactMemoryFile memory("@[a + b] x @[c");
    CStreamTestFile stream("@[a + b] x @[c");
    CTextLexer memoryLexer(memory.Get());
    CTextLexer streamLexer(&stream);
    CTextLexer& lexer = GetParam() == ESource::Memory ? memoryLexer : streamLexer;

    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "@[a");
    EXPECT_EQ(lexer.ReadUntil(']'), " + b");
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "@[a");
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "x");
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "@[c");

    CScopedParserTestLog log;
    EXPECT_EQ(lexer.ReadUntil(']'), "");
    EXPECT_EQ(log.CountErrors(), 1u);
    EXPECT_EQ(lexer.NextToken(), 0);
}

TEST_P(TextLexerTest, RawCharactersFollowTheLastTokenAndCountLines)
{
    CExactMemoryFile memory("code [[\n  a ]]\nnext");
    CStreamTestFile stream("code [[\n  a ]]\nnext");
    CTextLexer memoryLexer(memory.Get());
    CTextLexer streamLexer(&stream);
    CTextLexer& lexer = GetParam() == ESource::Memory ? memoryLexer : streamLexer;

    ASSERT_EQ(lexer.NextToken(), 1);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "[[");
    std::string raw;
    char c;
    while (raw.size() < 8 && lexer.ReadRawCharacter(c))
        raw += c;
    EXPECT_EQ(raw, "\n  a ]]\n");
    // Tokens go on after what was read raw, on the line they stand on.
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "next");
    EXPECT_EQ(lexer.GetCurrentLine(), 3);
    EXPECT_FALSE(lexer.ReadRawCharacter(c));
}

TEST(TextLexerLines, LineOfTheLastCharacterRead)
{
    CExactMemoryFile memory("a\n\nb \"x\ny\" c\n# d\n\ne");
    CTextLexer lexer(memory.Get());
    const int32_t kLines[] = {1, 3, 4, 4, 7};
    for (int32_t line : kLines)
    {
        ASSERT_EQ(lexer.NextToken(), 1);
        EXPECT_EQ(lexer.GetCurrentLine(), line) << lexer.GetCurrentToken().GetText();
    }
    EXPECT_EQ(lexer.NextToken(), 0);
    EXPECT_EQ(lexer.GetCurrentLine(), 7);
}

// Lines count the newlines the lexer itself read, also when someone else moves the memory file in between.
TEST(TextLexerLines, LinesCountOnlyTheBytesTheLexerRead)
{
    CExactMemoryFile memory("a\nb\n\nc d\ne");
    CTextLexer lexer(memory.Get());
    struct SStep
    {
        int32_t m_MoveTo;  // -1: leave the position
        const char* m_Text;
        int32_t m_Line;
    };
    const SStep kSteps[] = {{-1, "a", 1}, {2, "b", 1}, {-1, "c", 3}, {0, "a", 3}, {-1, "b", 4}};
    for (const SStep& step : kSteps)
    {
        if (step.m_MoveTo >= 0)
        {
            ASSERT_TRUE(memory.Get()->SetPosition(step.m_MoveTo));
        }
        ASSERT_EQ(lexer.NextToken(), 1);
        EXPECT_STREQ(lexer.GetCurrentToken().GetText(), step.m_Text);
        EXPECT_EQ(lexer.GetCurrentLine(), step.m_Line) << step.m_Text;
    }
}

TEST(TextLexerLines, MemoryPositionFollowsTheTokens)
{
    CExactMemoryFile memory("ab = cd");
    CTextLexer lexer(memory.Get());
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(memory.Get()->Tell(), 2);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(memory.Get()->Tell(), 4);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(memory.Get()->Tell(), 7);
    EXPECT_EQ(lexer.NextToken(), 0);
}

TEST(TextLexerTest, LongWordsAndStringsLeaveTheInlineBuffer)
{
    const std::string word(5000, 'w');
    const std::string text = word + " \"" + word + "\"";
    EXPECT_EQ(LexText(text, ESource::Memory), (Tokens{"15:" + word, "\"15:" + word}));
    EXPECT_EQ(LexText(text, ESource::Stream), (Tokens{"15:" + word, "\"15:" + word}));
}

TEST(TextLexerTest, DynamicKeywordsAreTokenTypes)
{
    const int32_t id = GetOrCreateKeywordToken("lexer_test_dynamic_word");
    ASSERT_GE(id, FIRST_DYNAMIC_TOKEN_ID);
    EXPECT_EQ(LexText("LEXER_TEST_DYNAMIC_WORD", ESource::Memory),
              (Tokens{std::to_string(id) + ":LEXER_TEST_DYNAMIC_WORD"}));
}

TEST(TextLexerTest, ManyThreadsLexWhileTokensAreCreated)
{
    std::string script;
    for (int32_t i = 0; i < 200; ++i)
    {
        script += "name = \"x\" size >= 3 thread_word_" + std::to_string(i) + " = { a b }\n";
    }
    const Tokens expected = LexText(script, ESource::Memory);
    std::atomic<bool> stop{false};
    std::thread creator([&] {
        for (int32_t i = 0; i < 2000 && !stop.load(); ++i)
        {
            GetOrCreateKeywordToken("lexer_thread_token_" + std::to_string(i));
        }
    });
    std::vector<std::thread> lexers;
    std::atomic<int32_t> mismatches{0};
    for (int32_t t = 0; t < 8; ++t)
    {
        lexers.emplace_back([&] {
            for (int32_t round = 0; round < 5; ++round)
            {
                if (LexText(script, ESource::Memory) != expected)
                    mismatches.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : lexers)
        thread.join();
    stop.store(true);
    creator.join();
    EXPECT_EQ(mismatches.load(), 0);
}
}  // namespace

namespace
{
struct SLexed
{
    std::vector<std::string> m_Tokens;
    std::vector<std::string> m_Skipped;
    size_t m_Errors = 0;
};

SLexed LexWithRowData(CTextLexer& lexer)
{
    SLexed lexed;
    CScopedParserTestLog log;
    for (;;)
    {
        const int32_t result = lexer.NextToken();
        lexed.m_Skipped.push_back(lexer.FindRowData()->m_Text);
        if (result == 0)
            break;
        lexed.m_Tokens.push_back(Describe(lexer.GetCurrentToken()));
    }
    lexed.m_Errors = log.CountErrors();
    return lexed;
}

// Memory files are read in place in blocks, other files one character at a time: both must split any bytes
// alike, wherever words, white space, zero bytes and comments fall against the block edges.
TEST(TextLexerTest, MemoryAndCharacterReadingAgreeOnAnyBytes)
{
    static const char kAlphabet[] = "abcXYZ019_-.@[]  \t\t\n\n\r\v\f!\"#(),;<=>{}\\\\\xFF\xC3\xA9";
    const size_t alphabetSize = sizeof(kAlphabet) - 1;
    uint32_t state = 7;
    for (int32_t round = 0; round < 300; ++round)
    {
        std::string text;
        const size_t length = static_cast<size_t>(round) * 7 % 700;
        for (size_t i = 0; i < length; ++i)
        {
            state = state * 1103515245u + 12345u;
            const uint32_t pick = (state >> 16) % (alphabetSize + 1);
            text += pick == alphabetSize ? '\0' : kAlphabet[pick];
        }
        CExactMemoryFile memory(text);
        CStreamTestFile stream(text);
        CTextLexer memoryLexer(memory.Get());
        CTextLexer streamLexer(&stream);
        const SLexed fromMemory = LexWithRowData(memoryLexer);
        const SLexed fromStream = LexWithRowData(streamLexer);
        ASSERT_EQ(fromMemory.m_Tokens, fromStream.m_Tokens) << testing::PrintToString(text);
        ASSERT_EQ(fromMemory.m_Skipped, fromStream.m_Skipped) << testing::PrintToString(text);
        ASSERT_EQ(fromMemory.m_Errors, fromStream.m_Errors) << testing::PrintToString(text);
    }
}

TEST(TextLexerTest, ZeroBytesBelongToWordsButEndTheLookedUpText)
{
    const std::string text("name\0x size", 11);
    EXPECT_EQ(LexText(text, ESource::Memory), LexText(text, ESource::Stream));
    CExactMemoryFile memory(text);
    CTextLexer lexer(memory.Get());
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, 27);
    EXPECT_EQ(lexer.GetCurrentToken().GetTextLength(), 6);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, 47);
}

TEST(TextLexerLines, LinesAcrossLongRunsOfWhiteSpace)
{
    std::string text = "first";
    for (int32_t line = 2; line <= 40; ++line)
    {
        text += std::string(static_cast<size_t>(line * 3 % 37), ' ') + "\n";
    }
    text += std::string(50, '\t') + "last";
    CExactMemoryFile memory(text);
    CTextLexer lexer(memory.Get());
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_EQ(lexer.GetCurrentLine(), 1);
    ASSERT_EQ(lexer.NextToken(), 1);
    EXPECT_STREQ(lexer.GetCurrentToken().GetText(), "last");
    EXPECT_EQ(lexer.GetCurrentLine(), 40);
}
}  // namespace

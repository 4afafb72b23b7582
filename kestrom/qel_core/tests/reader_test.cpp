#include "files/virtualfilesystem.h"
#include "parser_test_log.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// Records every statement as "key op value"; keys outside a given set are unexpected. A value "{" is read as a
// nested recorder whose statements are recorded in brackets.
struct SRecorder : public CPersistent
{
    std::vector<std::string> m_Statements;
    std::set<std::string> m_Known;
    int32_t m_AfterReads = 0;
    int32_t m_Validates = 0;
    std::string m_ValidateFile;
    int32_t m_FirstLine = 0;
    int32_t m_LastLine = 0;

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string keyText = reader.GetKey().GetText();
        if (!m_Known.empty() && !m_Known.count(keyText))
            return CPersistent::ReadMember(reader, key);
        std::string statement = keyText + " " + reader.GetOperator().GetText() + " " + reader.GetValue().GetText();
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            SRecorder nested;
            nested.m_Known = m_Known;
            nested.Read(reader);
            statement += "[";
            for (const std::string& inner : nested.m_Statements)
                statement += inner + ";";
            statement += "]";
        }
        m_Statements.push_back(statement);
        return true;
    }

    void AfterRead() override { ++m_AfterReads; }
    void Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine) override
    {
        ++m_Validates;
        m_ValidateFile = fileName;
        m_FirstLine = firstLine;
        m_LastLine = lastLine;
    }
};

// One integer member "count" and nothing else.
struct SCounter : public CPersistent
{
    int32_t m_Count = 11;
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (std::string(reader.GetKey().GetText()) == "count")
            return reader.GetIntValue(m_Count);
        return CPersistent::ReadMember(reader, key);
    }
};

std::vector<std::string> ReadStatements(const std::string& text, bool* result = nullptr)
{
    CScriptSource source(text, false);
    SRecorder recorder;
    const bool read = recorder.Read(source.Reader());
    if (result)
        *result = read;
    return recorder.m_Statements;
}
}  // namespace

TEST(ScriptReaderTest, Statements)
{
    struct SCase
    {
        const char* text;
        std::vector<std::string> statements;
    };
    const SCase cases[] = {
        {"a = b c = d", {"a = b", "c = d"}},
        {"a=b\nc=d\n", {"a = b", "c = d"}},
        // A list read as statements: the 2 is taken as the token after the key 1 and lost.
        {"1 2 3", {"1  ", "3  "}},
        {"a >= 5", {"a >= 5"}},
        {"a <= 5 b < 1 c > 2 d == 3 e != 4", {"a <= 5", "b < 1", "c > 2", "d == 3", "e != 4"}},
        // "=>" is "=" then ">": the value is ">" and the 5 becomes the next key, without a value.
        {"a => 5", {"a = >", "5  "}},
        {"block = { a = 1 b = { c = 2 } } d = 3", {"block = {[a = 1;b = {[c = 2;];]", "d = 3"}},
        {"s = \"quoted text\"", {"s = quoted text"}},
        // A file that ends inside a block ends it as a brace would.
        {"block = { a = 1 inner = { b = 2", {"block = {[a = 1;inner = {[b = 2;];]"}},
        {"", {}},
        {"# only a comment\n", {}},
    };
    for (const SCase& c : cases)
    {
        bool result = false;
        EXPECT_EQ(ReadStatements(c.text, &result), c.statements) << c.text;
        EXPECT_TRUE(result) << c.text;
    }
}

TEST(ScriptReaderTest, ValueBraceIsLeftToCloseTheBlock)
{
    CScriptSource source("a = } b = 1", false);
    CReader& reader = source.Reader();
    reader.ReadNext();
    EXPECT_STREQ(reader.GetKey().GetText(), "a");
    EXPECT_EQ(reader.GetValue().m_Type, SCRIPT_TOKEN_CLOSE_BRACE);
    EXPECT_STREQ(reader.GetValue().GetText(), "}");
    // The brace still closes the enclosing block.
    SRecorder recorder;
    EXPECT_TRUE(recorder.Read(reader));
    EXPECT_TRUE(recorder.m_Statements.empty());
    reader.ReadNext();
    EXPECT_STREQ(reader.GetKey().GetText(), "b");
}

// A key without an operator gets no value, never the previous statement's.
TEST(ScriptReaderTest, HasOperatorTellsStatementsFromListItems)
{
    CScriptSource source("a = 1 b 2 c = }", false);
    CReader& reader = source.Reader();
    EXPECT_FALSE(reader.HasOperator());
    reader.ReadNext();
    EXPECT_TRUE(reader.HasOperator());
    reader.ReadNext();
    EXPECT_STREQ(reader.GetKey().GetText(), "b");
    EXPECT_FALSE(reader.HasOperator());
    EXPECT_EQ(reader.GetValue().m_Type, SCRIPT_TOKEN_NONE);
    EXPECT_STREQ(reader.GetValue().GetText(), "");
    EXPECT_EQ(reader.GetOperator().m_Type, SCRIPT_TOKEN_NONE);
    reader.ReadNext();
    EXPECT_STREQ(reader.GetKey().GetText(), "c");
    EXPECT_TRUE(reader.HasOperator());
    reader.ReadNext();
    EXPECT_FALSE(reader.HasOperator());
}

// Each value reader asked for the value of a key written without one (list items, a key at the end of the
// input) records "Missing value" for the key, which the block's error line names with file and line.
TEST(ScriptReaderTest, KeysWithoutValueNeverTakeThePreviousValue)
{
    struct SCase
    {
        const char* m_Name;
        std::function<bool(CReader&)> m_Read;
    };
    const SCase cases[] = {
        {"string",
         [](CReader& r) {
             std::string v = "kept";
             return r.GetStringValue(v) || v != "kept";
         }},
        {"int",
         [](CReader& r) {
             int32_t v = 7;
             return r.GetIntValue(v) || v != 7;
         }},
        {"unsigned",
         [](CReader& r) {
             uint32_t v = 7;
             return r.GetUnsignedValue(v) || v != 7;
         }},
        {"short",
         [](CReader& r) {
             int16_t v = 7;
             return r.GetShortValue(v) || v != 0;
         }},
        {"float",
         [](CReader& r) {
             float v = 7;
             return r.GetFloatValue(v) || v != 7;
         }},
        {"bool",
         [](CReader& r) {
             bool v = true;
             return r.GetBoolValue(v) || !v;
         }},
        {"fixed",
         [](CReader& r) {
             CFixedPoint v = CFixedPoint::FromInt(7);
             return r.GetInt64Value(v) || v != CFixedPoint::FromInt(7);
         }},
    };
    // The line is the reader's: the token after the key is already read.
    const std::pair<const char*, int32_t> texts[] = {{"is_ai = yes\ntrigger_if\nlimit = 5", 3},
                                                     {"is_ai = yes\ntrigger_if", 2}};
    for (const auto& [text, line] : texts)
    {
        for (const SCase& c : cases)
        {
            CScopedParserTestLog log;
            CScriptSource source(text, false, "events/test.txt");
            CReader& reader = source.Reader();
            reader.ReadNext();
            reader.ReadNext();
            ASSERT_STREQ(reader.GetKey().GetText(), "trigger_if") << text;
            EXPECT_FALSE(c.m_Read(reader)) << c.m_Name << ": " << text;
            EXPECT_EQ(reader.GetErrorText(), "Missing value: trigger_if, near line: " + std::to_string(line) + "\n")
                << c.m_Name << ": " << text;
        }
    }

    // Inside a block the error line names the file and the line.
    CScopedParserTestLog log;
    CScriptSource source("count = 1\ncount\n", false, "common/things.txt");
    SCounter counter;
    EXPECT_FALSE(counter.Read(source.Reader()));
    EXPECT_EQ(counter.m_Count, 1);
    ASSERT_EQ(log.GetLines().size(), 1u);
    EXPECT_EQ(log.GetLines()[0].m_Text,
              "Error: \"Missing value: count, near line: 2\n\" in file: \"common/things.txt\" near line: 2\n");
}

TEST(ScriptReaderTest, OperatorTypes)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"a = 1", SCRIPT_TOKEN_EQUALS},      {"a > 1", SCRIPT_TOKEN_GREATER},  {"a < 1", SCRIPT_TOKEN_LESS},
        {"a >= 1", SCRIPT_TOKEN_GREATER_EQ}, {"a <= 1", SCRIPT_TOKEN_LESS_EQ}, {"a == 1", SCRIPT_TOKEN_DIRECTLY_EQ},
        {"a != 1", SCRIPT_TOKEN_NOT_EQ},
    };
    for (const auto& c : cases)
    {
        CScriptSource source(c.first, false);
        source.Reader().ReadNext();
        EXPECT_EQ(source.Reader().GetOperator().m_Type, c.second) << c.first;
        EXPECT_STREQ(source.Reader().GetValue().GetText(), "1") << c.first;
    }
}

TEST(ScriptReaderTest, UnknownKeySkipsItsBlockAndFailsOnlyThatStatement)
{
    CScopedParserTestLog log;
    CScriptSource source("known = 1\nx = { y = 1 z = { w = 2 } }\nknown = 2\n", false);
    SRecorder recorder;
    recorder.m_Known = {"known"};
    EXPECT_FALSE(recorder.Read(source.Reader()));
    EXPECT_EQ(recorder.m_Statements, (std::vector<std::string>{"known = 1", "known = 2"}));
    EXPECT_EQ(log.CountErrors(), 1u);
    EXPECT_NE(log.GetText().find("Unexpected token: x, near line: 2"), std::string::npos) << log.GetText();
    // A failed block neither recomputes nor validates.
    EXPECT_EQ(recorder.m_AfterReads, 0);
    EXPECT_EQ(recorder.m_Validates, 0);
    EXPECT_TRUE(source.Reader().HasErrorFlag());
    EXPECT_TRUE(source.Reader().GetErrors().empty());
}

TEST(ScriptReaderTest, ErrorLineHoldsMessagesFileAndLine)
{
    CScopedParserTestLog log;
    CScriptSource source("count = 1\n\n\n\n\n\nx = 5\ncount = 2\n", false, "common/things.txt");
    SCounter counter;
    EXPECT_FALSE(counter.Read(source.Reader()));
    EXPECT_EQ(counter.m_Count, 2);
    const std::vector<SRecordedLogLine> lines = log.GetLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Category, LOG_KESTROM_ERROR);
    EXPECT_EQ(lines[0].m_Text,
              "Error: \"Unexpected token: x, near line: 7\n\" in file: \"common/things.txt\" near line: 7\n");
}

TEST(ScriptReaderTest, MalformedValueKeepsTheField)
{
    CScopedParserTestLog log;
    CScriptSource source("count = abc\n", false);
    SCounter counter;
    EXPECT_FALSE(counter.Read(source.Reader()));
    EXPECT_EQ(counter.m_Count, 11);
    EXPECT_NE(log.GetText().find("Malformed token: abc, near line: 1"), std::string::npos) << log.GetText();
}

TEST(ScriptReaderTest, SuccessfulBlockIsRecomputedAndValidated)
{
    CScriptSource source("\na = 1\nb = 2\n\nc = 3\n", false, "folder/file.txt");
    SRecorder recorder;
    EXPECT_TRUE(recorder.Read(source.Reader()));
    EXPECT_EQ(recorder.m_AfterReads, 1);
    EXPECT_EQ(recorder.m_Validates, 1);
    EXPECT_EQ(recorder.m_ValidateFile, "folder/file.txt");
    EXPECT_EQ(recorder.m_FirstLine, 1);
    EXPECT_EQ(recorder.m_LastLine, 5);
}

TEST(ScriptReaderTest, ErrorTextAndPosition)
{
    CScriptSource source("a = 1\nb = 2\n", false, "f.txt");
    CReader& reader = source.Reader();
    reader.ReadNext();
    EXPECT_FALSE(reader.ReportError("First"));
    reader.ReadNext();
    EXPECT_FALSE(reader.ReportMalformedToken());
    reader.ReportErrorAndSkip("Third");
    EXPECT_EQ(reader.GetErrorText(),
              "First: 1, near line: 1\nMalformed token: 2, near line: 2\nThird: b, near line: 2\n");
    EXPECT_EQ(reader.GetErrorPosition(), " file: f.txt line: 2");
    reader.ClearErrors();
    EXPECT_EQ(reader.GetErrorText(), "");
    EXPECT_TRUE(reader.HasErrorFlag());
}

TEST(ScriptReaderTest, Getters)
{
    struct SCase
    {
        const char* value;
        std::function<bool(CReader&)> check;
        bool parses;
    };
    const SCase cases[] = {
        {"0x1F",
         [](CReader& r) {
             int32_t v = 0;
             return r.GetIntValue(v) && v == 31;
         },
         true},
        {"010",
         [](CReader& r) {
             int32_t v = 0;
             return r.GetIntValue(v) && v == 8;
         },
         true},
        {"-5",
         [](CReader& r) {
             int32_t v = 0;
             return r.GetIntValue(v) && v == -5;
         },
         true},
        {"abc",
         [](CReader& r) {
             int32_t v = 4;
             return !r.GetIntValue(v) && v == 4;
         },
         false},
        {"4000000000",
         [](CReader& r) {
             uint32_t v = 0;
             return r.GetUnsignedValue(v) && v == 4000000000u;
         },
         true},
        {"70000",
         [](CReader& r) {
             int16_t v = 0;
             return r.GetShortValue(v) && v == 4464;
         },
         true},
        {"x",
         [](CReader& r) {
             int16_t v = 9;
             return !r.GetShortValue(v) && v == 0;
         },
         false},
        {"1.25",
         [](CReader& r) {
             float v = 0;
             return r.GetFloatValue(v) && v == 1.25f;
         },
         true},
        {"1.x",
         [](CReader& r) {
             float v = 0;
             return r.GetFloatValue(v) && v == 1.0f;
         },
         true},
        {"YES",
         [](CReader& r) {
             bool v = false;
             return r.GetBoolValue(v) && v;
         },
         true},
        {"No",
         [](CReader& r) {
             bool v = true;
             return r.GetBoolValue(v) && !v;
         },
         true},
        {"1",
         [](CReader& r) {
             bool v = true;
             return !r.GetBoolValue(v) && v;
         },
         false},
        {"1.5",
         [](CReader& r) {
             CFixedPoint v;
             return r.GetInt64Value(v) && v.GetRaw() == 1500;
         },
         true},
        {"-0.25",
         [](CReader& r) {
             CFixedPoint v;
             return r.GetInt64Value(v) && v.GetRaw() == -250;
         },
         true},
        {"\"a b\"",
         [](CReader& r) {
             std::string v;
             return r.GetStringValue(v) && v == "a b";
         },
         true},
        {"\"line\nbreak\"",
         [](CReader& r) {
             std::string v;
             return !r.GetStringValue(v) && v == "Unreadable String";
         },
         false},
    };
    for (const SCase& c : cases)
    {
        CScriptSource source(std::string("k = ") + c.value, false);
        CReader& reader = source.Reader();
        reader.ReadNext();
        EXPECT_TRUE(c.check(reader)) << c.value;
        EXPECT_EQ(reader.GetErrors().size(), c.parses ? 0u : 1u) << c.value;
        if (!c.parses)
        {
            EXPECT_EQ(reader.GetErrors()[0].m_Message, "Malformed token") << c.value;
        }
    }
}

TEST(ScriptReaderTest, BinaryStatementsAndPayloads)
{
    const int32_t size = Key("size");
    const std::string bytes = Write(FILE_MODE_RAW, [&](CWriter& w) {
        w.WriteKeyToken(size);
        w.WriteFixedPoint(CFixedPoint::FromRaw(1500));
        w.WriteKeyToken(size);
        w.WriteInt(-3);
        w.WriteKeyString("free_key");
        w.WriteString("@[1/0]");
        w.WriteKeyToken(size);
        w.WriteFloat(0.1234567f);
    });
    CScriptSource source(bytes, true);
    CReader& reader = source.Reader();
    reader.ReadNext();
    EXPECT_EQ(reader.GetKey().m_Type, size);
    EXPECT_EQ(reader.GetOperator().m_Type, SCRIPT_TOKEN_EQUALS);
    CFixedPoint fixed;
    EXPECT_TRUE(reader.GetInt64Value(fixed));
    EXPECT_EQ(fixed.GetRaw(), 1500);
    reader.ReadNext();
    int32_t number = 0;
    EXPECT_TRUE(reader.GetIntValue(number));
    EXPECT_EQ(number, -3);
    // Strings of the binary form are data, never script references.
    reader.ReadNext();
    EXPECT_EQ(reader.GetKey().m_Type, SCRIPT_TOKEN_STRING);
    EXPECT_STREQ(reader.GetKey().GetText(), "free_key");
    std::string text;
    EXPECT_TRUE(reader.GetStringValue(text));
    EXPECT_EQ(text, "@[1/0]");
    reader.ReadNext();
    EXPECT_EQ(reader.GetValue().m_Type, SCRIPT_TOKEN_FLOAT);
    EXPECT_STREQ(reader.GetValue().GetText(), "0.123");
    EXPECT_TRUE(reader.GetErrors().empty());
}

TEST(ScriptReaderTest, SkipOperations)
{
    {
        // Through the brace that closes the current level, nested braces counted, "@" not resolved.
        CScriptSource source("a = 1 b = { c = 2 } } after = 1", false);
        CReader& reader = source.Reader();
        EXPECT_TRUE(reader.SkipToBlockEnd());
        reader.ReadNext();
        EXPECT_STREQ(reader.GetKey().GetText(), "after");
    }
    {
        CScriptSource source("a = 1 b = { c = 2 }", false);
        EXPECT_FALSE(source.Reader().SkipToBlockEnd());
    }
    {
        // Up to the closing brace, which is left to close the block.
        CScriptSource source("a = 1 b = { c = @[ 1 + 2 ] } } after = 1", false);
        CReader& reader = source.Reader();
        reader.SkipValuesToBlockEnd();
        SRecorder recorder;
        EXPECT_TRUE(recorder.Read(reader));
        EXPECT_TRUE(recorder.m_Statements.empty());
        reader.ReadNext();
        EXPECT_STREQ(reader.GetKey().GetText(), "after");
    }
    {
        CScriptSource source("v = { a = { b } c } after = 1", false);
        CReader& reader = source.Reader();
        reader.ReadNext();
        EXPECT_TRUE(reader.SkipIfBlock());
        reader.ReadNext();
        EXPECT_STREQ(reader.GetKey().GetText(), "after");
        EXPECT_FALSE(reader.SkipIfBlock());
    }
    {
        // An inline expression written over several words inside a skipped block is swallowed whole, so its
        // brace-free text cannot end the skip early.
        CScopedParserTestLog log;
        CScriptSource source("v = { a = @[ ( 1 + 2 ) } ] b = 2 } after = 1", false);
        CReader& reader = source.Reader();
        reader.ReadNext();
        reader.SkipValueBlock();
        reader.ReadNext();
        EXPECT_STREQ(reader.GetKey().GetText(), "after");
        EXPECT_NE(log.GetText().find("Invalid character '}' in advanced statement at  file: test.txt line: 1"),
                  std::string::npos);
    }
}

// Commands and saves come from other machines: braces nested without end are skipped without recursion.
TEST(ScriptReaderTest, DeeplyNestedUnknownBlocksAreSkipped)
{
    const int32_t depth = 200000;
    for (bool binary : {false, true})
    {
        std::string bytes;
        if (binary)
        {
            bytes = Write(FILE_MODE_RAW, [&](CWriter& w) {
                w.WriteKeyString("unknown");
                for (int32_t i = 0; i < depth; ++i)
                    w.OpenBlock();
            });
        }
        else
        {
            bytes = "unknown = " + std::string(depth, '{');
        }
        CScopedParserTestLog log;
        CScriptSource source(bytes, binary);
        SCounter counter;
        EXPECT_FALSE(counter.Read(source.Reader()));
        EXPECT_EQ(log.CountErrors(), 1u);
    }
}

TEST(ScriptReaderTest, ReaderOwnsItsLexerWhenAsked)
{
    CExactMemoryFile file("count = 5");
    {
        CReader reader(new CTextLexer(file.Get()), true);
        SCounter counter;
        EXPECT_TRUE(counter.Read(reader));
        EXPECT_EQ(counter.m_Count, 5);
    }
    file.Get()->Rewind();
    CTextLexer lexer(file.Get());
    {
        CReader reader = CReader::CReaderNotOwning(&lexer);
        SCounter counter;
        EXPECT_TRUE(counter.Read(reader));
    }
    EXPECT_EQ(lexer.NextToken(), 0);
}

// A file through the virtual file system reports its own path and lines.
TEST(ScriptReaderTest, ErrorsOfARealFile)
{
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    const std::string folder = DRAVIK_TEST_DATA_DIR;
    const char* paths[] = {folder.c_str()};
    MountArchives(paths, 1);
    {
        CScopedParserTestLog log;
        CReader reader(new CTextLexer("reader_errors.txt", LEXER_MODE_TEXT), true);
        SCounter counter;
        EXPECT_FALSE(counter.Read(reader));
        EXPECT_EQ(counter.m_Count, 3);
        const std::string text = log.GetText();
        EXPECT_EQ(log.CountErrors(), 2u) << text;
        EXPECT_NE(
            text.find("Error: \"Malformed token: many, near line: 4\n\" in file: \"reader_errors.txt\" near line: 4"),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("Error: \"Unexpected token: stray, near line: 7\n\" in file: \"reader_errors.txt\" near "
                            "line: 9"),
                  std::string::npos)
            << text;
    }
    VfsShutdown();
}

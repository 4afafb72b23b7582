// Lexers that load their file through the virtual file system.
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "parser/lexer.h"
#include "parser_test_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class LexerFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        m_Root = fs::temp_directory_path() / ("dravik_lexer_" + std::to_string(random()));
        fs::create_directories(m_Root);
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        const std::string folder = m_Root.string();
        const char* paths[] = {folder.c_str()};
        MountArchives(paths, 1);
    }

    void TearDown() override
    {
        VfsShutdown();
        fs::remove_all(m_Root);
    }

    void WriteFile(const char* name, const std::string& bytes)
    {
        std::ofstream stream(m_Root / name, std::ios::binary | std::ios::trunc);
        stream << bytes;
    }

    static std::vector<std::string> Texts(CLexer& lexer)
    {
        std::vector<std::string> texts;
        while (lexer.NextToken() == 1)
            texts.push_back(lexer.GetCurrentToken().GetText());
        return texts;
    }

    fs::path m_Root;
};

TEST_F(LexerFileTest, ByteOrderMarkIsDroppedInTextMode)
{
    struct SCase
    {
        const char* m_Name;
        std::string m_Bytes;
        int32_t m_Mode;
        std::vector<std::string> m_Texts;
        bool m_Complains;
    };
    const SCase kCases[] = {
        {"bom.txt", "\xEF\xBB\xBFkey = 1", LEXER_MODE_TEXT, {"key", "=", "1"}, false},
        {"plain.txt", "key = 1\n", LEXER_MODE_TEXT, {"key", "=", "1"}, true},
        {"only_bom.txt", "\xEF\xBB\xBF", LEXER_MODE_TEXT, {}, false},
        {"short.txt", "\xEF\xBB", LEXER_MODE_TEXT, {"\xEF\xBB"}, true},
        {"empty.txt", "", LEXER_MODE_TEXT, {}, true},
        // Raw mode takes the bytes as they are: the mark starts the first word.
        {"raw_bom.txt", "\xEF\xBB\xBFkey", LEXER_MODE_RAW, {"\xEF\xBB\xBFkey"}, false},
        {"raw.txt", "a b", LEXER_MODE_RAW, {"a", "b"}, false},
    };
    for (const SCase& c : kCases)
    {
        WriteFile(c.m_Name, c.m_Bytes);
        CScopedParserTestLog log;
        CTextLexer lexer(c.m_Name, c.m_Mode);
        EXPECT_EQ(Texts(lexer), c.m_Texts) << c.m_Name;
        const std::string expected =
            std::string("File '") + c.m_Name + "' should be in utf8-bom encoding (will try to use it anyways)\n";
        EXPECT_EQ(log.GetText(), c.m_Complains ? expected : std::string()) << c.m_Name;
        ASSERT_NE(lexer.GetSource(), nullptr);
        EXPECT_EQ(lexer.GetFileName(), c.m_Name);
        EXPECT_EQ(lexer.GetSource()->GetMode(), FILE_MODE_TEXT);
    }
}

TEST_F(LexerFileTest, MissingFileGivesNoTokens)
{
    CScopedParserTestLog log;
    CTextLexer lexer("does_not_exist.txt", LEXER_MODE_RAW);
    EXPECT_EQ(lexer.NextToken(), 0);
    EXPECT_EQ(lexer.GetFileName(), "does_not_exist.txt");
}

TEST_F(LexerFileTest, LastWordOfAFileWithoutFinalNewline)
{
    WriteFile("last.txt", "\xEF\xBB\xBFgroup = { a b }\nvalue = last_word");
    CTextLexer lexer("last.txt", LEXER_MODE_TEXT);
    EXPECT_EQ(Texts(lexer), (std::vector<std::string>{"group", "=", "{", "a", "b", "}", "value", "=", "last_word"}));
    EXPECT_EQ(lexer.GetCurrentLine(), 2);
}
}  // namespace

#include "files/virtualfilesystem.h"
#include "log/qel_file_logger.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vfstest;

namespace
{
class FileLogger : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_User = Folder("user");
        ASSERT_TRUE(VfsSetUserDir(m_User.string().c_str()));
    }

    std::unique_ptr<CFileLogger> MakeLogger(int32_t flags)
    {
        return std::make_unique<CFileLogger>(std::make_unique<ScopedVfsFile>("logs/game.log", VFS_MODE_WRITE), flags);
    }

    std::string LogBytes() { return ReadRealFile(m_User / "logs/game.log"); }

    fs::path m_User;
};

// The editor runs on its own; its copy is complete once it holds the whole content.
bool WaitForContent(const fs::path& path, const std::string& content)
{
    return WaitFor([&] { return ReadRealFile(path) == content; });
}
}

TEST_F(FileLogger, LineBytesForEachFlagAndLocation)
{
    struct SCase
    {
        int32_t flags;
        const char* file;
        const char* text;
        const char* pattern;  // the whole file, as a regular expression
    };
    const SCase cases[] = {
        {0, "src\\core\\a.cpp", "hello\n", "hello\r\n"},
        {4, "src\\core\\a.cpp", "hello\n", "\\[a\\.cpp:12\\]: hello\r\n"},
        {4, "kestrom/qel_core/b.cpp", "hello\n", "\\[b\\.cpp:12\\]: hello\r\n"},
        {4, "plain.cpp", "hello\n", "\\[plain\\.cpp:12\\]: hello\r\n"},
        {2, "a.cpp", "hello\n", "\\[\\d\\d:\\d\\d:\\d\\d\\]: hello\r\n"},
        {7, "x\\a.cpp", "hello\n", "\\[\\d\\d:\\d\\d:\\d\\d\\]\\[a\\.cpp:12\\]: hello\r\n"},
        {7, "x\\", "no name\n", "no name\r\n"},
        {7, "", "no name\n", "no name\r\n"},
        {1, "a.cpp", "first\nsecond\n", "first\r\nsecond\r\n"},
        {0, "a.cpp", "already\r\n", "already\r\r\n"},
        {0, "a.cpp", "no line end", "no line end"},
        {0, "a.cpp", "CALL_STACK", ""},
        {0, "a.cpp", "CALL_STACK\n", "CALL_STACK\r\n"},
        {4, "a.cpp", "", "\\[a\\.cpp:12\\]: "},
    };
    for (const SCase& c : cases)
    {
        {
            std::unique_ptr<CFileLogger> logger = MakeLogger(c.flags);
            logger->Log(LOG_KESTROM_ERROR, c.file, 12, c.text);
        }
        const std::string bytes = LogBytes();
        EXPECT_TRUE(std::regex_match(bytes, std::regex(c.pattern))) << c.flags << " " << c.file << " [" << bytes << "]";
    }
}

TEST_F(FileLogger, FlushesEachLineOnlyWhenAsked)
{
    std::unique_ptr<CFileLogger> buffered = MakeLogger(0);
    EXPECT_EQ(buffered->GetKind(), 1);
    buffered->Log(0, "a.cpp", 1, "one\n");
    EXPECT_EQ(LogBytes(), "");
    buffered->Flush();
    EXPECT_EQ(LogBytes(), "one\r\n");
    buffered.reset();

    std::unique_ptr<CFileLogger> flushing = MakeLogger(FILE_LOGGER_FLUSH_EACH_LINE);
    flushing->Log(0, "a.cpp", 1, "two\n");
    EXPECT_EQ(LogBytes(), "two\r\n");
}

TEST_F(FileLogger, ManyThreadsWriteWholeLines)
{
    std::unique_ptr<CFileLogger> logger = MakeLogger(FILE_LOGGER_LOCATION_PREFIX);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
    {
        threads.emplace_back([&logger, thread]() {
            for (int index = 0; index < 200; ++index)
                logger->Log(0, "t.cpp", static_cast<uint32_t>(thread),
                            "line " + std::to_string(index) + " of a thread\n");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    logger.reset();

    const std::string bytes = LogBytes();
    const std::regex whole("\\[t\\.cpp:[0-7]\\]: line \\d+ of a thread");
    size_t count = 0;
    size_t start = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start))
    {
        EXPECT_TRUE(std::regex_match(bytes.substr(start, end - start), whole)) << bytes.substr(start, end - start);
        start = end + 2;
        ++count;
    }
    EXPECT_EQ(count, 8u * 200u);
    EXPECT_EQ(start, bytes.size());
}

TEST_F(FileLogger, FileThatFailedToOpenWritesNothing)
{
    Folder("user/blocked.log");
    m_Log.Clear();
    CFileLogger logger(std::make_unique<ScopedVfsFile>("blocked.log", VFS_MODE_WRITE), 7);
    logger.Log(0, "a.cpp", 1, "lost\n");
    logger.Flush();
    CFileLogger without(nullptr, 7);
    without.Log(0, "a.cpp", 1, "lost\n");
    without.Flush();
    // A failing log file does not log about itself.
    EXPECT_EQ(m_Log.GetLines().size(), 0u) << m_Log.Dump();
}

TEST(EditorCommand, BuiltFromTheLoggerSettings)
{
    struct SCase
    {
        const char* editor;
        const char* postfix;
        const char* format;
        int32_t line;
        const char* expected;
    };
    const SCase cases[] = {
        {nullptr, nullptr, nullptr, 5, "\"notepad\" \"/g/a.txt\""},
        {"code", nullptr, nullptr, 5, "\"code\" \"/g/a.txt\""},
        {"code", ":$", nullptr, 5, "\"code\" \"/g/a.txt\":5"},
        {"vim", " +$ -R", nullptr, 0, "\"vim\" \"/g/a.txt\" +0 -R"},
        {"vim", " +$", nullptr, -1, "\"vim\" \"/g/a.txt\""},
        {"vim", " +", nullptr, 7, "\"vim\" \"/g/a.txt\""},
        {"vim", " +$", "kate {FILE} --line {LINE} --column {COLUMN}", -1, "kate \"/g/a.txt\" --line 1 --column 1"},
        {nullptr, nullptr, "{FILE}:{LINE}:{COLUMN} {LINE}", 42, "\"/g/a.txt\":42:1 42"},
    };
    for (const SCase& c : cases)
    {
        CNullLogger logger;
        if (c.editor)
            logger.SetEditor(c.editor);
        if (c.postfix)
            logger.SetEditorPostfix(c.postfix);
        if (c.format)
            logger.SetEditorOpenFileFormat(c.format);
        std::string command;
        BuildEditorCommand(logger, command, "\"/g/a.txt\"", c.line);
        EXPECT_EQ(command, c.expected);
    }
}

TEST(EditorCommand, SplitIntoArgumentsWithoutAShell)
{
    struct SCase
    {
        const char* command;
        std::vector<std::string> arguments;
    };
    const SCase cases[] = {
        {"\"code\" \"/g/a b.txt\"", {"code", "/g/a b.txt"}},
        {"code -g \"/g/a.txt\":12", {"code", "-g", "/g/a.txt:12"}},
        {"  vim   +3\t$HOME;rm  ", {"vim", "+3", "$HOME;rm"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(SplitCommandArguments(c.command), c.arguments) << c.command;
}

TEST_F(FileLogger, OpenFileInEditorStartsTheEditorWithTheRealPath)
{
    const fs::path game = Folder("game dir");
    Mount(game);
    WriteRealFile(game / "common/a file.txt", "content");
    const fs::path copy = m_Root / "copy 1.txt";

    CLogger* logger = GetGlobalLogger();
    logger->SetEditorOpenFileFormat(("cp {FILE} \"" + m_Root.string() + "/copy {LINE}.txt\"").c_str());
    OpenFileInEditor("common/a file.txt", -1);
    EXPECT_TRUE(WaitForContent(copy, "content"));

    // Without a format: the quoted editor, the quoted path and the postfix with the line.
    // The recording logger is deleted here: m_Log is not used again.
    CNullLogger* plain = new CNullLogger();
    InstallGlobalLogger(plain);
    plain->SetEditor("cp");
    plain->SetEditorPostfix((" " + m_Root.string() + "/line$.txt").c_str());
    OpenFileInEditor("common/a file.txt", 9);
    EXPECT_TRUE(WaitForContent(m_Root / "line9.txt", "content"));

    // Nothing is started for an empty path or a missing editor, and nothing fails loudly.
    OpenFileInEditor("", 1);
    plain->SetEditor("dravik-no-such-editor");
    OpenFileInEditor("common/a file.txt", 1);
}

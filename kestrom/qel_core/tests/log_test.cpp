#include "debug_output.h"
#include "log/qel_log.h"
#include "log/qel_log_stream.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Installs a recording logger for the test and removes it afterwards.
using LogPrintfTest = CRecordingLoggerTest;

// Each filter-logger test starts and ends without a route table.
class FilterLoggerTest : public testing::Test
{
protected:
    void SetUp() override { m_Filter = new CFilterLogger; }
    void TearDown() override { delete m_Filter; }

    CFilterLogger* m_Filter = nullptr;
    CRecordingLogger m_First;
    CRecordingLogger m_Second;
};
}

TEST_F(LogPrintfTest, FormatsAndAddsNewline)
{
    const int line = __LINE__ + 1;
    QEL_LOG(5, "value %d of %s", 42, "answer");
    QEL_LOG_ERROR("error");
    QEL_LOG_DEBUG("debug");

    const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].m_Category, 5u);
    EXPECT_EQ(lines[0].m_File, __FILE__);
    EXPECT_EQ(lines[0].m_Line, static_cast<uint32_t>(line));
    EXPECT_EQ(lines[0].m_Text, "value 42 of answer\n");
    EXPECT_EQ(lines[1].m_Category, LOG_KESTROM_ERROR);
    EXPECT_EQ(lines[1].m_Text, "error\n");
    EXPECT_EQ(lines[2].m_Category, LOG_KESTROM_DEBUG);
}

TEST_F(LogPrintfTest, LongMessagesKeep8190CharactersAndNewline)
{
    struct SCase
    {
        size_t length;
        size_t kept;
    };
    static const SCase kCases[] = {{0, 0}, {8189, 8189}, {8190, 8190}, {8191, 8190}, {8192, 8190}, {20000, 8190}};
    for (const SCase& c : kCases)
    {
        std::string message(c.length, 'a');
        for (size_t index = 0; index < c.length; index += 97)
            message[index] = static_cast<char>('b' + index % 20);
        QEL_LOG(1, "%s", message.c_str());
        const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
        ASSERT_EQ(lines.size(), 1u) << c.length;
        EXPECT_EQ(lines[0].m_Text, message.substr(0, c.kept) + "\n") << c.length;
    }
}

TEST_F(LogPrintfTest, ZeroByteCutsMessage)
{
    QEL_LOG(1, "ab%cde", '\0');
    const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Text, "ab");
}

TEST_F(LogPrintfTest, FormatErrorLogsRawFormat)
{
    // A character the default locale cannot convert makes the standard formatting fail.
    QEL_LOG(1, "wide %ls here", L"\u00e9");
    const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Text, "wide %ls here");
}

TEST_F(LogPrintfTest, NullFileBecomesEmpty)
{
    LogPrintf(SLogLocation{nullptr, 3, 2}, "x");
    const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_File, "");
}

namespace
{
// Logs once more from inside its own Log, as a logger reporting its own trouble would.
class CReentrantLogger : public CRecordingLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override
    {
        CRecordingLogger::Log(category, file, line, text);
        if (category == 1)
            QEL_LOG(2, "inner %s", "line");
    }
};
}

TEST(LogPrintf, LoggerMayLogFromSameThread)
{
    CReentrantLogger* logger = new CReentrantLogger;
    InstallGlobalLogger(logger);
    QEL_LOG(1, "outer %d", 1);
    const std::vector<SRecordedLogLine> lines = logger->TakeLines();
    UninstallGlobalLogger();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].m_Text, "outer 1\n");
    EXPECT_EQ(lines[1].m_Text, "inner line\n");
}

TEST_F(LogPrintfTest, ManyThreadsDeliverWholeLines)
{
    constexpr int kThreadCount = 8;
    constexpr int kLinesPerThread = 2000;
    const std::string padding(300, '.');
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreadCount; ++thread)
    {
        threads.emplace_back([thread, &padding] {
            for (int line = 0; line < kLinesPerThread; ++line)
            {
                // Odd threads use stream statements, which reach the logger without the log mutex.
                if (thread % 2 == 0)
                {
                    QEL_LOG(7, "t%d l%d %s end", thread, line, padding.c_str());
                }
                else
                {
                    CLogStream(GetGlobalLogger(), __FILE__, __LINE__, 7)
                        << "t" << thread << " l" << line << " " << padding << " end\n";
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<SRecordedLogLine> lines = m_Log.TakeLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreadCount * kLinesPerThread));
    std::set<std::pair<int, int>> seen;
    for (const SRecordedLogLine& recorded : lines)
    {
        int thread = -1;
        int line = -1;
        char rest[400] = {};
        ASSERT_EQ(std::sscanf(recorded.m_Text.c_str(), "t%d l%d %399[^\n]", &thread, &line, rest), 3)
            << recorded.m_Text;
        EXPECT_EQ(recorded.m_Text,
                  "t" + std::to_string(thread) + " l" + std::to_string(line) + " " + padding + " end\n");
        EXPECT_TRUE(seen.insert({thread, line}).second) << recorded.m_Text;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreadCount * kLinesPerThread));
}

TEST(GlobalLogger, NullLoggerUntilOneIsInstalled)
{
    UninstallGlobalLogger();
    CLogger* first = GetGlobalLogger();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKind(), LOGGER_KIND_NULL);
    EXPECT_EQ(GetGlobalLogger(), first);

    CRecordingLogger* recording = new CRecordingLogger;
    InstallGlobalLogger(recording);
    EXPECT_EQ(GetGlobalLogger(), recording);
    // Installing the installed logger again keeps it alive.
    InstallGlobalLogger(recording);
    EXPECT_EQ(GetGlobalLogger(), recording);

    UninstallGlobalLogger();
    CLogger* fresh = GetGlobalLogger();
    EXPECT_EQ(fresh->GetKind(), LOGGER_KIND_NULL);
}

TEST(GlobalLogger, FirstUseFromManyThreadsGivesOneLogger)
{
    UninstallGlobalLogger();
    std::vector<CLogger*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t index = 0; index < seen.size(); ++index)
        threads.emplace_back([&seen, index] { seen[index] = GetGlobalLogger(); });
    for (std::thread& thread : threads)
        thread.join();
    for (CLogger* logger : seen)
        EXPECT_EQ(logger, GetGlobalLogger());
}

namespace
{
class CReportingLogger : public CNullLogger
{
public:
    ~CReportingLogger() override { PlatformDebugOutput("installed logger deleted at exit"); }
};
}

TEST(GlobalLoggerDeathTest, ExitHandlerDeletesInstalledLogger)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstallGlobalLogger(new CReportingLogger);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "installed logger deleted at exit");
}

TEST(NullLogger, WritesLocationPrefixAndText)
{
    CNullLogger logger;
    EXPECT_EQ(logger.GetKind(), LOGGER_KIND_NULL);
    EXPECT_EQ(CaptureDebugOutput([&] { logger.Log(4096, "kestrom/qel_core/a.cpp", 12, "hello\n"); }),
              "[kestrom/qel_core/a.cpp:12] hello\n");
    // No newline is added to a text without one.
    EXPECT_EQ(CaptureDebugOutput([&] { logger.Log(0, "", 0, "x"); }), "[:0] x");

    // The prefix is cut to 255 characters; the text follows whole.
    const std::string longPath(300, 'p');
    const std::string expected = ("[" + longPath).substr(0, 255) + "text";
    EXPECT_EQ(CaptureDebugOutput([&] { logger.Log(0, longPath, 1, "text"); }), expected);
}

TEST(NullLogger, ReceivesLogPrintfByDefault)
{
    UninstallGlobalLogger();
    const int line = __LINE__ + 1;
    const std::string output = CaptureDebugOutput([] { QEL_LOG_ERROR("count %d", 3); });
    EXPECT_EQ(output, "[" + std::string(__FILE__) + ":" + std::to_string(line) + "] count 3\n");
}

TEST(LoggerEditorSettings, DefaultsAndReplacement)
{
    CNullLogger logger;
    EXPECT_EQ(logger.GetEditor(), "notepad");
    EXPECT_EQ(logger.GetEditorPostfix(), nullptr);
    EXPECT_EQ(logger.GetEditorOpenFileFormat(), nullptr);
    EXPECT_EQ(logger.GetMessageCount(1), 0);

    logger.SetEditor("code");
    logger.SetEditorPostfix(":$");
    logger.SetEditorOpenFileFormat("{FILE}:{LINE}");
    logger.SetEditorPostfix(" +$");
    EXPECT_EQ(logger.GetEditor(), "code");
    ASSERT_NE(logger.GetEditorPostfix(), nullptr);
    EXPECT_EQ(*logger.GetEditorPostfix(), " +$");
    ASSERT_NE(logger.GetEditorOpenFileFormat(), nullptr);
    EXPECT_EQ(*logger.GetEditorOpenFileFormat(), "{FILE}:{LINE}");
}

TEST_F(FilterLoggerTest, RoutesCategoriesAndDropsOthers)
{
    EXPECT_EQ(m_Filter->GetKind(), LOGGER_KIND_FILTER);
    // Without a route table everything is dropped.
    m_Filter->Log(1, "f.cpp", 1, "dropped\n");
    EXPECT_EQ(m_Filter->GetMessageCount(1), 0);

    SetLogRoute(1, &m_First, false);
    SetLogRoute(2, &m_Second, false);
    // 512 shares a bucket with 1.
    SetLogRoute(512, &m_Second, false);
    m_Filter->Log(1, "f.cpp", 10, "one\n");
    m_Filter->Log(2, "g.cpp", 20, "two\n");
    m_Filter->Log(512, "g.cpp", 21, "bucket\n");
    m_Filter->Log(3, "h.cpp", 30, "unrouted\n");

    const std::vector<SRecordedLogLine> first = m_First.TakeLines();
    const std::vector<SRecordedLogLine> second = m_Second.TakeLines();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].m_Category, 1u);
    EXPECT_EQ(first[0].m_File, "f.cpp");
    EXPECT_EQ(first[0].m_Line, 10u);
    EXPECT_EQ(first[0].m_Text, "one\n");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].m_Text, "two\n");
    EXPECT_EQ(second[1].m_Text, "bucket\n");

    EXPECT_EQ(m_Filter->GetMessageCount(1), 1);
    EXPECT_EQ(m_Filter->GetMessageCount(3), 0);
    EXPECT_EQ(m_Filter->GetMessageCount(1023), 0);
}

TEST_F(FilterLoggerTest, CategoriesOnOneLoggerShareItsCount)
{
    SetLogRoute(4096, &m_First, false);
    SetLogRoute(65538, &m_First, false);
    for (int index = 0; index < 3; ++index)
        m_Filter->Log(4096, "a.cpp", 1, "x\n");
    m_Filter->Log(65538, "a.cpp", 1, "y\n");
    EXPECT_EQ(m_Filter->GetMessageCount(4096), 4);
    EXPECT_EQ(m_Filter->GetMessageCount(65538), 4);
    EXPECT_EQ(m_First.GetMessageCounter(), 4u);
}

TEST_F(FilterLoggerTest, EchoesWithCategoryName)
{
    SetLogRoute(LOG_KESTROM_ERROR, &m_First, true);
    SetLogRoute(0x7F000001, &m_First, true);
    SetLogRoute(LOG_KESTROM_DEBUG, &m_First, false);

    struct SCase
    {
        uint32_t category;
        const char* expected;
    };
    static const SCase kCases[] = {
        {LOG_KESTROM_ERROR, "src/a.cpp(12): [Kestrom Error]text\n"},
        {0x7F000001, "src/a.cpp(12): text\n"},
        {LOG_KESTROM_DEBUG, ""},
        {5, ""},
    };
    for (const SCase& c : kCases)
        EXPECT_EQ(CaptureDebugOutput([&] { m_Filter->Log(c.category, "src/a.cpp", 12, "text\n"); }), c.expected)
            << c.category;

    // The location part is cut to 511 characters before name and text are appended.
    const std::string longPath(600, 'p');
    EXPECT_EQ(CaptureDebugOutput([&] { m_Filter->Log(LOG_KESTROM_ERROR, longPath, 1, "t"); }),
              longPath.substr(0, 511) + "[Kestrom Error]t");
}

TEST_F(FilterLoggerTest, CategoryRegisteredTwiceEchoesNewestName)
{
    const uint32_t category = 0x7F000100;
    RegisterLogCategory(category, "Old Name");
    RegisterLogCategory(category, "New Name");
    SetLogRoute(category, &m_First, true);
    EXPECT_EQ(CaptureDebugOutput([&] { m_Filter->Log(category, "a.cpp", 3, "x"); }), "a.cpp(3): [New Name]x");
}

TEST_F(FilterLoggerTest, RoutingAgainReplacesTargetAndKeepsEcho)
{
    SetLogRoute(10, &m_First, true);
    SetLogRoute(10, &m_Second, false);
    SetLogRoute(11, &m_First, false);
    SetLogRoute(11, &m_Second, true);

    EXPECT_EQ(CaptureDebugOutput([&] { m_Filter->Log(10, "a.cpp", 1, "echoed\n"); }), "a.cpp(1): echoed\n");
    EXPECT_EQ(CaptureDebugOutput([&] { m_Filter->Log(11, "a.cpp", 1, "silent\n"); }), "");
    EXPECT_TRUE(m_First.TakeLines().empty());
    EXPECT_EQ(m_Second.TakeLines().size(), 2u);
    EXPECT_EQ(m_Filter->GetMessageCount(10), 2);
}

TEST_F(FilterLoggerTest, FlushReachesLoggerOncePerRoute)
{
    SetLogRoute(1, &m_First, false);
    SetLogRoute(2, &m_First, false);
    SetLogRoute(3, &m_Second, false);
    m_Filter->Flush();
    EXPECT_EQ(m_First.GetFlushCount(), 2);
    EXPECT_EQ(m_Second.GetFlushCount(), 1);
}

TEST_F(FilterLoggerTest, DestroyingFilterRemovesEveryRoute)
{
    SetLogRoute(1, &m_First, false);
    delete m_Filter;
    m_Filter = new CFilterLogger;
    m_Filter->Log(1, "a.cpp", 1, "dropped\n");
    EXPECT_TRUE(m_First.TakeLines().empty());

    // A new route starts a new, empty table.
    SetLogRoute(2, &m_First, false);
    m_Filter->Log(1, "a.cpp", 1, "dropped\n");
    m_Filter->Log(2, "a.cpp", 1, "kept\n");
    const std::vector<SRecordedLogLine> lines = m_First.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Text, "kept\n");
}

TEST_F(FilterLoggerTest, InstalledFilterServesLogPrintf)
{
    SetLogRoute(LOG_KESTROM_ERROR, &m_First, false);
    InstallGlobalLogger(m_Filter);
    QEL_LOG_ERROR("routed %d", 1);
    QEL_LOG_DEBUG("not routed");
    InstallGlobalLogger(nullptr);
    // The global logger owned and deleted the filter.
    m_Filter = nullptr;

    const std::vector<SRecordedLogLine> lines = m_First.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Text, "routed 1\n");
}

TEST(LogStream, EmitsTextWithoutAddingNewline)
{
    CRecordingLogger logger;
    {
        CLogStream stream(&logger, "s.cpp", 9, 4096);
        stream.WriteCString("a").WriteString(std::string("b")).WriteInt(INT32_MIN).WriteCString(nullptr);
        stream << ' ';
        stream.WriteUnsigned(UINT32_MAX);
    }
    {
        CLogStream(&logger, nullptr, 1, 2) << "line" << std::endl;
    }
    {
        CLogStream(&logger, "z.cpp", 1, 2) << "cut" << '\0' << "hidden";
    }

    const std::vector<SRecordedLogLine> lines = logger.TakeLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].m_Category, 4096u);
    EXPECT_EQ(lines[0].m_File, "s.cpp");
    EXPECT_EQ(lines[0].m_Line, 9u);
    EXPECT_EQ(lines[0].m_Text, "ab-2147483648 4294967295");
    EXPECT_EQ(lines[1].m_File, "");
    EXPECT_EQ(lines[1].m_Text, "line\n");
    EXPECT_EQ(lines[2].m_Text, "cut");
}

TEST(LogStream, OpenForGlobalLoggerInCallerStorage)
{
    CScopedRecordingLogger log;
    alignas(CLogStream) unsigned char storage[sizeof(CLogStream)];
    CLogStream* stream = CLogStream::OpenForGlobalLogger(storage, "o.cpp", 5, 8192);
    stream->WriteCString("opened ").WriteInt(7) << "\n";
    stream->CloseAndEmit();
    const std::vector<SRecordedLogLine> lines = log.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].m_Text, "opened 7\n");
    EXPECT_EQ(lines[0].m_Category, 8192u);
}

TEST(LogCategoryRegistry, HoldsEngineCategories)
{
    struct SCase
    {
        uint32_t id;
        const char* name;
    };
    static const SCase kCases[] = {
        {0, "Kernel Debug"},
        {1, "Kernel Coarse"},
        {2, "Kernel Fine"},
        {3, "Kernel Release"},
        {4, "Metaserver"},
        {5, "Random"},
        {6, "Random02"},
        {8, "Text Warnings"},
        {9, "Profiler Log"},
        {257, "System Debug"},
        {258, "System Coarse"},
        {260, "Clock Debug"},
        {261, "Clock Coarse"},
        {262, "Clock Fine"},
        {263, "System Interface"},
        {769, "Messaging debug"},
        {770, "Sent commands debug"},
        {771, "Received commands debug"},
        {772, "Executed commands debug"},
        {774, "Application debug"},
        {4096, "Kestrom Error"},
        {8192, "Kestrom Debug"},
    };
    for (const SCase& c : kCases)
    {
        const SLogCategory* category = GetLogCategoryRegistry().Find(c.id);
        ASSERT_NE(category, nullptr) << c.id;
        EXPECT_EQ(category->m_Name, c.name) << c.id;
    }
    for (uint32_t undefined : {7u, 259u, 773u})
        EXPECT_EQ(GetLogCategoryRegistry().Find(undefined), nullptr) << undefined;
    EXPECT_GE(GetLogCategoryRegistry().GetCount(), 22u);
}

TEST(LogCategoryRegistry, SharedBucketsKeepIdsApart)
{
    CLogCategoryRegistry& registry = GetLogCategoryRegistry();
    const uint32_t base = 0x7F000200;
    const uint32_t countBefore = registry.GetCount();
    RegisterLogCategory(base, "First");
    RegisterLogCategory(base + CLogCategoryRegistry::BUCKET_COUNT, "Second");
    EXPECT_EQ(registry.GetCount(), countBefore + 2);
    ASSERT_NE(registry.Find(base), nullptr);
    EXPECT_EQ(registry.Find(base)->m_Name, "First");
    ASSERT_NE(registry.Find(base + CLogCategoryRegistry::BUCKET_COUNT), nullptr);
    EXPECT_EQ(registry.Find(base + CLogCategoryRegistry::BUCKET_COUNT)->m_Name, "Second");
    EXPECT_EQ(registry.Find(base + 2 * CLogCategoryRegistry::BUCKET_COUNT), nullptr);
}

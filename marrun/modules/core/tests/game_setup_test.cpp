#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_game_setup.h"
#include "qel_connect_arguments.h"
#include "qel_launch_flags.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
class GameLoggersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override
    {
        DestroyGameLoggers();
        VfsShutdown();
    }
    std::string ReadLog(const std::string& name) const { return ReadRealFile(m_Dir.GetPath() / "logs" / name); }

    CScopedTempDir m_Dir;
};

TEST_F(GameLoggersTest, EachCategoryGoesToItsFileUnderLogs)
{
    CreateGameLoggers("a_", "_b");
    struct SCase
    {
        uint32_t m_Category;
        const char* m_File;
    };
    const SCase cases[] = {
        {0x10000, "game"},
        {0x1000, "error"},
        {0x2000, "debug"},
        {0x10001, "memory"},
        {0x10002, "error"},
        {0x10005, "error"},
        {0x10003, "setup"},
        {0x10004, "multiplayer"},
        {0x301, "message"},
        {3, "system"},
        {0x10006, "code_revisions"},
        {0x10007, "custom_automated_stats"},
        {0x10008, "dedicated_server"},
        {5, "random"},
    };
    for (const SCase& test : cases)
        QEL_LOG(test.m_Category, "line of category %u", test.m_Category);
    QEL_LOG(0x7777, "unrouted line");
    DestroyGameLoggers();

    for (const SCase& test : cases)
    {
        const std::string text = ReadLog(std::string("a_") + test.m_File + "_b.log");
        EXPECT_NE(text.find("line of category " + std::to_string(test.m_Category) + "\r\n"), std::string::npos)
            << test.m_File;
    }
    for (const auto& entry : fs::directory_iterator(m_Dir.GetPath() / "logs"))
        EXPECT_EQ(ReadRealFile(entry.path()).find("unrouted"), std::string::npos);
    // Time and place in front of game lines, only the time for code revisions, nothing for statistics.
    EXPECT_EQ(ReadLog("a_game_b.log").substr(0, 1), "[");
    EXPECT_NE(ReadLog("a_game_b.log").find("game_setup_test.cpp:"), std::string::npos);
    EXPECT_EQ(ReadLog("a_code_revisions_b.log").find("game_setup_test.cpp"), std::string::npos);
    EXPECT_EQ(ReadLog("a_custom_automated_stats_b.log").substr(0, 4), "line");
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(m_Dir.GetPath() / "logs"))
        count += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 12u);
}

TEST_F(GameLoggersTest, WithoutPrefixAndPostfixTheFilesHaveTheirPlainNames)
{
    CreateLoggersFromOptions([](std::vector<SBuildRevision>& revisions) {
        revisions.push_back(
            {"game", "0123456789012345678901234567890123456789", "0123456", "2024-01-01 00:00 +0000", "main", 7});
    });
    DestroyGameLoggers();
    EXPECT_TRUE(fs::exists(m_Dir.GetPath() / "logs" / "game.log"));
    EXPECT_TRUE(fs::exists(m_Dir.GetPath() / "logs" / "error.log"));
    const std::string revisions = ReadLog("code_revisions.log");
    EXPECT_NE(revisions.find("game_hash_long: 0123456789012345678901234567890123456789\r\n"), std::string::npos);
    EXPECT_NE(revisions.find("game_hash_short: 0123456\r\n"), std::string::npos);
    EXPECT_NE(revisions.find("game_branch: main\r\n"), std::string::npos);
    EXPECT_NE(revisions.find("game_timestamp: 2024-01-01 00:00 +0000\r\n"), std::string::npos);
}

TEST(LaunchOptions, PiecesTheEngineDoesNotTakeGoToTheGameTrimmedAndCutAtDashes)
{
    const char* argv[] = {"dravik", "+connect", "1.2.3.4:5", "-develop", "-play=ab-cd", "-handsoff", nullptr};
    std::vector<std::string> flags;
    ParseLaunchOptions(6, argv, "", [&](const std::string& flag, const std::string&) { flags.push_back(flag); });
    EXPECT_EQ(flags, (std::vector<std::string>{"+connect 1.2.3.4:5", "play=ab", "cd", "handsoff"}));
    EXPECT_TRUE(g_Develop);
    g_Develop = false;
    g_DebugOrDevelop = false;
}

class CLaunchSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "Launch"; }
    const char* GetArchiveName() const override { return "launch.qel"; }
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
};

void ParseArguments(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "dravik");
    ParseLaunchOptions(static_cast<int32_t>(arguments.size()), arguments.data(), "", nullptr);
}

TEST(LaunchOptions, ConnectRequestIsStoredOnlyWhenItNamesAServer)
{
    CLaunchSetup setup;
    // No '-' anywhere: the connect words are still read. An address and port alone are not kept.
    ParseArguments({"+connect", "1.2.3.4:5", "+password", "pw"});
    EXPECT_FALSE(setup.GetConnectRequest().HoldsServer());
    EXPECT_EQ(setup.GetConnectPassword(), "");

    ParseArguments({"+connect", "1.2.3.4:5", "+connect_lobby", "900", "-develop", "+password", "p-w"});
    g_Develop = false;
    g_DebugOrDevelop = false;
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Id, 900u);
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Port, 5);
    // The password keeps its '-': it is read from the joined text, not from the flag pieces.
    EXPECT_EQ(setup.GetConnectPassword(), "p-w");

    // A later command line without a server leaves the stored request alone, even with a zero lobby id.
    ParseArguments({"+connect_lobby", "0", "+password", "other"});
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Id, 900u);
    EXPECT_EQ(setup.GetConnectPassword(), "p-w");

    ParseArguments({"+connect_qelmp", "SG:12"});
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Id, 12u);
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Kind, NET_ADDRESS_GAME_SERVER);
    EXPECT_EQ(setup.GetConnectPassword(), "");
}

TEST(LaunchOptions, BadConnectValuesAreLoggedWithoutAGameSetup)
{
    CScopedRecordingLogger log;
    ASSERT_EQ(GetGameSetup(), nullptr);
    ParseArguments({"+connect_lobby", "lobby", "+connect_lobby"});
    EXPECT_TRUE(log.Contains("+connect_lobby expects a decimal lobby id")) << log.Dump();
    EXPECT_TRUE(log.Contains("+connect_lobby is missing its value")) << log.Dump();
}
}

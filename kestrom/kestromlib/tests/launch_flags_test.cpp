#include "files/file.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_deterministic_random.h"
#include "qel_launch_flags.h"
#include "qel_random_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::string WriteText(const COOSCheckSettings& settings)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, 1, 1, false);
        CWriter writer(&file);
        settings.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

bool ReadText(COOSCheckSettings& settings, const std::string& text)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, 1, 0, false);
    file.SetName("oos.txt");
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    return settings.Read(reader);
}

class LaunchFlagsTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        GetOOSCheckSettings() = COOSCheckSettings();
        GetEngineLaunchOptions() = SEngineLaunchOptions();
    }
    void TearDown() override
    {
        GetOOSCheckSettings() = COOSCheckSettings();
        GetEngineLaunchOptions() = SEngineLaunchOptions();
        g_DebugMode = g_Develop = g_DebugOrDevelop = g_ReleaseMode = g_NoGraphics = false;
        DisableRandomTrace();
        CRandomLog::Get().Reset();
    }
};
}  // namespace

TEST_F(LaunchFlagsTest, FlagsAndWhetherTheEngineTakesThem)
{
    struct SCase
    {
        const char* m_Piece;
        bool m_Taken;
    };
    const SCase cases[] = {
        {"update_loc=", false},
        {"update_loc= de ", true},
        {"import_loc= fr", true},
        {"connect=1.2.3.4:5", true},
        {"randomlog", true},
        {"randomlog_stack=12", true},
        {"randomlog_frames=30", true},
        {"deepsyncscan", false},
        {"export_loc", true},
        {"develop", true},
        {"nographics", true},
        {"readlimit=5", true},
        {"readlimit=", false},
        {"filewatcher", true},
        {"test", false},
        {"randomlogx", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ParseEngineLaunchFlag(c.m_Piece), c.m_Taken) << c.m_Piece;

    const SEngineLaunchOptions& options = GetEngineLaunchOptions();
    EXPECT_EQ(options.m_UpdateText, "de");
    EXPECT_EQ(options.m_ImportText, "fr");
    EXPECT_TRUE(options.m_Import);
    EXPECT_EQ(options.m_ConnectText, "1.2.3.4:5");
    EXPECT_TRUE(options.m_Export);
    const COOSCheckSettings& oos = GetOOSCheckSettings();
    EXPECT_TRUE(oos.m_RandomLog);
    EXPECT_TRUE(oos.m_DeepSyncScan);
    EXPECT_EQ(oos.m_RandomLogStack, 12u);
    EXPECT_EQ(oos.m_RandomLogFrames, 30u);
    EXPECT_TRUE(g_Develop);
    EXPECT_TRUE(g_DebugOrDevelop);
    EXPECT_FALSE(g_DebugMode);
    EXPECT_TRUE(g_NoGraphics);
}

TEST_F(LaunchFlagsTest, RandomLogAloneKeepsTheStackDepth)
{
    ParseEngineLaunchFlag("randomlog_stack=12");
    ParseEngineLaunchFlag("randomlog");
    EXPECT_EQ(GetOOSCheckSettings().m_RandomLogStack, 12u);
}

TEST_F(LaunchFlagsTest, SettingsWriteOnlyWhatIsOnAndReadBack)
{
    COOSCheckSettings settings;
    EXPECT_EQ(WriteText(settings), "{\n}\n");
    settings.m_HardCheck = true;
    settings.m_DeepSyncScan = true;
    settings.m_RandomLogFrames = 9;
    const std::string text = WriteText(settings);
    EXPECT_EQ(text, "{\n\thard_check=yes\n\tdeep_sync_scan=yes\n\trandomlog_frames=9\n}\n");

    COOSCheckSettings back;
    EXPECT_TRUE(ReadText(back, "hard_check=yes deep_sync_scan=yes randomlog_frames=9"));
    EXPECT_TRUE(back.m_HardCheck);
    EXPECT_TRUE(back.m_DeepSyncScan);
    EXPECT_EQ(back.m_RandomLogFrames, 9u);
    EXPECT_EQ(m_Log.GetText(), "");

    COOSCheckSettings bad;
    EXPECT_FALSE(ReadText(bad, "local_check=maybe randomlog_stack=x colour=1"));
    EXPECT_NE(m_Log.GetText().find("Malformed token"), std::string::npos) << m_Log.Dump();
    EXPECT_NE(m_Log.GetText().find("Unexpected token"), std::string::npos) << m_Log.Dump();
}

TEST_F(LaunchFlagsTest, ApplyCopiesSwitchesAndStartsTheRandomLog)
{
    COOSCheckSettings settings;
    settings.m_RandomLog = true;
    settings.m_HotJoinLog = true;
    settings.m_RandomLogStack = 6;
    settings.ApplyToGlobals();
    const SOOSCheckGlobals& globals = GetOOSCheckGlobals();
    EXPECT_TRUE(globals.m_RandomLog);
    EXPECT_EQ(globals.m_RandomLogStack, 6u);
    EXPECT_TRUE(globals.m_HotJoinLogging);
    EXPECT_TRUE(globals.m_HotJoinLoggingDetails);
    EXPECT_TRUE(IsRandomTraceOn());
    EXPECT_TRUE(IsRandomLogOn());

    COOSCheckSettings().ApplyToGlobals();
    EXPECT_FALSE(globals.m_HotJoinLogging);
    EXPECT_FALSE(globals.m_RandomLog);
}

TEST(LaunchArgumentMasking, PasswordsNeverShow)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Masked;
    };
    const SCase cases[] = {
        {"dravik -debug_mode +password=hunter2 -x", "dravik -debug_mode +password=*** -x"},
        {"dravik +password hunter2 -y", "dravik +password *** -y"},
        {"dravik --ServerPassword=\"a b\" /api_token=t1", "dravik --ServerPassword=*** /api_token=***"},
        {"\"-pwd=x y\" -connect=1.2.3.4", "\"-pwd=***\" -connect=1.2.3.4"},
        {"dravik +password -next", "dravik +password -next"},
        {"plain words only", "plain words only"},
        {"", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(MaskLaunchArgumentText(c.m_Text), c.m_Masked) << c.m_Text;
}

// Masked before parsing, so a password that looks like an option cannot become one of its own.
TEST(LaunchArgumentMasking, ArgumentsAreMaskedBeforeTheyAreParsed)
{
    const std::vector<std::vector<const char*>> cases = {
        {"dravik", "+connect_lobby", "5", "+password", "-hunter2", "-debug_mode"},
        {"dravik", "+password", "/hunter2", "-debug_mode"},
        {"dravik", "-password", "+hunter2", "-debug_mode"},
        {"dravik", "-debug_mode", "--ServerPassword=hunter2"},
        {"dravik", "-debug_mode", "-api_token", "hunter2"},
        {"dravik", "-debug_mode", "+password"},
    };
    for (const std::vector<const char*>& argv : cases)
    {
        const std::string text = MaskLaunchArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_NE(text.find("debug_mode"), std::string::npos) << text;
    }
    const char* argv[] = {"dravik", "+password", "-hunter2", "-userdir=/tmp/u"};
    SetMaskedLaunchArguments(4, argv);
    EXPECT_EQ(GetMaskedLaunchArguments().find("hunter2"), std::string::npos);
    EXPECT_NE(GetMaskedLaunchArguments().find("userdir"), std::string::npos);
}

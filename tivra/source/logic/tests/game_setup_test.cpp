#include "game_setup.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "qel_crash_report_settings.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace
{
TEST(GameSetupTest, TheRegisteredSetupIsTheGamesWithItsIdentity)
{
    std::unique_ptr<CQelGameSetup> setup(CreateGameSetup());
    ASSERT_NE(dynamic_cast<CGameSetup*>(setup.get()), nullptr);
    EXPECT_EQ(GetGameSetup(), setup.get());
    EXPECT_STREQ(setup->GetName(), "Dravik");
    EXPECT_STREQ(setup->GetGameId(), "dravik_zarn");
    EXPECT_STREQ(setup->GetArchiveName(), "dravik.qel");
    EXPECT_FALSE(setup->UsesProgramFolderAsUserFolder());
    EXPECT_TRUE(setup->AllowsWindowModeChange());
}

TEST(GameSetupTest, CrashReportSettingsNameTheGameAndKeepTheRestAtTheirDefaults)
{
    CGameSetup setup;
    EXPECT_TRUE(setup.IsCrashReportEnabled());
    SQelCrashReportSettings settings;
    setup.GetCrashReportSettings(settings);
    EXPECT_EQ(settings.m_AppName, "Dravik");
    EXPECT_EQ(settings.m_AppVersion, setup.GetVersion());
    EXPECT_EQ(settings.m_UploadName, "dravik");
    // Left empty so that the crash handling forms it from its default address and the upload name.
    EXPECT_EQ(settings.m_UploadURL, "");
    EXPECT_EQ(settings.m_CrashFolderPrefix, "dravik_");
    const std::vector<std::string> copied = {"qel_settings.txt", "logs/debug.log", "logs/error.log", "logs/system.log"};
    EXPECT_EQ(settings.m_FilesToCopy, copied);
    const SQelCrashReportSettings defaults;
    EXPECT_EQ(settings.m_CrashesFolder, defaults.m_CrashesFolder);
    EXPECT_TRUE(settings.m_DeleteOldCrashesAtStart && settings.m_WriteMinidump && settings.m_WriteExceptionFile &&
                settings.m_WriteScreenshot && settings.m_CopyFiles && settings.m_LaunchReportProgram);
}

TEST(GameSetupTest, TheCommandLineFillsTheConnectRequestOnlyWhenItNamesAServer)
{
    std::unique_ptr<CQelGameSetup> setup(CreateGameSetup());
    const char* addressOnly[] = {"dravik", "-nographics", "+connect", "127.0.0.1:2000"};
    setup->HandleCommandLine(4, addressOnly);
    EXPECT_FALSE(setup->GetConnectRequest().HoldsServer());

    const char* lobby[] = {"dravik", "-nographics", "+connect_lobby", "4242", "+password", "pass-word"};
    setup->HandleCommandLine(6, lobby);
    EXPECT_EQ(setup->GetConnectRequest().m_Address.m_Id, 4242u);
    EXPECT_EQ(setup->GetConnectPassword(), "pass-word");
}

TEST(GameSetupTest, GameLogFilesBesideTheSharedOnesAndGoneAfterTeardown)
{
    CScopedTempDir dir;
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(dir.GetPath().string().c_str()));
    {
        CGameSetup setup;
        setup.CreateLoggers();
        const uint32_t categories[] = {66873, 66874, 66875, 66876, 0x10000};
        for (uint32_t category : categories)
            QEL_LOG(category, "line of category %u", category);
        setup.DestroyLoggers();
        // Nothing is routed to the deleted files any more.
        QEL_LOG(66873, "after teardown");
    }
    VfsShutdown();

    struct SCase
    {
        const char* m_File;
        uint32_t m_Category;
    };
    const SCase cases[] = {
        {"ai", 66873}, {"war", 66874}, {"combat", 66875}, {"scripted_tests", 66876}, {"game", 0x10000}};
    for (const SCase& test : cases)
    {
        const std::string text = ReadRealFile(dir.GetPath() / "logs" / (std::string(test.m_File) + ".log"));
        EXPECT_NE(text.find("line of category " + std::to_string(test.m_Category)), std::string::npos) << test.m_File;
        EXPECT_EQ(text.find("after teardown"), std::string::npos) << test.m_File;
    }
    // Only the flushed text of scripted tests, without time or place.
    EXPECT_EQ(ReadRealFile(dir.GetPath() / "logs" / "scripted_tests.log").substr(0, 4), "line");
    EXPECT_TRUE(fs::exists(dir.GetPath() / "logs" / "error.log"));
    EXPECT_TRUE(fs::exists(dir.GetPath() / "logs" / "debug.log"));
}
}

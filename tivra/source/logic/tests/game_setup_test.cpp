#include "game_setup.h"

#include "files/checksum.h"
#include "files/virtualfilesystem.h"
#include "game_build_info.h"
#include "game_settings.h"
#include "gameapplication.h"
#include "log/qel_log.h"
#include "qel_build_revision.h"
#include "qel_crash_report_settings.h"
#include "qel_runner.h"
#include "qel_testing.h"
#include "settings/qel_commandline.h"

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
    EXPECT_STREQ(setup->GetVersion(), "1.0.3");
    EXPECT_FALSE(setup->UsesProgramFolderAsUserFolder());
    EXPECT_TRUE(setup->AllowsWindowModeChange());
}

TEST(GameSetupTest, FourRevisionRecordsOfOneRepository)
{
    CGameSetup setup;
    std::vector<SBuildRevision> revisions;
    revisions.emplace_back();
    revisions.back().m_Name = "kept";
    setup.GetBuildRevisions(revisions);
    ASSERT_EQ(revisions.size(), 5u);
    EXPECT_EQ(revisions[0].m_Name, "kept");
    const char* names[] = {"game", "marrun", "kestrom", "external_libs"};
    for (size_t index = 0; index < 4; ++index)
    {
        const SBuildRevision& revision = revisions[index + 1];
        EXPECT_EQ(revision.m_Name, names[index]);
        // This repository is all four: every record names the same commit.
        EXPECT_EQ(revision.m_LongHash, revisions[1].m_LongHash);
        if (revision.m_LongHash == "unknown")
            continue;
        EXPECT_EQ(revision.m_LongHash.size(), 40u);
        EXPECT_EQ(revision.m_ShortHash, revision.m_LongHash.substr(0, 7));
        // 2000-01-31 12:00:00 +0100
        EXPECT_EQ(revision.m_Timestamp.size(), 25u) << revision.m_Timestamp;
        EXPECT_GT(revision.m_Revision, 0);
    }
    EXPECT_EQ(revisions[4].m_Branch, "HEAD");
}

TEST(GameSetupTest, TheRunnerWrapsTheGameApplication)
{
    CQelRunnerHost host;
    CGameSetup setup;
    CQelArray<CQelRunner*> runners;
    setup.CreateRunners(host, runners);
    ASSERT_EQ(runners.GetSize(), 1);
    auto* runner = dynamic_cast<CQelLegacyApplicationRunner*>(runners[0]);
    ASSERT_NE(runner, nullptr);
    auto* application = dynamic_cast<CGameApplication*>(runner->GetApplication());
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(application->IsFullInitialization());
    EXPECT_EQ(application->GetName(), "Tivra");
    EXPECT_EQ(application->GetChecksum().GetName(), "1.0.3");
    delete runner;
    EXPECT_EQ(GetGameApplication(), nullptr);
}

TEST(GameSetupTest, TheSettingsObjectIsTheGamesAndMadeOnce)
{
    CGameSetup setup;
    CGameSettings* settings = setup.GetGameSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings, setup.GetSystemSettings());
    EXPECT_EQ(settings, setup.GetGameSettings());
    EXPECT_FLOAT_EQ(settings->m_Factor, 1.0f);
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

TEST(GameSetupTest, AiLinesGoToTheirFileAndTheDebuggerOutputWarLinesOnlyToTheirFile)
{
    CScopedTempDir dir;
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(dir.GetPath().string().c_str()));
    std::string debuggerOutput;
    {
        CGameSetup setup;
        setup.CreateLoggers();
        debuggerOutput = CaptureDebugOutput([] {
            QEL_LOG(66873, "the pawns march");
            QEL_LOG(66874, "a war is declared");
        });
        setup.DestroyLoggers();
    }
    VfsShutdown();
    EXPECT_NE(debuggerOutput.find("[AI]the pawns march"), std::string::npos) << debuggerOutput;
    EXPECT_EQ(debuggerOutput.find("a war is declared"), std::string::npos) << debuggerOutput;
    EXPECT_NE(ReadRealFile(dir.GetPath() / "logs" / "ai.log").find("the pawns march"), std::string::npos);
    const std::string war = ReadRealFile(dir.GetPath() / "logs" / "war.log");
    EXPECT_NE(war.find("a war is declared"), std::string::npos);
    EXPECT_EQ(war.find("the pawns march"), std::string::npos);
}

TEST(GameSetupTest, PrefixAndPostfixNameTheFourGameLogsAndTheIdentityLinesGoToTheSystemLog)
{
    CScopedTempDir dir;
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(dir.GetPath().string().c_str()));
    const char* argv[] = {"dravik", "-logprefix=a_", "-logpostfix=_b"};
    CreateCommandLine(3, argv);
    {
        CGameSetup setup;
        setup.CreateLoggers();
        setup.DestroyLoggers();
    }
    DestroyCommandLine();
    VfsShutdown();
    for (const char* name : {"ai", "war", "combat", "scripted_tests"})
        EXPECT_TRUE(fs::exists(dir.GetPath() / "logs" / (std::string("a_") + name + "_b.log"))) << name;

    std::vector<SBuildRevision> revisions;
    GetGameCodeRevisions(revisions);
    const std::string system = ReadRealFile(dir.GetPath() / "logs" / "a_system_b.log");
    EXPECT_NE(system.find("Exe Git Version: " + revisions[0].m_Branch + " : " + revisions[0].m_ShortHash),
              std::string::npos)
        << system;
    EXPECT_NE(system.find("Build Timestamp: " + revisions[0].m_Timestamp + " long hash: " + revisions[0].m_LongHash),
              std::string::npos)
        << system;
    EXPECT_NE(system.find("Build Type: Release"), std::string::npos) << system;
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

#include "log/qel_log.h"
#include "qel_engine_settings.h"
#include "qel_events.h"
#include "qel_system_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using CEngineSettingsFile = CSettingsFileTest;

TEST_F(CEngineSettingsFile, NoStoredEntriesLeaveTheDefaults)
{
    CQelSettingsManager& manager = Load(nullptr);
    EXPECT_EQ(manager.FindSetting("System", "mouse_panning"), g_MousePanningSetting.Get());
    EXPECT_EQ(manager.FindSetting("System", "language"), g_LanguageSetting.Get());
    EXPECT_TRUE(g_MousePanningSetting->GetValue());
    EXPECT_FLOAT_EQ(g_ScrollSpeedSetting->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(g_CameraRotationSpeedSetting->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(g_ZoomSpeedSetting->GetValue(), 50.0f);
    EXPECT_EQ(g_InputTypeSetting->GetValue(), QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
    EXPECT_EQ(g_EditorSetting->GetValue(), "");
    EXPECT_EQ(g_EditorPostfixSetting->GetValue(), "");
    EXPECT_EQ(g_EditorOpenFileFormatSetting->GetValue(), "");
    EXPECT_TRUE(g_GracefulExitSetting->GetValue());
    EXPECT_EQ(g_LanguageSetting->GetSelectedLanguage(), "l_english");

    // The order of the table, every one of version 0 without restart.
    const CQelSettingsManager::SCategory* system = manager.FindCategory("System");
    ASSERT_NE(system, nullptr);
    std::vector<std::string> names;
    for (const CQelPtr<CQelSetting>& setting : system->m_Settings)
    {
        names.push_back(setting->GetName());
        EXPECT_EQ(setting->GetVersion(), 0u) << setting->GetName();
        EXPECT_FALSE(setting->IsRestartRequired()) << setting->GetName();
    }
    for (const char* name : {"mouse_panning", "scroll_speed", "camera_rotation_speed", "zoom_speed", "input_type",
                             "editor", "editor_postfix", "editor_open_file_format", "graceful_exit", "language"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    const auto first = std::find(names.begin(), names.end(), "mouse_panning");
    ASSERT_LE(first + 9, names.end());
    EXPECT_EQ(
        std::vector<std::string>(first, first + 9),
        (std::vector<std::string>{"mouse_panning", "scroll_speed", "camera_rotation_speed", "zoom_speed", "input_type",
                                  "editor", "editor_postfix", "editor_open_file_format", "graceful_exit"}));
    EXPECT_EQ(g_InputTypeSetting->GetOptionLocalisationKeys()[1], "GAMEPAD");
}

TEST_F(CEngineSettingsFile, StoredFormsReadBack)
{
    Load(nullptr);
    g_MousePanningSetting->SetValue(false);
    g_ScrollSpeedSetting->SetValue(75.0f);
    g_InputTypeSetting->SetIndex(1);
    g_EditorSetting->SetValue("/usr/bin/my editor");
    g_EditorPostfixSetting->SetValue("+$");
    g_GracefulExitSetting->SetValue(false);
    g_LanguageSetting->SelectOrAddLanguage("l_german");
    const std::string text = SaveAndRead();
    EXPECT_NE(text.find("enabled=no"), std::string::npos) << text;
    EXPECT_NE(text.find("value=\"GAMEPAD\""), std::string::npos) << text;

    DestroySettingsManager();
    RestoreEngineSettings();
    ASSERT_TRUE(g_MousePanningSetting->GetValue());
    Load(nullptr);
    EXPECT_FALSE(g_MousePanningSetting->GetValue());
    EXPECT_FLOAT_EQ(g_ScrollSpeedSetting->GetValue(), 75.0f);
    EXPECT_EQ(g_InputTypeSetting->GetValue(), QEL_INPUT_MODE_GAMEPAD);
    EXPECT_EQ(g_EditorSetting->GetValue(), "/usr/bin/my editor");
    EXPECT_EQ(g_EditorPostfixSetting->GetValue(), "+$");
    EXPECT_FALSE(g_GracefulExitSetting->GetValue());
    EXPECT_EQ(g_LanguageSetting->GetSelectedLanguage(), "l_german");
    EXPECT_EQ(g_LanguageSetting->GetOptionCount(), 2);

    ApplyInputTypeSetting();
    EXPECT_EQ(GetQelInputMode(), QEL_INPUT_MODE_GAMEPAD);
    SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
}

TEST_F(CEngineSettingsFile, StoredValuesOutsideTheRangeOrOptions)
{
    Load("System={\n"
         "\tscroll_speed={ version=0 value=500.0 }\n"
         "\tzoom_speed={ version=0 value=0.0 }\n"
         "\tcamera_rotation_speed={ version=0 value=fast }\n"
         "\tinput_type={ version=0 value=\"TOUCH\" }\n"
         "\tgraceful_exit={ version=3 enabled=no }\n"
         "}\n");
    EXPECT_FLOAT_EQ(g_ScrollSpeedSetting->GetValue(), 200.0f);
    EXPECT_FLOAT_EQ(g_ZoomSpeedSetting->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(g_CameraRotationSpeedSetting->GetValue(), 50.0f);
    EXPECT_EQ(g_InputTypeSetting->GetValue(), QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
    EXPECT_TRUE(m_Log.Contains("Could not find enum 'TOUCH' for 'input_type', will use default 'MOUSE_AND_KEYBOARD'"))
        << m_Log.Dump();
    // Another version's block is passed over.
    EXPECT_TRUE(g_GracefulExitSetting->GetValue());
}

TEST(EditorCommand, BuiltAsArgumentVector)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Editor;
        const char* m_Postfix;  // null: not set
        const char* m_Format;   // null: not set
        int32_t m_Line;
        std::vector<std::string> m_Expected;
    };
    const std::string path = "/g/my dir/x.txt";
    const SCase cases[] = {
        {"postfix with the line", "/tools/ed", "-l$", nullptr, 12, {"/tools/ed", path, "-l12"}},
        {"postfix of two arguments", "ed", "--line $ --wait", nullptr, 3, {"ed", path, "--line", "3", "--wait"}},
        {"postfix without a dollar adds nothing", "ed", "-x", nullptr, 12, {"ed", path}},
        {"unknown line drops the postfix", "ed", "-l$", nullptr, -1, {"ed", path}},
        {"no postfix", "ed", nullptr, nullptr, 7, {"ed", path}},
        {"format with unknown line", "unused", "-l$", "ed {FILE}:{LINE}:{COLUMN}", -1, {"ed", path + ":1:1"}},
        {"format with known line", "", nullptr, "code -g {FILE}:{LINE}", 40, {"code", "-g", path + ":40"}},
        {"quoted program in the format",
         "",
         nullptr,
         "\"/opt/my ed/ed\" \"{FILE}\" +{LINE}",
         5,
         {"/opt/my ed/ed", path, "+5"}},
        {"shell characters stay plain text", "ed", "; rm -rf $", nullptr, 2, {"ed", path, ";", "rm", "-rf", "2"}},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.m_Name);
        const std::string postfix = test.m_Postfix ? test.m_Postfix : "";
        const std::string format = test.m_Format ? test.m_Format : "";
        std::vector<std::string> argv;
        EXPECT_TRUE(BuildEditorCommand(test.m_Editor, test.m_Postfix ? &postfix : nullptr,
                                       test.m_Format ? &format : nullptr, path, test.m_Line, argv));
        EXPECT_EQ(argv, test.m_Expected);
    }
    std::vector<std::string> argv{"stale"};
    EXPECT_FALSE(BuildEditorCommand("", nullptr, nullptr, path, 1, argv));
    EXPECT_TRUE(argv.empty());
    const std::string blank = "   ";
    EXPECT_FALSE(BuildEditorCommand("", nullptr, &blank, path, 1, argv));
}

TEST_F(CEngineSettingsFile, EditorSettingsReachTheLoggerAndStartTheEditor)
{
    // The editor is a program that records its arguments, one a line: no shell ever reads them.
    const std::filesystem::path record = m_Folder.GetPath() / "arguments.txt";
    const std::filesystem::path script = m_Folder.WriteFile(
        "editor.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                         ".part'\n"
                         "mv '" +
                         record.string() + ".part' '" + record.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    m_Folder.WriteFile("data/common/a b.txt", "x");
    const std::string data = (m_Folder.GetPath() / "data").string();
    const char* mounts[] = {data.c_str()};
    MountArchives(mounts, 1);

    Load(nullptr);
    g_EditorSetting->SetValue(script.string());
    g_EditorPostfixSetting->SetValue("--line=$;$(touch x)");
    CLogger* logger = GetGlobalLogger();
    ApplyEditorSettingsToLogger(*logger);
    EXPECT_EQ(logger->GetEditor(), script.string());
    ASSERT_NE(logger->GetEditorPostfix(), nullptr);
    EXPECT_EQ(logger->GetEditorOpenFileFormat(), nullptr);

    ASSERT_TRUE(OpenFileInEditor("common/a b.txt", 9));
    // The editor runs on its own; its record appears whole (renamed into place) when it is done.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }));
    const std::string expectedPath = (std::filesystem::path(data) / "common/a b.txt").string();
    EXPECT_EQ(ReadRealFile(record), expectedPath + "\n--line=9;$(touch\nx)\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));

    EXPECT_FALSE(OpenFileInEditor("common/missing.txt", 1));
    EXPECT_TRUE(m_Log.Contains("the file is not found"));
}

TEST_F(CEngineSettingsFile, EmptyEditorLeavesTheLoggerAlone)
{
    Load(nullptr);
    CLogger* logger = GetGlobalLogger();
    const std::string before = logger->GetEditor();
    g_EditorPostfixSetting->SetValue("-l$");
    g_EditorOpenFileFormatSetting->SetValue("ed {FILE}");
    ApplyEditorSettingsToLogger(*logger);
    EXPECT_EQ(logger->GetEditor(), before);
    EXPECT_EQ(logger->GetEditorPostfix(), nullptr);
    ASSERT_NE(logger->GetEditorOpenFileFormat(), nullptr);
    EXPECT_EQ(*logger->GetEditorOpenFileFormat(), "ed {FILE}");
}

TEST(SystemSettings, LogsTheMachine)
{
    CScopedRecordingLogger log;
    CSystemSettings settings;
    const std::vector<std::string> lines = log.GetTexts(3);
    ASSERT_GE(lines.size(), 7u) << log.Dump();
    const char* prefixes[] = {"CPU Model: ",     "CPU Speed: ", "CPU Physical Cores: ", "CPU Logical Cores: ",
                              "System Memory: ", "OS: ",        "OS Language: "};
    for (size_t index = 0; index < 7; ++index)
        EXPECT_EQ(lines[index].rfind(prefixes[index], 0), 0u) << lines[index];
    EXPECT_NE(lines[1].find("MHz"), std::string::npos);
    EXPECT_GT(settings.GetSystemInfo().m_Memory, 0u);
    EXPECT_FALSE(settings.m_Started);
    EXPECT_EQ(settings.m_Mode, 1);
}
}  // namespace

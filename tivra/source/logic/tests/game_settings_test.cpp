#include "game_settings.h"

#include "files/virtualfilesystem.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Folds bytes 0x80-0xFF as Latin-1 letters to their base letters: Unicode's decomposition where one exists, and
// the letters that have none by their look; the signs of 0x80-0xBF and the division sign become "?".
const char* kFoldingModel = R"(
import unicodedata
special = {0xC6: 'A', 0xD0: 'D', 0xD7: 'x', 0xD8: 'O', 0xDE: 'T', 0xDF: 's',
           0xE6: 'a', 0xF0: 'd', 0xF8: 'o', 0xFE: 't'}
for byte in range(0x80, 0x100):
    if byte < 0xC0:
        folded = '?'
    elif byte in special:
        folded = special[byte]
    else:
        base = unicodedata.normalize('NFKD', bytes([byte]).decode('latin-1'))[0]
        folded = base if base.isascii() and base.isalpha() else '?'
    print(byte, folded)
)";

// Puts every game setting back to its default, so that each test starts from the table.
void ResetGameSettings()
{
    g_HintsSetting->SetValue(true);
    g_LastHostSetting->SetValue("");
    g_LastPlayerSetting->SetValue("Player");
    g_AutosaveSetting->SetIndex(3);
    g_WindowMoveTimeSetting->SetValue(0.2f);
    g_RadialStayTimeSetting->SetValue(1.0f);
    g_CameraSpeedSetting->SetValue(15.0f);
    g_CenteredZoomInSetting->SetValue(true);
    g_CameraTiltSetting->SetValue(100.0f);
    g_CameraFaceNorthSetting->SetValue(true);
    g_DisabledAlertsSetting->m_Values.Clear();
    g_DisabledHintsSetting->m_Values.Clear();
    g_MaxTicksAheadSetting->SetValue(3);
    g_FocusOnCombatSetting->SetValue(true);
}

// A settings manager holding only the game's settings, over a user folder of its own.
class GameSettingsFileTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ResetGameSettings();
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_UserDir.GetPath().string().c_str()));
        int32_t count = 0;
        const SGameSettingEntry* entries = GetGameSettingEntries(count);
        for (int32_t index = 0; index < count; ++index)
            m_Manager.RegisterSetting(entries[index].m_Category, entries[index].m_Setting,
                                      static_cast<uint32_t>(entries[index].m_Version));
    }

    void TearDown() override
    {
        VfsShutdown();
        ResetGameSettings();
    }

    std::string SaveAndRead()
    {
        EXPECT_TRUE(m_Manager.SaveSettingsFile());
        return ReadRealFile(m_UserDir.GetPath() / "qel_settings.txt");
    }

    static std::string Golden(const char* name)
    {
        return ReadRealFile(fs::path(DRAVIK_TEST_DATA_DIR) / "settings" / name);
    }

    CScopedTempDir m_UserDir;
    CQelSettingsManager m_Manager;
};
}  // namespace

TEST(GameSettings, FourteenSettingsInTheirOrderCategoriesAndVersions)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Key;
        const char* m_Category;
        int32_t m_Version;
    };
    const SCase cases[] = {
        {"hints", "SETTING_HINTS", "game", 0},
        {"lasthost", "SETTING_LAST_HOST", "game", 0},
        {"lastplayer", "SETTING_LAST_PLAYER", "game", 0},
        {"autosave", "SETTING_AUTOSAVE", "game", 0},
        {"windowmovetime", "SETTING_WINDOW_MOVE_TIME", "game", 0},
        {"radialstaytime", "SETTING_RADIAL_STAY_TIME", "game", 0},
        {"camera_speed", "SETTING_CAMERA_SPEED", "game", 0},
        {"centered_zoom_in", "SETTING_CENTERED_ZOOM_IN", "game", 0},
        {"camera_tilt", "SETTING_CAMERA_TILT", "game", 0},
        {"camera_face_north", "SETTING_CAMERA_FACE_NORTH", "game", 0},
        {"disabled_alerts", "SETTING_DISABLED_ALERTS", "game", 0},
        {"disabled_hints", "SETTING_DISABLED_HINTS", "game", 0},
        {"max_ticks_ahead", "SETTING_MAX_TICKS_AHEAD", "multiplayer", 0},
        {"focus_on_combat", "SETTING_FOCUS_ON_COMBAT", "interface", 1},
    };
    int32_t count = 0;
    const SGameSettingEntry* entries = GetGameSettingEntries(count);
    ASSERT_EQ(count, 14);
    for (int32_t index = 0; index < count; ++index)
    {
        EXPECT_EQ(entries[index].m_Setting->GetName(), cases[index].m_Name);
        EXPECT_EQ(entries[index].m_Setting->GetLocalisationKey(), cases[index].m_Key);
        EXPECT_STREQ(entries[index].m_Category, cases[index].m_Category);
        EXPECT_EQ(entries[index].m_Version, cases[index].m_Version);
    }
    // The autosave choices name the value the clock reads.
    ASSERT_EQ(g_AutosaveSetting->GetOptionCount(), 6);
    for (int32_t index = 0; index < 6; ++index)
    {
        EXPECT_EQ(g_AutosaveSetting->GetOptionValues()[index], static_cast<uint32_t>(index));
        EXPECT_EQ(g_AutosaveSetting->GetOptionLocalisationKeys()[index], g_AutosaveSetting->GetOptionNames()[index]);
    }
    EXPECT_EQ(g_AutosaveSetting->GetOptionNames()[3], "YEARLY");
}

TEST_F(GameSettingsFileTest, WithoutAFileEverySettingIsWrittenWithItsDefault)
{
    m_Manager.LoadSettingsFile();
    EXPECT_EQ(SaveAndRead(), Golden("defaults.txt"));
}

TEST_F(GameSettingsFileTest, StoredValuesAreClampedCheckedAndSkippedAsTheirKindsSay)
{
    m_UserDir.WriteFile("qel_settings.txt", Golden("stored.txt"));
    m_Manager.LoadSettingsFile();
    EXPECT_FLOAT_EQ(g_CameraSpeedSetting->GetValue(), 95.0f);
    EXPECT_FLOAT_EQ(g_CameraTiltSetting->GetValue(), 5.0f);
    EXPECT_EQ(g_MaxTicksAheadSetting->GetValue(), 0);
    EXPECT_EQ(g_AutosaveSetting->GetValue(), 3u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find enum 'WEEKLY' for 'autosave', will use default 'YEARLY'"),
              1)
        << m_Log.Dump();
    // Stored under version 0, which the setting no longer reads.
    EXPECT_TRUE(g_FocusOnCombatSetting->GetValue());
    EXPECT_EQ(g_LastPlayerSetting->GetValue(), "Jurgen");
    EXPECT_EQ(SaveAndRead(), Golden("stored_written.txt"));

    // Another read replaces the lists rather than extending them.
    m_Manager.LoadSettingsFile();
    EXPECT_EQ(g_DisabledAlertsSetting->m_Values.GetSize(), 2);
    EXPECT_EQ(g_DisabledHintsSetting->m_Values.GetSize(), 3);
}

TEST_F(GameSettingsFileTest, OtherClampsOfTheValueSettings)
{
    m_UserDir.WriteFile("qel_settings.txt", "\"game\"={ \"camera_speed\"={ version=0 value=1 } }\n"
                                            "\"multiplayer\"={ \"max_ticks_ahead\"={ version=0 value=11 } }\n");
    m_Manager.LoadSettingsFile();
    EXPECT_FLOAT_EQ(g_CameraSpeedSetting->GetValue(), 5.0f);
    EXPECT_EQ(g_MaxTicksAheadSetting->GetValue(), 10);
}

TEST(GameSettings, PlayerNamesFoldByteByByteAsTheModelSays)
{
    const std::vector<std::string> model = RunPython({"-c", kFoldingModel});
    ASSERT_EQ(model.size(), 128u) << "python3 did not answer";
    for (const std::string& line : model)
    {
        const int32_t byte = std::stoi(line.substr(0, line.find(' ')));
        const char expected = line.back();
        g_LastPlayerSetting->SetValue("x");
        g_LastPlayerSetting->SetValue(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(g_LastPlayerSetting->GetValue(), std::string(1, expected)) << "byte " << byte;
        EXPECT_EQ(FoldPlayerNameByte(static_cast<uint8_t>(byte)), expected) << "byte " << byte;
    }
    g_LastPlayerSetting->SetValue("Player");
}

TEST(GameSettings, PlayerNamesKeepPlainBytesAndFoldEachHighByteAlone)
{
    struct SCase
    {
        std::string m_Given;
        std::string m_Stored;
    };
    const SCase cases[] = {
        {"", "Player"},
        {"\x80\x90\xBF", "???"},
        {"J\xFCrgen", "Jurgen"},
        // The same letter in UTF-8 is two bytes, each folded alone.
        {"J\xC3\xBCrgen", "JA?rgen"},
        {"plain name 42", "plain name 42"},
    };
    for (const SCase& test : cases)
    {
        g_LastPlayerSetting->SetValue("-");
        g_LastPlayerSetting->SetValue(test.m_Given);
        EXPECT_EQ(g_LastPlayerSetting->GetValue(), test.m_Stored) << test.m_Given;
    }
    g_LastPlayerSetting->SetValue("Player");
}

TEST(GameSettings, APlayerNameIsFoldedAndToldEveryTimeItDiffersFromTheStoredText)
{
    int32_t told = 0;
    g_LastPlayerSetting->GetChangedCallbacks().Add(&told, [&told](CQelSetting*) { ++told; });
    g_LastPlayerSetting->SetValue("M\xFCller");
    g_LastPlayerSetting->SetValue("M\xFCller");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(g_LastPlayerSetting->GetValue(), "Muller");
    // The stored text itself changes nothing.
    g_LastPlayerSetting->SetValue("Muller");
    EXPECT_EQ(told, 2);
    g_LastPlayerSetting->GetChangedCallbacks().RemoveByKey(&told);
    g_LastPlayerSetting->SetValue("Player");
}

// The game's user settings: interface, camera, autosave and multiplayer preferences stored in "qel_settings.txt",
// made and listed for the settings manager during static initialisation; the player-name setting that folds names
// to plain letters; and the game's settings object.
#pragma once

#include "marrun_settings_base.h"
#include "qel_system_settings.h"
#include "settings/qel_settings.h"

#include <cstdint>
#include <string>

// The player name: every byte of 0x80 or more is folded on its own to a plain letter or "?", so that a name
// written in any encoding stays readable; an empty name becomes "Player".
class CLastPlayerSetting : public CQelStringSetting
{
public:
    CLastPlayerSetting(const std::string& name, const std::string& localisationKey, const std::string& text);

    // A text equal to the stored one changes nothing; any other is stored folded and the observers are told, also
    // when the folded text equals the stored one.
    void SetValue(const std::string& value) override;
};

// The replacement of each byte: bytes below 0x80 stay, the others fold.
char FoldPlayerNameByte(uint8_t byte);
// The text with every byte folded; "Player" when empty.
std::string FoldPlayerName(const std::string& text);

// The settings, in the order they are made and listed.
extern CQelPtr<CQelBoolSetting> g_HintsSetting;
extern CQelPtr<CQelStringSetting> g_LastHostSetting;
extern CQelPtr<CLastPlayerSetting> g_LastPlayerSetting;
// The value of the chosen option: 0 never, 1 monthly, 2 half-yearly, 3 yearly, 4 every five years, 5 no autosave.
extern CQelPtr<CQelEnumValueSetting<uint32_t>> g_AutosaveSetting;
extern CQelPtr<CQelValueSetting<float>> g_WindowMoveTimeSetting;
extern CQelPtr<CQelValueSetting<float>> g_RadialStayTimeSetting;
extern CQelPtr<CQelValueSetting<float>> g_CameraSpeedSetting;
extern CQelPtr<CQelBoolSetting> g_CenteredZoomInSetting;
extern CQelPtr<CQelValueSetting<float>> g_CameraTiltSetting;
extern CQelPtr<CQelBoolSetting> g_CameraFaceNorthSetting;
extern CQelPtr<CQelArraySetting<int32_t>> g_DisabledAlertsSetting;
extern CQelPtr<CQelArraySetting<uint8_t>> g_DisabledHintsSetting;
extern CQelPtr<CQelValueSetting<int32_t>> g_MaxTicksAheadSetting;
extern CQelPtr<CQelBoolSetting> g_FocusOnCombatSetting;

// One listed game setting: its category and version as filed with the settings manager.
struct SGameSettingEntry
{
    const char* m_Category;
    CQelSetting* m_Setting;
    int32_t m_Version;
};
// The fourteen, in listing order.
const SGameSettingEntry* GetGameSettingEntries(int32_t& count);

// The game's settings object: the engine's record of the machine with the shared library's settings part.
class CGameSettings : public CSystemSettings, public CMarrunSettingsBase
{
public:
    // Nothing reads it yet.
    float m_Factor = 1.0f;
};

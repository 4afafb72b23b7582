#include "game_settings.h"

#include <vector>

namespace
{
// Byte ranges folded to one character, ascending; every byte from 0x80 falls in exactly one.
struct SFoldRange
{
    uint8_t m_First;
    uint8_t m_Last;
    char m_Replacement;
};

// first byte, last byte, replacement
const SFoldRange kPlayerNameFolding[] = {
    {0x80, 0xBF, '?'}, {0xC0, 0xC6, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'}, {0xD0, 0xD0, 'D'},
    {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD7, 0xD7, 'x'}, {0xD8, 0xD8, 'O'}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'},
    {0xDE, 0xDE, 'T'}, {0xDF, 0xDF, 's'}, {0xE0, 0xE6, 'a'}, {0xE7, 0xE7, 'c'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'},
    {0xF0, 0xF0, 'd'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'}, {0xF7, 0xF7, '?'}, {0xF8, 0xF8, 'o'}, {0xF9, 0xFC, 'u'},
    {0xFD, 0xFD, 'y'}, {0xFE, 0xFE, 't'}, {0xFF, 0xFF, 'y'},
};

std::vector<SGameSettingEntry>& Entries()
{
    static std::vector<SGameSettingEntry> s_Entries;
    return s_Entries;
}

// Lists the setting for the settings manager and keeps it for the life of the process.
template <typename TSetting>
CQelPtr<TSetting> ListGameSetting(const char* category, int32_t version, TSetting* setting)
{
    CQelPtr<TSetting> held(setting);
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{category, CQelPtr<CQelSetting>(held.Get()), version});
    Entries().push_back(SGameSettingEntry{category, setting, version});
    return held;
}

CQelEnumValueSetting<uint32_t>* MakeAutosaveSetting()
{
    // name, value, display key
    static const SQelEnumOption<uint32_t> kChoices[] = {
        {"NEVER", 0, "NEVER"},   {"MONTHLY", 1, "MONTHLY"},     {"HALFYEAR", 2, "HALFYEAR"},
        {"YEARLY", 3, "YEARLY"}, {"FIVE_YEAR", 4, "FIVE_YEAR"}, {"NO_AUTOSAVE", 5, "NO_AUTOSAVE"},
    };
    auto* setting = new CQelEnumValueSetting<uint32_t>("autosave", "SETTING_AUTOSAVE", false);
    setting->SetOptions(3, kChoices, static_cast<int32_t>(sizeof(kChoices) / sizeof(kChoices[0])));
    return setting;
}
}  // namespace

char FoldPlayerNameByte(uint8_t byte)
{
    if (byte < 0x80)
        return static_cast<char>(byte);
    for (const SFoldRange& range : kPlayerNameFolding)
    {
        if (byte >= range.m_First && byte <= range.m_Last)
            return range.m_Replacement;
    }
    return '?';
}

std::string FoldPlayerName(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = FoldPlayerNameByte(static_cast<uint8_t>(c));
    return folded.empty() ? "Player" : folded;
}

CLastPlayerSetting::CLastPlayerSetting(const std::string& name, const std::string& localisationKey,
                                       const std::string& text)
    : CQelStringSetting(name, localisationKey, text, false)
{
}

void CLastPlayerSetting::SetValue(const std::string& value)
{
    if (value == GetValue())
        return;
    ReplaceValue(FoldPlayerName(value));
}

// Made and listed in this order during static initialisation.
CQelPtr<CQelBoolSetting> g_HintsSetting =
    ListGameSetting("game", 0, new CQelBoolSetting("hints", "SETTING_HINTS", true, false));
CQelPtr<CQelStringSetting> g_LastHostSetting =
    ListGameSetting("game", 0, new CQelStringSetting("lasthost", "SETTING_LAST_HOST", "", false));
CQelPtr<CLastPlayerSetting> g_LastPlayerSetting =
    ListGameSetting("game", 0, new CLastPlayerSetting("lastplayer", "SETTING_LAST_PLAYER", "Player"));
CQelPtr<CQelEnumValueSetting<uint32_t>> g_AutosaveSetting = ListGameSetting("game", 0, MakeAutosaveSetting());
CQelPtr<CQelValueSetting<float>> g_WindowMoveTimeSetting = ListGameSetting(
    "game", 0,
    new CQelValueSetting<float>("windowmovetime", "SETTING_WINDOW_MOVE_TIME", 0.2f, 0.02f, 0.02f, 1.0f, false));
CQelPtr<CQelValueSetting<float>> g_RadialStayTimeSetting = ListGameSetting(
    "game", 0,
    new CQelValueSetting<float>("radialstaytime", "SETTING_RADIAL_STAY_TIME", 1.0f, 0.1f, 0.1f, 10.0f, false));
CQelPtr<CQelValueSetting<float>> g_CameraSpeedSetting = ListGameSetting(
    "game", 0, new CQelValueSetting<float>("camera_speed", "SETTING_CAMERA_SPEED", 15.0f, 1.0f, 5.0f, 95.0f, false));
CQelPtr<CQelBoolSetting> g_CenteredZoomInSetting =
    ListGameSetting("game", 0, new CQelBoolSetting("centered_zoom_in", "SETTING_CENTERED_ZOOM_IN", true, false));
CQelPtr<CQelValueSetting<float>> g_CameraTiltSetting = ListGameSetting(
    "game", 0, new CQelValueSetting<float>("camera_tilt", "SETTING_CAMERA_TILT", 100.0f, 1.0f, 5.0f, 100.0f, false));
CQelPtr<CQelBoolSetting> g_CameraFaceNorthSetting =
    ListGameSetting("game", 0, new CQelBoolSetting("camera_face_north", "SETTING_CAMERA_FACE_NORTH", true, false));
CQelPtr<CQelArraySetting<int32_t>> g_DisabledAlertsSetting =
    ListGameSetting("game", 0, new CQelArraySetting<int32_t>("disabled_alerts", "SETTING_DISABLED_ALERTS"));
CQelPtr<CQelArraySetting<uint8_t>> g_DisabledHintsSetting =
    ListGameSetting("game", 0, new CQelArraySetting<uint8_t>("disabled_hints", "SETTING_DISABLED_HINTS"));
CQelPtr<CQelValueSetting<int32_t>> g_MaxTicksAheadSetting = ListGameSetting(
    "multiplayer", 0, new CQelValueSetting<int32_t>("max_ticks_ahead", "SETTING_MAX_TICKS_AHEAD", 3, 1, 0, 10, false));
// Version 1: values stored under version 0 are passed over.
CQelPtr<CQelBoolSetting> g_FocusOnCombatSetting =
    ListGameSetting("interface", 1, new CQelBoolSetting("focus_on_combat", "SETTING_FOCUS_ON_COMBAT", true, false));

const SGameSettingEntry* GetGameSettingEntries(int32_t& count)
{
    count = static_cast<int32_t>(Entries().size());
    return Entries().data();
}

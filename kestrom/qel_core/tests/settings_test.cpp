#include "files/file.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "settings/qel_commandline.h"
#include "settings/qel_settings.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <vector>

using namespace vfstest;

namespace
{
std::string ReadTestData(const std::string& name)
{
    return ReadRealFile(fs::path(DRAVIK_TEST_DATA_DIR) / name);
}

// The setting's block as the settings file holds it, without the CRLF of a disk file.
std::string WriteBlock(const CQelSetting& setting)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, VFS_MODE_WRITE, false);
        CWriter writer(&file);
        setting.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// Reads a block ("{ ... }") into the setting, as the manager does.
void ReadBlock(CQelSetting& setting, const std::string& text)
{
    CQelArray<uint8_t> bytes;
    bytes.InsertRange(0, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, VFS_MODE_READ, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    ASSERT_NE(lexer.NextToken(), 0);
    setting.Read(reader);
}

// Counts the runs of the changed callbacks.
struct SChangeCounter
{
    explicit SChangeCounter(CQelSetting& setting)
    {
        setting.GetChangedCallbacks().Add(this, [this](CQelSetting*) { ++m_Count; });
    }
    int m_Count = 0;
};

const SQelEnumOption<int32_t> kModes[] = {
    {"windowed", 0, "OPTION_WINDOWED"},
    {"fullscreen", 1, "OPTION_FULLSCREEN"},
    {"borderless", 2, "OPTION_BORDERLESS"},
};

// Settings of every kind, with the values of the golden file (or their defaults).
struct SAllKinds
{
    explicit SAllKinds(bool golden)
    {
        m_MousePanning = new CQelBoolSetting("mouse_panning", "SETTING_MOUSE_PANNING", golden, false);
        m_ScrollSpeed = new CQelFloatSetting("scroll_speed", "SETTING_SCROLL_SPEED", golden ? 50.0f : 20.0f, 1.0f, 1.0f,
                                             200.0f, false);
        m_Editor = new CQelStringSetting("editor", "SETTING_EDITOR", golden ? "C:\\tools\\ed \"x\"" : "", false);
        m_Mode = new CQelEnumValueSetting<int32_t>("display_mode", "SETTING_DISPLAY_MODE", true);
        m_Mode->SetOptions(golden ? 2 : 0, kModes, 3);
        m_Volume = new CQelIntSetting("master_volume", "SETTING_MASTER_VOLUME", golden ? 75 : 100, 1, 0, 100, false);
        m_Filters = new CQelArraySetting<int32_t>("filters", "SETTING_FILTERS");
        m_Bytes = new CQelArraySetting<uint8_t>("bytes", "SETTING_BYTES");
        m_Empty = new CQelArraySetting<int32_t>("empty_list", "SETTING_EMPTY_LIST");
        if (golden)
        {
            for (int32_t value : {3, -1, 20})
                m_Filters->m_Values.Add(value);
            for (uint8_t value : {0, 7, 255})
                m_Bytes->m_Values.Add(value);
        }
    }

    void Register(CQelSettingsManager& manager)
    {
        manager.RegisterSetting("System", m_MousePanning.Get(), 0);
        manager.RegisterSetting("System", m_ScrollSpeed.Get(), 0);
        manager.RegisterSetting("System", m_Editor.Get(), 1);
        manager.RegisterSetting("Graphics", m_Mode.Get(), 0);
        manager.RegisterSetting("Audio", m_Volume.Get(), 0);
        manager.RegisterSetting("outliner", m_Filters.Get(), 0);
        manager.RegisterSetting("outliner", m_Bytes.Get(), 0);
        manager.RegisterSetting("outliner", m_Empty.Get(), 0);
    }

    CQelPtr<CQelBoolSetting> m_MousePanning;
    CQelPtr<CQelFloatSetting> m_ScrollSpeed;
    CQelPtr<CQelStringSetting> m_Editor;
    CQelPtr<CQelEnumValueSetting<int32_t>> m_Mode;
    CQelPtr<CQelIntSetting> m_Volume;
    CQelPtr<CQelArraySetting<int32_t>> m_Filters;
    CQelPtr<CQelArraySetting<uint8_t>> m_Bytes;
    CQelPtr<CQelArraySetting<int32_t>> m_Empty;
};
}

// ---------------------------------------------------------------------------------------------------------------
// The setting kinds

TEST(SettingsModel, KindNamesAreListedOnceEachWithDistinctIds)
{
    const char* const kNames[] = {"CQelFloatSetting",     "CQelFixedPointSetting", "CQelIntSetting",
                                  "CQelEnumSetting",      "CQelBoolSetting",       "CQelStringSetting",
                                  "CQelArrayDummySetting"};
    const CQelArray<SQelSettingKindName>& kinds = GetSettingKindNames();
    ASSERT_EQ(kinds.GetSize(), 7);
    for (int32_t index = 0; index < 7; ++index)
    {
        EXPECT_EQ(kinds[index].m_Name, kNames[index]);
        for (int32_t other = 0; other < index; ++other)
            EXPECT_NE(kinds[index].m_KindId, kinds[other].m_KindId);
    }
    CQelCompoundSetting compound("preset", "SETTING_PRESET", nullptr, 0);
    CQelEnumValueSetting<uint32_t> values("values", "SETTING_VALUES", false);
    EXPECT_EQ(compound.GetKindId(), GetSettingKindId<CQelEnumSetting>());
    EXPECT_EQ(values.GetKindId(), GetSettingKindId<CQelEnumSetting>());
}

TEST(SettingsModel, OnlyARealChangeRunsTheCallbacksOncePerChange)
{
    CQelFloatSetting speed("scroll_speed", "SETTING_SCROLL_SPEED", 20.0f, 1.0f, 1.0f, 200.0f, false);
    std::vector<int> order;
    speed.GetChangedCallbacks().Add(&order, [&order](CQelSetting*) { order.push_back(1); });
    speed.GetChangedCallbacks().Add(&speed, [&order](CQelSetting*) { order.push_back(2); });
    speed.SetValue(20.0f);
    EXPECT_TRUE(order.empty());
    speed.SetValue(30.0f);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Bounds: below the minimum gives the minimum, above the maximum the maximum, NaN the maximum.
    const float kCases[][2] = {{0.5f, 1.0f}, {500.0f, 200.0f}, {-INFINITY, 1.0f}, {NAN, 200.0f}, {7.25f, 7.25f}};
    for (const auto& c : kCases)
    {
        speed.SetValue(c[0]);
        EXPECT_EQ(speed.GetValue(), c[1]) << c[0];
    }
    CQelIntSetting clamped("volume", "SETTING_VOLUME", 500, 1, 0, 100, false);
    EXPECT_EQ(clamped.GetValue(), 100);
}

TEST(SettingsModel, CallbacksMayRemoveThemselvesWhileTheyRun)
{
    CQelBoolSetting flag("flag", "SETTING_FLAG", false, false);
    int first = 0;
    int second = 0;
    int added = 0;
    flag.GetChangedCallbacks().Add(&first, [&](CQelSetting* setting) {
        ++first;
        setting->GetChangedCallbacks().RemoveByKey(&first);
        setting->GetChangedCallbacks().Add(&added, [&](CQelSetting*) { ++added; });
    });
    flag.GetChangedCallbacks().Add(&second, [&](CQelSetting*) { ++second; });
    flag.SetValue(true);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(added, 0);
    flag.SetValue(false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(added, 1);
}

TEST(SettingsModel, FlagBoundSettingCopiesEveryChange)
{
    bool flag = true;
    CQelBoolSetting setting("vsync", "SETTING_VSYNC", &flag, false);
    EXPECT_TRUE(setting.GetValue());
    setting.SetValue(false);
    EXPECT_FALSE(flag);
    ReadBlock(setting, "{ version=0 enabled=YES }");
    EXPECT_TRUE(flag);
}

TEST(SettingsModel, StoredMembersAreRead)
{
    CScopedRecordingLogger log;
    CQelIntSetting number("number", "SETTING_NUMBER", 1, 1, 0, 1000, false);
    ReadBlock(number, "{ version=0 value=0x10 }");
    EXPECT_EQ(number.GetValue(), 16);
    ReadBlock(number, "{ version=0 value=abc }");
    EXPECT_EQ(number.GetValue(), 16);
    EXPECT_TRUE(log.Contains("Malformed token"));

    CQelStringSetting text("text", "SETTING_TEXT", "old", false);
    ReadBlock(text, "{ version=0 value=\"line\none\" }");
    EXPECT_EQ(text.GetValue(), "Unreadable String");

    // Another version leaves the setting as it is; no version line at all reads normally.
    CQelBoolSetting flag("flag", "SETTING_FLAG", false, false);
    flag.SetVersion(1);
    ReadBlock(flag, "{ version=0 enabled=yes }");
    EXPECT_FALSE(flag.GetValue());
    ReadBlock(flag, "{ enabled=yes }");
    EXPECT_TRUE(flag.GetValue());

    log.Clear();
    CQelEnumValueSetting<int32_t> mode("display_mode", "SETTING_DISPLAY_MODE", false);
    mode.SetOptions(1, kModes, 3);
    ReadBlock(mode, "{ version=0 value=\"borderless\" }");
    EXPECT_EQ(mode.GetIndex(), 2);
    EXPECT_EQ(mode.GetValue(), 2);
    ReadBlock(mode, "{ version=0 value=\"Windowed\" }");
    EXPECT_EQ(mode.GetIndex(), 2);
    EXPECT_TRUE(log.Contains("Could not find enum 'Windowed' for 'display_mode', will use default 'borderless'"));

    CQelArraySetting<uint8_t> bytes("bytes", "SETTING_BYTES");
    ReadBlock(bytes, "{ list={ 1 'a' x 300 } }");
    ASSERT_EQ(bytes.m_Values.GetSize(), 4);
    EXPECT_EQ(bytes.m_Values[0], 1);
    EXPECT_EQ(bytes.m_Values[1], 'a');
    EXPECT_EQ(bytes.m_Values[2], 0);
    EXPECT_EQ(bytes.m_Values[3], 300 & 0xFF);
}

TEST(SettingsModel, ClonesCarryTheValueButNoCallbacks)
{
    CQelEnumValueSetting<int32_t> mode("display_mode", "SETTING_DISPLAY_MODE", true);
    mode.SetOptions(2, kModes, 3);
    mode.SetVersion(4);
    SChangeCounter counter(mode);
    CQelPtr<CQelSetting> clone = mode.Clone();
    ASSERT_TRUE(clone);
    CQelEnumSetting* enumClone = static_cast<CQelEnumSetting*>(clone.Get());
    EXPECT_EQ(enumClone->GetIndex(), 2);
    EXPECT_EQ(enumClone->GetOptionCount(), 3);
    EXPECT_EQ(dynamic_cast<CQelEnumValueSetting<int32_t>*>(clone.Get()), nullptr);
    EXPECT_EQ(clone->GetVersion(), 0u);
    EXPECT_TRUE(clone->IsRestartRequired());
    EXPECT_TRUE(clone->GetChangedCallbacks().IsEmpty());

    CQelArraySetting<int32_t> list("list", "SETTING_LIST");
    EXPECT_FALSE(list.Clone());
    EXPECT_EQ(WriteBlock(list), "{\n}\n");
}

// ---------------------------------------------------------------------------------------------------------------
// The manager and the settings file

namespace
{
class SettingsFile : public CVfsGameAndUserTest
{
protected:
    std::string UserFile(const std::string& name) { return ReadRealFile(m_User / name); }
};
}

TEST_F(SettingsFile, IsWrittenByteForByteAndReadBack)
{
    SAllKinds saved(true);
    {
        CQelSettingsManager manager;
        saved.Register(manager);
        ASSERT_TRUE(manager.SaveSettingsFile());
    }
    EXPECT_EQ(UserFile("qel_settings.txt"), ReadTestData("qel_settings_golden.txt"));

    SAllKinds loaded(false);
    CQelSettingsManager manager;
    loaded.Register(manager);
    int afterLoad = 0;
    manager.GetAfterLoadCallbacks().Add(this, [&afterLoad] { ++afterLoad; });
    manager.LoadSettingsFile();
    EXPECT_EQ(afterLoad, 1);
    EXPECT_TRUE(loaded.m_MousePanning->GetValue());
    EXPECT_EQ(loaded.m_ScrollSpeed->GetValue(), 50.0f);
    EXPECT_EQ(loaded.m_Editor->GetValue(), saved.m_Editor->GetValue());
    EXPECT_EQ(loaded.m_Mode->GetIndex(), 2);
    EXPECT_EQ(loaded.m_Volume->GetValue(), 75);
    EXPECT_EQ(loaded.m_Filters->m_Values.GetSize(), 3);
    EXPECT_EQ(loaded.m_Filters->m_Values[1], -1);
    EXPECT_EQ(loaded.m_Bytes->m_Values[2], 255);
    EXPECT_FALSE(m_Log.Contains("Error")) << m_Log.Dump();
}

TEST_F(SettingsFile, SettingsRegisteredLaterReceiveTheirStoredValues)
{
    std::ofstream(m_User / "qel_settings.txt", std::ios::binary)
        << "Audio={ \"music_volume\"={ version=0 value=30 } unknown={ version=0 value=1 } }\n"
           "\"System\"={ scroll_speed={ version=0 value=10.5 } scroll_speed={ version=0 value=12 } }\n"
           "Unregistered={ thing={ version=0 } }\n"
           "Audio={ \"sfx_volume\"={ version=2 value=5 } }\n";
    CQelSettingsManager manager;
    CQelPtr<CQelFloatSetting> speed(new CQelFloatSetting("scroll_speed", "SETTING_SCROLL_SPEED", 20, 1, 1, 200, false));
    manager.RegisterSetting("System", speed.Get(), 0);
    manager.LoadSettingsFile();
    // The later block of a setting wins.
    EXPECT_EQ(speed->GetValue(), 12.0f);

    CQelPtr<CQelIntSetting> music(new CQelIntSetting("music_volume", "SETTING_MUSIC_VOLUME", 100, 1, 0, 100, false));
    CQelPtr<CQelIntSetting> sfx(new CQelIntSetting("sfx_volume", "SETTING_SFX_VOLUME", 100, 1, 0, 100, false));
    CQelPtr<CQelIntSetting> sfxOtherCase(new CQelIntSetting("sfx_volume", "SETTING_SFX_VOLUME", 100, 1, 0, 100, false));
    manager.RegisterSetting("Audio", music.Get(), 0);
    manager.RegisterSetting("Audio", sfx.Get(), 2);
    manager.RegisterSetting("audio", sfxOtherCase.Get(), 2);
    EXPECT_EQ(music->GetValue(), 30);
    EXPECT_EQ(sfx->GetValue(), 5);
    EXPECT_EQ(sfxOtherCase->GetValue(), 100);
    EXPECT_EQ(manager.GetCategories().GetSize(), 3);

    // Entries nobody registered are gone after the next save.
    ASSERT_TRUE(manager.SaveSettingsFile());
    const std::string saved = UserFile("qel_settings.txt");
    EXPECT_EQ(saved.find("Unregistered"), std::string::npos);
    EXPECT_EQ(saved.find("unknown"), std::string::npos);
    EXPECT_EQ(
        saved.find("\"System\"={\r\n\t\"scroll_speed\"={\r\n\t\tversion=0\r\n\t\tvalue=12.000000\r\n\t}\r\n}\r\n"), 0u)
        << saved;

    EXPECT_EQ(manager.FindSetting("Audio", "sfx_volume"), sfx.Get());
    manager.UnregisterSetting("Audio", sfx.Get());
    EXPECT_EQ(manager.FindSetting("Audio", "sfx_volume"), nullptr);
}

TEST_F(SettingsFile, TheSettingsOptionNamesTheFile)
{
    std::ofstream(m_User / "other.txt", std::ios::binary) << "System={ flag={ version=0 enabled=yes } }\n";
    std::ofstream(m_User / "qel_settings.txt", std::ios::binary) << "System={ flag={ version=0 enabled=yes } }\n";
    struct SCase
    {
        const char* argument;
        bool expected;
    };
    const SCase kCases[] = {{"-settings=other.txt", true}, {"-settings=", false}};
    for (const SCase& c : kCases)
    {
        const char* argv[] = {"dravik", c.argument};
        ASSERT_TRUE(CreateCommandLine(2, argv));
        CQelSettingsManager manager;
        DestroyCommandLine();
        CQelPtr<CQelBoolSetting> flag(new CQelBoolSetting("flag", "SETTING_FLAG", false, false));
        manager.RegisterSetting("System", flag.Get(), 0);
        manager.LoadSettingsFile();
        EXPECT_EQ(flag->GetValue(), c.expected) << c.argument;
        // Start-up saves at once: a file that cannot be written is logged and the program goes on.
        EXPECT_EQ(manager.SaveSettingsFile(), c.expected) << c.argument;
    }
    EXPECT_TRUE(m_Log.Contains("no settings file is named")) << m_Log.Dump();
}

TEST_F(SettingsFile, AFailedSaveIsLoggedNotThrown)
{
    // A folder where the file should be: the open for writing fails.
    fs::create_directories(m_User / "qel_settings.txt");
    CQelSettingsManager manager;
    CQelPtr<CQelBoolSetting> flag(new CQelBoolSetting("flag", "SETTING_FLAG", true, false));
    manager.RegisterSetting("System", flag.Get(), 0);
    bool saved = true;
    EXPECT_NO_THROW(saved = manager.SaveSettingsFile());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(m_Log.Contains("Could not save the settings file 'qel_settings.txt'")) << m_Log.Dump();
}

TEST_F(SettingsFile, StartupObjectRegistersTheStaticSettings)
{
    CQelPtr<CQelSetting> setting(new CQelBoolSetting("static_flag", "SETTING_STATIC_FLAG", false, false));
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{"game", setting, 1});
    int afterLoad = 0;
    GetStaticAfterLoadCallbacks().Add([&afterLoad] { ++afterLoad; });
    ASSERT_TRUE(CreateSettingsManager());
    GetStaticSettingRegistrations().Clear();
    GetStaticAfterLoadCallbacks().Clear();
    CQelSettingsManager* manager = GetSettingsManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->FindSetting("game", "static_flag"), setting.Get());
    EXPECT_EQ(setting->GetVersion(), 1u);
    EXPECT_EQ(manager->GetKinds()[GetSettingKindId<CQelBoolSetting>()].m_Name, "CQelBoolSetting");
    manager->LoadSettingsFile();
    EXPECT_EQ(afterLoad, 1);
    DestroySettingsManager();
    EXPECT_EQ(GetSettingsManager(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Compound settings

namespace
{
const char* const kCompoundFile = R"(setting = {
	name = "graphics_preset"
	gui_name = "SETTING_GRAPHICS_PRESET"
	category = "Graphics"
	enum_entry = { name = "low" gui_name = "OPTION_LOW" }
	enum_entry = { name = "high" gui_name = "OPTION_HIGH" }
	setting = {
		name = "shadows"
		category = "Graphics"
		version = 0
		low = { enabled = no }
		high = { enabled = yes }
		undeclared = { enabled = yes }
	}
	setting = {
		name = "detail"
		category = "Graphics"
		version = 0
		low = { value = 1 }
		high = { value = 3 }
	}
	setting = {
		name = "missing"
		category = "Graphics"
		version = 0
		low = { value = 1 }
	}
	setting = {
		name = "detail"
		category = "Graphics"
		version = 2
		low = { value = 1 }
	}
}
)";

class CompoundSettings : public SettingsFile
{
protected:
    void SetUp() override
    {
        SettingsFile::SetUp();
        ASSERT_TRUE(CreateSettingsManager());
        m_Manager = GetSettingsManager();
        m_Shadows = new CQelBoolSetting("shadows", "SETTING_SHADOWS", true, false);
        m_Detail = new CQelIntSetting("detail", "SETTING_DETAIL", 3, 1, 0, 5, false);
        m_Manager->RegisterSetting("Graphics", m_Shadows.Get(), 0);
        m_Manager->RegisterSetting("Graphics", m_Detail.Get(), 0);
        std::ofstream(m_Game / "compound_settings.txt", std::ios::binary) << kCompoundFile;
        CQelCompoundSettingsReader reader;
        ReadCompoundSettingsFile(reader);
        m_Preset = static_cast<CQelCompoundSetting*>(m_Manager->FindSetting("Graphics", "graphics_preset"));
        ASSERT_NE(m_Preset, nullptr);
    }
    void TearDown() override
    {
        DestroySettingsManager();
        SettingsFile::TearDown();
    }

    std::string Selected() { return m_Preset->GetOptionNames()[m_Preset->GetIndex()]; }

    CQelSettingsManager* m_Manager = nullptr;
    CQelPtr<CQelBoolSetting> m_Shadows;
    CQelPtr<CQelIntSetting> m_Detail;
    CQelCompoundSetting* m_Preset = nullptr;
};
}

TEST_F(CompoundSettings, FollowTheirChildren)
{
    EXPECT_EQ(m_Preset->GetOptionCount(), 3);
    EXPECT_EQ(m_Preset->GetOptionLocalisationKeys()[0], "OPTION_CUSTOM");
    EXPECT_EQ(Selected(), "high");
    m_Detail->SetValue(2);
    EXPECT_EQ(Selected(), "custom");
    m_Detail->SetValue(3);
    EXPECT_EQ(Selected(), "high");
    m_Shadows->SetValue(false);
    m_Detail->SetValue(1);
    EXPECT_EQ(Selected(), "low");

    // Not stored in the settings file: its block stays empty.
    EXPECT_EQ(WriteBlock(*m_Preset), "{\n}\n");
    EXPECT_EQ(m_Preset->GetWatchedSettings().GetSize(), 2);

    EXPECT_TRUE(m_Log.Contains("Could not find setting 'missing' in category 'Graphics' when trying to create "
                               "compound setting 'graphics_preset'"))
        << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("Setting 'detail' in category 'Graphics' when trying to create compound setting "
                               "'graphics_preset' has wrong version 2 scripted vs 0 in code"));
}

TEST_F(CompoundSettings, SelectingAnOptionSetsItsChildren)
{
    SChangeCounter counter(*m_Preset);
    // The children re-evaluate the setting while they change, so "low" may already be selected when the
    // application ends; the answer then is false.
    m_Preset->SetIndex(1);
    EXPECT_FALSE(m_Shadows->GetValue());
    EXPECT_EQ(m_Detail->GetValue(), 1);
    EXPECT_EQ(Selected(), "low");
    const int changes = counter.m_Count;
    EXPECT_GE(changes, 1);

    // Custom changes nothing and stays selected.
    EXPECT_TRUE(m_Preset->SetIndex(0));
    EXPECT_EQ(Selected(), "custom");
    EXPECT_FALSE(m_Shadows->GetValue());
    EXPECT_EQ(m_Detail->GetValue(), 1);

    // The selected option applies its values again and answers false without callbacks of its own.
    m_Preset->SetIndex(2);
    EXPECT_EQ(Selected(), "high");
    m_Detail->GetChangedCallbacks().RemoveByKey(m_Preset);
    m_Detail->SetValue(4);
    const int before = counter.m_Count;
    EXPECT_FALSE(m_Preset->SetIndex(2));
    EXPECT_EQ(m_Detail->GetValue(), 3);
    EXPECT_EQ(counter.m_Count, before);

    // Out of range is refused, not read past the options.
    EXPECT_FALSE(m_Preset->SetIndex(7));
}

TEST_F(CompoundSettings, ReadingTheFileAgainReplacesTheSetting)
{
    CQelPtr<CQelSetting> first(m_Preset);
    CQelCompoundSettingsReader reader;
    ReadCompoundSettingsFile(reader);
    CQelSetting* second = m_Manager->FindSetting("Graphics", "graphics_preset");
    EXPECT_NE(second, first.Get());
    EXPECT_EQ(m_Manager->GetCategories()[0]->m_Settings.GetSize(), 3);
    // The replaced setting follows nothing any more.
    EXPECT_TRUE(static_cast<CQelCompoundSetting*>(first.Get())->GetWatchedSettings().IsEmpty());
    m_Detail->SetValue(2);
    EXPECT_EQ(static_cast<CQelEnumSetting*>(second)->GetIndex(), 0);
}

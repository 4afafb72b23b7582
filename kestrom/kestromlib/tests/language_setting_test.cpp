#include "qel_language_setting.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A localisation with a language list, a current language and listeners.
class CFakeLocalization
{
public:
    CFakeLocalization()
    {
        m_Hooks.m_GetLanguages = [this](std::vector<std::string>& languages) { languages = m_Languages; };
        m_Hooks.m_GetCurrentLanguage = [this](std::string& language) {
            language = m_Current;
            return !m_Current.empty();
        };
        m_Hooks.m_SwitchLanguage = [this](const std::string& language) {
            m_Switches.push_back(language);
            m_Current = language;
            for (auto& listener : m_Listeners)
                listener.second();
        };
        m_Hooks.m_RegisterListener = [this](const void* owner, std::function<void()> listener) {
            m_Listeners.emplace_back(owner, std::move(listener));
        };
        m_Hooks.m_UnregisterListener = [this](const void* owner) {
            std::erase_if(m_Listeners, [owner](const auto& entry) { return entry.first == owner; });
        };
        SetLocalizationHooks(&m_Hooks);
    }
    ~CFakeLocalization() { SetLocalizationHooks(nullptr); }

    SQelLocalizationHooks m_Hooks;
    std::vector<std::string> m_Languages;
    std::string m_Current;
    std::vector<std::string> m_Switches;
    std::vector<std::pair<const void*, std::function<void()>>> m_Listeners;
};

std::vector<std::string> Names(const CQelEnumSetting& setting)
{
    std::vector<std::string> names;
    for (const std::string& name : setting.GetOptionNames())
        names.push_back(name);
    return names;
}

using CLanguageSettingFile = CSettingsFileTest;

TEST_F(CLanguageSettingFile, StoredLanguageAddedBeforeTheLocalisationExists)
{
    Load("System={ language={ version=0 value=\"l_german\" } }\n");
    EXPECT_EQ(Names(*g_LanguageSetting), (std::vector<std::string>{"l_english", "l_german"}));
    EXPECT_EQ(g_LanguageSetting->GetSelectedLanguage(), "l_german");
    EXPECT_EQ(g_LanguageSetting->GetLocalisationKey(), "SETTING_LANGUAGE");
    EXPECT_NE(SaveAndRead().find("value=\"l_german\""), std::string::npos);
}

TEST(LanguageSetting, AttachTakesTheLocalisationsLanguages)
{
    CQelPtr<CQelLanguageSetting> setting(new CQelLanguageSetting());
    setting->SelectOrAddLanguage("l_german");
    CFakeLocalization localization;
    localization.m_Languages = {"l_english", "l_french", "l_german"};
    localization.m_Current = "l_french";
    setting->AttachToLocalization();
    EXPECT_EQ(Names(*setting), localization.m_Languages);
    EXPECT_EQ(setting->GetSelectedLanguage(), "l_french");
    EXPECT_TRUE(localization.m_Switches.empty());

    // A change by the user switches the texts; the switch lists the options again through the listener.
    int optionLists = 0;
    setting->GetOptionsChangedCallbacks().Add(&optionLists, [&optionLists](CQelSetting*) { ++optionLists; });
    setting->SelectOrAddLanguage("l_german");
    EXPECT_EQ(localization.m_Switches, (std::vector<std::string>{"l_german"}));
    EXPECT_EQ(optionLists, 1);

    // The language that is loaded already reloads nothing, and selecting the selected one tells nobody.
    int changes = 0;
    setting->GetChangedCallbacks().Add(&changes, [&changes](CQelSetting*) { ++changes; });
    setting->SelectOrAddLanguage("l_german");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(localization.m_Switches.size(), 1u);

    setting.Reset();
    EXPECT_TRUE(localization.m_Listeners.empty());
}

TEST(LanguageSetting, EmptyLanguageListGivesEnglish)
{
    CQelPtr<CQelLanguageSetting> setting(new CQelLanguageSetting());
    setting->SelectOrAddLanguage("l_spanish");
    CFakeLocalization localization;
    setting->AttachToLocalization();
    EXPECT_EQ(Names(*setting), (std::vector<std::string>{"l_english"}));
    EXPECT_EQ(setting->GetSelectedLanguage(), "l_english");
}

TEST(LanguageSetting, WithoutLocalisationNothingSwitches)
{
    CQelPtr<CQelLanguageSetting> setting(new CQelLanguageSetting());
    setting->AttachToLocalization();
    setting->SelectOrAddLanguage("l_french");
    setting->RefreshOptions();
    EXPECT_EQ(Names(*setting), (std::vector<std::string>{"l_english", "l_french"}));
    EXPECT_EQ(setting->GetSelectedLanguage(), "l_french");
}
}  // namespace

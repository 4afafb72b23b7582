// The language of the game's texts as a user setting ("language" in "System"): its options are the languages the
// localisation knows, and a language read from the settings file is kept even when it is not among them.
#pragma once

#include "settings/qel_settings.h"

#include <functional>
#include <string>
#include <vector>

// What the setting needs of the localisation. Nothing installs these yet: until the localisation module does,
// the setting behaves as it does before a localisation exists (its options stay, nothing is switched).
struct SQelLocalizationHooks
{
    std::function<void(std::vector<std::string>& languages)> m_GetLanguages;
    // False when no language is current.
    std::function<bool(std::string& language)> m_GetCurrentLanguage;
    // Rebuilds the texts in that language, then calls the listeners.
    std::function<void(const std::string& language)> m_SwitchLanguage;
    std::function<void(const void* owner, std::function<void()> listener)> m_RegisterListener;
    std::function<void(const void* owner)> m_UnregisterListener;
};

// The hooks stay the caller's; null means no localisation exists.
void SetLocalizationHooks(const SQelLocalizationHooks* hooks);
const SQelLocalizationHooks* GetLocalizationHooks();

class CQelLanguageSetting : public CQelEnumSetting
{
public:
    // One option, "l_english", selected.
    CQelLanguageSetting();
    // Leaves the localisation's listeners.
    ~CQelLanguageSetting() override;

    // "value": the stored language is selected, or added and selected.
    bool ReadMember(CReader& reader, int32_t key) override;

    // Once the localisation exists: follows its reloads and takes its languages.
    void AttachToLocalization();
    // The localisation's languages ("l_english" when it has none), its current one selected.
    void RefreshOptions();
    void SelectOrAddLanguage(const std::string& language);
    const std::string& GetSelectedLanguage() const;

private:
    // Switches the localisation when the selected language is not the loaded one.
    void OnValueChanged();

    bool m_Attached = false;
};

// Valid from static initialisation to process exit.
extern CQelPtr<CQelLanguageSetting> g_LanguageSetting;

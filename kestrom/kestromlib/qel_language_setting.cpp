#include "qel_language_setting.h"

#include "parser/reader.h"

namespace
{
constexpr int32_t TOKEN_VALUE = 722;
const char* const DEFAULT_LANGUAGE = "l_english";

const SQelLocalizationHooks* s_Hooks = nullptr;

CQelLanguageSetting* MakeLanguageSetting()
{
    return new CQelLanguageSetting();
}
}  // namespace

CQelPtr<CQelLanguageSetting> g_LanguageSetting = [] {
    CQelPtr<CQelLanguageSetting> setting(MakeLanguageSetting());
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{"System", CQelPtr<CQelSetting>(setting), 0});
    return setting;
}();

void SetLocalizationHooks(const SQelLocalizationHooks* hooks)
{
    s_Hooks = hooks;
}

const SQelLocalizationHooks* GetLocalizationHooks()
{
    return s_Hooks;
}

CQelLanguageSetting::CQelLanguageSetting() : CQelEnumSetting("language", "SETTING_LANGUAGE", false)
{
    m_OptionNames.Add(DEFAULT_LANGUAGE);
    m_OptionLocalisationKeys.Add(DEFAULT_LANGUAGE);
    GetChangedCallbacks().Add(this, [this](CQelSetting*) { OnValueChanged(); });
}

CQelLanguageSetting::~CQelLanguageSetting()
{
    if (m_Attached && s_Hooks && s_Hooks->m_UnregisterListener)
        s_Hooks->m_UnregisterListener(this);
}

bool CQelLanguageSetting::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_VALUE)
        return CQelEnumSetting::ReadMember(reader, key);
    std::string language;
    // A text with a line break is reported and arrives as "Unreadable String".
    reader.GetStringValue(language);
    SelectOrAddLanguage(language);
    return true;
}

void CQelLanguageSetting::AttachToLocalization()
{
    if (!s_Hooks)
        return;
    if (s_Hooks->m_RegisterListener && !m_Attached)
    {
        s_Hooks->m_RegisterListener(this, [this]() { RefreshOptions(); });
        m_Attached = true;
    }
    RefreshOptions();
}

void CQelLanguageSetting::RefreshOptions()
{
    if (!s_Hooks)
        return;
    std::vector<std::string> languages;
    if (s_Hooks->m_GetLanguages)
        s_Hooks->m_GetLanguages(languages);
    if (languages.empty())
        languages.push_back(DEFAULT_LANGUAGE);
    m_OptionNames.Clear();
    m_OptionLocalisationKeys.Clear();
    for (const std::string& language : languages)
    {
        m_OptionNames.Add(language);
        m_OptionLocalisationKeys.Add(language);
    }
    std::string current;
    if (s_Hooks->m_GetCurrentLanguage && s_Hooks->m_GetCurrentLanguage(current))
        SelectOrAddLanguage(current);
    else
        SetIndex(0);
    m_OptionsChangedCallbacks.InvokeAll(this);
}

void CQelLanguageSetting::SelectOrAddLanguage(const std::string& language)
{
    for (int32_t index = 0; index < m_OptionNames.GetSize(); ++index)
    {
        if (m_OptionNames[index] == language)
        {
            SetIndex(index);
            return;
        }
    }
    m_OptionNames.Add(language);
    m_OptionLocalisationKeys.Add(language);
    SetIndex(m_OptionNames.GetSize() - 1);
}

const std::string& CQelLanguageSetting::GetSelectedLanguage() const
{
    static const std::string s_None;
    const int32_t index = GetIndex();
    return index >= 0 && index < m_OptionNames.GetSize() ? m_OptionNames[index] : s_None;
}

void CQelLanguageSetting::OnValueChanged()
{
    if (!s_Hooks || !s_Hooks->m_SwitchLanguage)
        return;
    std::string current;
    const bool hasCurrent = s_Hooks->m_GetCurrentLanguage && s_Hooks->m_GetCurrentLanguage(current);
    const std::string& selected = GetSelectedLanguage();
    if (!hasCurrent || current != selected)
        s_Hooks->m_SwitchLanguage(selected);
}

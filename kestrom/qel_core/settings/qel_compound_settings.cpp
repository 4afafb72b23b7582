#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "settings/qel_settings.h"

#include <cstring>

namespace
{
constexpr int32_t TOKEN_NAME = 27;
constexpr int32_t TOKEN_VERSION = 238;
constexpr int32_t TOKEN_CATEGORY = 794;
constexpr int32_t TOKEN_SETTING = 1288;
constexpr int32_t TOKEN_GUI_NAME = 1289;
constexpr int32_t TOKEN_ENUM_ENTRY = 1291;

// Options whose children overlap can make re-evaluation select options back and forth; a bound keeps a bad
// file from exhausting the stack.
constexpr int32_t kMaxReevaluationDepth = 16;

CQelSetting* FindRegisteredSetting(const std::string& category, const std::string& name)
{
    const CQelSettingsManager* manager = GetSettingsManager();
    return manager ? manager->FindSetting(category, name) : nullptr;
}

// The setting's stored block as the settings file would hold it, in text mode.
void WriteStoredBlock(const CQelSetting& setting, CQelArray<uint8_t>& bytes)
{
    bytes.Clear();
    CMemoryFile file(&bytes, FILE_MODE_TEXT, VFS_MODE_WRITE, false);
    CWriter writer(&file);
    setting.Write(writer);
}

void ReadStoredBlock(CQelSetting& setting, const CQelArray<uint8_t>& storedBlock)
{
    CQelArray<uint8_t> bytes(storedBlock);
    CMemoryFile file(&bytes, FILE_MODE_TEXT, VFS_MODE_READ, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    if (lexer.NextToken() == 0)
        return;
    lexer.GetCurrentToken() = reader.ResolveValueToken();
    if (lexer.GetCurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return;
    setting.Read(reader);
}

bool ReadBlockValue(CReader& reader, CPersistent& object)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    return object.Read(reader);
}
}

// ---------------------------------------------------------------------------------------------------------------
// Definitions

bool SQelCompoundEnumEntry::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case TOKEN_NAME: return reader.GetStringValue(m_Name);
    case TOKEN_GUI_NAME: return reader.GetStringValue(m_GuiName);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

bool SCompoundSettingParameters::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case TOKEN_NAME: return reader.GetStringValue(m_Name);
    case TOKEN_GUI_NAME: return reader.GetStringValue(m_GuiName);
    case TOKEN_CATEGORY: return reader.GetStringValue(m_Category);
    case TOKEN_ENUM_ENTRY:
    {
        SQelCompoundEnumEntry entry;
        const bool read = ReadBlockValue(reader, entry);
        m_Options.Add(entry);
        return read;
    }
    case TOKEN_SETTING:
    {
        SSettingChildParameters child(this);
        return ReadBlockValue(reader, child);
    }
    default: reader.ReportUnexpectedToken(); return false;
    }
}

bool SCompoundSettingParameters::SSettingChildParameters::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case TOKEN_NAME: return reader.GetStringValue(m_SettingName);
    case TOKEN_CATEGORY: return reader.GetStringValue(m_Category);
    case TOKEN_VERSION: return reader.GetUnsignedValue(m_Version);
    default: break;
    }
    // Any other key names an option, and its block holds the value that option gives the setting.
    const std::string optionName = reader.GetKey().GetText();
    const char* compoundName = m_Parameters->m_Name.c_str();
    CQelSetting* setting = FindRegisteredSetting(m_Category, m_SettingName);
    if (!setting)
    {
        QEL_LOG_ERROR("Could not find setting '%s' in category '%s' when trying to create compound setting '%s'",
                      m_SettingName.c_str(), m_Category.c_str(), compoundName);
        reader.SkipValueBlock();
        return true;
    }
    if (setting->GetVersion() != m_Version)
    {
        QEL_LOG_ERROR("Setting '%s' in category '%s' when trying to create compound setting '%s' has wrong version "
                      "%d scripted vs %d in code",
                      m_SettingName.c_str(), m_Category.c_str(), compoundName, static_cast<int32_t>(m_Version),
                      static_cast<int32_t>(setting->GetVersion()));
        reader.SkipValueBlock();
        return true;
    }
    SQelCompoundEnumEntry* option = nullptr;
    for (SQelCompoundEnumEntry& candidate : m_Parameters->m_Options)
    {
        if (candidate.m_Name == optionName)
        {
            option = &candidate;
            break;
        }
    }
    if (!option)
    {
        reader.SkipValueBlock();
        return true;
    }
    CQelPtr<CQelSetting> clone = setting->Clone();
    if (!clone)
    {
        QEL_LOG_ERROR("Could not clone setting '%s' in category '%s' when trying to create compound setting '%s'",
                      m_SettingName.c_str(), m_Category.c_str(), compoundName);
        reader.SkipValueBlock();
        return true;
    }
    clone->SetVersion(setting->GetVersion());
    // The clone starts from the setting's value, so members the block leaves out keep the current value.
    const bool read = ReadBlockValue(reader, *clone);
    SQelCompoundChildValue child;
    child.m_SettingName = m_SettingName;
    child.m_Category = m_Category;
    WriteStoredBlock(*clone, child.m_StoredBlock);
    option->m_ChildValues.Add(std::move(child));
    return read;
}

bool CQelCompoundSettingsReader::ReadMember(CReader& reader, int32_t key)
{
    if (key != TOKEN_SETTING)
    {
        // Passed over whole, so that the rest of the file is not read from inside this value.
        reader.ReportUnexpectedToken();
        return false;
    }
    SCompoundSettingParameters parameters;
    const bool read = ReadBlockValue(reader, parameters);

    CQelArray<SQelCompoundOption> records;
    SQelCompoundOption custom;
    custom.m_Name = "custom";
    custom.m_LocalisationKey = "OPTION_CUSTOM";
    records.Add(custom);
    for (const SQelCompoundEnumEntry& entry : parameters.m_Options)
    {
        SQelCompoundOption record;
        record.m_Name = entry.m_Name;
        record.m_Value = entry;
        record.m_LocalisationKey = entry.m_GuiName;
        records.Add(record);
    }
    CQelPtr<CQelCompoundSetting> compound(
        new CQelCompoundSetting(parameters.m_Name, parameters.m_GuiName, records.GetData(), records.GetSize()));
    compound->OnChildChanged();

    CQelSettingsManager* manager = GetSettingsManager();
    if (!manager)
    {
        QEL_LOG_ERROR("Compound setting '%s' is not registered: there is no settings manager",
                      parameters.m_Name.c_str());
        compound->Detach();
        return read;
    }
    if (CQelSetting* existing = manager->FindSetting(parameters.m_Category, parameters.m_Name))
    {
        CQelPtr<CQelSetting> held(existing);
        manager->UnregisterSetting(parameters.m_Category, existing);
        // A replaced compound setting must stop following its children.
        existing->Detach();
    }
    manager->RegisterSetting(parameters.m_Category, compound.Get(), 0);
    return read;
}

void ReadCompoundSettingsFile(CQelCompoundSettingsReader& settingsReader)
{
    const char* path = "compound_settings.txt";
    if (!VfsExists(path))
        return;
    CTextLexer lexer(path, LEXER_MODE_TEXT);
    CReader reader(&lexer, false);
    settingsReader.Read(reader);
}

// ---------------------------------------------------------------------------------------------------------------
// The compound setting

CQelCompoundSetting::CQelCompoundSetting(const std::string& name, const std::string& localisationKey,
                                         const SQelCompoundOption* options, int32_t count)
    : CQelEnumValueSetting<SQelCompoundEnumEntry>(name, localisationKey, false)
{
    for (int32_t index = 0; index < count; ++index)
    {
        m_OptionNames.Add(options[index].m_Name);
        m_OptionValues.Add(options[index].m_Value);
        m_OptionLocalisationKeys.Add(options[index].m_LocalisationKey);
    }
    if (count > 0)
        SetIndex(0);
    m_OptionsChangedCallbacks.InvokeAll(this);
    if (m_OptionValues.IsEmpty())
        return;
    // Every option is expected to name the same settings, so the last one's are watched.
    for (const SQelCompoundChildValue& child : m_OptionValues[m_OptionValues.GetSize() - 1].m_ChildValues)
    {
        CQelSetting* setting = FindRegisteredSetting(child.m_Category, child.m_SettingName);
        if (!setting)
            continue;
        setting->GetChangedCallbacks().Add(this, [this](CQelSetting*) { OnChildChanged(); });
        // Held, so that a watched setting unregistered and released elsewhere cannot leave a dangling pointer.
        m_WatchedSettings.Add(CQelPtr<CQelSetting>(setting));
    }
}

CQelCompoundSetting::~CQelCompoundSetting()
{
    RemoveCallbacks();
}

void CQelCompoundSetting::WriteMembers(CWriter& writer) const
{
}

bool CQelCompoundSetting::ReadMember(CReader& reader, int32_t key)
{
    // Ignored; a block value is passed over so that its keys are not taken for this block's end.
    reader.SkipIfBlock();
    return true;
}

void CQelCompoundSetting::Detach()
{
    RemoveCallbacks();
}

void CQelCompoundSetting::RemoveCallbacks()
{
    CQelArray<CQelPtr<CQelSetting>> watched(std::move(m_WatchedSettings));
    m_WatchedSettings.Clear();
    for (const CQelPtr<CQelSetting>& setting : watched)
        setting->GetChangedCallbacks().RemoveByKey(this);
}

bool CQelCompoundSetting::SetIndex(int32_t index)
{
    if (index < 0 || index >= m_OptionValues.GetSize())
    {
        QEL_LOG_ERROR("Compound setting '%s' has no option %d", GetName().c_str(), index);
        return false;
    }
    // A copy: applying a child re-evaluates this setting, which must not pull the list from under the loop.
    const CQelArray<SQelCompoundChildValue> children(m_OptionValues[index].m_ChildValues);
    for (const SQelCompoundChildValue& child : children)
    {
        CQelPtr<CQelSetting> setting(FindRegisteredSetting(child.m_Category, child.m_SettingName));
        if (setting)
            ReadStoredBlock(*setting, child.m_StoredBlock);
    }
    if (index == m_SelectedIndex)
        return false;
    m_SelectedIndex = index;
    NotifyChanged();
    return true;
}

void CQelCompoundSetting::OnChildChanged()
{
    if (m_Depth >= kMaxReevaluationDepth)
    {
        QEL_LOG_ERROR("Compound setting '%s' keeps changing its children; the selection is left as it is",
                      GetName().c_str());
        return;
    }
    struct SDepth
    {
        int32_t& m_Depth;
        explicit SDepth(int32_t& depth) : m_Depth(depth) { ++m_Depth; }
        ~SDepth() { --m_Depth; }
    } depth(m_Depth);

    CQelArray<uint8_t> written;
    for (int32_t option = 0; option < m_OptionValues.GetSize(); ++option)
    {
        const CQelArray<SQelCompoundChildValue>& children = m_OptionValues[option].m_ChildValues;
        if (children.IsEmpty())
            continue;
        bool matches = true;
        for (const SQelCompoundChildValue& child : children)
        {
            const CQelSetting* setting = FindRegisteredSetting(child.m_Category, child.m_SettingName);
            if (!setting)
                continue;
            WriteStoredBlock(*setting, written);
            if (written.GetSize() != child.m_StoredBlock.GetSize() ||
                (written.GetSize() > 0 && std::memcmp(written.GetData(), child.m_StoredBlock.GetData(),
                                                      static_cast<size_t>(written.GetSize())) != 0))
            {
                matches = false;
                break;
            }
        }
        if (!matches)
            continue;
        const std::string winner = m_OptionNames[option];
        for (int32_t index = 0; index < m_OptionNames.GetSize(); ++index)
        {
            if (m_OptionNames[index] == winner)
            {
                SetIndex(index);
                return;
            }
        }
    }
    SetIndex(0);
}

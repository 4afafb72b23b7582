#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "settings/qel_commandline.h"
#include "settings/qel_settings.h"

#include <cstdint>

namespace
{
CQelSettingsManager* s_SettingsManager = nullptr;

// The settings of one category block of the file.
struct SSettingsReader : public CPersistent
{
    SSettingsReader(CQelSettingsManager::SCategory* category, const std::string& settingFilter)
        : m_Category(category), m_SettingFilter(settingFilter)
    {
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string name = reader.GetKey().GetText();
        CQelPtr<CQelSetting> setting;
        if (m_SettingFilter.empty() || m_SettingFilter == name)
        {
            for (const CQelPtr<CQelSetting>& candidate : m_Category->m_Settings)
            {
                if (candidate->GetName() == name)
                {
                    setting = candidate;
                    break;
                }
            }
        }
        if (!setting)
        {
            reader.SkipValueBlock();
            return true;
        }
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        // Held while it reads: a changed callback may register settings and move the category's list.
        return setting->Read(reader);
    }

    CQelSettingsManager::SCategory* m_Category;
    const std::string& m_SettingFilter;
};

// The category blocks at the top level of the file.
struct SCategoriesReader : public CPersistent
{
    SCategoriesReader(CQelSettingsManager* manager, const std::string& categoryFilter, const std::string& settingFilter)
        : m_Manager(manager), m_CategoryFilter(categoryFilter), m_SettingFilter(settingFilter)
    {
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string name = reader.GetKey().GetText();
        CQelSettingsManager::SCategory* category = nullptr;
        if (m_CategoryFilter.empty() || m_CategoryFilter == name)
            category = m_Manager->FindCategory(name);
        if (!category)
        {
            reader.SkipValueBlock();
            return true;
        }
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        SSettingsReader settings(category, m_SettingFilter);
        return settings.Read(reader);
    }

    CQelSettingsManager* m_Manager;
    const std::string& m_CategoryFilter;
    const std::string& m_SettingFilter;
};
}

CQelSettingsManager::CQelSettingsManager() : m_FileName("qel_settings.txt")
{
    if (const CQelCommandLine* commandLine = GetCommandLine())
        commandLine->GetOptionValue("settings", m_FileName);
}

CQelSettingsManager::~CQelSettingsManager()
{
    DetachAllSettings();
    for (SCategory* category : m_Categories)
        delete category;
}

bool CQelSettingsManager::RegisterStaticSettings()
{
    for (const SQelSettingKindName& kind : GetSettingKindNames())
    {
        if (kind.m_KindId < 0)
            continue;
        if (kind.m_KindId >= m_Kinds.GetSize())
            m_Kinds.Resize(kind.m_KindId + 1);
        m_Kinds[kind.m_KindId].m_Name = kind.m_Name;
    }
    for (const SQelSettingRegistration& registration : GetStaticSettingRegistrations())
        RegisterSetting(registration.m_Category, registration.m_Setting.Get(),
                        static_cast<uint32_t>(registration.m_Version));
    for (const std::function<void()>& callback : GetStaticBeforeLoadCallbacks())
        m_BeforeLoadCallbacks.Add(this, callback);
    for (const std::function<void()>& callback : GetStaticAfterLoadCallbacks())
        m_AfterLoadCallbacks.Add(this, callback);
    return true;
}

CQelSettingsManager::SCategory* CQelSettingsManager::FindCategory(const std::string& name) const
{
    for (SCategory* category : m_Categories)
    {
        if (category->m_Name == name)
            return category;
    }
    return nullptr;
}

void CQelSettingsManager::RegisterSetting(const std::string& categoryName, CQelSetting* setting, uint32_t version)
{
    if (!setting)
    {
        QEL_LOG_ERROR("No setting given to register in category '%s'", categoryName.c_str());
        return;
    }
    SCategory* category = FindCategory(categoryName);
    if (!category)
    {
        category = new SCategory;
        category->m_Name = categoryName;
        m_Categories.Add(category);
    }
    setting->SetVersion(version);
    category->m_Settings.Add(CQelPtr<CQelSetting>(setting));
    if (!m_Cache.IsEmpty())
        ReadSettingsFromCache(category->m_Name, setting->GetName());
}

void CQelSettingsManager::UnregisterSetting(const std::string& categoryName, CQelSetting* setting)
{
    SCategory* category = FindCategory(categoryName);
    if (!category)
        return;
    for (int32_t index = category->m_Settings.GetSize() - 1; index >= 0; --index)
    {
        if (category->m_Settings[index].Get() == setting)
            category->m_Settings.EraseAt(index);
    }
}

CQelSetting* CQelSettingsManager::FindSetting(const std::string& categoryName, const std::string& name) const
{
    const SCategory* category = FindCategory(categoryName);
    if (!category)
        return nullptr;
    for (const CQelPtr<CQelSetting>& setting : category->m_Settings)
    {
        if (setting->GetName() == name)
            return setting.Get();
    }
    return nullptr;
}

void CQelSettingsManager::LoadSettingsFile()
{
    m_BeforeLoadCallbacks.InvokeAll();
    if (!m_FileName.empty() && VfsExists(m_FileName.c_str()))
    {
        m_Cache.Clear();
        try
        {
            CArchiveFile file(m_FileName, FILE_MODE_RAW, VFS_MODE_READ);
            const int64_t length = file.Length();
            if (length > INT32_MAX)
                QEL_THROW_FILE_EXCEPTION("File too large");
            m_Cache.Resize(length > 0 ? static_cast<int32_t>(length) : 0);
            if (!m_Cache.IsEmpty() && !file.Read(m_Cache.GetData(), static_cast<size_t>(m_Cache.GetSize())))
                QEL_THROW_FILE_EXCEPTION("Failed to read from file");
        }
        catch (const CFileException& exception)
        {
            // Half a file would give half the settings their stored values; none is the clearer state.
            QEL_LOG_ERROR("Could not read the settings file '%s': %s", m_FileName.c_str(),
                          exception.GetDescription().c_str());
            m_Cache.Clear();
        }
        if (!m_Cache.IsEmpty())
            ReadSettingsFromCache(std::string(), std::string());
    }
    m_AfterLoadCallbacks.InvokeAll();
}

void CQelSettingsManager::ReadSettingsFromCache(const std::string& categoryFilter, const std::string& settingFilter)
{
    // A copy: a setting's changed callback may register another setting, which reads the cache again.
    CQelArray<uint8_t> bytes(m_Cache);
    CMemoryFile file(&bytes, FILE_MODE_TEXT, VFS_MODE_READ, false);
    file.SetName(m_FileName);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    SCategoriesReader categories(this, categoryFilter, settingFilter);
    categories.Read(reader);
}

void CQelSettingsManager::WriteSettings(CWriter& writer) const
{
    for (const SCategory* category : m_Categories)
    {
        writer.WriteIndent();
        writer.WriteString(category->m_Name);
        writer.WriteToken(SCRIPT_TOKEN_EQUALS);
        writer.OpenBlock();
        for (const CQelPtr<CQelSetting>& setting : category->m_Settings)
        {
            writer.WriteIndent();
            writer.WriteString(setting->GetName());
            writer.WriteToken(SCRIPT_TOKEN_EQUALS);
            setting->Write(writer);
        }
        writer.CloseBlock();
    }
}

bool CQelSettingsManager::SaveSettingsFile()
{
    // Saving runs at start-up too: a settings file that cannot be written must not end the program.
    if (m_FileName.empty())
    {
        QEL_LOG_ERROR("The settings are not saved: no settings file is named");
        return false;
    }
    try
    {
        CArchiveFile file(m_FileName, FILE_MODE_TEXT, VFS_MODE_WRITE);
        CWriter writer(&file);
        WriteSettings(writer);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not save the settings file '%s': %s", m_FileName.c_str(),
                      exception.GetDescription().c_str());
        return false;
    }
    return true;
}

void CQelSettingsManager::DetachAllSettings()
{
    for (SCategory* category : m_Categories)
    {
        for (const CQelPtr<CQelSetting>& setting : category->m_Settings)
            setting->Detach();
    }
}

CQelSettingsManager* GetSettingsManager()
{
    return s_SettingsManager;
}

bool CreateSettingsManager()
{
    delete s_SettingsManager;
    s_SettingsManager = new CQelSettingsManager;
    s_SettingsManager->RegisterStaticSettings();
    return true;
}

void DestroySettingsManager()
{
    CQelSettingsManager* manager = s_SettingsManager;
    s_SettingsManager = nullptr;
    delete manager;
}

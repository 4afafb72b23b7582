#include "modifier_icons.h"

#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_core_registrations.h"
#include "marrun_text_icon.h"
#include "parser/token_tree.h"

namespace
{
CModifierIconDatabase* g_ModifierIconDatabase = nullptr;

std::string GetConfiguredIconFolder()
{
    const std::string* folder = FindPathSetting(LookupKeywordToken("modifier_icons"));
    return folder ? *folder : std::string();
}

// The picture's path when the file system holds it; otherwise "" after the message.
std::string FindIconPicture(const std::string& path)
{
    if (!path.empty() && VfsExists(path.c_str()))
        return path;
    QEL_LOG_ERROR("Could not find modifier icon: %s", path.c_str());
    return std::string();
}

void CreateModifierIconDatabase()
{
    // A second creation replaces the first instead of leaking it.
    DestroyModifierIconDatabase();
    g_ModifierIconDatabase = new CModifierIconDatabase();
}

void LoadModifierIconDatabase()
{
    if (g_ModifierIconDatabase)
        g_ModifierIconDatabase->Load();
}

void PostLoadModifierIconDatabase()
{
    if (g_ModifierIconDatabase)
        g_ModifierIconDatabase->PostLoad();
}
}  // namespace

bool CModifierIconType::ReadMember(CReader& reader, int32_t key)
{
    static const int32_t kDefault = LookupKeywordToken("default");
    static const int32_t kPositive = LookupKeywordToken("positive");
    static const int32_t kNegative = LookupKeywordToken("negative");
    if (key == kDefault)
        return reader.GetBoolValue(m_Default);
    if (key == kPositive)
        return reader.GetStringValue(m_PositivePath);
    if (key == kNegative)
        return reader.GetStringValue(m_NegativePath);
    return CPersistent::ReadMember(reader, key);
}

void CModifierIconType::PostLoad()
{
    if (m_NegativePath.empty())
        m_NegativePath = m_PositivePath;
}

SModifierTextIconFrame GetModifierTextIconFrame()
{
    SModifierTextIconFrame frame;
    frame.m_FontSize = NMarrunIcons::MODIFIER_TEXT_ICON_FONT_SIZE;
    frame.m_Size = NMarrunIcons::MODIFIER_TEXT_ICON_SIZE;
    frame.m_Offset = NMarrunIcons::MODIFIER_TEXT_ICON_OFFSET;
    return frame;
}

CModifierIconDatabase::CModifierIconDatabase() : CModifierIconDatabase(GetConfiguredIconFolder())
{
}

CModifierIconDatabase::CModifierIconDatabase(const std::string& folder)
    : TSingleObjectGameDatabase(folder), m_DefaultIcon(GetNullObject())
{
}

void CModifierIconDatabase::Load()
{
    // Without a configured folder the listing would take every ".txt" file at the top of the file system.
    if (GetFolderPath().empty())
    {
        QEL_LOG_ERROR("No folder for modifier icons: \"modifier_icons\" is not set in paths.settings");
        return;
    }
    TSingleObjectGameDatabase::Load();
}

void CModifierIconDatabase::Reload(const char* path)
{
    if (GetFolderPath().empty())
        return;
    TSingleObjectGameDatabase::Reload(path);
}

void CModifierIconDatabase::PostLoad()
{
    m_DefaultIcon = GetNullObject();
    for (CModifierIconType* icon : GetObjects())
    {
        icon->PostLoad();
        if (icon->IsDefault() && !m_DefaultIcon->IsValid())
            m_DefaultIcon = icon;
    }
    if (!m_DefaultIcon->IsValid())
        QEL_LOG_ERROR("No default modifier icon defined");
}

CModifierIconType* CModifierIconDatabase::GetIconOrDefault(const char* key) const
{
    CModifierIconType* icon = GetByKey(key);
    return icon->IsValid() ? icon : m_DefaultIcon;
}

void CModifierIconDatabase::RegisterModifierIcons(const TRegisterModifierTextIcon& registerIcon)
{
    const SModifierTextIconFrame frame = GetModifierTextIconFrame();
    for (CModifierIconType* icon : GetObjects())
    {
        const std::string positivePicture = FindIconPicture(icon->m_PositivePath);
        const std::string negativePicture = FindIconPicture(icon->m_NegativePath);

        const std::string positiveName = icon->GetKey() + "_positive";
        if (registerIcon)
            registerIcon(positiveName, positivePicture, frame);
        icon->m_PositiveTextIcon = MakeTextIcon(positiveName);

        const std::string negativeName = icon->GetKey() + "_negative";
        if (registerIcon)
            registerIcon(negativeName, negativePicture, frame);
        icon->m_NegativeTextIcon = MakeTextIcon(negativeName);
    }
}

CModifierIconDatabase* GetModifierIconDatabase()
{
    return g_ModifierIconDatabase;
}

void DestroyModifierIconDatabase()
{
    delete g_ModifierIconDatabase;
    g_ModifierIconDatabase = nullptr;
}

const SDatabaseObjectFunctions& GetModifierIconDatabaseEntry()
{
    static const SDatabaseObjectFunctions entry = {"CModifierIconDatabase", &CreateModifierIconDatabase, nullptr,
                                                   &LoadModifierIconDatabase, &PostLoadModifierIconDatabase};
    return entry;
}

void AllocateModifierIconNullObject()
{
    TQelNullObject<CModifierIconType>::RunAllocationStep();
}

void BuildModifierIconNullObject()
{
    TQelNullObject<CModifierIconType>::RunConstructionStep();
}

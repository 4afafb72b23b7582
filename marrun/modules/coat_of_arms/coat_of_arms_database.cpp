#include "coat_of_arms_database.h"

#include "log/qel_log.h"
#include "parser/reader.h"

#include <string_view>
#include <vector>

namespace
{
// The blocks of named entries inside a file: each key is one entry of the table, read into its value.
template <typename TTable>
class CNamedEntriesReader : public CPersistent
{
public:
    explicit CNamedEntriesReader(TTable& table) : m_Table(table) {}

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportUnexpectedToken();
            return false;
        }
        // A name read again keeps its entry, which is read again in place.
        return m_Table.FindOrInsert(std::string(reader.GetKey().GetText())).first->m_Value.Read(reader);
    }

private:
    TTable& m_Table;
};

bool IsFolderPath(const char* path, const char* folder)
{
    if (!path)
        return true;
    std::string_view given(path);
    while (!given.empty() && given.back() == '/')
        given.remove_suffix(1);
    return given == folder;
}

void ReadEveryFile(const char* folder, CPersistent& database)
{
    std::vector<std::string> names;
    ListDatabaseFolder(folder, names);
    for (const std::string& name : names)
        ReadDatabaseFile(std::string(folder) + "/" + name,
                         [&database](const char*, CReader& reader) { database.ReadMember(reader, 0); });
}
}  // namespace

// Coats of arms -------------------------------------------------------------------------------------------------------

void CCoatOfArmsDatabase::Load()
{
    ReadEveryFile(kFolder, *this);
}

void CCoatOfArmsDatabase::Reload(const char* path)
{
    if (IsFolderPath(path, kFolder))
        Load();
    else
        LoadFile(path);
}

void CCoatOfArmsDatabase::LoadFile(const std::string& path)
{
    ReadDatabaseFile(path, [this](const char*, CReader& reader) { ReadMember(reader, 0); });
}

bool CCoatOfArmsDatabase::ReadMember(CReader& reader, int32_t key)
{
    const std::string name = reader.GetKey().GetText();
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    if (name == "template")
    {
        CNamedEntriesReader<decltype(m_Templates)> templates(m_Templates);
        return templates.Read(reader);
    }
    return m_CoatsOfArms.FindOrInsert(name).first->m_Value.Read(reader);
}

const SCoatOfArmsRenderDescription* CCoatOfArmsDatabase::FindCoatOfArms(const std::string& key) const
{
    return m_CoatsOfArms.FindValue(key);
}

const SCoatOfArmsRenderDescriptionTemplate* CCoatOfArmsDatabase::FindTemplate(const std::string& name) const
{
    return m_Templates.FindValue(name);
}

// Template lists ------------------------------------------------------------------------------------------------------

void CCoatOfArmsTemplateListsDatabase::Load()
{
    ReadEveryFile(kFolder, *this);
}

void CCoatOfArmsTemplateListsDatabase::Reload(const char* path)
{
    Load();
}

bool CCoatOfArmsTemplateListsDatabase::ReadMember(CReader& reader, int32_t key)
{
    const std::string_view name = reader.GetKey().GetText();
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
    {
        if (name == "color_lists")
        {
            CNamedEntriesReader<TColorLists> lists(m_ColorLists);
            return lists.Read(reader);
        }
        // block key, table
        const std::pair<const char*, TStringLists*> stringTables[] = {
            {"coat_of_arms_template_lists", &m_TemplateLists},
            {"pattern_texture_lists", &m_PatternTextureLists},
            {"textured_emblem_texture_lists", &m_TexturedEmblemTextureLists},
            {"colored_emblem_texture_lists", &m_ColoredEmblemTextureLists},
            {"mask_texture_lists", &m_MaskTextureLists},
        };
        for (const auto& [blockKey, table] : stringTables)
        {
            if (name == blockKey)
            {
                CNamedEntriesReader<TStringLists> lists(*table);
                return lists.Read(reader);
            }
        }
    }
    reader.ReportUnexpectedToken();
    return false;
}

const CCoatOfArmsTemplateListsDatabase::TColorList*
CCoatOfArmsTemplateListsDatabase::GetColorList(const std::string& name) const
{
    const TColorList* list = m_ColorLists.FindValue(name);
    if (!list)
        QEL_LOG_ERROR("Failed to find color list with the name %s.", name.c_str());
    return list;
}

const CCoatOfArmsTemplateListsDatabase::TStringList*
CCoatOfArmsTemplateListsDatabase::FindTemplateList(const std::string& name) const
{
    return m_TemplateLists.FindValue(name);
}

CCoatOfArmsDatabase* GetCoatOfArmsDatabase()
{
    return TGameDatabaseInstance<CCoatOfArmsDatabase>::Get();
}

CCoatOfArmsTemplateListsDatabase* GetCoatOfArmsTemplateListsDatabase()
{
    return TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Get();
}

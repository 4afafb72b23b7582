// The game's coat-of-arms data: the coats of arms with their templates ("common/coat_of_arms/coat_of_arms") and
// the named weighted lists that templates draw from ("common/coat_of_arms/template_lists"). Each is one process-wide
// database, made and loaded by the game's database list and reloaded by the game when its folder changes.
#pragma once

#include "coat_of_arms_types.h"
#include "containers/qel_robin_hood_table.h"
#include "game_database.h"
#include "parser/persistent.h"
#include "script_color.h"

#include <string>

class CCoatOfArmsDatabase : public CPersistent, public TGameDatabase<CCoatOfArmsDatabase>
{
public:
    static constexpr const char* kFolder = "common/coat_of_arms/coat_of_arms";

    CCoatOfArmsDatabase() = default;

    // Every ".txt" file of the folder.
    void Load() override;
    // The file of the path, or every file when the path is none or the folder itself.
    void Reload(const char* path) override;
    // "template" blocks fill the templates by name; every other top-level entry is one coat of arms by its key.
    bool ReadMember(CReader& reader, int32_t key) override;

    const SCoatOfArmsRenderDescription* FindCoatOfArms(const std::string& key) const;
    const SCoatOfArmsRenderDescriptionTemplate* FindTemplate(const std::string& name) const;
    int32_t GetCoatOfArmsCount() const { return m_CoatsOfArms.GetSize(); }
    int32_t GetTemplateCount() const { return m_Templates.GetSize(); }

private:
    void LoadFile(const std::string& path);

    // Destroyed in reverse: the templates first.
    CQelUnorderedMap<std::string, SCoatOfArmsRenderDescription> m_CoatsOfArms;
    CQelUnorderedMap<std::string, SCoatOfArmsRenderDescriptionTemplate> m_Templates;
};

class CCoatOfArmsTemplateListsDatabase : public CPersistent, public TGameDatabase<CCoatOfArmsTemplateListsDatabase>
{
public:
    static constexpr const char* kFolder = "common/coat_of_arms/template_lists";

    using TColorList = CCoatOfArmsWeightedList<CMarrunScriptColor>;
    using TStringList = CCoatOfArmsWeightedList<std::string>;
    using TColorLists = CQelUnorderedMap<std::string, TColorList>;
    using TStringLists = CQelUnorderedMap<std::string, TStringList>;

    CCoatOfArmsTemplateListsDatabase() = default;

    // Every ".txt" file of the folder; lists already held keep their places.
    void Load() override;
    // The same as a load.
    void Reload(const char* path) override;
    // The six blocks of lists; any other top-level key is an unexpected token.
    bool ReadMember(CReader& reader, int32_t key) override;

    // The colour list of the name, or null after logging "Failed to find color list with the name %s.".
    const TColorList* GetColorList(const std::string& name) const;
    // The other tables answer null without a message.
    const TStringList* FindTemplateList(const std::string& name) const;
    const TStringLists& GetTemplateLists() const { return m_TemplateLists; }
    const TStringLists& GetPatternTextureLists() const { return m_PatternTextureLists; }
    const TStringLists& GetTexturedEmblemTextureLists() const { return m_TexturedEmblemTextureLists; }
    const TStringLists& GetColoredEmblemTextureLists() const { return m_ColoredEmblemTextureLists; }
    const TStringLists& GetMaskTextureLists() const { return m_MaskTextureLists; }
    const TColorLists& GetColorLists() const { return m_ColorLists; }

private:
    // Destroyed in reverse: the mask texture lists first, the colour lists last.
    TColorLists m_ColorLists;
    TStringLists m_TemplateLists;
    TStringLists m_PatternTextureLists;
    TStringLists m_TexturedEmblemTextureLists;
    TStringLists m_ColoredEmblemTextureLists;
    TStringLists m_MaskTextureLists;
};

// The process-wide databases, null until the game's database list made them.
CCoatOfArmsDatabase* GetCoatOfArmsDatabase();
CCoatOfArmsTemplateListsDatabase* GetCoatOfArmsTemplateListsDatabase();

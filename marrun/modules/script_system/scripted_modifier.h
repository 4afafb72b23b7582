// Scripted modifiers: named blocks of value modifiers from "common/scripted_modifiers" with $NAME$ arguments,
// expanded at every use in a mean-time-to-happen block into the modifiers they hold.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "mean_time_to_happen.h"
#include "script_argument.h"

#include <cstdint>
#include <string>

class CMarrunScriptedModifierTemplate : public TGameDatabaseObject<CMarrunScriptedModifierTemplate>,
                                        public CMarrunScriptArgument
{
public:
    // The database key is the template's name.
    bool Read(CReader& reader) override;
    bool IsValid() const override { return TGameDatabaseObject<CMarrunScriptedModifierTemplate>::IsValid(); }
};

class CMarrunScriptedModifierTemplateDatabase
    : public TSingleObjectGameDatabase<CMarrunScriptedModifierTemplateDatabase, CMarrunScriptedModifierTemplate>
{
public:
    CMarrunScriptedModifierTemplateDatabase();
};

// Null before the database list created it.
CMarrunScriptedModifierTemplateDatabase* GetScriptedModifierTemplateDatabase();
void CreateScriptedModifierTemplateDatabase();
void DestroyScriptedModifierTemplateDatabase();

// One use of a scripted modifier: its arguments and the modifiers its expansion made.
class CMarrunScriptedModifier : public CValueModifier
{
public:
    CMarrunScriptedModifier(const CMarrunScriptedModifierTemplate* scriptedTemplate, uint16_t scopeType);
    ~CMarrunScriptedModifier() override;

    // The arguments of the block, then the expansion read statement by statement.
    void Read(CReader& reader, uint16_t scopeType) override;
    void WriteTooltip(std::string& out, const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                      CSavedEventTargets& saved) const override;
    // Every child in order.
    bool Apply(CFixedPoint& value, const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
               CSavedEventTargets& saved) const override;

    const CQelArray<SScriptArgumentValue>& GetArguments() const { return m_Arguments; }
    int32_t GetChildCount() const { return m_Children.GetSize(); }

private:
    const CMarrunScriptedModifierTemplate* m_Template;
    uint16_t m_ScopeType;
    CQelArray<SScriptArgumentValue> m_Arguments;
    CQelInlineBufArray<CValueModifier*, 4> m_Children;
};

// The use of the scripted modifier that the current key names, read; null when the key names no template.
CValueModifier* CreateScriptedModifier(CReader& reader, uint16_t scopeType);

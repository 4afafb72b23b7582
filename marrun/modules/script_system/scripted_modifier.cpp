#include "scripted_modifier.h"

#include "log/qel_log.h"
#include "marrun_effect.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "script_scope.h"
#include "script_system_setup.h"

namespace
{
CMarrunScriptedModifierTemplateDatabase* g_ModifierTemplates = nullptr;
}  // namespace

bool CMarrunScriptedModifierTemplate::Read(CReader& reader)
{
    SetName(GetKey());
    return CMarrunScriptArgument::Read(reader);
}

CMarrunScriptedModifierTemplateDatabase::CMarrunScriptedModifierTemplateDatabase()
    : TSingleObjectGameDatabase("common/scripted_modifiers")
{
    SetAfterReloadFunction(&FinalizeScriptSystem);
}

CMarrunScriptedModifierTemplateDatabase* GetScriptedModifierTemplateDatabase()
{
    return g_ModifierTemplates;
}

void CreateScriptedModifierTemplateDatabase()
{
    if (!g_ModifierTemplates)
        g_ModifierTemplates = new CMarrunScriptedModifierTemplateDatabase();
}

void DestroyScriptedModifierTemplateDatabase()
{
    delete g_ModifierTemplates;
    g_ModifierTemplates = nullptr;
}

CMarrunScriptedModifier::CMarrunScriptedModifier(const CMarrunScriptedModifierTemplate* scriptedTemplate,
                                                 uint16_t scopeType)
    : m_Template(scriptedTemplate), m_ScopeType(scopeType)
{
}

CMarrunScriptedModifier::~CMarrunScriptedModifier()
{
    for (CValueModifier* child : m_Children)
        delete child;
}

void CMarrunScriptedModifier::Read(CReader& reader, uint16_t scopeType)
{
    m_Location = reader.GetErrorPosition();
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        ReadTemplateArguments(reader, m_Arguments);
    const auto readModifiers = [this](CReader& expansion) {
        do
        {
            ReadBlockStatements(expansion, [this](CReader& statement) {
                const int32_t key = statement.GetKey().m_Type;
                CValueModifier* child = nullptr;
                if (const auto gameCreator = GetScriptSystemSetup().m_MeanTimeToHappenHook)
                    child = gameCreator(statement, key, m_ScopeType);
                if (!child)
                    child = CreateValueModifier(statement, key, m_ScopeType);
                if (child)
                {
                    m_Children.Add(child);
                    return;
                }
                QEL_LOG_ERROR("Unknown modifier '%s', referenced at %s", statement.GetKey().GetText(),
                              m_Location.c_str());
                statement.SkipIfBlock();
            });
        } while (expansion.GetLexer()->GetCurrentToken().m_Type != SCRIPT_TOKEN_END);
    };
    ReadTemplateExpansion(*m_Template, m_Arguments, std::string(), m_Location, readModifiers);
}

void CMarrunScriptedModifier::WriteTooltip(std::string& out, const CEventScope& scope, const CEventScope* prev,
                                           const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    for (const CValueModifier* child : m_Children)
    {
        std::string line;
        child->WriteTooltip(line, scope, prev, top, saved);
        AppendTooltipLine(out, line);
    }
}

bool CMarrunScriptedModifier::Apply(CFixedPoint& value, const CEventScope& scope, const CEventScope* prev,
                                    const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    for (const CValueModifier* child : m_Children)
        child->Apply(value, scope, prev, top, saved);
    return true;
}

CValueModifier* CreateScriptedModifier(CReader& reader, uint16_t scopeType)
{
    const CMarrunScriptedModifierTemplateDatabase* database = GetScriptedModifierTemplateDatabase();
    if (!database)
        return nullptr;
    const CMarrunScriptedModifierTemplate* scriptedTemplate = database->GetByKey(reader.GetKey().GetText());
    if (!scriptedTemplate->IsValid())
        return nullptr;
    CMarrunScriptedModifier* modifier = new CMarrunScriptedModifier(scriptedTemplate, scopeType);
    modifier->Read(reader, scopeType);
    return modifier;
}

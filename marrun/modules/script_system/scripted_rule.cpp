#include "scripted_rule.h"

#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "trigger_registry.h"

namespace
{
CMarrunScriptedRuleDatabase* g_ScriptedRules = nullptr;
}  // namespace

bool CMarrunScriptedRule::Read(CReader& reader)
{
    const int32_t token = GetOrCreateKeywordToken(GetKey());
    const SScriptRuleDefinition* declaration = g_ScriptedRules ? g_ScriptedRules->FindDeclaration(token) : nullptr;
    if (declaration)
        m_ScopeType = declaration->m_ScopeType;
    else
        QEL_LOG_ERROR("Code does not define any rule named '%s', so defining it in script is pointless",
                      GetKey().c_str());
    m_Trigger.ReadBlock(reader, static_cast<uint16_t>(m_ScopeType), true);
    return true;
}

CMarrunScriptedRuleDatabase::CMarrunScriptedRuleDatabase() : TSingleObjectGameDatabase("common/scripted_rules")
{
}

const SScriptRuleDefinition* CMarrunScriptedRuleDatabase::FindDeclaration(int32_t nameToken) const
{
    for (const SScriptRuleDefinition& declaration : m_DeclaredRules)
    {
        if (declaration.m_Name == nameToken)
            return &declaration;
    }
    return nullptr;
}

void CMarrunScriptedRuleDatabase::Load()
{
    const CQelArray<SScriptRuleDefinition>& declared = GetScriptSystemSetup().m_ScriptRules;
    if (&declared != &m_DeclaredRules)
        m_DeclaredRules = declared;
    LoadFolder();
    AfterLoad();
    StartWatching();
    LinkRules();
}

void CMarrunScriptedRuleDatabase::Reload(const char* path)
{
    TSingleObjectGameDatabase::Reload(path);
    // Linked before the checks, which leave every checked trigger unregistered.
    LinkRules();
    CTriggerRegistry& triggers = GetTriggerRegistry();
    triggers.ValidateAll();
    triggers.ReportDuplicateTokens();
}

void CMarrunScriptedRuleDatabase::LinkRules()
{
    for (const SScriptRuleDefinition& declaration : m_DeclaredRules)
    {
        const std::string& name = GetTokenText(declaration.m_Name);
        CMarrunScriptedRule* rule = GetByKey(name.c_str());
        if (!rule->IsValid())
        {
            QEL_LOG_ERROR("No script rule defined for '%s'. If you want 'always true', just define an empty script "
                          "rule by that name.",
                          name.c_str());
            continue;
        }
        // An earlier declaration of the same name took the triggers.
        if (rule->IsLinked())
            continue;
        if (declaration.m_Index < 0)
        {
            QEL_LOG_ERROR("Script rule '%s' is declared with the index %d, which has no entry", name.c_str(),
                          declaration.m_Index);
            continue;
        }
        while (m_RuleTable.GetSize() <= declaration.m_Index)
            m_RuleTable.Emplace();
        m_RuleTable[declaration.m_Index] = std::move(rule->GetTrigger());
        rule->SetLinked();
    }
}

CMarrunScriptedRuleDatabase* GetScriptedRuleDatabase()
{
    return g_ScriptedRules;
}

void CreateScriptedRuleDatabase()
{
    if (!g_ScriptedRules)
        g_ScriptedRules = new CMarrunScriptedRuleDatabase();
}

void DestroyScriptedRuleDatabase()
{
    delete g_ScriptedRules;
    g_ScriptedRules = nullptr;
}

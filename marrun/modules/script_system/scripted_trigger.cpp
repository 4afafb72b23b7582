#include "scripted_trigger.h"

#include "log/qel_log.h"
#include "marrun_effect.h"
#include "parser/keyword_table.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "script_scope.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "trigger_description.h"
#include "trigger_registry.h"

namespace
{
CMarrunScriptedTriggerTemplateDatabase* g_TriggerTemplates = nullptr;
CMarrunScriptedListTemplateDatabase* g_ListTemplates = nullptr;

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

CMarrunTrigger* MakeScriptedTrigger(CReader&, const char* key)
{
    if (!g_TriggerTemplates)
        return nullptr;
    const CMarrunScriptedTriggerTemplate* scriptTemplate = g_TriggerTemplates->GetByKey(key);
    return scriptTemplate->IsValid() ? new CMarrunScriptedTrigger(scriptTemplate) : nullptr;
}

// "any_my_list": the keyword "any_" + the base of the list "my_list", with the list's conditions as its filter.
CMarrunTrigger* MakeScriptedListTrigger(CReader& reader, const char* key, uint16_t)
{
    if (!g_ListTemplates)
        return nullptr;
    const std::string keyText = key;
    const size_t underscore = keyText.find('_');
    const std::string prefix = underscore == std::string::npos ? std::string() : keyText.substr(0, underscore + 1);
    const std::string listName = keyText.substr(prefix.size());
    const CMarrunScriptedListTemplate* list = g_ListTemplates->GetByKey(listName.c_str());
    if (!list->IsValid())
        return nullptr;
    const int32_t token = LookupKeywordToken((prefix + list->GetBase()).c_str());
    CMarrunTrigger* trigger = GetTriggerRegistry().CreateTrigger(token);
    if (!trigger)
    {
        const std::string message = "Unknwon trigger '" + keyText + "'";
        ReportScriptError(message.c_str(), reader.GetErrorPosition().c_str());
        return nullptr;
    }
    trigger->SetKeywordToken(token);
    ExpandScriptedBlock(*trigger, *list, "filter", CQelArray<SScriptArgumentValue>(), trigger->GetTargetScopeType());
    return trigger;
}

const bool s_Installed = [] {
    STriggerChildMakers& makers = GetTriggerRegistry().GetChildMakers();
    makers.m_MakeScripted = &MakeScriptedTrigger;
    makers.m_MakeScriptedList = &MakeScriptedListTrigger;
    return true;
}();
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Templates and their databases

bool CMarrunScriptedTriggerTemplate::Read(CReader& reader)
{
    SetName(GetKey());
    return CMarrunScriptArgument::Read(reader);
}

CMarrunScriptedTriggerTemplateDatabase::CMarrunScriptedTriggerTemplateDatabase()
    : TSingleObjectGameDatabase("common/scripted_triggers")
{
    SetAfterReloadFunction(&FinalizeScriptSystem);
}

bool CMarrunScriptedListTemplate::Read(CReader& reader)
{
    SetName(GetKey());
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    static const int32_t s_Conditions = GetOrCreateKeywordToken("conditions");
    static const int32_t s_Base = GetOrCreateKeywordToken("base");
    ReadBlockStatements(reader, [this](CReader& statement) {
        const int32_t key = statement.GetKey().m_Type;
        if (key == s_Conditions)
            CMarrunScriptArgument::Read(statement);
        else if (key == s_Base)
            m_Base = TokenText(statement.GetValue());
        else
            statement.ReportUnexpectedToken();
    });
    return true;
}

CMarrunScriptedListTemplateDatabase::CMarrunScriptedListTemplateDatabase()
    : TSingleObjectGameDatabase("common/scripted_lists")
{
    SetAfterReloadFunction(&FinalizeScriptSystem);
}

CMarrunScriptedTriggerTemplateDatabase* GetScriptedTriggerTemplateDatabase()
{
    return g_TriggerTemplates;
}

void CreateScriptedTriggerTemplateDatabase()
{
    if (!g_TriggerTemplates)
        g_TriggerTemplates = new CMarrunScriptedTriggerTemplateDatabase();
}

void DestroyScriptedTriggerTemplateDatabase()
{
    delete g_TriggerTemplates;
    g_TriggerTemplates = nullptr;
}

CMarrunScriptedListTemplateDatabase* GetScriptedListTemplateDatabase()
{
    return g_ListTemplates;
}

void CreateScriptedListTemplateDatabase()
{
    if (!g_ListTemplates)
        g_ListTemplates = new CMarrunScriptedListTemplateDatabase();
}

void DestroyScriptedListTemplateDatabase()
{
    delete g_ListTemplates;
    g_ListTemplates = nullptr;
}

ETemplateExpansion ExpandScriptedBlock(CMarrunTrigger& target, const CMarrunScriptArgument& scriptTemplate,
                                       const std::string& prefix, const CQelArray<SScriptArgumentValue>& arguments,
                                       uint16_t scopeType)
{
    return ReadTemplateExpansion(scriptTemplate, arguments, prefix, target.GetLocation(),
                                 [&target, scopeType](CReader& reader) { target.ReadBlock(reader, scopeType, false); });
}

// ---------------------------------------------------------------------------------------------------------
// Uses

CMarrunScriptedTrigger::CMarrunScriptedTrigger(const CMarrunScriptedTriggerTemplate* scriptTemplate)
    : m_Template(scriptTemplate)
{
    m_KeywordToken = scriptTemplate->GetNameToken();
}

const char* CMarrunScriptedTrigger::GetName() const
{
    if (!m_OwnDescription)
        return GetTokenText(NScriptTokens::kAnd).c_str();
    return CMarrunTrigger::GetName();
}

void CMarrunScriptedTrigger::Read(CReader& reader, uint16_t)
{
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        ReadTemplateArguments(reader, m_Arguments);
    else if (!reader.GetValue().GetBool(m_ExpectedResult))
        reader.ReportMalformedToken();
    // A use refused by the nesting or the budget stays empty; it must not then hold as an empty AND would.
    m_RefusedAsTooDeep = ExpandScriptedBlock(*this, *m_Template, std::string(), m_Arguments, SCOPE_TYPE_NONE) ==
                         ETemplateExpansion::RefusedByLimit;
}

bool CMarrunScriptedTrigger::PostValidate()
{
    if (m_Template->IsValid())
        return true;
    const std::string message = "Cannot find template: " + m_Template->GetKey();
    ReportError(message.c_str());
    return false;
}

void CMarrunScriptedTrigger::Resolve()
{
    const auto hook = GetScriptSystemSetup().m_HasOwnDescription;
    const char* keyword = CMarrunTrigger::GetName();
    m_OwnDescription = hook && keyword && hook(keyword);
}

bool CMarrunScriptedTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                        CSavedEventTargets& saved) const
{
    if (m_RefusedAsTooDeep)
        return false;
    return CAndTrigger::DoEvaluate(scope, prev, top, saved) == m_ExpectedResult;
}

bool CMarrunScriptedTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                      CSavedEventTargets& saved, bool negate,
                                      NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    const bool result = DescribeAsNode(scope, prev, top, saved, negate == m_ExpectedResult, visitor);
    return !m_RefusedAsTooDeep && m_ExpectedResult == result;
}

void CMarrunScriptedTrigger::AddDescriptionValues(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                                                  CSavedEventTargets&, bool, STriggerDescriptionRecord& record) const
{
    if (!m_OwnDescription)
        return;
    record.m_Subject = scope.m_Scope;
    record.m_NodeKind = ETriggerDescriptionNodeKind::Leaf;
    record.m_ShowSecond = false;
}

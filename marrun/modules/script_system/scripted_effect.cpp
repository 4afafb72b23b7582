#include "scripted_effect.h"

#include "control_effects.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "script_scope.h"
#include "script_tokens.h"
#include "scripted_list.h"
#include "trigger_registry.h"

using namespace NScriptTokens;

namespace
{
constexpr int32_t kTokenContextEffect = 1386;

// A block under a key that is wholly a chain of scope links.
CMarrunEffect* MakeContextEffect(CReader& reader, int32_t, const std::string& location)
{
    const std::string key(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
    // Parsed quietly first: a key that is no chain is some other kind of statement, not an error of a link.
    CMarrunEventTarget probe;
    bool accepted = false;
    probe.TryConstructFromText(key.c_str(), &location, accepted, true);
    if (!accepted)
        return nullptr;
    return new CMarrunContextEffect(key, location);
}

CMarrunEffect* MakeScriptedEffect(CReader&, const char* key)
{
    const CMarrunScriptedEffectTemplateDatabase* database = GetScriptedEffectTemplateDatabase();
    if (!database)
        return nullptr;
    const CMarrunScriptedEffectTemplate* scriptTemplate = database->GetByKey(key);
    return scriptTemplate->IsValid() ? new CMarrunScriptedEffect(scriptTemplate) : nullptr;
}

const bool s_Installed = [] {
    SEffectChildMakers& makers = GetEffectRegistry().GetChildMakers();
    makers.m_MakeContext = &MakeContextEffect;
    makers.m_MakeScripted = &MakeScriptedEffect;
    makers.m_MakeScriptedList = &MakeScriptedListEffect;
    return true;
}();
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Scripted effects

CMarrunScriptedEffect::CMarrunScriptedEffect(const CMarrunScriptedEffectTemplate* scriptTemplate)
    : m_Template(scriptTemplate)
{
}

void CMarrunScriptedEffect::Read(CReader& reader, uint16_t)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    // A plain value ("yes") gives no arguments; it is not used otherwise.
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        ReadTemplateArguments(reader, m_Arguments);
    // The template's statements become this effect's children, read without a scope type: no scope check applies
    // inside an expansion.
    ReadTemplateExpansion(*m_Template, m_Arguments, std::string(), m_Location,
                          [this](CReader& expansion) { CMarrunEffect::Read(expansion, SCOPE_TYPE_NONE); });
}

bool CMarrunScriptedEffect::PostValidate()
{
    if (m_Template->IsValid())
        return true;
    const std::string message = "Cannot find template: " + m_Template->GetName();
    ReportError(message.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Context effects

CMarrunContextEffect::CMarrunContextEffect(const std::string& chain, const std::string& location)
{
    m_KeywordToken = kTokenContextEffect;
    m_Location = location;
    m_Target.ConstructFromText(chain.c_str(), &m_Location);
    m_Target.NoteUsedNames();
}

void CMarrunContextEffect::ReadMember(CReader& reader, int32_t key, uint16_t)
{
    CMarrunEffect::ReadMember(reader, key, GetTargetScopeType());
}

uint64_t CMarrunContextEffect::GetScopeMask() const
{
    return m_Target.GetInputMask();
}

uint16_t CMarrunContextEffect::GetTargetScopeType() const
{
    const uint64_t mask = m_Target.GetOutputMask();
    return mask == 0 ? 0 : static_cast<uint16_t>(__builtin_ctzll(mask) + 1);
}

void CMarrunContextEffect::CheckScope(uint16_t scopeType) const
{
    m_Target.CheckScopeTypes(ScopeTypeToMask(scopeType), &m_Location);
}

CEventScope CMarrunContextEffect::ResolveTarget(const SScopeContext& context, bool quiet) const
{
    const CEventScope noScope;
    return m_Target.Resolve(context.m_Current ? *context.m_Current : noScope, context.m_Prev, context.m_Top,
                            context.m_Saved, &m_Location, quiet);
}

void CMarrunContextEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    const CEventScope target = ResolveTarget(context, false);
    CMarrunEffect::Execute(SScopeContext{&target, context.m_Current, context.m_Top, context.m_Saved}, random, stop);
}

void CMarrunContextEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                      int32_t level) const
{
    out.clear();
    const CEventScope target = ResolveTarget(context, false);
    const SScopeContext targetContext{&target, context.m_Current, context.m_Top, context.m_Saved};
    std::string children;
    std::string childText;
    for (const CMarrunEffect* child : m_Children)
    {
        child->GetTooltip(childText, targetContext, random, stop, level + 1);
        if (childText.size() > 1)
        {
            if (!children.empty() && children.back() != '\n')
                children += '\n';
            children += childText;
        }
        if (stop)
            break;
    }
    // An empty body shows nothing, not even the scope's name.
    if (children.empty())
        return;
    out = MakeIndentString(level);
    out += LocalizeWithText("CONTEXT_EFFECT_SCOPE_NAME", "NAME",
                            GetTriggerRegistry().GetScopeValueDisplayText(target.m_Scope));
    if (out.back() != '\n')
        out += '\n';
    out += children;
}

void CMarrunContextEffect::DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop,
                                            int32_t level, CEffectDescriptionVisitorInterface& visitor) const
{
    const CEventScope target = ResolveTarget(context, false);
    const SScopeContext targetContext{&target, context.m_Current, context.m_Top, context.m_Saved};
    for (const CMarrunEffect* child : m_Children)
    {
        child->Describe(targetContext, random, stop, level + 1, visitor);
        if (stop)
            break;
    }
}

void CMarrunContextEffect::CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const
{
    const CEventScope target = ResolveTarget(context, false);
    CMarrunEffect::CollectTargets(SScopeContext{&target, context.m_Current, context.m_Top, context.m_Saved}, targets);
}

int32_t CMarrunContextEffect::CountTargets(const SScopeContext& context) const
{
    const CEventScope target = ResolveTarget(context, false);
    return CMarrunEffect::CountTargets(SScopeContext{&target, context.m_Current, context.m_Top, context.m_Saved});
}

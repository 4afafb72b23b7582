#include "control_effects.h"

#include "dynamic_description.h"
#include "effect_description_visitor.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "math/qel_hash_random.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_tokens.h"
#include "system/qel_system_utils.h"

using namespace NScriptTokens;

namespace
{
constexpr int32_t kDefaultWhileBound = 1000;
constexpr uint32_t kStateSalt = 0x5EA6BA9Fu;
constexpr uint32_t kStateStep = 0x4AD685B3u;

// The state of a list tooltip moves on after each child as if one draw had been made from a fresh state.
uint32_t HashRandomStep(uint32_t counter)
{
    return HashRandomMix(kStateSalt - (counter + 1u) * kStateStep);
}
}  // namespace

bool EvaluateCondition(const CMarrunTrigger& condition, const SScopeContext& context)
{
    static const CMarrunTopScope s_EmptyTop;
    const CEventScope noScope;
    const CEventScope& current = context.m_Current ? *context.m_Current : noScope;
    const CMarrunTopScope& top = context.m_Top ? *context.m_Top : s_EmptyTop;
    if (context.m_Saved)
        return condition.EvaluateChecked(current, context.m_Prev, top, *context.m_Saved);
    CSavedEventTargets saved(&top);
    return condition.EvaluateChecked(current, context.m_Prev, top, saved);
}

SScopeContext MakeItemContext(const SScopeContext& context, CEventScope& item, const CScopeObjectReference& member)
{
    item.m_Scope = member;
    item.m_From = context.m_Current ? context.m_Current->m_From : nullptr;
    return SScopeContext{&item, context.m_Current, context.m_Top, context.m_Saved};
}

std::string LocalizeInScope(const std::string& key, const SScopeContext& context)
{
    static const CMarrunTopScope s_EmptyTop;
    return LocalizeForScope(key, context.m_Top ? *context.m_Top : s_EmptyTop, context.m_Current, context.m_Prev,
                            context.m_Saved);
}

std::string LocalizeMultipleTargetCustom(const std::string& text)
{
    return LocalizeWithText("MARRUN_MULTIPLE_TARGET_CUSTOM", "STRING", text);
}

// ---------------------------------------------------------------------------------------------------------
// Multiple targets

CMultipleTargetEffect::CMultipleTargetEffect()
{
    m_Limit.SetKeywordToken(kLimit);
}

CMultipleTargetEffect::~CMultipleTargetEffect()
{
    for (CAndTrigger* limit : m_AlternativeLimits)
        delete limit;
}

void CMultipleTargetEffect::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    switch (key)
    {
    case kCustom: reader.GetStringValue(m_Custom); return;
    case kLimit:
        m_Limit.SetLocation(reader.GetErrorPosition());
        m_Limit.Read(reader, scopeType);
        return;
    case kAlternativeLimit:
    {
        auto* limit = new CAndTrigger();
        limit->SetKeywordToken(kAlternativeLimit);
        limit->Read(reader, scopeType);
        m_AlternativeLimits.Add(limit);
        return;
    }
    default: CMarrunEffect::ReadMember(reader, key, scopeType); return;
    }
}

bool CMultipleTargetEffect::IsLimitMet(const SScopeContext& context) const
{
    return EvaluateCondition(m_Limit, context);
}

bool CMultipleTargetEffect::DescribeSelf(const SScopeContext& context, SRandomState&, bool&,
                                         CEffectDescriptionVisitorInterface& visitor) const
{
    if (m_Custom.empty())
        return false;
    const std::string header = LocalizeMultipleTargetCustom(LocalizeInScope(m_Custom, context));
    visitor.OpenBlock(this, 1, header.c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// if, else_if, else

CIfEffect::~CIfEffect()
{
    delete m_ElseChain;
}

bool CIfEffect::AppendToElseChain(CIfEffect* branch)
{
    if (!m_ElseChain)
    {
        m_ElseChain = branch;
        return true;
    }
    CIfEffect* last = m_ElseChain;
    for (;;)
    {
        if (last->m_KeywordToken == kElse)
            return false;
        if (!last->m_ElseChain)
            break;
        last = last->m_ElseChain;
    }
    last->m_ElseChain = branch;
    return true;
}

bool CIfEffect::UsesRandomState() const
{
    // The else chain runs with this effect's own state.
    return AnyChildUsesRandomState() || (m_ElseChain && m_ElseChain->UsesRandomStateCached());
}

void CIfEffect::NoteChainUsesRandomState()
{
    if (m_ElseChain)
        m_ElseChain->NoteChainUsesRandomState();
    NoteUsesRandomState();
}

const CIfEffect* CIfEffect::Choose(const SScopeContext& context) const
{
    if (IsLimitMet(context))
        return this;
    return m_ElseChain;
}

void CIfEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    if (IsLimitMet(context))
        CMarrunEffect::Execute(context, random, stop);
    else if (m_ElseChain)
        m_ElseChain->Execute(context, random, stop);
}

void CIfEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                           int32_t level) const
{
    if (IsLimitMet(context))
        CMarrunEffect::GetTooltip(out, context, random, stop, level);
    else if (m_ElseChain)
        m_ElseChain->GetTooltip(out, context, random, stop, level);
    else
        out.clear();
}

void CIfEffect::DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                 CEffectDescriptionVisitorInterface& visitor) const
{
    if (IsLimitMet(context))
        CMarrunEffect::DescribeChildren(context, random, stop, level, visitor);
    else if (m_ElseChain)
        m_ElseChain->DescribeChildren(context, random, stop, level, visitor);
}

// ---------------------------------------------------------------------------------------------------------
// while

void CWhileEffect::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kCount)
    {
        m_Count.Read(reader);
        return;
    }
    CMultipleTargetEffect::ReadMember(reader, key, scopeType);
}

void CWhileEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    const bool counted = m_Count.IsSet();
    const int32_t bound = counted ? m_Count.Evaluate(context, &random, &m_Location) : kDefaultWhileBound;
    int32_t passes = 0;
    // The limit is tested before every pass and once more after the last.
    while (IsLimitMet(context) && passes < bound && !stop)
    {
        CMarrunEffect::Execute(context, random, stop);
        ++passes;
        if (!counted && passes == kDefaultWhileBound)
            QEL_LOG_ERROR("Warning: while loop with no specified max aborted after executing %i times at %s",
                          kDefaultWhileBound, m_Location.c_str());
    }
}

bool CWhileEffect::UsesRandomState() const
{
    return (m_Count.GetKind() != EScriptValueKind::None && !m_Count.IsConstant()) || AnyChildUsesRandomState();
}

void CWhileEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                              int32_t level) const
{
    if (IsLimitMet(context))
        CMarrunEffect::GetTooltip(out, context, random, stop, level);
    else
        out.clear();
}

bool CWhileEffect::DescribeSelf(const SScopeContext& context, SRandomState& random, bool&,
                                CEffectDescriptionVisitorInterface& visitor) const
{
    if (!m_Count.IsSet())
        return false;
    const int32_t count = m_Count.Evaluate(context, &random, &m_Location);
    const std::string header = LocalizeWithPairs(m_Custom.empty() ? std::string("LOOP_AMOUNT") : m_Custom,
                                                 {CQelDataLocalizeKeyValuePair::MakeInt("VAL", count)});
    visitor.OpenBlock(this, 1, header.c_str());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Lists

void CTargetInListEffect::ReadMember(CReader& reader, int32_t key, uint16_t)
{
    CMultipleTargetEffect::ReadMember(reader, key, m_ItemScopeType);
}

void CTargetInListEffect::CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const
{
    const int32_t noted = targets.GetSize();
    FillTargets(m_Limit, context, targets);
    // An alternative is tried only while the conditions before it found nothing.
    for (const CAndTrigger* alternative : m_AlternativeLimits)
    {
        if (targets.GetSize() != noted)
            break;
        FillTargets(*alternative, context, targets);
    }
}

std::string CTargetInListEffect::GetItemTooltip(const SScopeContext& itemContext, SRandomState& random, bool& stop,
                                                int32_t level, bool& indented, bool stepState) const
{
    std::string text;
    std::string childText;
    for (const CMarrunEffect* child : m_Children)
    {
        child->GetTooltip(childText, itemContext, random, stop, level + 1);
        text += childText;
        if (stepState)
            random.m_Count = HashRandomStep(random.m_Count);
        indented = indented || child->IsTooltipIndented();
    }
    return text;
}

void CTargetInListEffect::DescribeItem(const SScopeContext& itemContext, SRandomState& random, bool& stop,
                                       int32_t level, CEffectDescriptionVisitorInterface& visitor) const
{
    for (const CMarrunEffect* child : m_Children)
        child->Describe(itemContext, random, stop, level + 1, visitor);
}

void CEveryInListEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    if (GetMaxTargetCount(context) == 0)
        return;
    CListEffectTargets targets;
    CollectTargets(context, targets);
    CEventScope item;
    for (const CScopeObjectReference& member : targets)
    {
        CMarrunEffect::Execute(MakeItemContext(context, item, member), random, stop);
        if (stop)
            break;
    }
}

void CEveryInListEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                    int32_t level) const
{
    out.clear();
    if (GetMaxTargetCount(context) == 0)
        return;
    CListEffectTargets targets;
    CollectTargets(context, targets);
    SRandomState local = random;
    const bool limited = m_Limit.GetChildren().GetSize() > 0;
    CEventScope item;
    for (const CScopeObjectReference& member : targets)
    {
        const SScopeContext itemContext = MakeItemContext(context, item, member);
        bool indented = false;
        const std::string text = GetItemTooltip(itemContext, local, stop, level, indented, true);
        if (TrimWhitespace(text).empty())
            continue;
        if (indented || limited)
        {
            const std::string listHeader = GetListTooltipHeader();
            if (!limited && !listHeader.empty())
            {
                out += listHeader + text;
                break;
            }
            out += GetItemTooltipHeader(context.m_Current ? *context.m_Current : CEventScope()) + text;
        }
        else
            out += text;
    }
}

void CEveryInListEffect::Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                  CEffectDescriptionVisitorInterface& visitor) const
{
    SRandomState own = DeriveEffectRandomState(random, GetRegistryIndex());
    if (GetMaxTargetCount(context) == 0)
        return;
    const bool grouped = DescribeSelf(context, own, stop, visitor);
    CListEffectTargets targets;
    CollectTargets(context, targets);
    CDummyEffectDescriptionVisitor dummy(0);
    CEventScope item;
    for (int32_t index = 0; index < targets.GetSize(); ++index)
    {
        const SScopeContext itemContext = MakeItemContext(context, item, targets[index]);
        // In a group one member stands for all.
        DescribeItem(itemContext, own, stop, level, index > 0 && grouped ? dummy : visitor);
        if (grouped)
            visitor.AddMarker(&targets[index]);
    }
    if (grouped)
        visitor.CloseBlock();
}

void CRandomInListEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    if (GetMaxTargetCount(context) == 0)
        return;
    CListEffectTargets targets;
    CollectTargets(context, targets);
    if (targets.IsEmpty())
        return;
    const int32_t index = static_cast<int32_t>(DrawScriptRandom(random) % static_cast<uint32_t>(targets.GetSize()));
    CEventScope item;
    CMarrunEffect::Execute(MakeItemContext(context, item, targets[index]), random, stop);
}

void CRandomInListEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                     int32_t level) const
{
    out.clear();
    if (GetMaxTargetCount(context) == 0)
        return;
    CListEffectTargets targets;
    CollectTargets(context, targets);
    if (targets.IsEmpty())
        return;
    const int32_t index = static_cast<int32_t>(PeekScriptRandom(random) % static_cast<uint32_t>(targets.GetSize()));
    CEventScope item;
    const SScopeContext itemContext = MakeItemContext(context, item, targets[index]);
    bool indented = false;
    const std::string text = GetItemTooltip(itemContext, random, stop, level, indented, false);
    if (TrimWhitespace(text).empty())
        return;
    out = indented ? GetItemTooltipHeader(item) + text : text;
}

void CRandomInListEffect::Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                   CEffectDescriptionVisitorInterface& visitor) const
{
    SRandomState own = DeriveEffectRandomState(random, GetRegistryIndex());
    if (GetMaxTargetCount(context) == 0)
        return;
    const bool grouped = DescribeSelf(context, own, stop, visitor);
    CListEffectTargets targets;
    CollectTargets(context, targets);
    if (targets.IsEmpty())
        return;
    const int32_t index = static_cast<int32_t>(DrawScriptRandom(own) % static_cast<uint32_t>(targets.GetSize()));
    CEventScope item;
    const SScopeContext itemContext = MakeItemContext(context, item, targets[index]);
    CDummyEffectDescriptionVisitor dummy(0);
    DescribeItem(itemContext, own, stop, level,
                 grouped ? static_cast<CEffectDescriptionVisitorInterface&>(dummy) : visitor);
    if (grouped)
    {
        visitor.AddMarker(&targets[index]);
        visitor.CloseBlock();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Hidden and tooltip-only blocks

void CHiddenEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                               int32_t level) const
{
    // The children's tooltips still save scopes and lists that later tooltips see.
    CMarrunEffect::GetTooltip(out, context, random, stop, level);
    out.clear();
}

void CHiddenEffect::GetFullTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                   int32_t level) const
{
    CMarrunEffect::GetTooltip(out, context, random, stop, level);
}

void CHiddenEffect::DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                     CEffectDescriptionVisitorInterface& visitor) const
{
    CDummyEffectDescriptionVisitor dummy(visitor.GetMode());
    CMarrunEffect::DescribeChildren(context, random, stop, level, dummy);
}

// ---------------------------------------------------------------------------------------------------------
// Texts

void CDebugLogEffect::Execute(const SScopeContext& context, SRandomState&, bool&) const
{
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", context.m_Top);
    container.AddItem("THIS", context.m_Current);
    container.AddItem("PREV", context.m_Prev);
    container.AddItem("SCOPES", context.m_Saved);
    std::string text;
    LocalizeWithData(text, m_Text.c_str(), nullptr, 0, &container, nullptr);
    // Script text is data, never a format: a "%" in it is written as it stands.
    QEL_LOG_DEBUG("%s: %s", m_Location.c_str(), text.c_str());
}

std::string CDebugLogEffect::GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const
{
    return "Log: " + m_Text + "\n";
}

template <int TSubject>
std::string CCustomTooltipEffect<TSubject>::GetTooltipLine(const SScopeContext& context, SRandomState&, bool&) const
{
    // The scopes saved so far in this execution are part of the text's top scope.
    CMarrunTopScope top = context.m_Top ? *context.m_Top : CMarrunTopScope();
    if (context.m_Saved)
        context.m_Saved->CommitAll(top);
    return LocalizeForScope(m_Text, top, context.m_Current, context.m_Prev, nullptr);
}

template <int TSubject>
bool CCustomTooltipEffect<TSubject>::DescribeSelf(const SScopeContext& context, SRandomState& random, bool& stop,
                                                  CEffectDescriptionVisitorInterface& visitor) const
{
    const std::string text = GetTooltipLine(context, random, stop);
    const void* scope = context.m_Current;
    visitor.AddLine(TSubject == 1 ? scope : nullptr, TSubject == 0 ? scope : nullptr, nullptr, this, text.c_str(),
                    nullptr);
    return true;
}

template class CCustomTooltipEffect<0>;
template class CCustomTooltipEffect<1>;

// ---------------------------------------------------------------------------------------------------------
// switch

void CMarrunScriptSwitchEffect::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    ReadEntry(reader, key, scopeType, [scopeType](CReader& bodyReader) -> CMarrunEffect* {
        auto* body = new CMarrunEffectBlock();
        body->Read(bodyReader, scopeType);
        return body;
    });
}

bool CMarrunScriptSwitchEffect::UsesRandomState() const
{
    for (const SCase& entry : GetCases())
    {
        if (entry.m_Body->UsesRandomStateCached())
            return true;
    }
    return GetFallback() && GetFallback()->UsesRandomStateCached();
}

const CMarrunEffect* CMarrunScriptSwitchEffect::Choose(const SScopeContext& context) const
{
    static const CMarrunTopScope s_EmptyTop;
    const CEventScope noScope;
    const CEventScope& current = context.m_Current ? *context.m_Current : noScope;
    const CMarrunTopScope& top = context.m_Top ? *context.m_Top : s_EmptyTop;
    if (context.m_Saved)
        return Select(current, context.m_Prev, top, *context.m_Saved);
    CSavedEventTargets saved(&top);
    return Select(current, context.m_Prev, top, saved);
}

void CMarrunScriptSwitchEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    if (const CMarrunEffect* body = Choose(context))
        ExecuteChecked(*body, context, random, stop);
}

void CMarrunScriptSwitchEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random,
                                           bool& stop, int32_t level) const
{
    out.clear();
    if (const CMarrunEffect* body = Choose(context))
        body->GetTooltip(out, context, random, stop, level);
}

void CMarrunScriptSwitchEffect::Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                         CEffectDescriptionVisitorInterface& visitor) const
{
    if (const CMarrunEffect* body = Choose(context))
        body->Describe(context, random, stop, level, visitor);
}

// ---------------------------------------------------------------------------------------------------------
// Registrations

void RegisterControlEffects()
{
    CEffectRegistry& registry = GetEffectRegistry();
    // token, class, documentation
    registry.RegisterEffectByToken(
        kIf, new CEffectEntry<CIfEffect>(
                 "Executes enclosed effects if limit criteria are met\nif = { limit = { <triggers> } <effects> }"));
    registry.RegisterEffectByToken(
        kElseIf,
        new CEffectEntry<CIfEffect>("Executes enclosed effects if limit criteria of preceding 'if' or "
                                    "'else_if' is not met, and its own limit is met\nif = { limit = { "
                                    "<triggers> } <effects> }\nelse_if = { limit = { <triggers> } <effects> }"));
    registry.RegisterEffectByToken(
        kElse,
        new CEffectEntry<CIfEffect>("Executes enclosed effects if limit criteria of preceding 'if' or 'else_if' "
                                    "is not met\nif = { limit = { <triggers> } <effects> }\nelse = { <effects> }"));
}

void RegisterFlowEffects()
{
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RegisterEffectByToken(
        kWhile, new CEffectEntry<CWhileEffect>(
                    "Repeats enclosed effects while limit criteria are met or until set iteration count is reached\n"
                    "while = { limit = { <triggers> } <effects> }\nwhile = { count = 3 <effects> }\nDefault max of "
                    "1000."));
    registry.RegisterEffectByToken(kHiddenEffect, new CEffectEntry<CHiddenEffect>("Effect not shown in tooltips"));
    registry.RegisterEffectByToken(
        kShowAsTooltip, new CEffectEntry<CShowAsTooltipEffect>("Effect only shown in tooltips (but not executed)"));
    registry.RegisterEffectByToken(
        kDebugLog, new CEffectEntry<CDebugLogEffect>(
                       "Log a string to the debug log when this effect executes, debug_log = message, the message can "
                       "be a localization string with ROOT, SCOPE and PREV available"));
}

void RegisterTooltipEffects()
{
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RegisterEffectByToken(
        kCustomTooltip,
        new CEffectEntry<CCustomTooltipEffect<1>>("just a tooltip, the scope as subject (for grouping, localization)"));
    registry.RegisterEffect("custom_label", new CEffectEntry<CCustomTooltipEffect<0>>(
                                                "just a tooltip, the scope as object (for grouping, localization)"));
}

void RegisterSwitchEffect()
{
    GetEffectRegistry().RegisterEffectByToken(kSwitch,
                                              new CEffectEntry<CMarrunScriptSwitchEffect>(kSwitchEffectDocumentation));
}

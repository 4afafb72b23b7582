#include "scripted_list.h"

#include "effect_description_visitor.h"
#include "log/qel_log.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "mean_time_to_happen.h"
#include "parser/reader.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_argument.h"
#include "script_registrations.h"
#include "script_tokens.h"
#include "scripted_trigger.h"
#include "settings/qel_script_names.h"
#include "system/qel_system_utils.h"
#include "trigger_description.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

using namespace NScriptTokens;

namespace
{
constexpr int32_t kTokenVariable = 1263;
constexpr int32_t kTokenFilter = 1487;
constexpr int32_t kTokenWeight = 593;
constexpr int32_t kTokenOrderBy = 1384;
constexpr int32_t kTokenPosition = 76;
constexpr int32_t kTokenMin = 675;
constexpr int32_t kTokenMax = 676;
constexpr int32_t kTokenCheckRangeBounds = 1450;
constexpr int32_t kMaxNotGiven = 2147483646;

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

// The top scope and the scratch of a context; empty ones stand in for what a tool calling an element directly left
// out.
class CFullContext
{
public:
    explicit CFullContext(const SScopeContext& context)
        : m_Top(context.m_Top ? *context.m_Top : GetEmptyTop()), m_Local(&m_Top),
          m_Saved(context.m_Saved ? context.m_Saved : &m_Local)
    {
    }
    CFullContext(const CFullContext&) = delete;
    CFullContext& operator=(const CFullContext&) = delete;

    const CMarrunTopScope& m_Top;
    CSavedEventTargets m_Local;
    CSavedEventTargets* m_Saved;

private:
    static const CMarrunTopScope& GetEmptyTop()
    {
        static const CMarrunTopScope s_Empty;
        return s_Empty;
    }
};

// Drops the entry at the index: the last entry takes its place.
void RemoveBySwap(CQelArray<CScopeObjectReference>& targets, int32_t index)
{
    const int32_t last = targets.GetSize() - 1;
    if (index != last)
        targets[index] = targets[last];
    targets.EraseAt(last);
}

// Texts joined line by line, as the base joins its children's tooltips.
void AppendText(std::string& out, const std::string& text)
{
    if (text.empty())
        return;
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += text;
}

// The saved list of the name: the running evaluation's first, then the top scope's.
const CScopeObjectReferenceList* FindSavedListInContext(uint16_t name, const SScopeContext& context)
{
    if (context.m_Saved)
        return context.m_Saved->FindList(name);
    return context.m_Top ? context.m_Top->FindSavedList(name) : nullptr;
}

// A weight in thousandths as a whole number: a remainder makes a positive weight one greater, a negative one is cut
// toward zero; held within 32 bits.
int32_t ToWholeWeight(CFixedPoint weight)
{
    const int64_t raw = weight.GetRaw();
    int64_t whole = raw / 1000;
    if (raw > 0 && raw % 1000 != 0)
        ++whole;
    return static_cast<int32_t>(
        std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// List-target builders

template <int N>
bool CMarrunListTargetListBuilder<N>::ReadKey(CReader& reader, int32_t key)
{
    if (key == kList)
    {
        m_ListName = GetOrAssignScriptNameId(TokenText(reader.GetValue()));
        GetEffectRegistry().RecordListTargetUsed(m_ListName);
        return true;
    }
    if (key == kTokenVariable)
    {
        m_VariableName = GetOrAssignScriptNameId(TokenText(reader.GetValue()));
        GetEffectRegistry().RecordVariableUsed(m_VariableName);
        return true;
    }
    return false;
}

template <int N>
std::string CMarrunListTargetListBuilder<N>::Validate() const
{
    return ValidateListSource(m_ListName, m_VariableName);
}

template <int N>
int32_t CMarrunListTargetListBuilder<N>::CalcMaxArraySize(const SScopeContext& context) const
{
    if (m_ListName != SCRIPT_NAME_ID_NONE)
    {
        const CScopeObjectReferenceList* list = FindSavedListInContext(m_ListName, context);
        return list ? list->m_Items.GetSize() : 0;
    }
    if (m_VariableName == SCRIPT_NAME_ID_NONE)
        return 0;
    const CMarrunSavedVariables* store = FindVariableStoreInContext(N, context);
    const CScopeObjectReferenceList* list = store ? store->FindVariableList(m_VariableName) : nullptr;
    return list ? list->m_Items.GetSize() : 0;
}

template <int N>
void CMarrunListTargetListBuilder<N>::BuildIDArray(CQelArray<CScopeObjectReference>& targets,
                                                   const SScopeContext& context) const
{
    if (m_ListName != SCRIPT_NAME_ID_NONE)
    {
        if (const CScopeObjectReferenceList* list = FindSavedListInContext(m_ListName, context))
            targets.InsertRange(targets.GetSize(), list->m_Items.GetData(), list->m_Items.GetSize());
        return;
    }
    if (m_VariableName == SCRIPT_NAME_ID_NONE)
        return;
    const CMarrunSavedVariables* store = FindVariableStoreInContext(N, context);
    const CScopeObjectReferenceList* list = store ? store->FindVariableList(m_VariableName) : nullptr;
    if (!list)
        return;
    // A variable list may hold what has gone since it was written.
    for (const CScopeObjectReference& entry : list->m_Items)
    {
        if (entry.IsValid())
            targets.Add(entry);
    }
}

template class CMarrunListTargetListBuilder<0>;
template class CMarrunListTargetListBuilder<1>;
template class CMarrunListTargetListBuilder<2>;

// ---------------------------------------------------------------------------------------------------------
// The trigger form

CAnyInScriptedListTriggerBase::CAnyInScriptedListTriggerBase()
{
    m_Filter.SetKeywordToken(kTokenFilter);
}

void CAnyInScriptedListTriggerBase::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kTokenFilter)
    {
        if (m_Filter.GetLocation().empty())
            m_Filter.SetLocation(reader.GetErrorPosition());
        m_Filter.Read(reader, scopeType);
        return;
    }
    if (ReadBuilderKey(reader, key))
        return;
    CAnyTrigger::ReadChild(reader, key, scopeType);
}

bool CAnyInScriptedListTriggerBase::PostValidate()
{
    if (!CAnyTrigger::PostValidate() || !m_Filter.PostValidate())
        return false;
    const std::string message = ValidateBuilder();
    if (message.empty())
        return true;
    ReportError(message.c_str());
    return false;
}

void CAnyInScriptedListTriggerBase::FillMembers(CQelArray<CScopeObjectReference>& members,
                                                const SScopeContext& own) const
{
    BuildIDArray(members, own);
    if (m_Filter.GetChildren().IsEmpty())
        return;
    // From the last to the first: a refused member takes the last one, which is already known to stay.
    CEventScope member;
    for (int32_t index = members.GetSize() - 1; index >= 0; --index)
    {
        member.m_Scope = members[index];
        if (!m_Filter.EvaluateChecked(member, own.m_Current, *own.m_Top, *own.m_Saved))
            RemoveBySwap(members, index);
    }
}

bool CAnyInScriptedListTriggerBase::DoEvaluate(const CEventScope& scope, const CEventScope* prev,
                                               const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const SScopeContext own{&scope, prev, &top, &saved};
    bool result = false;
    RunWithTargetArray(CalcMaxArraySize(own), [&](CQelArray<CScopeObjectReference>& members) {
        FillMembers(members, own);
        result = EvaluateList(members.GetData(), members.GetSize(), own).m_Result;
    });
    return result;
}

std::string CAnyInScriptedListTriggerBase::WriteTooltip(const CEventScope& scope, const CEventScope* prev,
                                                        const CMarrunTopScope& top, CSavedEventTargets& saved,
                                                        bool negate, int32_t indent) const
{
    const SScopeContext own{&scope, prev, &top, &saved};
    std::string text;
    RunWithTargetArray(CalcMaxArraySize(own), [&](CQelArray<CScopeObjectReference>& members) {
        FillMembers(members, own);
        const SAnyTriggerResult result = EvaluateList(members.GetData(), members.GetSize(), own);
        text = WriteAnyTooltip(result, own, negate, indent, GetTokenText(m_KeywordToken) + "_trigger", std::string());
    });
    return text;
}

bool CAnyInScriptedListTriggerBase::Describe(const CEventScope& scope, const CEventScope* prev,
                                             const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                             NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    if (m_Mode != EAnyTriggerMode::All)
        return CMarrunTrigger::Describe(scope, prev, top, saved, negate, visitor);
    const SScopeContext own{&scope, prev, &top, &saved};
    bool overall = true;
    RunWithTargetArray(CalcMaxArraySize(own), [&](CQelArray<CScopeObjectReference>& members) {
        FillMembers(members, own);
        const SAnyTriggerResult result = EvaluateList(members.GetData(), members.GetSize(), own);
        STriggerDescriptionRecord record;
        record.m_Trigger = this;
        record.m_FirstText = GetTokenText(m_KeywordToken) + "_all";
        record.m_ThirdText = GetCountLine(own, result, negate);
        record.m_Negate = negate;
        record.m_Subject = scope.m_Scope;
        record.m_NodeKind = ETriggerDescriptionNodeKind::And;
        // One line per condition over every member: it holds when it held for each of them.
        NMarrunTriggerDescription::CAllTriggerVisitor all(record, &m_Location);
        CEventScope member;
        for (const CScopeObjectReference& entry : members)
        {
            if (entry.m_Type == SCOPE_TYPE_NONE)
                continue;
            member.m_Scope = entry;
            for (const CMarrunTrigger* child : m_Children)
                overall = child->Describe(member, &scope, top, saved, negate, all) && overall;
        }
        all.SetResult(overall != negate);
        all.Replay(visitor);
    });
    return overall;
}

// ---------------------------------------------------------------------------------------------------------
// The effect forms: what the kinds share

void CTargetInScriptedListEffect::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (ReadBuilderKey(reader, key) || ReadKindMember(reader, key))
        return;
    CTargetInListEffect::ReadMember(reader, key, scopeType);
}

bool CTargetInScriptedListEffect::PostValidate()
{
    if (!ValidateKind())
        return false;
    const std::string message = ValidateBuilder();
    if (message.empty())
        return true;
    ReportError(message.c_str());
    return false;
}

std::string CTargetInScriptedListEffect::GetListTooltipHeader() const
{
    return LocalizeStringKey("effect_" + std::string(GetKeyword()));
}

void CTargetInScriptedListEffect::FillTargets(const CAndTrigger& condition, const SScopeContext& context,
                                              CQelArray<CScopeObjectReference>& targets) const
{
    const int32_t first = targets.GetSize();
    BuildIDArray(targets, context);
    const bool conditional = !condition.GetChildren().IsEmpty();
    CEventScope item;
    for (int32_t index = first; index < targets.GetSize();)
    {
        // The member that takes a dropped one's place is tested in its turn.
        if (targets[index].m_Type == SCOPE_TYPE_NONE ||
            (conditional && !EvaluateCondition(condition, MakeItemContext(context, item, targets[index]))))
            RemoveBySwap(targets, index);
        else
            ++index;
    }
}

void CTargetInScriptedListEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    const int32_t bound = GetMaxTargetCount(context);
    if (bound == 0)
        return;
    RunWithTargetArray(bound, [&](CQelArray<CScopeObjectReference>& targets) {
        CollectTargets(context, targets);
        ExecuteOnTargets(targets, context, random, stop);
    });
}

void CTargetInScriptedListEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random,
                                             bool& stop, int32_t level) const
{
    out.clear();
    const int32_t bound = GetMaxTargetCount(context);
    if (bound == 0)
        return;
    RunWithTargetArray(bound, [&](CQelArray<CScopeObjectReference>& targets) {
        CollectTargets(context, targets);
        out = GetTooltipLineOnTargets(targets, context, random, stop, level);
    });
    // A line of one character is no text.
    if (out.size() <= 1)
        out.clear();
}

std::string CTargetInScriptedListEffect::GetTooltipLine(const SScopeContext& context, SRandomState& random,
                                                        bool& stop) const
{
    std::string line;
    GetTooltip(line, context, random, stop, 0);
    return line;
}

bool CTargetInScriptedListEffect::HasCustomGroup(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    CDummyEffectDescriptionVisitor dummy;
    return DescribeSelf(context, random, stop, dummy);
}

void CTargetInScriptedListEffect::DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop,
                                                   int32_t level, CEffectDescriptionVisitorInterface& visitor) const
{
    const int32_t bound = GetMaxTargetCount(context);
    if (bound == 0)
    {
        // The group DescribeSelf opened is closed all the same.
        if (HasCustomGroup(context, random, stop))
            visitor.CloseBlock();
        return;
    }
    RunWithTargetArray(bound, [&](CQelArray<CScopeObjectReference>& targets) {
        CollectTargets(context, targets);
        DescribeChildrenOnTargets(targets, context, random, stop, level, visitor);
    });
}

std::string CTargetInScriptedListEffect::GetMemberTooltip(const SScopeContext& itemContext, SRandomState& random,
                                                          bool& stop, int32_t level, bool stopAfterChild,
                                                          bool& flagged) const
{
    std::string text;
    std::string childText;
    flagged = false;
    for (const CMarrunEffect* child : m_Children)
    {
        child->GetTooltip(childText, itemContext, random, stop, level + 1);
        AppendText(text, childText);
        flagged = flagged || child->IsTooltipIndented();
        if (stopAfterChild && stop)
            break;
    }
    return text;
}

std::string CTargetInScriptedListEffect::GetSingleMemberTooltip(const CScopeObjectReference& member,
                                                                const SScopeContext& context, SRandomState& random,
                                                                bool& stop, int32_t level, bool alwaysHeader) const
{
    CEventScope item;
    bool flagged = false;
    const std::string text =
        GetMemberTooltip(MakeItemContext(context, item, member), random, stop, level, false, flagged);
    if (TrimWhitespace(text).empty())
        return std::string();
    std::string out;
    const std::string itemHeader = flagged || alwaysHeader ? GetItemTooltipHeader(item) : std::string();
    if (!itemHeader.empty())
        AppendText(out, MakeIndentString(level) + itemHeader);
    AppendText(out, text);
    return out;
}

std::string CTargetInScriptedListEffect::GetEveryTooltip(const CScopeObjectReference* members, int32_t count,
                                                         const SScopeContext& context, SRandomState& random, bool& stop,
                                                         int32_t level) const
{
    // The children get a copy of the caller's state: a tooltip never moves it on.
    SRandomState local = random;
    const bool limited = !m_Limit.GetChildren().IsEmpty();
    const std::string indent = MakeIndentString(level);
    std::string out;
    CEventScope item;
    for (int32_t index = 0; index < count; ++index)
    {
        bool flagged = false;
        const std::string text =
            GetMemberTooltip(MakeItemContext(context, item, members[index]), local, stop, level, true, flagged);
        if (TrimWhitespace(text).empty())
            continue;
        if (!flagged && !limited)
        {
            AppendText(out, text);
            continue;
        }
        const std::string listHeader = GetListTooltipHeader();
        if (!limited && !listHeader.empty())
        {
            // One member stands for all.
            AppendText(out, indent + listHeader);
            AppendText(out, text);
            break;
        }
        const std::string itemHeader = GetItemTooltipHeader(item);
        if (!itemHeader.empty())
            AppendText(out, indent + itemHeader);
        AppendText(out, text);
    }
    return out;
}

void CTargetInScriptedListEffect::DescribeMember(const SScopeContext& itemContext, SRandomState& random, bool& stop,
                                                 int32_t level, CEffectDescriptionVisitorInterface& visitor,
                                                 CEffectDescriptionVisitorInterface& dummy, bool onlyFirstChild) const
{
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
    {
        m_Children[index]->Describe(itemContext, random, stop, level + 1,
                                    onlyFirstChild && index > 0 ? dummy : visitor);
        if (stop)
            break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// every

void CEveryInScriptedListEffect::ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                  const SScopeContext& context, SRandomState& random, bool& stop) const
{
    CEventScope item;
    for (const CScopeObjectReference& member : targets)
    {
        CMarrunEffect::Execute(MakeItemContext(context, item, member), random, stop);
        if (stop)
            break;
    }
}

std::string CEveryInScriptedListEffect::GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                                const SScopeContext& context, SRandomState& random,
                                                                bool& stop, int32_t level) const
{
    return GetEveryTooltip(targets.GetData(), targets.GetSize(), context, random, stop, level);
}

void CEveryInScriptedListEffect::DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                           const SScopeContext& context, SRandomState& random,
                                                           bool& stop, int32_t level,
                                                           CEffectDescriptionVisitorInterface& visitor) const
{
    const bool custom = HasCustomGroup(context, random, stop);
    CDummyEffectDescriptionVisitor dummy;
    CEventScope item;
    for (int32_t index = 0; index < targets.GetSize(); ++index)
    {
        // With a custom text the first member's children stand for all members.
        CEffectDescriptionVisitorInterface& target = custom && index > 0 ? dummy : visitor;
        DescribeMember(MakeItemContext(context, item, targets[index]), random, stop, level, target, dummy, false);
        if (custom)
            visitor.AddMarker(&targets[index]);
    }
    if (custom)
        visitor.CloseBlock();
}

// ---------------------------------------------------------------------------------------------------------
// random

CRandomInScriptedListEffect::~CRandomInScriptedListEffect() = default;

bool CRandomInScriptedListEffect::ReadKindMember(CReader& reader, int32_t key)
{
    if (key != kTokenWeight)
        return false;
    if (m_Weight)
        QEL_LOG_ERROR("weight scripted twice in %s, only second will be used.", reader.GetErrorPosition().c_str());
    m_Weight = std::make_unique<CMarrunMeanTimeToHappen>(GetItemScopeType());
    ReadValueBlock(reader, *m_Weight);
    return true;
}

int32_t CRandomInScriptedListEffect::PickRandomTarget(const CQelArray<CScopeObjectReference>& targets,
                                                      const SScopeContext& context, SRandomState& random) const
{
    const int32_t count = targets.GetSize();
    if (!m_Weight)
        return static_cast<int32_t>(DrawScriptRandom(random) % static_cast<uint32_t>(count));
    // One weight per member for the pick: on the stack up to the stack bound of the target arrays.
    std::vector<int32_t> heapWeights;
    int32_t* weights = nullptr;
    if (count <= kScriptedListStackTargets)
        weights = static_cast<int32_t*>(alloca(sizeof(int32_t) * static_cast<size_t>(count)));
    else
    {
        heapWeights.resize(static_cast<size_t>(count));
        weights = heapWeights.data();
    }
    const CFullContext full(context);
    const CEventScope noScope;
    const CEventScope* current = context.m_Current ? context.m_Current : &noScope;
    // Summed in 64 bits: 32-bit weights of many members would overflow a 32-bit total.
    int64_t total = 0;
    CEventScope member;
    for (int32_t index = 0; index < count; ++index)
    {
        member.m_Scope = targets[index];
        weights[index] = ToWholeWeight(m_Weight->EvaluateInContext(member, current, full.m_Top, *full.m_Saved));
        total += weights[index];
    }
    if (total < 1)
        return static_cast<int32_t>(DrawScriptRandom(random) % static_cast<uint32_t>(count));
    int64_t left = static_cast<int64_t>(DrawScriptRandom(random)) % total;
    for (int32_t index = 0; index < count; ++index)
    {
        left -= weights[index];
        if (left < 0)
            return index;
    }
    // Only negative weights let the walk end without a choice.
    return 0;
}

void CRandomInScriptedListEffect::ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                   const SScopeContext& context, SRandomState& random, bool& stop) const
{
    if (targets.IsEmpty())
        return;
    const int32_t index = PickRandomTarget(targets, context, random);
    CEventScope item;
    CMarrunEffect::Execute(MakeItemContext(context, item, targets[index]), random, stop);
}

std::string CRandomInScriptedListEffect::GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                                 const SScopeContext& context, SRandomState& random,
                                                                 bool& stop, int32_t level) const
{
    if (targets.IsEmpty())
        return std::string();
    // The pick draws from a copy, which the children then get: the caller's state stays as it was.
    SRandomState local = random;
    const int32_t index = PickRandomTarget(targets, context, local);
    return GetSingleMemberTooltip(targets[index], context, local, stop, level, false);
}

void CRandomInScriptedListEffect::DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                            const SScopeContext& context, SRandomState& random,
                                                            bool& stop, int32_t level,
                                                            CEffectDescriptionVisitorInterface& visitor) const
{
    const bool custom = HasCustomGroup(context, random, stop);
    CDummyEffectDescriptionVisitor dummy;
    if (!targets.IsEmpty())
    {
        // The same pick as the execution's: both draw from the effect's own state.
        const int32_t index = PickRandomTarget(targets, context, random);
        CEventScope item;
        DescribeMember(MakeItemContext(context, item, targets[index]), random, stop, level, custom ? dummy : visitor,
                       dummy, false);
        if (custom)
            visitor.AddMarker(&targets[index]);
    }
    if (custom)
        visitor.CloseBlock();
}

// ---------------------------------------------------------------------------------------------------------
// ordered

COrderedInScriptedListEffect::COrderedInScriptedListEffect(uint16_t itemScopeType)
    : CTargetInScriptedListEffect(itemScopeType)
{
}

void COrderedInScriptedListEffect::Resolve()
{
    CTargetInScriptedListEffect::Resolve();
    // Without position, min or max every member runs.
    if (m_AccessMode == EOrderedAccessMode::None)
        m_AccessMode = EOrderedAccessMode::Range;
}

bool COrderedInScriptedListEffect::ReadKindMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenPosition:
    {
        if (m_AccessMode != EOrderedAccessMode::None)
        {
            ReportError("Method of accessing data in list declared more than once. First defintion will be used");
            reader.SkipIfBlock();
            return true;
        }
        std::string start = TokenText(reader.GetValue()).substr(0, 3);
        ToLowerInPlace(start);
        if (start == "end")
        {
            m_AccessMode = EOrderedAccessMode::End;
            return true;
        }
        m_AccessMode = EOrderedAccessMode::Position;
        m_Position.Read(reader);
        return true;
    }
    case kTokenMin:
    case kTokenMax:
        if (m_AccessMode != EOrderedAccessMode::None && m_AccessMode != EOrderedAccessMode::Range)
        {
            ReportError("Method of accessing data in list declared more than once. First defintion will be used");
            reader.SkipIfBlock();
            return true;
        }
        m_AccessMode = EOrderedAccessMode::Range;
        (key == kTokenMin ? m_Min : m_Max).Read(reader);
        return true;
    case kTokenOrderBy: m_OrderBy.Read(reader); return true;
    case kTokenCheckRangeBounds:
        if (!reader.GetValue().GetBool(m_CheckRangeBounds))
            reader.ReportMalformedToken();
        return true;
    default: return false;
    }
}

bool COrderedInScriptedListEffect::ValidateKind()
{
    if (m_AccessMode == EOrderedAccessMode::Range && m_Min.IsConstant() && m_Max.IsConstant() &&
        m_Min.GetFirstLiteral() > m_Max.GetFirstLiteral())
    {
        ReportError("Max greater than min");
        return false;
    }
    return true;
}

void COrderedInScriptedListEffect::SortTargetsByOrderBy(CQelArray<CScopeObjectReference>& targets,
                                                        const SScopeContext& context) const
{
    if (!m_OrderBy.IsSet() || targets.GetSize() < 2)
        return;
    struct SKeyedMember
    {
        CScopeObjectReference m_Member;
        int64_t m_Key;
    };
    CQelArray<SKeyedMember> keyed;
    keyed.Reserve(targets.GetSize());
    CEventScope member;
    for (const CScopeObjectReference& target : targets)
    {
        member.m_Scope = target;
        const SScopeContext memberContext{&member, context.m_Prev, context.m_Top, context.m_Saved};
        keyed.Add(SKeyedMember{target, m_OrderBy.Evaluate(memberContext, nullptr, &m_Location).GetRaw()});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const SKeyedMember& left, const SKeyedMember& right) { return left.m_Key > right.m_Key; });
    for (int32_t index = 0; index < keyed.GetSize(); ++index)
        targets[index] = keyed[index].m_Member;
}

void COrderedInScriptedListEffect::SelectRange(int32_t count, const SScopeContext& context, SRandomState& random,
                                               bool executing, int32_t& first, int32_t& last) const
{
    first = 0;
    last = -1;
    if (count <= 0)
        return;
    switch (m_AccessMode)
    {
    case EOrderedAccessMode::None: last = 0; return;
    case EOrderedAccessMode::End: first = last = count - 1; return;
    case EOrderedAccessMode::Position:
    {
        int32_t position = m_Position.Evaluate(context, &random, &m_Location);
        if (position < 0)
        {
            // An index before the list would read outside it.
            ReportError("Given position was below zero, using the first");
            position = 0;
        }
        if (position >= count)
        {
            ReportError("Given position was bigger than the list, capping at list size");
            position = count - 1;
        }
        first = last = position;
        return;
    }
    case EOrderedAccessMode::Range:
    {
        const int32_t high = m_Max.Evaluate(context, &random, &m_Location);
        int32_t low = m_Min.Evaluate(context, &random, &m_Location);
        if (executing && m_CheckRangeBounds && high != kMaxNotGiven && high >= count)
            ReportError("Given max value was bigger than the list, capping at list size");
        if (low < 0)
        {
            ReportError("Given min value was below zero, starting at the first");
            low = 0;
        }
        first = low;
        last = std::min(high, count - 1);
        return;
    }
    }
}

void COrderedInScriptedListEffect::ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                    const SScopeContext& context, SRandomState& random,
                                                    bool& stop) const
{
    if (targets.IsEmpty())
        return;
    SortTargetsByOrderBy(targets, context);
    int32_t first = 0;
    int32_t last = -1;
    SelectRange(targets.GetSize(), context, random, true, first, last);
    CEventScope item;
    for (int32_t index = first; index <= last; ++index)
        CMarrunEffect::Execute(MakeItemContext(context, item, targets[index]), random, stop);
}

std::string COrderedInScriptedListEffect::GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                                  const SScopeContext& context, SRandomState& random,
                                                                  bool& stop, int32_t level) const
{
    if (targets.IsEmpty())
        return std::string();
    SortTargetsByOrderBy(targets, context);
    int32_t first = 0;
    int32_t last = -1;
    // Position, min and max draw from the caller's state, as execution does.
    SelectRange(targets.GetSize(), context, random, false, first, last);
    if (last < first)
        return std::string();
    if (m_AccessMode == EOrderedAccessMode::Range)
        return GetEveryTooltip(targets.GetData() + first, last - first + 1, context, random, stop, level);
    SRandomState local = random;
    return GetSingleMemberTooltip(targets[first], context, local, stop, level, !m_Limit.GetChildren().IsEmpty());
}

void COrderedInScriptedListEffect::DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets,
                                                             const SScopeContext& context, SRandomState& random,
                                                             bool& stop, int32_t level,
                                                             CEffectDescriptionVisitorInterface& visitor) const
{
    const bool custom = HasCustomGroup(context, random, stop);
    CDummyEffectDescriptionVisitor dummy;
    if (!targets.IsEmpty())
    {
        SortTargetsByOrderBy(targets, context);
        int32_t first = 0;
        int32_t last = -1;
        SelectRange(targets.GetSize(), context, random, false, first, last);
        CEventScope item;
        for (int32_t index = first; index <= last; ++index)
        {
            // With a custom text only each member's first child is shown.
            DescribeMember(MakeItemContext(context, item, targets[index]), random, stop, level, visitor, dummy, custom);
            if (custom)
                visitor.AddMarker(&targets[index]);
        }
    }
    if (custom)
        visitor.CloseBlock();
}

// ---------------------------------------------------------------------------------------------------------
// The math form

CEveryInScriptedListMathBase::CEveryInScriptedListMathBase()
{
    m_Limit.SetKeywordToken(kLimit);
}

bool CEveryInScriptedListMathBase::Read(CReader& reader)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    ReadBlockStatements(reader, [this](CReader& statement) { ReadMember(statement, statement.GetKey().m_Type); });
    return true;
}

bool CEveryInScriptedListMathBase::ReadMember(CReader& reader, int32_t key)
{
    if (ReadBuilderKey(reader, key))
        return true;
    if (key == kLimit)
    {
        if (m_Limit.GetLocation().empty())
            m_Limit.SetLocation(reader.GetErrorPosition());
        m_Limit.Read(reader, SCOPE_TYPE_NONE);
        return true;
    }
    return m_Operations.ReadMember(reader, key);
}

void CEveryInScriptedListMathBase::Evaluate(CFixedPoint15& value, const SScopeContext& context, SRandomState* random,
                                            const std::string* location) const
{
    CQelArray<CScopeObjectReference> members;
    BuildIDArray(members, context);
    CEventScope item;
    for (int32_t index = 0; index < members.GetSize();)
    {
        // The limit is asked also when it is empty; it then holds.
        if (members[index].m_Type == SCOPE_TYPE_NONE ||
            !EvaluateCondition(m_Limit, MakeItemContext(context, item, members[index])))
            RemoveBySwap(members, index);
        else
            ++index;
    }
    CEventScope member;
    for (const CScopeObjectReference& entry : members)
    {
        member.m_Scope = entry;
        m_Operations.Run(value, MakeChildScopeContext(context, &member), random, location);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Registration

const SScriptedListDocumentation& MakeScriptedListDocumentation(const std::string& name, const std::string& description)
{
    // Entries point into the records: they are made once and never moved or freed.
    static std::mutex s_Mutex;
    static std::deque<SScriptedListDocumentation>* s_Records = new std::deque<SScriptedListDocumentation>();
    std::lock_guard<std::mutex> lock(s_Mutex);
    SScriptedListDocumentation& record = s_Records->emplace_back();
    record.m_Random =
        description + "\nrandom_" + name + " = { limit = { <triggers> } (optional) weight = { mtth } <effects> }";
    record.m_Every = description + "\nevery_" + name + " = { limit = { <triggers> } <effects> }";
    record.m_Ordered = description + "\nordered_" + name +
                       " = { limit = { <triggers> } order_by = script_value position = int/min = int max = "
                       "script_value <effects> }";
    record.m_Any = description + "\nany_" + name + " = { <count=num/all> / <percent=fixed_point> <triggers> }";
    return record;
}

void RegisterScriptedListIterators()
{
    RegisterScriptedListForms<CMarrunListTargetListBuilder<0>>(
        "in_list", "Iterate through all items in list. list = name or variable = name");
    RegisterScriptedListForms<CMarrunListTargetListBuilder<1>>(
        "in_local_list", "Iterate through all items in local list. list = name or variable = name");
    RegisterScriptedListForms<CMarrunListTargetListBuilder<2>>(
        "in_global_list", "Iterate through all items in global list. list = name or variable = name");
}

CMarrunEffect* MakeScriptedListEffect(CReader&, const char* key, uint16_t, const CMarrunEffect& parent)
{
    const CMarrunScriptedListTemplateDatabase* database = GetScriptedListTemplateDatabase();
    const std::string keyText = key;
    const size_t underscore = keyText.find('_');
    if (!database || underscore == std::string::npos)
        return nullptr;
    const CMarrunScriptedListTemplate* list = database->GetByKey(keyText.substr(underscore + 1).c_str());
    if (!list->IsValid())
        return nullptr;
    const int32_t token = GetOrCreateKeywordToken(keyText.substr(0, underscore + 1) + list->GetBase());
    CMarrunEffect* effect = GetEffectRegistry().CreateEffect(token);
    if (!effect)
    {
        const std::string message = "Unknwon effect '" + keyText + "'";
        parent.ReportError(message.c_str());
        return nullptr;
    }
    // The list's conditions become the effect's limit, read before the block written where it is used. The
    // effect's location is still empty here: the reader records it afterwards.
    ReadTemplateExpansion(*list, CQelArray<SScriptArgumentValue>(), "limit", effect->m_Location,
                          [effect](CReader& expansion) { effect->Read(expansion, effect->GetTargetScopeType()); });
    return effect;
}

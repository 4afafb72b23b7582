// The effects that steer other effects: if / else_if / else, bounded while loops, blocks hidden from tooltips or
// shown only there, debug log lines, free tooltip texts and the effect switch, and the bases of effects with a
// condition block and of effects over a list of scopes.
#pragma once

#include "containers/qel_array.h"
#include "marrun_effect.h"
#include "marrun_trigger.h"
#include "script_switch.h"
#include "script_value.h"

#include <cstdint>
#include <string>

// Room for the candidates of a list effect before they go to the heap.
constexpr int32_t kListEffectInlineTargets = 1024;
using CListEffectTargets = CQelInlineBufArray<CScopeObjectReference, kListEffectInlineTargets>;

// An effect with a condition block ("limit"), alternative condition blocks and a custom text.
class CMultipleTargetEffect : public CMarrunEffect
{
public:
    CMultipleTargetEffect();
    ~CMultipleTargetEffect() override;

    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool IsInterfaceEffect() const override { return true; }
    std::string GetName() const override { return std::string(); }
    // With a custom text: a group headed by it; true.
    bool DescribeSelf(const SScopeContext& context, SRandomState& random, bool& stop,
                      CEffectDescriptionVisitorInterface& visitor) const override;

    // The limit in the context's scope; an empty one holds.
    bool IsLimitMet(const SScopeContext& context) const;
    const CAndTrigger& GetLimit() const { return m_Limit; }
    const CQelArray<CAndTrigger*>& GetAlternativeLimits() const { return m_AlternativeLimits; }
    const std::string& GetCustom() const { return m_Custom; }

protected:
    CAndTrigger m_Limit;
    CQelArray<CAndTrigger*> m_AlternativeLimits;
    std::string m_Custom;
};

// if, else_if and else: the children run when the limit holds, else the else chain decides.
class CIfEffect : public CMultipleTargetEffect
{
public:
    ~CIfEffect() override;

    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    void DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                          CEffectDescriptionVisitorInterface& visitor) const override;

    bool UsesRandomState() const override;
    // Notes UsesRandomState again for every branch of the chain, the last first.
    void NoteChainUsesRandomState();

    // Appends the branch at the end of the else chain, which takes it; false when the chain already holds an else.
    bool AppendToElseChain(CIfEffect* branch);
    const CIfEffect* GetElseChain() const { return m_ElseChain; }

private:
    // This effect when its limit holds, else the chain head; null when neither is to run.
    const CIfEffect* Choose(const SScopeContext& context) const;

    CIfEffect* m_ElseChain = nullptr;
};

// Runs its children while the limit holds, at most count times (1000 without a count, with a warning).
class CWhileEffect : public CMultipleTargetEffect
{
public:
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    bool DescribeSelf(const SScopeContext& context, SRandomState& random, bool& stop,
                      CEffectDescriptionVisitorInterface& visitor) const override;
    // A range or math count draws; so may the children.
    bool UsesRandomState() const override;

    const CMarrunScriptValue<int32_t>& GetCount() const { return m_Count; }

private:
    CMarrunScriptValue<int32_t> m_Count;
};

// An effect over a list of scopes: the candidates that meet the limit (or the first alternative limit that finds
// any) become the current scope of the children in turn.
class CTargetInListEffect : public CMultipleTargetEffect
{
public:
    explicit CTargetInListEffect(uint16_t itemScopeType) : m_ItemScopeType(itemScopeType) {}

    // The block's members are read in the scope type of the list's items.
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    void CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const override;
    int32_t CountTargets(const SScopeContext& context) const override { return GetMaxTargetCount(context); }

    virtual std::string GetListTooltipHeader() const { return std::string(); }
    virtual std::string GetItemTooltipHeader(const CEventScope& scope) const { return std::string(); }
    // The greatest number of candidates; 0 makes the effect do nothing.
    virtual int32_t GetMaxTargetCount(const SScopeContext& context) const = 0;
    // Appends the candidates that meet the condition.
    virtual void FillTargets(const CAndTrigger& condition, const SScopeContext& context,
                             CQelArray<CScopeObjectReference>& targets) const = 0;

    uint16_t GetItemScopeType() const { return m_ItemScopeType; }

protected:
    // The children's tooltips for one member, a level deeper; with stepState the state moves on after each child.
    std::string GetItemTooltip(const SScopeContext& itemContext, SRandomState& random, bool& stop, int32_t level,
                               bool& indented, bool stepState) const;
    // The children described for one member, a level deeper.
    void DescribeItem(const SScopeContext& itemContext, SRandomState& random, bool& stop, int32_t level,
                      CEffectDescriptionVisitorInterface& visitor) const;

    uint16_t m_ItemScopeType;
};

// Runs the children for every candidate.
class CEveryInListEffect : public CTargetInListEffect
{
public:
    using CTargetInListEffect::CTargetInListEffect;

    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    void Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                  CEffectDescriptionVisitorInterface& visitor) const override;
};

// Runs the children for one candidate drawn from the effect's own random state.
class CRandomInListEffect : public CTargetInListEffect
{
public:
    using CTargetInListEffect::CTargetInListEffect;

    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    // Names the candidate that execution picks: the draw comes from the effect's own state, as in Execute.
    void Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                  CEffectDescriptionVisitorInterface& visitor) const override;
};

// Runs its children but shows nothing of them in tooltips and descriptions.
class CHiddenEffect : public CMarrunEffect
{
public:
    bool UsesRandomState() const override { return AnyChildUsesRandomState(); }
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    void GetFullTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                        int32_t level) const override;
    void DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                          CEffectDescriptionVisitorInterface& visitor) const override;
};

// Shown in tooltips and descriptions, never run.
class CShowAsTooltipEffect : public CMarrunEffect
{
public:
    bool UsesRandomState() const override { return false; }
    void Execute(const SScopeContext&, SRandomState&, bool&) const override {}
};

// Writes its text, localised with its data statements, to the debug log.
class CDebugLogEffect : public CStringEffect
{
public:
    bool UsesRandomState() const override { return false; }
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    std::string GetTooltipLine(const SScopeContext& context, SRandomState& random, bool& stop) const override;
};

// A tooltip text only: 1 has the scope as subject (custom_tooltip), 0 as object (custom_label).
template <int TSubject>
class CCustomTooltipEffect : public CStringEffect
{
public:
    bool UsesRandomState() const override { return false; }
    void Execute(const SScopeContext&, SRandomState&, bool&) const override {}
    std::string GetTooltipLine(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    bool DescribeSelf(const SScopeContext& context, SRandomState& random, bool& stop,
                      CEffectDescriptionVisitorInterface& visitor) const override;
};

// The effect "switch": the chosen block runs through the checks of ExecuteChecked.
class CMarrunScriptSwitchEffect : public CMarrunEffect, public CMarrunScriptSwitchShared<CMarrunEffect>
{
public:
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    void Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                  CEffectDescriptionVisitorInterface& visitor) const override;
    // The chosen block runs with a state derived from the switch's.
    bool UsesRandomState() const override;

private:
    const CMarrunEffect* Choose(const SScopeContext& context) const;
};

// A condition evaluated through its checks in the context of an effect; a context without a top scope or a scratch
// (a tool calling an effect directly) evaluates against empty ones.
bool EvaluateCondition(const CMarrunTrigger& condition, const SScopeContext& context);
// The context of one list member: the member is the current scope with the link of the effect's own scope, whose
// scope becomes the previous one; item holds the member.
SScopeContext MakeItemContext(const SScopeContext& context, CEventScope& item, const CScopeObjectReference& member);

// The text of a key in the scope of a context: "SCOPE" the top scope, "THIS" the current and "PREV" the previous
// scope, saved scopes of the top scope by their names.
std::string LocalizeInScope(const std::string& key, const SScopeContext& context);
// The custom header of a multiple-target effect.
std::string LocalizeMultipleTargetCustom(const std::string& text);

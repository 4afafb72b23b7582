// Scripted-list iterators: a list builder appends the members of a list (a saved list, a variable list, a country's
// provinces ...) to an array; one template family turns every builder into the keywords any_<name> (trigger),
// every_<name>, random_<name> and ordered_<name> (effects) and every_<name> (script-value math). The script system's
// own builders are in_list, in_local_list and in_global_list; game modules register theirs the same way.
//
// A builder B supplies: kItemScopeType and kTargetScopeType (uint16_t constants); ReadKey (reader, key) -> whether
// it consumed the key; Validate () -> an error text, empty when the block is usable; CalcMaxArraySize (context) ->
// an upper bound of its members (negative: no bound); BuildIDArray (array, context), which appends the members.
#pragma once

#include "any_trigger.h"
#include "containers/qel_array.h"
#include "control_effects.h"
#include "marrun_effect.h"
#include "marrun_trigger.h"
#include "parser/token_tree.h"
#include "script_value.h"
#include "script_value_math.h"
#include "trigger_registry.h"

#include <alloca.h>

#include <cstdint>
#include <memory>
#include <string>

class CMarrunMeanTimeToHappen;

// Lists of up to this many members are gathered on the stack.
constexpr int32_t kScriptedListStackTargets = 1024;

// Calls function with an empty array whose storage fits the bound: a stack block of exactly bound references for 1
// to 1024, one heap block of exactly bound beyond, 1024 references in place and the heap after them for a negative
// bound, no storage for 0. Not inlined, so that the stack block lives exactly as long as the call.
template <typename TFunction>
[[gnu::noinline]] void RunWithTargetArray(int32_t bound, TFunction&& function)
{
    if (bound > 0 && bound <= kScriptedListStackTargets)
    {
        auto* block = static_cast<CScopeObjectReference*>(alloca(sizeof(CScopeObjectReference) * bound));
        CQelPreAllocatedArray<CScopeObjectReference> targets(block, bound);
        function(static_cast<CQelArray<CScopeObjectReference>&>(targets));
    }
    else if (bound > kScriptedListStackTargets)
    {
        CQelArray<CScopeObjectReference> targets;
        targets.Reserve(bound);
        function(targets);
    }
    else if (bound < 0)
    {
        CQelInlineBufArray<CScopeObjectReference, kScriptedListStackTargets> targets;
        function(static_cast<CQelArray<CScopeObjectReference>&>(targets));
    }
    else
    {
        CQelArray<CScopeObjectReference> targets;
        function(targets);
    }
}

// The builders of saved lists and variable lists: "list = name" names a saved list (found among the lists of the
// running evaluation first), "variable = name" a variable list of the store N (0 the current scope's object, 1 the
// top scope's local variables, 2 the global variables). With both, the saved list is used.
template <int N>
class CMarrunListTargetListBuilder
{
public:
    static constexpr uint16_t kItemScopeType = 0;
    static constexpr uint16_t kTargetScopeType = 0;

    bool ReadKey(CReader& reader, int32_t key);
    std::string Validate() const;
    // The size of the named list; every entry counts, also those BuildIDArray leaves out.
    int32_t CalcMaxArraySize(const SScopeContext& context) const;
    // A saved list as it is; of a variable list only the usable entries (not none, valid flags and game objects).
    void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const;

    uint16_t m_ListName = 0xFFFF;
    uint16_t m_VariableName = 0xFFFF;
};

extern template class CMarrunListTargetListBuilder<0>;
extern template class CMarrunListTargetListBuilder<1>;
extern template class CMarrunListTargetListBuilder<2>;

// ---------------------------------------------------------------------------------------------------------
// The trigger form

// any_<name>: the members, less those the filter removes, under the any-trigger's quantifier.
class CAnyInScriptedListTriggerBase : public CAnyTrigger
{
public:
    CAnyInScriptedListTriggerBase();

    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool PostValidate() override;
    void Resolve() override { m_Filter.Resolve(); }
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;

    const CAndTrigger& GetFilter() const { return m_Filter; }

protected:
    virtual bool ReadBuilderKey(CReader& reader, int32_t key) = 0;
    virtual std::string ValidateBuilder() const = 0;
    virtual int32_t CalcMaxArraySize(const SScopeContext& context) const = 0;
    virtual void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const = 0;

private:
    // Fills the array for the context and drops the members the filter refuses.
    void FillMembers(CQelArray<CScopeObjectReference>& members, const SScopeContext& own) const;

    CAndTrigger m_Filter;
};

// The list forms of triggers and effects hand their target list to the builder they hold.
template <typename Base, typename B>
class TScriptedListBuilderHolder : public Base
{
public:
    using Base::Base;

    uint16_t GetTargetScopeType() const override { return B::kTargetScopeType; }
    const B& GetBuilder() const { return m_Builder; }

protected:
    bool ReadBuilderKey(CReader& reader, int32_t key) override { return m_Builder.ReadKey(reader, key); }
    std::string ValidateBuilder() const override { return m_Builder.Validate(); }
    int32_t CalcMaxArraySize(const SScopeContext& context) const override
    {
        return m_Builder.CalcMaxArraySize(context);
    }
    void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const override
    {
        m_Builder.BuildIDArray(targets, context);
    }

private:
    B m_Builder;
};

template <typename B>
class CAnyInScriptedListTrigger : public TScriptedListBuilderHolder<CAnyInScriptedListTriggerBase, B>
{
};

// ---------------------------------------------------------------------------------------------------------
// The effect forms

// What the three effect kinds share: the members of the limit chain, gathered into the array of the bound, and the
// operations the kinds run on them.
class CTargetInScriptedListEffect : public CTargetInListEffect
{
public:
    explicit CTargetInScriptedListEffect(uint16_t itemScopeType) : CTargetInListEffect(itemScopeType) {}

    // The builder's keys first, then the kind's, then limits, custom texts and child effects in the items' scope.
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool PostValidate() override;
    void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    // Only the effect's own line: the children are shown under the members it runs them for.
    void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                    int32_t level) const override;
    std::string GetTooltipLine(const SScopeContext& context, SRandomState& random, bool& stop) const override;
    void DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                          CEffectDescriptionVisitorInterface& visitor) const override;
    std::string GetListTooltipHeader() const override;
    int32_t GetMaxTargetCount(const SScopeContext& context) const override { return CalcMaxArraySize(context); }
    // Appends the builder's members and drops, from the first new one on, those of type none and those the
    // condition refuses; a dropped member's place takes the last member.
    void FillTargets(const CAndTrigger& condition, const SScopeContext& context,
                     CQelArray<CScopeObjectReference>& targets) const override;

protected:
    virtual bool ReadKindMember(CReader& reader, int32_t key) { return false; }
    virtual bool ValidateKind() { return true; }
    virtual void ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                  SRandomState& random, bool& stop) const = 0;
    // The line at the level: the members' texts with the children one level deeper.
    virtual std::string GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                                SRandomState& random, bool& stop, int32_t level) const = 0;
    virtual void DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                           SRandomState& random, bool& stop, int32_t level,
                                           CEffectDescriptionVisitorInterface& visitor) const = 0;

    virtual bool ReadBuilderKey(CReader& reader, int32_t key) = 0;
    virtual std::string ValidateBuilder() const = 0;
    virtual int32_t CalcMaxArraySize(const SScopeContext& context) const = 0;
    virtual void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const = 0;

    // The children's tooltips for one member at the level; whether a child is indented comes out in flagged.
    std::string GetMemberTooltip(const SScopeContext& itemContext, SRandomState& random, bool& stop, int32_t level,
                                 bool stopAfterChild, bool& flagged) const;
    // The line of the one member random and ordered run for: its header when a child is flagged (or always when
    // asked), then its children one level deeper; empty when they show nothing.
    std::string GetSingleMemberTooltip(const CScopeObjectReference& member, const SScopeContext& context,
                                       SRandomState& random, bool& stop, int32_t level, bool alwaysHeader) const;
    // Every member as every shows it.
    std::string GetEveryTooltip(const CScopeObjectReference* members, int32_t count, const SScopeContext& context,
                                SRandomState& random, bool& stop, int32_t level) const;
    // Whether the effect has a custom text: its description opens a group then.
    bool HasCustomGroup(const SScopeContext& context, SRandomState& random, bool& stop) const;
    // The children of one member described at the level, the first child (or all of them) to the visitor and the
    // others to the dummy.
    void DescribeMember(const SScopeContext& itemContext, SRandomState& random, bool& stop, int32_t level,
                        CEffectDescriptionVisitorInterface& visitor, CEffectDescriptionVisitorInterface& dummy,
                        bool onlyFirstChild) const;
};

// Runs the children for every member, in list order.
class CEveryInScriptedListEffect : public CTargetInScriptedListEffect
{
public:
    using CTargetInScriptedListEffect::CTargetInScriptedListEffect;
    // Draws only what its children draw.
    bool UsesRandomState() const override { return AnyChildUsesRandomState(); }

protected:
    void ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context, SRandomState& random,
                          bool& stop) const override;
    std::string GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                        SRandomState& random, bool& stop, int32_t level) const override;
    void DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                   SRandomState& random, bool& stop, int32_t level,
                                   CEffectDescriptionVisitorInterface& visitor) const override;
};

// Runs the children for one member drawn at random, weighted by the "weight" block when there is one.
class CRandomInScriptedListEffect : public CTargetInScriptedListEffect
{
public:
    using CTargetInScriptedListEffect::CTargetInScriptedListEffect;
    ~CRandomInScriptedListEffect() override;

    // The index of the chosen member; one draw from the state.
    int32_t PickRandomTarget(const CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                             SRandomState& random) const;
    const CMarrunMeanTimeToHappen* GetWeight() const { return m_Weight.get(); }

protected:
    bool ReadKindMember(CReader& reader, int32_t key) override;
    void ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context, SRandomState& random,
                          bool& stop) const override;
    std::string GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                        SRandomState& random, bool& stop, int32_t level) const override;
    void DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                   SRandomState& random, bool& stop, int32_t level,
                                   CEffectDescriptionVisitorInterface& visitor) const override;

private:
    std::unique_ptr<CMarrunMeanTimeToHappen> m_Weight;
};

enum class EOrderedAccessMode : uint8_t
{
    // Before Resolve: the first member; Resolve makes it a range over every member.
    None = 0,
    End = 1,
    Position = 2,
    Range = 3,
};

// Sorts the members by "order_by", greatest first, and runs the children for the member at a position or for each
// member of an index range.
class COrderedInScriptedListEffect : public CTargetInScriptedListEffect
{
public:
    explicit COrderedInScriptedListEffect(uint16_t itemScopeType);

    void Resolve() override;

    // The members by their keys, greatest first; equal keys keep their order.
    void SortTargetsByOrderBy(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const;
    // The first and the last index selected (last < first: none). The position message comes with it, the max
    // message only while executing.
    void SelectRange(int32_t count, const SScopeContext& context, SRandomState& random, bool executing, int32_t& first,
                     int32_t& last) const;
    EOrderedAccessMode GetAccessMode() const { return m_AccessMode; }

protected:
    bool ReadKindMember(CReader& reader, int32_t key) override;
    bool ValidateKind() override;
    void ExecuteOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context, SRandomState& random,
                          bool& stop) const override;
    std::string GetTooltipLineOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                        SRandomState& random, bool& stop, int32_t level) const override;
    void DescribeChildrenOnTargets(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context,
                                   SRandomState& random, bool& stop, int32_t level,
                                   CEffectDescriptionVisitorInterface& visitor) const override;

private:
    EOrderedAccessMode m_AccessMode = EOrderedAccessMode::None;
    CMarrunScriptValue<CFixedPoint> m_OrderBy;
    CMarrunScriptValue<int32_t> m_Position;
    CMarrunScriptValue<int32_t> m_Min;
    // The literal stands for a max that was not written.
    CMarrunScriptValue<int32_t> m_Max{2147483646};
    bool m_CheckRangeBounds = true;
};

// The effect of one kind over one builder.
template <typename E, typename B>
class CScriptedListEffect : public TScriptedListBuilderHolder<E, B>
{
public:
    CScriptedListEffect() : TScriptedListBuilderHolder<E, B>(B::kItemScopeType) {}
};

// ---------------------------------------------------------------------------------------------------------
// The math form

// every_<name> in a math block: the operations of the block run on the value once for every member that passes
// the limit.
class CEveryInScriptedListMathBase : public CMarrunScriptedValueMath::CMarrunScriptMathNode
{
public:
    CEveryInScriptedListMathBase();

    bool Read(CReader& reader) override;
    bool ReadMember(CReader& reader, int32_t key) override;
    EScriptMathNodeKind GetKind() const override { return EScriptMathNodeKind::List; }
    void Evaluate(CFixedPoint15& value, const SScopeContext& context, SRandomState* random,
                  const std::string* location) const override;

protected:
    virtual bool ReadBuilderKey(CReader& reader, int32_t key) = 0;
    virtual void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const = 0;

private:
    CMarrunScriptedValueMath::CMarrunScriptMathBase m_Operations;
    CAndTrigger m_Limit;
};

template <typename B>
class CEveryInScriptedListMath : public CEveryInScriptedListMathBase
{
protected:
    bool ReadBuilderKey(CReader& reader, int32_t key) override { return m_Builder.ReadKey(reader, key); }
    void BuildIDArray(CQelArray<CScopeObjectReference>& targets, const SScopeContext& context) const override
    {
        m_Builder.BuildIDArray(targets, context);
    }

private:
    B m_Builder;
};

// ---------------------------------------------------------------------------------------------------------
// Registration

// The documentation texts of one builder's forms, kept for the life of the process.
struct SScriptedListDocumentation
{
    std::string m_Random;
    std::string m_Every;
    std::string m_Ordered;
    std::string m_Any;
};
const SScriptedListDocumentation& MakeScriptedListDocumentation(const std::string& name,
                                                                const std::string& description);

// Registers random_, every_ and ordered_ as effects, any_ as a trigger and every_ as a math operation.
template <typename B>
void RegisterScriptedListForms(const char* name, const char* description)
{
    const SScriptedListDocumentation& documentation = MakeScriptedListDocumentation(name, description);
    const std::string suffix = name;
    CEffectRegistry& effects = GetEffectRegistry();
    effects.RegisterEffectByToken(
        GetOrCreateKeywordToken("random_" + suffix),
        new CEffectEntry<CScriptedListEffect<CRandomInScriptedListEffect, B>>(documentation.m_Random.c_str()));
    effects.RegisterEffectByToken(
        GetOrCreateKeywordToken("every_" + suffix),
        new CEffectEntry<CScriptedListEffect<CEveryInScriptedListEffect, B>>(documentation.m_Every.c_str()));
    effects.RegisterEffectByToken(
        GetOrCreateKeywordToken("ordered_" + suffix),
        new CEffectEntry<CScriptedListEffect<COrderedInScriptedListEffect, B>>(documentation.m_Ordered.c_str()));
    GetTriggerRegistry().RegisterTriggerByToken(
        GetOrCreateKeywordToken("any_" + suffix),
        new CTriggerEntry<CAnyInScriptedListTrigger<B>>(documentation.m_Any.c_str()));
    GetScriptMathDatabase().Register(
        ("every_" + suffix).c_str(),
        []() -> CMarrunScriptedValueMath::CMarrunScriptMathNode* { return new CEveryInScriptedListMath<B>(); });
}

// The effect a key of a prefix and a scripted list's name stands for ("every_" + list becomes "every_" + the list's
// base), with the list's conditions read as its limit; null when the key names no scripted list or nothing is
// registered under the rebuilt keyword (then reported as the parent's error).
CMarrunEffect* MakeScriptedListEffect(CReader& reader, const char* key, uint16_t scopeType,
                                      const CMarrunEffect& parent);

// Trigger descriptions: a trigger tree hands every trigger's record and result to a visitor, AND-like triggers open
// a node for their children. Views turn the tree into formatted condition lists; the merging visitor shows the
// conditions of an "any" list trigger once over all the members it checked.
#pragma once

#include "containers/qel_array.h"
#include "qel_localize.h"
#include "script_scope.h"

#include <cstdint>
#include <string>
#include <vector>

class CMarrunTopScope;
class CMarrunTrigger;

enum class ETriggerDescriptionNodeKind : int32_t
{
    Leaf = 0,
    // AND nodes and the root.
    And = 1,
};

// What a trigger says about itself; copied into every node that shows it.
struct STriggerDescriptionRecord
{
    const CMarrunTrigger* m_Trigger = nullptr;
    // The localisation replacements the trigger adds (a current value, a comparator ...).
    std::vector<CQelDataLocalizeKeyValuePair> m_Values;
    std::string m_FirstText;
    // Names the condition in warnings when set.
    std::string m_CustomText;
    std::string m_ThirdText;
    CScopeObjectReference m_Subject;
    // Further scope values of comparisons; members of a list that differ in them are described differently.
    CScopeObjectReference m_SecondScope;
    CScopeObjectReference m_ThirdScope;
    ETriggerDescriptionNodeKind m_NodeKind = ETriggerDescriptionNodeKind::Leaf;
    bool m_Negate = false;
    bool m_ShowFirst = true;
    bool m_ShowSecond = true;
    bool m_ShowThird = false;
};

namespace NMarrunTriggerDescription
{
class CVisitorInterface
{
public:
    virtual ~CVisitorInterface() = default;
    // A trigger without a node of its own; met when its result differs from its negate flag.
    virtual void AddLeaf(const STriggerDescriptionRecord& record, bool met) = 0;
    // The visitor of the node's children; it stays the parent's.
    virtual CVisitorInterface* AddNode(const STriggerDescriptionRecord& record) = 0;
    // The result of the node this visitor stands for.
    virtual void SetResult(bool met) = 0;
    // Whether triggers fill their replacements.
    virtual bool WantsValues() const = 0;
};

// Builds the tree: each visitor is a node that owns its children.
class CDefaultVisitor : public CVisitorInterface
{
public:
    // The root: a record of an empty AND, node kind And.
    CDefaultVisitor();
    CDefaultVisitor(const STriggerDescriptionRecord& record, int32_t met);
    ~CDefaultVisitor() override;
    CDefaultVisitor(const CDefaultVisitor&) = delete;
    CDefaultVisitor& operator=(const CDefaultVisitor&) = delete;

    void AddLeaf(const STriggerDescriptionRecord& record, bool met) override;
    CVisitorInterface* AddNode(const STriggerDescriptionRecord& record) override;
    void SetResult(bool met) override;
    bool WantsValues() const override { return true; }

    const STriggerDescriptionRecord& GetRecord() const { return m_Record; }
    // 0 until a result was set.
    int32_t GetMet() const { return m_Met; }
    const CQelArray<CDefaultVisitor*>& GetChildren() const { return m_Children; }

private:
    STriggerDescriptionRecord m_Record;
    int32_t m_Met = 0;
    CQelArray<CDefaultVisitor*> m_Children;
};

// Merges descriptions of the same triggers: a child per trigger, whose result holds only when it held every time.
class CAllTriggerVisitor : public CVisitorInterface
{
public:
    // The location names the trigger that owns the merge in warnings; it stays the caller's.
    CAllTriggerVisitor(const STriggerDescriptionRecord& record, const std::string* location);

    void AddLeaf(const STriggerDescriptionRecord& record, bool met) override;
    CVisitorInterface* AddNode(const STriggerDescriptionRecord& record) override;
    void SetResult(bool met) override;
    bool WantsValues() const override { return true; }

    // The child of the record's trigger, made when missing; a child whose comparison scopes differ from the
    // record's is taken all the same, with a warning.
    CAllTriggerVisitor* FindOrAddChild(const STriggerDescriptionRecord& record);
    // This node and its children as nodes of the target.
    void Replay(CVisitorInterface& target) const;

    const STriggerDescriptionRecord& GetRecord() const { return m_Record; }
    bool HasResult() const { return m_HasResult; }
    bool GetResult() const { return m_Result; }
    const CQelArray<CAllTriggerVisitor>& GetChildren() const { return m_Children; }

private:
    void Merge(bool met);

    STriggerDescriptionRecord m_Record;
    bool m_HasResult = false;
    bool m_Result = false;
    CQelArray<CAllTriggerVisitor> m_Children;
    const std::string* m_Location;
};
}  // namespace NMarrunTriggerDescription

// The trigger described in the top scope's root, with no previous scope and a fresh scratch, not negated.
bool DescribeInTopScope(const CMarrunTrigger& trigger, const CMarrunTopScope& top,
                        NMarrunTriggerDescription::CVisitorInterface& visitor);

// Triggers: conditions read once from script into trees and evaluated many times against scopes. The base reads
// blocks of child statements, checks scopes, composes tooltips and keeps every trigger in the registry's live list
// for the validation after loading.
#pragma once

#include "containers/qel_array.h"
#include "event_target.h"
#include "script_scope.h"

#include <cstdint>
#include <string>

class CMarrunTopScope;
class CReader;
class CSavedEventTargets;
struct SScriptToken;
struct STriggerDescriptionRecord;

namespace NMarrunTriggerDescription
{
class CVisitorInterface;
}

class CMarrunTrigger
{
public:
    CMarrunTrigger();
    // Takes the children and the other's slot in the live list.
    CMarrunTrigger(CMarrunTrigger&& other);
    CMarrunTrigger& operator=(CMarrunTrigger&& other);
    CMarrunTrigger(const CMarrunTrigger&) = delete;
    CMarrunTrigger& operator=(const CMarrunTrigger&) = delete;
    virtual ~CMarrunTrigger();

    // The keyword text; null for a trigger without one.
    virtual const char* GetName() const;
    // The lines of the children, each marked as met or not.
    virtual std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved, bool negate, int32_t indent) const;
    // The first child that fails.
    virtual std::string WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev,
                                           const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                           int32_t indent) const;
    // Whether the trigger takes the value of "keyword = value"; the game decides, false without its hook.
    virtual bool ReadSimpleAssign(const SScriptToken& value);
    virtual void Read(CReader& reader, uint16_t scopeType);
    // Child statements up to "}"; with expectBlock the value must be a block.
    virtual void ReadBlock(CReader& reader, uint16_t scopeType, bool expectBlock);
    // One statement of the block.
    virtual void ReadChild(CReader& reader, int32_t key, uint16_t scopeType);
    virtual std::string GetTooltipText(const CMarrunTopScope& top) const;
    virtual std::string GetFailedTooltipText(const CMarrunTopScope& top) const;
    // Logs a trigger read where its scope cannot be.
    virtual void CheckScopes(uint16_t scopeType) const;
    virtual uint16_t GetScopeType() const { return 0; }
    // Scope types the trigger accepts (bit t - 1 for type t), 0 for any.
    virtual uint64_t GetScopeMask() const;
    virtual uint16_t GetTargetScopeType() const { return 0; }
    virtual bool IsListTrigger() const { return false; }
    virtual bool IsCompareTrigger() const { return false; }
    virtual bool IsSimpleAssign() const { return false; }
    // Interface triggers are read only where SetInterfaceTriggersAllowed allows them.
    virtual bool IsInterfaceTrigger() const { return false; }
    virtual bool IsScriptedTrigger() const { return false; }
    virtual bool PostValidate() { return true; }
    virtual void Resolve() {}
    virtual std::string GetTraits() const { return std::string(); }
    virtual bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                            CSavedEventTargets& saved) const = 0;
    // The trigger's own line; empty for a trigger that shows only its children.
    virtual std::string GetTooltipLine(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                       CSavedEventTargets& saved, bool negate, int32_t indent) const;
    // Hands the trigger's record and whether it is met (its result differs from negate) to the visitor as a leaf;
    // the result.
    virtual bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                          CSavedEventTargets& saved, bool negate,
                          NMarrunTriggerDescription::CVisitorInterface& visitor) const;
    // The replacements and scopes of the trigger's description, for visitors that want them.
    virtual void AddDescriptionValues(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                      CSavedEventTargets& saved, bool negate, STriggerDescriptionRecord& record) const
    {
    }

    // The entry of events, decisions, the interface and the AI: evaluated in the top scope's root with a fresh
    // scratch.
    bool Evaluate(const CMarrunTopScope& top) const;
    // What a parent calls for a child: scope checks, the evaluation and its debug logging.
    bool EvaluateChecked(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                         CSavedEventTargets& saved) const;
    // "%s trigger [ %s ]" through ReportScriptError with the trigger's location.
    void ReportError(const char* message) const;
    // A member of the trigger's block that could not be read.
    void ReportReadFailure(CReader& reader) const;
    // Appends a child, or chains an else branch to the last if branch; false when the child was refused (and
    // deleted).
    bool AddChild(CReader& reader, int32_t key, CMarrunTrigger* child);
    // Deletes every child.
    void ClearChildren();
    // Notes GetScopeMask again when it was noted.
    void RefreshScopeMaskCache()
    {
        if (m_ScopeMaskCache != kScopeMaskUnknown)
            m_ScopeMaskCache = GetScopeMask();
    }

    const CQelArray<CMarrunTrigger*>& GetChildren() const { return m_Children; }
    int32_t GetKeywordToken() const { return m_KeywordToken; }
    void SetKeywordToken(int32_t token) { m_KeywordToken = token; }
    int32_t GetLine() const { return m_Line; }
    const std::string& GetLocation() const { return m_Location; }
    void SetLocation(const std::string& location) { m_Location = location; }
    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    bool HasDebugLog() const { return m_DebugLog; }
    const std::string& GetDebugLabel() const { return m_DebugLabel; }

protected:
    // The debug lines of EvaluateChecked.
    [[gnu::noinline, gnu::cold]] void LogDebugResult(const CEventScope& scope, const CEventScope* prev,
                                                     const CMarrunTopScope& top, CSavedEventTargets& saved,
                                                     bool result) const;

    bool m_SimpleAssign = false;
    // GetScopeMask, noted when the trigger has been read as a child: evaluation then asks no virtual operation.
    static constexpr uint64_t kScopeMaskUnknown = ~uint64_t{0};
    uint64_t m_ScopeMaskCache = kScopeMaskUnknown;
    CQelArray<CMarrunTrigger*> m_Children;
    int32_t m_KeywordToken;
    int32_t m_Line = 0;
    std::string m_Location;
    bool m_DebugLog = false;
    bool m_DebugLogDetails = false;
    std::string m_DebugLabel;

private:
    friend class CTriggerRegistry;
    int32_t m_RegistryIndex = -1;
};

// Whether interface triggers may be read here; returns the old setting, for the caller to restore.
bool SetInterfaceTriggersAllowed(bool allowed);
bool AreInterfaceTriggersAllowed();

// All children must hold; an empty AND holds.
class CAndTrigger : public CMarrunTrigger
{
public:
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    // Two or more children get an "and" (negated: "or") header line.
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    // A node holding every child's description; all children are described, none is skipped.
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;

protected:
    bool DescribeAsNode(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                        CSavedEventTargets& saved, bool negate,
                        NMarrunTriggerDescription::CVisitorInterface& visitor) const;
};

// A branch of a trigger_if / trigger_else_if / trigger_else chain: when its limit holds, the AND of its children;
// otherwise the next branch, or the chain's default (true, false inside not, or and nor) when none is left.
class CIfTrigger : public CAndTrigger
{
public:
    CIfTrigger() = default;
    ~CIfTrigger() override;

    void ReadChild(CReader& reader, int32_t key, uint16_t scopeType) override;
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    std::string WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                   CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    // The taken branch's block; without one the chain's default, describing nothing.
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;

    // Appends the branch at the end of this chain, which takes ownership; false when the chain already ends in a
    // trigger_else.
    bool AppendToChain(CIfTrigger* branch);
    bool EndsInElse() const;
    const CIfTrigger* GetNext() const { return m_Next; }
    bool GetDefaultResult() const { return m_DefaultResult; }
    void SetDefaultResult(bool result) { m_DefaultResult = result; }
    const CAndTrigger& GetLimit() const { return m_Limit; }

private:
    // The branch whose limit holds, or null.
    const CIfTrigger* FindTakenBranch(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                      CSavedEventTargets& saved) const;

    CAndTrigger m_Limit;
    CIfTrigger* m_Next = nullptr;
    bool m_DefaultResult = true;
};

// An AND evaluated in the scope a link chain reaches, made for a key such as "root = { ... }". A key starting with
// "hidden:" keeps the scope change out of tooltips.
class CMarrunContextTrigger : public CAndTrigger
{
public:
    CMarrunContextTrigger(const std::string& key, const std::string& location);

    // The children are read in the scope type the chain reaches.
    void Read(CReader& reader, uint16_t scopeType) override;

    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    std::string WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    // The children's failed texts in the reached scope, without a header.
    std::string WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                   CSavedEventTargets& saved, bool negate, int32_t indent) const override;
    // A node holding the children described in the reached scope.
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;
    void CheckScopes(uint16_t scopeType) const override;
    uint64_t GetScopeMask() const override;
    uint16_t GetTargetScopeType() const override;

    const CMarrunEventTarget& GetTarget() const { return m_Target; }
    bool IsHidden() const { return m_Hidden; }

private:
    CMarrunEventTarget m_Target;
    bool m_Hidden = false;
};

// Keyword entries: one per trigger kind, owned by the registry.
class CTriggerEntryBase
{
public:
    explicit CTriggerEntryBase(const char* documentation) : m_Documentation(documentation) {}
    virtual ~CTriggerEntryBase() = default;
    virtual CMarrunTrigger* Create() const = 0;
    // A trigger for use as a value (comparison links), null for kinds that cannot be one.
    virtual CMarrunTrigger* CreateAsValue() const { return nullptr; }

    const char* m_Documentation;
};

template <typename T>
class CTriggerEntry : public CTriggerEntryBase
{
public:
    using CTriggerEntryBase::CTriggerEntryBase;
    CMarrunTrigger* Create() const override { return new T(); }
};

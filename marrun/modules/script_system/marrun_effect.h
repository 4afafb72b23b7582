// The effect base, the registry of effect keywords and the effect block: what the shared effects build on. An
// effect block reads its effect statements and runs them for a top scope, keeping the targets it saves persistently.
#pragma once

#include "containers/qel_array.h"
#include "qel_deterministic_random.h"
#include "script_scope.h"

#include <cstdint>
#include <set>
#include <string>

class CMarrunTopScope;
class CReader;

class CMarrunEffect
{
public:
    CMarrunEffect() = default;
    virtual ~CMarrunEffect() = default;
    CMarrunEffect(const CMarrunEffect&) = delete;
    CMarrunEffect& operator=(const CMarrunEffect&) = delete;

    // Reads the statement's value; the base skips a block it does not know.
    virtual void Read(CReader& reader, uint16_t scopeType);
    virtual void Execute(const SScopeContext& context, SRandomState& random) const = 0;
    // The scope type the effect needs, 0 for any.
    virtual uint16_t GetScopeType() const { return 0; }
    // Appends the effect's tooltip lines; an effect without a text of its own appends nothing.
    virtual void GetTooltip(std::string& out, const SScopeContext& context, int32_t level) const {}

    // GetTooltip at level 0 in the top scope's root with a fresh scratch.
    void GetTooltipForScope(std::string& out, const CMarrunTopScope& top) const;

    // "%s effect [ %s ]" through ReportScriptError with the effect's location.
    void ReportError(const char* message) const;
    const char* GetKeyword() const;

    int32_t m_KeywordToken = 0;
    // The reader's position text when the effect was read.
    std::string m_Location;
};

class CEffectEntryBase
{
public:
    explicit CEffectEntryBase(const char* documentation) : m_Documentation(documentation) {}
    virtual ~CEffectEntryBase() = default;
    virtual CMarrunEffect* Create() const = 0;

    const char* m_Documentation;
};

template <typename T>
class CEffectEntry : public CEffectEntryBase
{
public:
    using CEffectEntryBase::CEffectEntryBase;
    CMarrunEffect* Create() const override { return new T(); }
};

// Effects by keyword, and the script names the effects and links define and use, for the check after loading.
class CEffectRegistry
{
public:
    CEffectRegistry() = default;
    ~CEffectRegistry();
    CEffectRegistry(const CEffectRegistry&) = delete;
    CEffectRegistry& operator=(const CEffectRegistry&) = delete;

    // Takes the entry; a keyword registered again keeps the newest entry.
    void RegisterEffect(const char* keyword, CEffectEntryBase* entry);
    // Null for a keyword without an effect.
    CMarrunEffect* CreateEffect(int32_t token) const;

    void RecordEventTargetSet(uint16_t name) { m_EventTargetsSet.insert(name); }
    void RecordEventTargetUsed(uint16_t name) { m_EventTargetsUsed.insert(name); }
    const std::set<uint16_t>& GetEventTargetsSet() const { return m_EventTargetsSet; }
    const std::set<uint16_t>& GetEventTargetsUsed() const { return m_EventTargetsUsed; }

private:
    CQelArray<CEffectEntryBase*> m_Entries;
    std::set<uint16_t> m_EventTargetsSet;
    std::set<uint16_t> m_EventTargetsUsed;
};

// Made on first use, by the first registration or by InitScriptSystem.
CEffectRegistry& GetEffectRegistry();

// A list of child effects, read from a block of effect statements.
class CMarrunEffectBlock : public CMarrunEffect
{
public:
    CMarrunEffectBlock() = default;
    ~CMarrunEffectBlock() override;

    // The statements up to the closing brace (or the end of input); an unknown keyword is reported with its
    // position and skipped.
    void Read(CReader& reader, uint16_t scopeType) override;
    // One effect statement of the block.
    void ReadMember(CReader& reader, int32_t key, uint16_t scopeType);
    // The children in order.
    void Execute(const SScopeContext& context, SRandomState& random) const override;
    // The first child's scope type that names one.
    uint16_t GetScopeType() const override;
    // The children's lines in order.
    void GetTooltip(std::string& out, const SScopeContext& context, int32_t level) const override;
    // Deletes every child; owners call it before reading a block again.
    void ClearChildren();

    // The whole execution for a top scope: the random state comes from the top scope's seed, the children run in
    // {root, no previous scope, top, a fresh scratch}, and the targets saved persistently go into the top scope.
    void ExecuteForTopScope(CMarrunTopScope& top) const;

    const CQelArray<CMarrunEffect*>& GetChildren() const { return m_Children; }

private:
    CQelArray<CMarrunEffect*> m_Children;
};

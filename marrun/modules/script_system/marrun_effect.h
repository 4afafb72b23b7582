// The effect base, the registry of effect keywords and the random states of script execution. An effect block is
// read once into a tree of effects; the tree runs, writes tooltips and describes itself for a top scope, with the
// same deterministic random numbers every time.
#pragma once

#include "containers/qel_array.h"
#include "qel_deterministic_random.h"
#include "script_scope.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CEffectDescriptionVisitorInterface;
class CMarrunTopScope;
class CReader;
struct CQelDataLocalizeKeyValuePair;
struct SScriptToken;

// Random states of script execution ------------------------------------------------------------------------------
// A state is {counter, base} (SRandomState's count and seed); a draw is the engine's deterministic draw on it.

// The state of an execution, tooltip or description for a top scope's seed.
SRandomState MakeTopScopeRandomState(uint32_t seed);
// The state of an effect run or described from a parent state: one draw of the parent, mixed with the effect's
// registry index, so that effects of different indices get different states from the same parent.
SRandomState DeriveEffectRandomState(SRandomState& parent, int32_t registryIndex);
// A value 0 .. 2^31 - 1; the counter moves on by one.
uint32_t DrawScriptRandom(SRandomState& state);
// The draw of the state without moving it on.
uint32_t PeekScriptRandom(const SRandomState& state);

// Effects ---------------------------------------------------------------------------------------------------------

// An effect and its children. The base is a plain block: it reads a block of effect statements and runs them in
// order; concrete effects override what they do. Every constructed effect is in the registry's list of live effects
// until the validation after loading, and its place there is its identity for random states.
class CMarrunEffect
{
public:
    CMarrunEffect();
    // Takes the other's keyword, location, children and place in the live list.
    CMarrunEffect(CMarrunEffect&& other);
    CMarrunEffect(const CMarrunEffect&) = delete;
    CMarrunEffect& operator=(const CMarrunEffect&) = delete;
    virtual ~CMarrunEffect();

    // The block of child effects that follows the key.
    virtual void Read(CReader& reader, uint16_t scopeType);
    // One child made from one key.
    virtual void ReadMember(CReader& reader, int32_t key, uint16_t scopeType);
    virtual bool IsTooltipIndented() const { return true; }
    // The scope type the effect runs in, 0 for any.
    virtual uint16_t GetScopeType() const { return 0; }
    virtual uint64_t GetScopeMask() const;
    // The scope type the children of a scope-changing effect run in.
    virtual uint16_t GetTargetScopeType() const { return 0; }
    // Binds names read earlier to database objects, once all databases are loaded.
    virtual void Resolve() {}
    virtual bool PostValidate() { return true; }
    // Logs a child read where its scope cannot be.
    virtual void CheckScope(uint16_t scopeType) const;
    // The own line and the children's tooltips at the level; the random state goes to the children unchanged.
    virtual void GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                            int32_t level) const;
    // As GetTooltip, with the children's full tooltips.
    virtual void GetFullTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                int32_t level) const;
    // Derives the effect's own state, then DescribeSelf and DescribeChildren.
    virtual void Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                          CEffectDescriptionVisitorInterface& visitor) const;
    // The children described in order with the effect's own state.
    virtual void DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                  CEffectDescriptionVisitorInterface& visitor) const;
    virtual void CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const;
    virtual int32_t CountTargets(const SScopeContext& context) const;
    virtual std::string GetDocumentationSuffix() const { return std::string(); }
    // The keyword's text; the shared effects answer empty.
    virtual std::string GetName() const;
    virtual void AddLocalizationArguments(const SScopeContext& context,
                                          std::vector<CQelDataLocalizeKeyValuePair>& arguments) const
    {
    }
    virtual bool IsSpecialEffect() const { return false; }
    virtual bool IsInterfaceEffect() const { return false; }
    virtual bool IsScriptedEffect() const { return false; }
    // Runs the effect in the scope of the context with its own random state: the base runs the children through
    // ExecuteChecked, stopping after a child once the stop flag is set.
    virtual void Execute(const SScopeContext& context, SRandomState& random, bool& stop) const;
    // The effect's own tooltip line; empty in the base.
    virtual std::string GetTooltipLine(const SScopeContext& context, SRandomState& random, bool& stop) const;
    // Whether the effect described itself; false in the base.
    virtual bool DescribeSelf(const SScopeContext& context, SRandomState& random, bool& stop,
                              CEffectDescriptionVisitorInterface& visitor) const;
    // Whether running the effect reads the random state it is given: it draws, or an effect it runs does. An effect
    // that answers false gets no state of its own when it runs (its caller's state still moves on by one draw, so
    // every other outcome stays the same). Effects answer true unless they know better; plain blocks ask their
    // children.
    virtual bool UsesRandomState() const;

    // Runs one effect after the scope and validity checks, with a state derived from the caller's.
    static void ExecuteChecked(const CMarrunEffect& effect, const SScopeContext& context, SRandomState& random,
                               bool& stop);

    // Entries for a top scope: state from its seed, a fresh scratch, the root as current scope.
    // Runs the effect; the persistent targets it saves go into the top scope.
    void ExecuteForTopScope(CMarrunTopScope& top) const;
    // Runs the effect; whatever it saves is dropped.
    void ExecuteForTopScopeDiscardingScopes(const CMarrunTopScope& top) const;
    void GetTooltipForScope(std::string& out, const CMarrunTopScope& top) const;
    void GetFullTooltipForScope(std::string& out, const CMarrunTopScope& top) const;
    void DescribeForScope(const CMarrunTopScope& top, CEffectDescriptionVisitorInterface& visitor) const;

    // Appends the child, or attaches an else / else_if to the chain of the last if; false, with the child
    // deleted, when it cannot be placed.
    bool AddChild(CReader& reader, int32_t key, CMarrunEffect* child);
    // Deletes every child; owners call it before reading a block again.
    void ClearChildren();
    // "Failed to read '%s' for '%s' at %s" with the value, the keyword and the position.
    void ReportReadFailure(CReader& reader) const;
    // "%s effect [ %s ]" through ReportScriptError with the effect's location.
    void ReportError(const char* message) const;
    // The first scope type a child names, else 0.
    uint16_t GetFirstChildScopeType() const;

    const char* GetKeyword() const;
    const CQelArray<CMarrunEffect*>& GetChildren() const { return m_Children; }
    int32_t GetRegistryIndex() const { return m_RegistryIndex; }
    // UsesRandomState, as noted when the effect was read, else asked.
    bool UsesRandomStateCached() const { return m_UsesRandomCache >= 0 ? m_UsesRandomCache != 0 : UsesRandomState(); }

    // Token 357 ("none") until the reader sets the key the effect was read under.
    int32_t m_KeywordToken;
    // The reader's position text when the effect was read.
    std::string m_Location;

protected:
    // Whether any child uses its random state.
    bool AnyChildUsesRandomState() const;
    // Notes UsesRandomState again, once what it depends on is read.
    void NoteUsesRandomState() { m_UsesRandomCache = UsesRandomState() ? 1 : 0; }

    CQelArray<CMarrunEffect*> m_Children;

private:
    friend class CEffectRegistry;
    // GetScopeMask, noted when the effect has been read as a child: execution then asks no virtual operation.
    static constexpr uint64_t kScopeMaskUnknown = ~uint64_t{0};
    uint64_t m_ScopeMaskCache = kScopeMaskUnknown;
    // -1 while unknown, else UsesRandomState.
    int8_t m_UsesRandomCache = -1;
    int32_t m_RegistryIndex = -1;
};

// A block of effect statements held by its owner (an event, an option, an on-action): a plain effect, its children.
class CMarrunEffectBlock : public CMarrunEffect
{
};

// An effect written as "keyword = value" with one value token.
class CSimpleAssignEffect : public CMarrunEffect
{
public:
    // The value token goes to AssignValue; a refusal is logged with the position.
    void Read(CReader& reader, uint16_t scopeType) override;
    virtual bool AssignValue(const SScriptToken& value) = 0;
};

// An effect whose value is a text.
class CStringEffect : public CSimpleAssignEffect
{
public:
    bool AssignValue(const SScriptToken& value) override;

    const std::string& GetText() const { return m_Text; }

protected:
    std::string m_Text;
};

// Registry --------------------------------------------------------------------------------------------------------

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

// The kinds of script names whose setting and use the registry records, in the order the check reports them.
enum class EScriptNameUsage : int32_t
{
    CharacterFlagSet = 0,
    CharacterFlagUsed = 1,
    VariableSet = 2,
    VariableUsed = 3,
    EventTargetSet = 4,
    EventTargetUsed = 5,
    ListTargetSet = 6,
    ListTargetUsed = 7,
};
constexpr int32_t kScriptNameUsageCount = 8;

// Makers of the effect kinds a block's keys can name besides keywords, installed by the code that builds those
// kinds; a maker answers null when the statement is not its kind.
struct SEffectChildMakers
{
    // A block under a key that is a chain of scope links.
    CMarrunEffect* (*m_MakeContext)(CReader& reader, int32_t key, const std::string& location) = nullptr;
    // The use of a scripted effect template named by the key.
    CMarrunEffect* (*m_MakeScripted)(CReader& reader, const char* key) = nullptr;
    // A list keyword made of a prefix and the name of a scripted list.
    CMarrunEffect* (*m_MakeScriptedList)(CReader& reader, const char* key, uint16_t scopeType,
                                         const CMarrunEffect& parent) = nullptr;
};

// Effects by keyword, every live effect, and the script names that effects, triggers and links set and use.
class CEffectRegistry
{
public:
    CEffectRegistry();
    ~CEffectRegistry();
    CEffectRegistry(const CEffectRegistry&) = delete;
    CEffectRegistry& operator=(const CEffectRegistry&) = delete;

    // Take the entry; a keyword registered again keeps the newest entry and is noted for the report.
    void RegisterEffect(const char* keyword, CEffectEntryBase* entry);
    void RegisterEffectByToken(int32_t token, CEffectEntryBase* entry);
    // Null for a keyword without an effect.
    CMarrunEffect* CreateEffect(int32_t token) const;
    bool HasEffect(int32_t token) const;
    const CEffectEntryBase* FindEntry(int32_t token) const;

    // The live list; every operation takes the registry's spin lock.
    void AddLive(CMarrunEffect* effect);
    void RemoveLive(CMarrunEffect* effect);
    void TransferLive(CMarrunEffect* from, CMarrunEffect* to);
    int32_t GetLiveCount() const;

    // Resolve and PostValidate on every live effect, the game's hook, then an empty live list.
    void ValidateEffects();
    // Each repeated keyword once, at the first report after its registration.
    void ReportDuplicateEffectTokens() const;
    // Names set and never used (flags and variables) and used and never set (all four kinds); each line once.
    void CheckScriptNameUsage() const;
    // The text of the effect documentation.
    std::string WriteEffectDocumentation() const;

    void RecordCharacterFlagSet(uint16_t name) { Record(EScriptNameUsage::CharacterFlagSet, name); }
    void RecordCharacterFlagUsed(uint16_t name) { Record(EScriptNameUsage::CharacterFlagUsed, name); }
    void RecordVariableSet(uint16_t name) { Record(EScriptNameUsage::VariableSet, name); }
    void RecordVariableUsed(uint16_t name) { Record(EScriptNameUsage::VariableUsed, name); }
    void RecordEventTargetSet(uint16_t name) { Record(EScriptNameUsage::EventTargetSet, name); }
    void RecordEventTargetUsed(uint16_t name) { Record(EScriptNameUsage::EventTargetUsed, name); }
    void RecordListTargetSet(uint16_t name) { Record(EScriptNameUsage::ListTargetSet, name); }
    void RecordListTargetUsed(uint16_t name) { Record(EScriptNameUsage::ListTargetUsed, name); }
    // Ids are ignored when they are SCRIPT_NAME_ID_NONE; each id is kept once, in the order first recorded.
    void Record(EScriptNameUsage kind, uint16_t name);
    bool IsRecorded(EScriptNameUsage kind, uint16_t name) const;
    // A copy, for checks.
    CQelArray<uint16_t> GetUsage(EScriptNameUsage kind) const;
    bool IsEventTargetSet(uint16_t name) const { return IsRecorded(EScriptNameUsage::EventTargetSet, name); }
    bool IsEventTargetUsed(uint16_t name) const { return IsRecorded(EScriptNameUsage::EventTargetUsed, name); }

    SEffectChildMakers& GetChildMakers() { return m_ChildMakers; }
    const SEffectChildMakers& GetChildMakers() const { return m_ChildMakers; }
    const CQelArray<int32_t>& GetDuplicateTokens() const { return m_DuplicateTokens; }

private:
    CQelArray<CEffectEntryBase*> m_Entries;
    CQelArray<int32_t> m_DuplicateTokens;
    mutable int32_t m_ReportedDuplicates = 0;
    CQelArray<CMarrunEffect*> m_Live;
    mutable std::atomic<uint32_t> m_Lock{0};
    CQelArray<uint16_t> m_Usage[kScriptNameUsageCount];
    // Lines of the name check already written, so that later checks (after reloads) write only new ones.
    mutable CQelArray<uint32_t> m_ReportedUsage;
    SEffectChildMakers m_ChildMakers;
};

// Made on first use, by the first registration, an effect's construction or InitScriptSystem; never destroyed.
CEffectRegistry& GetEffectRegistry();

// The effect running in ExecuteChecked on any thread, for the assertion report; null when none runs.
const CMarrunEffect* GetExecutingEffect();

// The end of loading: binds event targets, validates effects and triggers, checks the names set and used, and
// reports keywords and links registered twice. Run once every script database is read, and again after a
// template or scripted-GUI file is reloaded.
void FinalizeScriptSystem();

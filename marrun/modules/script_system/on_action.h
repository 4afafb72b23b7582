// On-actions: named hooks that game code fires for a scope when something happens. Script files under the game's
// on-action folder say what follows: a trigger, an effect block, events (all, the first valid one, one drawn by
// weight), nested on-actions in the same three ways, delays and fallbacks. The database owns every on-action, looks
// them up by name and fires them with the game's two callbacks.
#pragma once

#include "containers/qel_array.h"
#include "marrun_effect.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"
#include "script_value.h"

#include <cstdint>
#include <string>
#include <string_view>

class CAndTrigger;
class CMarrunEvent;
class CMarrunMeanTimeToHappen;
class CMarrunOnActionList;
class CMarrunTopScope;

// A delay in days; {-1, -1} when none was given.
struct SOnActionDelay
{
    int32_t m_MinDays = -1;
    int32_t m_MaxDays = -1;
};

struct SOnActionEvent
{
    // The event manager's; the null event in random_events entries that stand for no event.
    CMarrunEvent* m_Event = nullptr;
    int32_t m_Weight = 0;
    SOnActionDelay m_Delay;
};

struct SOnActionReference
{
    std::string m_Name;
    // Null until linked, and when no on-action has the name.
    CMarrunOnActionList* m_OnAction = nullptr;
    SOnActionDelay m_Delay;
};

struct SRandomOnActionReference
{
    // Empty for an entry that stands for nothing.
    std::string m_Name;
    CMarrunOnActionList* m_OnAction = nullptr;
    SOnActionDelay m_Delay;
    int32_t m_Weight = 0;
};

// The game's callbacks: an event or a nested on-action to fire now (delay 0 or less) or after the delay in days.
// The context is the caller's and is passed through untouched.
using TOnActionEventCallback = void (*)(CMarrunEvent* event, CMarrunTopScope& top, void* context, int32_t delay);
using TOnActionCallback = void (*)(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, int32_t delay);

class CMarrunOnActionList : public CPersistent
{
public:
    explicit CMarrunOnActionList(const std::string& name);
    ~CMarrunOnActionList() override;
    CMarrunOnActionList(const CMarrunOnActionList&) = delete;
    CMarrunOnActionList& operator=(const CMarrunOnActionList&) = delete;

    bool ReadMember(CReader& reader, int32_t key) override;
    // Resolves the names of the fallback and of the nested on-actions, after loading.
    void Link();
    // The scope type the events expect (0 while none is known), for the documentation; one level of nesting with
    // recurse.
    void CheckEventScopes(uint16_t& expected, bool recurse) const;

    // The firing steps of CMarrunOnActionDatabase::Fire; each returns whether anything fired.
    bool FireEvents(CMarrunTopScope& top, void* context, SRandomState& random,
                    TOnActionEventCallback eventCallback) const;
    bool FireOnActions(CMarrunTopScope& top, void* context, SRandomState& random,
                       TOnActionCallback onActionCallback) const;
    // The chosen entry's event (the null event for none) and its delay.
    CMarrunEvent* PickRandomEvent(CMarrunTopScope& top, SRandomState& random, int32_t& delay) const;
    // The chosen entry, or null.
    const SRandomOnActionReference* PickRandomOnAction(CMarrunTopScope& top, SRandomState& random) const;
    // Whether the trigger is absent or holds for the top scope.
    bool IsTriggered(const CMarrunTopScope& top) const;

    const std::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }
    int32_t GetIndex() const { return m_Index; }
    const CQelArray<SOnActionEvent>& GetEvents() const { return m_Events; }
    const CQelArray<SOnActionEvent>& GetFirstValid() const { return m_FirstValid; }
    const CQelArray<SOnActionEvent>& GetRandomEvents() const { return m_RandomEvents; }
    const CQelArray<SOnActionReference>& GetOnActions() const { return m_OnActions; }
    const CQelArray<SOnActionReference>& GetFirstValidOnActions() const { return m_FirstValidOnActions; }
    const CQelArray<SRandomOnActionReference>& GetRandomOnActions() const { return m_RandomOnActions; }
    const CMarrunOnActionList* GetFallbackOnAction() const { return m_FallbackOnAction; }
    const CMarrunEvent* GetFallbackEvent() const { return m_FallbackEvent; }
    const CAndTrigger* GetTrigger() const { return m_Trigger; }
    const CMarrunEffectBlock& GetEffect() const { return m_Effect; }
    const CMarrunEvent* GetEffectEvent() const { return m_EffectEvent; }
    int32_t GetRandomEventChance() const { return m_RandomEventChance; }
    int32_t GetRandomOnActionChance() const { return m_RandomOnActionChance; }

private:
    friend class CMarrunOnActionDatabase;
    class CEventItemReader;
    class COnActionItemReader;

    void ReadRandomEvents(CReader& reader);
    void ReadRandomOnActions(CReader& reader);
    // The delay an entry fires with; one draw whatever the delay.
    static int32_t DrawDelay(const SOnActionDelay& delay, SRandomState& random);

    std::string m_Name;
    uint32_t m_NameHash;
    int32_t m_Index = -1;
    // Chances in thousandths of a percent: 100000 always.
    int32_t m_RandomEventChance = 100000;
    CMarrunScriptValue<CFixedPoint> m_ChanceOfNoEvent;
    int32_t m_RandomOnActionChance = 100000;
    CMarrunScriptValue<CFixedPoint> m_ChanceOfNoOnAction;
    CQelArray<SOnActionEvent> m_RandomEvents;
    CQelArray<SOnActionEvent> m_FirstValid;
    CQelArray<SOnActionEvent> m_Events;
    CQelArray<SRandomOnActionReference> m_RandomOnActions;
    CQelArray<SOnActionReference> m_FirstValidOnActions;
    CQelArray<SOnActionReference> m_OnActions;
    std::string m_FallbackName;
    CMarrunMeanTimeToHappen* m_WeightMultiplier = nullptr;
    CAndTrigger* m_Trigger = nullptr;
    CMarrunEffectBlock m_Effect;
    CMarrunEvent* m_EffectEvent = nullptr;
    CMarrunOnActionList* m_FallbackOnAction = nullptr;
    CMarrunEvent* m_FallbackEvent = nullptr;
};

class CMarrunOnActionDatabase
{
public:
    // Becomes the process-wide database.
    CMarrunOnActionDatabase();
    virtual ~CMarrunOnActionDatabase();
    CMarrunOnActionDatabase(const CMarrunOnActionDatabase&) = delete;
    CMarrunOnActionDatabase& operator=(const CMarrunOnActionDatabase&) = delete;

    // The event of the id, or the null event.
    virtual CMarrunEvent* FindEvent(const char* name) const = 0;
    // The scope type of the trigger, effect and weight_multiplier blocks.
    virtual uint16_t GetScriptScopeType() const = 0;
    virtual CMarrunEvent* GetNullEvent() const = 0;
    // Puts a new event of scope type 0 into the slot, deleting the one there.
    virtual void CreateEffectEvent(CMarrunEvent*& slot);
    virtual bool UsesEffectEvents() const { return false; }
    // The on-action of the name, rebuilt empty in place when it exists, else appended.
    virtual CMarrunOnActionList* GetOrCreate(const std::string& name);

    // One file; SortAfterLoad and Validate are the caller's.
    void LoadFile(const std::string& path);
    // Orders the on-actions by the hash of their names and builds the lookup; before Find.
    void SortAfterLoad();
    // Links every on-action and reports required predefined slots that stayed empty.
    void Validate();
    // Null when no on-action has the name.
    CMarrunOnActionList* Find(const char* name) const;
    CMarrunOnActionList* Find(std::string_view name) const;
    void RegisterPredefined(CMarrunOnActionList* onAction);
    // Fires the on-action for the top scope; null does nothing. An on-action already being fired on this thread's
    // chain of fallbacks and immediately fired nested on-actions is not fired again (logged).
    void Fire(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, TOnActionEventCallback eventCallback,
              TOnActionCallback onActionCallback);
    std::string WriteDocumentation() const;

    int32_t GetCount() const { return m_OnActions.GetSize(); }
    const CQelArray<CMarrunOnActionList*>& GetOnActions() const { return m_OnActions; }
    CMarrunOnActionList* GetPredefined(int32_t slot) const;
    int32_t GetPredefinedCount() const { return m_Predefined.GetSize(); }
    const std::string& GetPredefinedName(int32_t slot) const { return m_PredefinedNames[slot]; }

protected:
    // The derived database's table: slot names and the slots that may stay empty.
    void SetPredefinedSlots(const char* const* names, int32_t count);
    void AddOptionalPredefined(int32_t slot);

private:
    friend class CMarrunOnActionList;

    CQelArray<CMarrunOnActionList*> m_OnActions;
    CQelArray<uint32_t> m_NameHashes;
    // The names in the sorted order, beside their hashes, so that a lookup reads no on-action it does not return.
    CQelArray<std::string_view> m_SortedNames;
    // For each range of hashes (their top bits), the first position of the sorted hashes at or after its start:
    // a lookup starts at most a few positions before its lower bound.
    CQelArray<int32_t> m_HashRangeStarts;
    int32_t m_HashRangeShift = 32;
    CQelArray<CMarrunOnActionList*> m_Predefined;
    CQelArray<std::string> m_PredefinedNames;
    CQelArray<int32_t> m_OptionalPredefined;
    uint16_t m_NextEffectEventNumber = 1;
};

// The process-wide database, null while none exists.
CMarrunOnActionDatabase* GetOnActionDatabase();

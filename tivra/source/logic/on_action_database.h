// The game's on-actions: the table of the predefined on-actions that the game's code fires by slot, the loading of
// "common/on_action", events found through the game's event manager, and the two callbacks that fire an event or a
// nested on-action now or queue it for a later day.
#pragma once

#include "game_database.h"
#include "on_action.h"

#include <cstdint>
#include <string>

class CEventManager;
class CMarrunDate;

// Slots of the predefined on-actions; slot 53 has no name and stays empty.
constexpr int32_t kPredefinedOnActionCount = 54;
extern const char* const kPredefinedOnActionNames[kPredefinedOnActionCount];

// What the callbacks hand on; the game state installs the hooks once it has its triggered-event queue. Without a
// hook the event or on-action is reported and dropped.
struct SOnActionGameHooks
{
    // Fires an event for the top scope at once.
    void (*m_TriggerEvent)(CMarrunEvent* event, CMarrunTopScope& top) = nullptr;
    // Queues an event or an on-action (one of them null) with a copy of the top scope for the date.
    void (*m_QueueTriggeredEvent)(CMarrunEvent* event, CMarrunOnActionList* onAction, const CMarrunTopScope& top,
                                  const CMarrunDate& date) = nullptr;
};
void SetOnActionGameHooks(const SOnActionGameHooks& hooks);
const SOnActionGameHooks& GetOnActionGameHooks();

class COnActionDataBase : public CMarrunOnActionDatabase, public TGameDatabase<COnActionDataBase>
{
public:
    // Events are looked up in the manager, which must outlive the database; null finds none.
    explicit COnActionDataBase(const CEventManager* events);

    CMarrunEvent* FindEvent(const char* name) const override;
    uint16_t GetScriptScopeType() const override { return 0; }
    CMarrunEvent* GetNullEvent() const override;

    // Every ".txt" file under "common/on_action", sorted; the links are PostLoad's.
    void Load() override;
    void PostLoad() override;
    // One file (or all of them), sorted, linked, then the triggers' checks.
    void Reload(const char* path) override;

    // Fires the predefined slot with the immediate callbacks; the context is the current date.
    void FirePredefined(int32_t slot, CMarrunTopScope& top, const CMarrunDate& date);

private:
    const CEventManager* m_Events;
};

// The immediate callbacks: a delay of 0 or less fires now, a later one is queued for the date in the context plus
// the delay in days.
void FireEventNowOrLater(CMarrunEvent* event, CMarrunTopScope& top, void* context, int32_t delay);
void FireOnActionNowOrLater(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, int32_t delay);

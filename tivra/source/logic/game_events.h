// The game's events: the manager that loads every event file into the shared event manager, the event with the
// game's own keys and the option the event reads. The game's firing, queueing and saving of events builds on them.
#pragma once

#include "game_database.h"
#include "marrun_event.h"
#include "marrun_event_option.h"

#include <cstdint>
#include <string>

// Events of the game are read in the character scope unless their type says otherwise.
constexpr uint16_t kGameEventDefaultScopeType = 6;

class CEventOption : public CMarrunEventOption
{
public:
    using CMarrunEventOption::CMarrunEventOption;

    // The text of the option's effects.
    std::string GetTooltip(const CMarrunTopScope& top) const override;
};

class CEvent : public CMarrunEvent
{
public:
    CEvent() : CMarrunEvent(kGameEventDefaultScopeType) {}

    // False for the null event only.
    bool IsValid() const { return this != TQelNullObject<CEvent>::Get(); }

    // "option" adds an option read in the event's scope type; the other keys are the shared event's.
    bool ReadMember(CReader& reader, int32_t key) override;
};

class CEventManager : public CMarrunEventManager, public TGameDatabase<CEventManager>
{
public:
    CEventManager();
    ~CEventManager() override;

    // An event already held under the name's id is rebuilt in place, so that pointers to it stay valid.
    CMarrunEvent* CreateEvent(const char* name) override;
    // A scripted trigger defined in an event file joins the scripted trigger templates.
    void ReadScriptedTrigger(CReader& reader) override;
    // Events that are shown lack nothing a window needs: a title, a desc and options.
    void OnEventRead(CMarrunEvent* event, const std::string& path) override;

    // Every event file, then the ids.
    void Load() override;
    // One file (or all of them), the ids, then the script system's post-load step.
    void Reload(const char* path) override;
};

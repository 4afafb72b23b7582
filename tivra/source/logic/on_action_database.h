// The game's on-actions, read from "common/on_action". Firing them comes with the on-action logic; until then each
// on-action is kept by its key.
#pragma once

#include "game_database.h"
#include "game_object.h"

class COnAction : public TGameObject<COnAction>
{
};

class CEventManager;

class COnActionDataBase : public TSingleObjectGameDatabase<COnActionDataBase, COnAction>
{
public:
    // On-actions name the events they fire, which the event manager holds.
    explicit COnActionDataBase(const CEventManager* events)
        : TSingleObjectGameDatabase("common/on_action"), m_Events(events)
    {
    }

private:
    const CEventManager* m_Events;
};

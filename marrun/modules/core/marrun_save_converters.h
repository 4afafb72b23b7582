// Save converters: functions the game registers, each under the code revision that made it necessary, which bring a
// state read from an older save up to date. The game state runs them after it has read a save.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

class CMarrunGameStateBase;

struct SSaveGameConverterContext
{
    // The current revision from the game setup's code revisions (the component named "game"); 0 without one.
    SSaveGameConverterContext();

    CMarrunGameStateBase* m_GameState = nullptr;
    // The code revision that wrote the save.
    int32_t m_SaveRevision = 0;
    int32_t m_CurrentRevision = 0;
    // Converters run so far for this load.
    int32_t m_Count = 0;
};

using TSaveGameConverter = void (*)(SSaveGameConverterContext& context);

struct SSaveGameConverterEntry
{
    int32_t m_Revision;
    TSaveGameConverter m_Converter;
};

// From static initialisers. A converter already registered is not added again: true when it was registered under
// the same revision. The registry stays ordered by revision, and among equal revisions by the converter's address.
bool RegisterSaveGameConverter(int32_t revision, TSaveGameConverter converter);
const CQelArray<SSaveGameConverterEntry>& GetSaveGameConverters();
// Runs, in order, every converter registered for a revision above the save's; returns how many ran.
int32_t RunSaveGameConverters(CMarrunGameStateBase* gameState, int32_t saveRevision);

// What the load screens know of a game's save: its descriptor, read from the save's "meta" section. The game's own
// meta keys come with the game state's persistence.
#pragma once

#include "marrun_savegame_manager.h"

class CSaveGameMetaData : public CMarrunSaveGameDescriptorBase
{
public:
    using CMarrunSaveGameDescriptorBase::CMarrunSaveGameDescriptorBase;
};

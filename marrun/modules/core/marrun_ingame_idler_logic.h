// The shared base of the in-game idler's logic; the multiplayer layer and the game's own logic derive from it.
#pragma once

#include "marrun_idler.h"

class CMarrunIngameIdlerLogic : public CIdlerLogicBase
{
public:
    ~CMarrunIngameIdlerLogic() override;
};

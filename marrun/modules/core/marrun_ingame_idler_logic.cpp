#include "marrun_ingame_idler_logic.h"

CMarrunIngameIdlerLogic::~CMarrunIngameIdlerLogic() = default;

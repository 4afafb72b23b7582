// The engine's registration function of GUI properties, queued for every GUI factory at start-up.
#pragma once

class CQelGuiFactory;

void RegisterGuiTypes(CQelGuiFactory* factory);

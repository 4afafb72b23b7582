// Log categories of the game.
#include "log/qel_log.h"

// id, name
static const SLogCategoryRow kTivraLogCategories[] = {
    {65536, "Game"},           {65537, "Memory"}, {65538, "Error"}, {65539, "Setup"},  {65540, "Multiplayer"},
    {65541, "Graphics Error"}, {66873, "AI"},     {66874, "War"},   {66875, "Combat"}, {66876, "Scripted Tests"},
};
static const CLogCategoryTable s_TivraLogCategories(kTivraLogCategories);

// Keyword ids of the built-in keyword table that the game's types read and write. They are fixed ids of the table,
// so binary saves and packages carry the same numbers on every machine.
#pragma once

#include <cstdint>

namespace NTivraTokens
{
constexpr int32_t kName = 27;
constexpr int32_t kTarget = 107;
constexpr int32_t kLocation = 10230;
constexpr int32_t kUnits = 10232;
constexpr int32_t kLeader = 10316;
constexpr int32_t kStrength = 10462;
constexpr int32_t kModifiers = 10571;
constexpr int32_t kAttacker = 10607;
constexpr int32_t kDefender = 10608;
constexpr int32_t kWarScore = 11058;
constexpr int32_t kResult = 11579;
constexpr int32_t kDice = 11597;
constexpr int32_t kMilitaryAccess = 11619;
constexpr int32_t kLastWar = 11637;
constexpr int32_t kLastSendDiplomat = 11638;
constexpr int32_t kNeighbour = 11767;
constexpr int32_t kPopularityChange = 11976;
constexpr int32_t kCountries = 12242;
constexpr int32_t kOpinion = 12447;
constexpr int32_t kExport = 12756;
constexpr int32_t kImport = 12757;
constexpr int32_t kBattleName = 12917;
constexpr int32_t kNominalStrength = 13004;
}  // namespace NTivraTokens

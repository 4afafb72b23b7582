// Combat and sieges: battles and sieges, combat tactics, unit abilities and the result of a battle. Their game logic
// comes with their own module; here they exist with their constructors, validity tests and the null objects they
// point at, and a battle result with its sides reads its saved block.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"
#include "math/qel_fixed_point.h"

#include <cstdint>
#include <string>

class CBattleResult;
class CProvince;

class CCombat : public TGameReferenceObject<CCombat>
{
};

class CSiegeCombat : public TGameReferenceObject<CSiegeCombat>
{
public:
    // Takes the index of the subunit definition it besieges with; the null definition's while none is loaded.
    CSiegeCombat();

    int32_t m_SiegeDefinitionIndex;
};

class CCombatTactic : public TGameObject<CCombatTactic>
{
};

class CUnitAbility : public TGameObject<CUnitAbility>
{
};

// One side of a battle result.
class CBattleSide : public CPersistent
{
public:
    explicit CBattleSide(CBattleResult* owner) : m_Owner(owner) {}

    bool ReadMember(CReader& reader, int32_t key) override;
    // Empties the three lists and gives their storage back, for an exchange of sides abandoned half-way.
    void ReleaseLists();

    CBattleResult* m_Owner;
    int32_t m_Leader = -1;
    CFixedPoint m_PopularityChange;
    CQelArray<int32_t> m_Countries;
    CQelArray<int32_t> m_Modifiers;
    CQelArray<int32_t> m_Dice;
};

class CBattleResult : public CPersistent
{
public:
    CBattleResult() : m_Attacker(this), m_Defender(this) {}
    CBattleResult(const CBattleResult&) = delete;
    CBattleResult& operator=(const CBattleResult&) = delete;

    // "attacker", "defender", "result", "location", "battle_name" and "name".
    bool ReadMember(CReader& reader, int32_t key) override;

    CBattleSide m_Attacker;
    CBattleSide m_Defender;
    bool m_Result = false;
    // Null unless the saved id names a province of the game state.
    const CProvince* m_Location = nullptr;
    // The localisation key of the battle's name.
    std::string m_BattleName;
};

// The province of an id of the running game: null for ids not above 0 or not below the number of provinces (and
// always while no game runs).
const CProvince* FindBattleProvince(int32_t id);

// Units and armies: units and their subunits, subunit definitions, military bonuses and traditions, and ideas.
// Their game logic comes with their own module; here they exist with their constructors, validity tests and the
// null objects they point at.
#pragma once

#include "game_object.h"

#include <cstdint>

class CCombat;
class CCombatTactic;
class CSiegeCombat;
class CUnitAbility;

class CSubUnitDefinition : public TGameObject<CSubUnitDefinition>
{
};

class CSubUnit : public TGameReferenceObject<CSubUnit>
{
public:
    CSubUnit();

    const CSubUnitDefinition* m_Definition;
};

class CUnit : public TGameReferenceObject<CUnit>
{
public:
    // Reads the id of the null character, which must be built before.
    CUnit();

    const CCombat* m_Combat;
    const CCombatTactic* m_Tactic;
    const CSiegeCombat* m_Siege;
    const CSubUnitDefinition* m_Definition;
    int32_t m_Commander;
};

class CMilitaryBonus : public TGameObject<CMilitaryBonus>
{
public:
    CMilitaryBonus();

    const CCombatTactic* m_Tactic;
    const CSubUnitDefinition* m_SubUnitDefinition;
    const CUnitAbility* m_Ability;
};

class CMilitaryTradition : public TGameObject<CMilitaryTradition>
{
public:
    CMilitaryTradition();

    const CMilitaryBonus* m_Bonus;
};

class CIdea : public TGameObject<CIdea>
{
};

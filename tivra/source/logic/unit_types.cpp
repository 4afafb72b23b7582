#include "unit_types.h"

#include "character_types.h"
#include "combat_types.h"

CSubUnit::CSubUnit() : m_Definition(GetNullObject<CSubUnitDefinition>())
{
}

CUnit::CUnit()
    : m_Combat(GetNullObject<CCombat>()), m_Tactic(GetNullObject<CCombatTactic>()),
      m_Siege(GetNullObject<CSiegeCombat>()), m_Definition(GetNullObject<CSubUnitDefinition>()),
      m_Commander(GetNullObjectId<CCharacter>())
{
}

CMilitaryBonus::CMilitaryBonus()
    : m_Tactic(GetNullObject<CCombatTactic>()), m_SubUnitDefinition(GetNullObject<CSubUnitDefinition>()),
      m_Ability(GetNullObject<CUnitAbility>())
{
}

CMilitaryTradition::CMilitaryTradition() : m_Bonus(GetNullObject<CMilitaryBonus>())
{
}

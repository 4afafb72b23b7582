#include "war_types.h"

#include "ai/ai_types.h"
#include "character_role_types.h"
#include "character_types.h"
#include "country.h"
#include "politics_types.h"
#include "unit_types.h"

CWarGoal::CWarGoal() : m_Type(GetNullObject<CWarGoalType>())
{
}

CWar::CWar()
    : m_Goal(GetNullObject<CWarGoal>()), m_AttackerStrategy(GetNullObject<CDefaultAIWarStrategy>()),
      m_DefenderStrategy(GetNullObject<CDefaultAIWarStrategy>()), m_OriginalAttacker(GetNullObjectId<CCountry>())
{
}

CSubjectType::CSubjectType() : m_Price(GetNullObject<CPrice>())
{
}

CHorde::CHorde() : m_Leader(GetNullObjectId<CCharacter>()), m_Unit(GetNullObjectId<CUnit>())
{
}

CDiplomaticStance::CDiplomaticStance(int32_t index, const std::string& key)
    : TGameObject<CDiplomaticStance>(index, key), m_Opinion(GetNullObject<COpinionType>())
{
}

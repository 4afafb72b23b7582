#include "character_role_types.h"

#include "diplomacy_status.h"
#include "game_defines.h"
#include "politics_types.h"

CCharacterInteraction::CCharacterInteraction(int32_t index, const std::string& key)
    : TGameObject<CCharacterInteraction>(index, key), m_PartyImpact(GetNullObject<CPartyImpact>())
{
}

CNullCharacterJob::CNullCharacterJob()
{
    m_StartDate = MakeFirstDayOfYearOne();
}

COpinionType::COpinionType(int32_t index, const std::string& key)
    : TGameObject<COpinionType>(index, key), m_Maximum(NDefines::NDiplomacy::OPINION_MAX),
      m_Minimum(NDefines::NDiplomacy::OPINION_MIN)
{
}

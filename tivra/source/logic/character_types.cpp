#include "character_types.h"

#include "character_role_types.h"
#include "politics_types.h"

CCharacter::CCharacter()
    : m_DeathReason(GetNullObject<CDeathReason>()), m_Job(GetNullObject<CNullCharacterJob>()),
      m_Party(GetNullObject<CPartyType>()), m_Title(GetNullObject<CTitle>())
{
}

CCulture::CCulture() : m_Group(GetNullObject<CCultureGroup>())
{
}

CGeneCategory::CGeneCategory(int32_t index, const std::string& key)
    : TGameObject<CGeneCategory>(index, key), m_Other(GetNullObject<CGeneCategory>())
{
}

#include "province_types.h"

#include "character_types.h"
#include "politics_types.h"
#include "unit_types.h"
#include "world_data.h"

CPopType::CPopType() : m_Price(GetNullObject<CPrice>())
{
}

CPop::CPop()
    : m_Type(GetNullObject<CPopType>()), m_Religion(GetNullObject<CReligion>()), m_Culture(GetNullObject<CCulture>())
{
}

CState::CState(const CAreaDefinition* area, int32_t reference)
    : m_Area(area), m_GovernorPolicy(GetNullObject<CGovernorPolicy>())
{
    SetId(reference);
}

std::tuple<const CAreaDefinition*, int32_t> CState::GetNullObjectArguments()
{
    return {GetNullObject<CAreaDefinition>(), -1};
}

CMilitaryConstruction::CMilitaryConstruction() : m_SubUnitDefinition(GetNullObject<CSubUnitDefinition>())
{
}

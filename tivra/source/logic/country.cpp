#include "country.h"

#include "character_types.h"
#include "politics_types.h"
#include "unit_types.h"
#include "war_types.h"
#include "world_data.h"

#include <atomic>

namespace
{
std::atomic<CCountryManager*> s_CountryManager{nullptr};

int32_t GetNullLawGroupIndex()
{
    const CLawGroup* none = GetNullObject<CLawGroup>();
    return none ? none->GetIndex() : -1;
}
}  // namespace

CCountry::CCountry(const CCountryDefinition* definition)
    : m_Definition(definition), m_Culture(GetNullObject<CCulture>()), m_Stance(GetNullObject<CDiplomaticStance>()),
      m_Government(GetNullObject<CGovernment>()), m_Tradition(GetNullObject<CMilitaryTradition>()),
      m_Mission(GetNullObject<CMission>()), m_Omen(GetNullObject<COmen>()), m_Religion(GetNullObject<CReligion>()),
      m_Ruler(GetNullObjectId<CCharacter>()), m_SuccessionLawGroup(GetNullLawGroupIndex())
{
}

std::tuple<const CCountryDefinition*> CCountry::GetNullObjectArguments()
{
    return {GetNullObject<CCountryDefinition>()};
}

void CCountry::RecalculateModifier()
{
    // No modifier sources exist yet: the total is empty.
    m_Modifier = CModifier();
}

void CCountry::Refresh(bool full)
{
    // The country's derived values come with the country logic; nothing is derived from the modifier yet.
}

CCountry& CCountryManager::AddCountry(std::unique_ptr<CCountry> country)
{
    country->SetId(static_cast<int32_t>(m_Countries.size()));
    m_Countries.push_back(std::move(country));
    return *m_Countries.back();
}

CCountryManager* GetCountryManager()
{
    return s_CountryManager.load(std::memory_order_acquire);
}

void SetCountryManager(CCountryManager* manager)
{
    s_CountryManager.store(manager, std::memory_order_release);
}

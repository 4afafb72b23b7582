#include "country.h"

#include "character_types.h"
#include "characters.h"
#include "game_databases.h"
#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "politics_types.h"
#include "save_writing.h"
#include "saved_slots.h"
#include "unit_types.h"
#include "war_types.h"
#include "world_data.h"

#include <atomic>

namespace
{
std::atomic<CCountryManager*> s_CountryManager{nullptr};

constexpr int32_t kIdKey = 11;
constexpr int32_t kTagKey = 10200;
constexpr int32_t kCountryKey = 11535;
constexpr int32_t kRulerKey = 11834;
constexpr int32_t kKindKey = 12851;
constexpr int32_t kStanceKey = 12972;

// A saved key of the database's objects; a key it does not hold is logged and the object kept.
template <typename TDatabase, typename T>
bool ReadSavedKey(CReader& reader, int32_t country, const char* what, const T*& object)
{
    std::string key;
    const bool read = reader.GetStringValue(key);
    const TDatabase* database = TGameDatabaseInstance<TDatabase>::Get();
    const T* found = database ? database->GetByKey(key.c_str()) : nullptr;
    if (found && found->IsValid())
        object = found;
    else
        QEL_LOG(NSavedSlots::kErrorLogCategory, "Saved country %d has the unknown %s '%s'; dropped", country, what,
                key.c_str());
    return read;
}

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

void CCountry::WriteMembers(CWriter& writer) const
{
    WriteKeyInt(writer, kIdKey, GetId());
    if (m_Definition && m_Definition->IsValid())
        WriteKeyText(writer, kTagKey, m_Definition->GetKey());
    WriteKeyInt(writer, kKindKey, static_cast<int32_t>(m_Kind));
    if (m_Stance && m_Stance->IsValid())
        WriteKeyText(writer, kStanceKey, m_Stance->GetKey());
    if (m_Ruler != GetNullObjectId<CCharacter>())
        WriteKeyInt(writer, kRulerKey, m_Ruler);
}

bool CCountry::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kIdKey: return NSavedSlots::ReadSlotId(reader, *this);
    case kTagKey: return ReadSavedKey<CCountryDefinitionDatabase>(reader, GetId(), "tag", m_Definition);
    case kKindKey:
    {
        int32_t kind = -1;
        const bool read = reader.GetIntValue(kind);
        if (kind >= static_cast<int32_t>(ECountryKind::Barbarians) &&
            kind <= static_cast<int32_t>(ECountryKind::Unclassified))
            m_Kind = static_cast<ECountryKind>(kind);
        else
            QEL_LOG(NSavedSlots::kErrorLogCategory, "Saved country %d has the unknown kind %d; dropped", GetId(), kind);
        return read;
    }
    case kStanceKey: return ReadSavedKey<CDiplomaticStanceDatabase>(reader, GetId(), "stance", m_Stance);
    case kRulerKey: return reader.GetIntValue(m_Ruler);
    default: reader.SkipIfBlock(); return true;
    }
}

CCountry& CCountryManager::AddCountry(std::unique_ptr<CCountry> country)
{
    country->SetId(static_cast<int32_t>(m_Countries.size()));
    m_Countries.push_back(std::move(country));
    return *m_Countries.back();
}

CCountry* CCountryManager::GetCountry(int32_t id) const
{
    if (id < 0 || id >= static_cast<int32_t>(m_Countries.size()))
        return nullptr;
    return m_Countries[static_cast<size_t>(id)].get();
}

void CCountryManager::DropUnknownRulers(const CCharacterManager& characters)
{
    const int32_t none = GetNullObjectId<CCharacter>();
    for (const std::unique_ptr<CCountry>& country : m_Countries)
    {
        if (country->m_Ruler == none || characters.GetCharacter(country->m_Ruler))
            continue;
        QEL_LOG(NSavedSlots::kErrorLogCategory, "Country %d has the ruler %d, who is no character; dropped",
                country->GetId(), country->m_Ruler);
        country->m_Ruler = none;
    }
}

// Country ids are their places in the list, from 0.
void CCountryManager::WriteMembers(CWriter& writer) const
{
    NSavedSlots::WriteSlots(writer, kCountryKey, m_Countries);
}

bool CCountryManager::ReadMember(CReader& reader, int32_t key)
{
    return NSavedSlots::ReadSlot(reader, key, kCountryKey, m_Countries, 0, "country",
                                 [] { return std::make_unique<CCountry>(GetNullObject<CCountryDefinition>()); });
}

CCountryManager* GetCountryManager()
{
    return s_CountryManager.load(std::memory_order_acquire);
}

void SetCountryManager(CCountryManager* manager)
{
    s_CountryManager.store(manager, std::memory_order_release);
}

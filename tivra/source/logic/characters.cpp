#include "characters.h"

#include "character_role_types.h"
#include "character_types.h"
#include "game_databases.h"
#include "log/qel_log.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "politics_types.h"
#include "save_writing.h"
#include "saved_slots.h"

namespace
{
constexpr int32_t kIdKey = 11;
constexpr int32_t kKeyKey = 220;
constexpr int32_t kCharacterKey = 10060;
constexpr int32_t kFirstNameKey = 10069;
constexpr int32_t kBirthKey = 10217;
constexpr int32_t kCultureKey = 10228;
constexpr int32_t kFemaleKey = 10229;
constexpr int32_t kReligionKey = 10236;
constexpr int32_t kEmployerKey = 10250;
constexpr int32_t kFatherKey = 10252;
constexpr int32_t kMotherKey = 10253;
constexpr int32_t kSpouseKey = 10256;
constexpr int32_t kOwnerKey = 10258;
constexpr int32_t kDnaKey = 10959;
constexpr int32_t kPrestigeKey = 11046;
constexpr int32_t kCountryKey = 11535;
constexpr int32_t kFinesseKey = 11838;
constexpr int32_t kFamilyKey = 11850;
constexpr int32_t kNicknameKey = 11851;
constexpr int32_t kCharismaKey = 11956;
constexpr int32_t kMartialKey = 11957;
constexpr int32_t kTraitsKey = 11958;
constexpr int32_t kLoyaltyKey = 11981;
constexpr int32_t kPopularityKey = 11982;
constexpr int32_t kWealthKey = 11983;
constexpr int32_t kChildrenKey = 12009;
constexpr int32_t kPartyKey = 12128;
constexpr int32_t kScornedKey = 12937;
constexpr int32_t kZealKey = 12349;
constexpr int32_t kVanityKey = 12965;

// References and texts are written only when they are set.
void WriteKeyReference(CWriter& writer, int32_t key, int32_t id)
{
    if (id != -1)
        WriteKeyInt(writer, key, id);
}

// Objects whose id is their slot: ids count up from 1.
template <typename T>
T& AddSlot(std::vector<std::unique_ptr<T>>& slots)
{
    slots.push_back(std::make_unique<T>());
    slots.back()->SetId(static_cast<int32_t>(slots.size()));
    return *slots.back();
}

template <typename T>
T* GetSlot(const std::vector<std::unique_ptr<T>>& slots, int32_t id)
{
    if (id < 1 || id > static_cast<int32_t>(slots.size()))
        return nullptr;
    return slots[static_cast<size_t>(id) - 1].get();
}

}  // namespace

void CCharacter::WriteMembers(CWriter& writer) const
{
    WriteKeyInt(writer, kIdKey, GetId());
    WriteKeyText(writer, kFirstNameKey, m_FirstName);
    WriteKeyText(writer, kNicknameKey, m_Nickname);
    if (m_Female)
        WriteKeyBool(writer, kFemaleKey, true);
    WriteKeyText(writer, kCultureKey, m_Culture);
    WriteKeyText(writer, kReligionKey, m_Religion);
    WriteKeyInt(writer, kMartialKey, m_Martial);
    WriteKeyInt(writer, kFinesseKey, m_Finesse);
    WriteKeyInt(writer, kCharismaKey, m_Charisma);
    WriteKeyInt(writer, kZealKey, m_Zeal);
    WriteKeyFixed(writer, kWealthKey, m_Wealth);
    WriteKeyFixed(writer, kLoyaltyKey, m_Loyalty);
    WriteKeyFixed(writer, kPopularityKey, m_Popularity);
    WriteKeyInt(writer, kBirthKey, m_BirthYear);
    WriteKeyReference(writer, kFatherKey, m_Father);
    WriteKeyReference(writer, kMotherKey, m_Mother);
    WriteKeyReference(writer, kSpouseKey, m_Spouse);
    writer.WriteIntList(kChildrenKey, m_Children);
    if (!m_Traits.IsEmpty())
        writer.WriteStringList(kTraitsKey, m_Traits);
    if (m_Party && m_Party->IsValid())
        WriteKeyText(writer, kPartyKey, m_Party->GetKey());
    WriteKeyReference(writer, kFamilyKey, m_Family);
    WriteKeyReference(writer, kCountryKey, m_Country);
    WriteKeyReference(writer, kEmployerKey, m_Employer);
    WriteKeyText(writer, kDnaKey, m_Dna);
}

bool CCharacter::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kIdKey: return NSavedSlots::ReadSlotId(reader, *this);
    case kFirstNameKey: return reader.GetStringValue(m_FirstName);
    case kNicknameKey: return reader.GetStringValue(m_Nickname);
    case kFemaleKey: return reader.GetBoolValue(m_Female);
    case kCultureKey: return reader.GetStringValue(m_Culture);
    case kReligionKey: return reader.GetStringValue(m_Religion);
    case kMartialKey: return reader.GetIntValue(m_Martial);
    case kFinesseKey: return reader.GetIntValue(m_Finesse);
    case kCharismaKey: return reader.GetIntValue(m_Charisma);
    case kZealKey: return reader.GetIntValue(m_Zeal);
    case kWealthKey: return reader.GetInt64Value(m_Wealth);
    case kLoyaltyKey: return reader.GetInt64Value(m_Loyalty);
    case kPopularityKey: return reader.GetInt64Value(m_Popularity);
    case kBirthKey: return reader.GetIntValue(m_BirthYear);
    case kFatherKey: return reader.GetIntValue(m_Father);
    case kMotherKey: return reader.GetIntValue(m_Mother);
    case kSpouseKey: return reader.GetIntValue(m_Spouse);
    case kChildrenKey: return reader.ReadIntList(m_Children);
    case kTraitsKey: return reader.ReadStringList(m_Traits);
    case kPartyKey:
    {
        std::string party;
        const bool read = reader.GetStringValue(party);
        const CPartyTypeDataBase* parties = TGameDatabaseInstance<CPartyTypeDataBase>::Get();
        if (parties)
            m_Party = parties->GetByKey(party.c_str());
        return read;
    }
    case kFamilyKey: return reader.GetIntValue(m_Family);
    case kCountryKey: return reader.GetIntValue(m_Country);
    case kEmployerKey: return reader.GetIntValue(m_Employer);
    case kDnaKey: return reader.GetStringValue(m_Dna);
    default: reader.SkipIfBlock(); return true;
    }
}

void CFamily::WriteMembers(CWriter& writer) const
{
    WriteKeyInt(writer, kIdKey, GetId());
    WriteKeyText(writer, kKeyKey, m_Key);
    WriteKeyReference(writer, kOwnerKey, m_Owner);
    WriteKeyFixed(writer, kPrestigeKey, m_Prestige);
    if (m_Vanity)
        WriteKeyBool(writer, kVanityKey, true);
    if (m_Scorned)
        WriteKeyBool(writer, kScornedKey, true);
}

bool CFamily::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kIdKey: return NSavedSlots::ReadSlotId(reader, *this);
    case kKeyKey: return reader.GetStringValue(m_Key);
    case kOwnerKey: return reader.GetIntValue(m_Owner);
    case kPrestigeKey: return reader.GetInt64Value(m_Prestige);
    case kVanityKey: return reader.GetBoolValue(m_Vanity);
    case kScornedKey: return reader.GetBoolValue(m_Scorned);
    default: reader.SkipIfBlock(); return true;
    }
}

CFamilyManager::~CFamilyManager() = default;

CFamily& CFamilyManager::CreateFamily(const std::string& key, int32_t country)
{
    CFamily& family = AddSlot(m_Families);
    family.m_Key = key;
    family.m_Owner = country;
    return family;
}

CFamily* CFamilyManager::FindFamily(int32_t country, const std::string& key) const
{
    for (const std::unique_ptr<CFamily>& family : m_Families)
        if (family->m_Owner == country && family->m_Key == key)
            return family.get();
    return nullptr;
}

CFamily* CFamilyManager::GetFamily(int32_t id) const
{
    return GetSlot(m_Families, id);
}

void CFamilyManager::WriteMembers(CWriter& writer) const
{
    NSavedSlots::WriteSlots(writer, kFamilyKey, m_Families);
}

bool CFamilyManager::ReadMember(CReader& reader, int32_t key)
{
    return NSavedSlots::ReadSlot(reader, key, kFamilyKey, m_Families, 1, "family",
                                 [] { return std::make_unique<CFamily>(); });
}

CCharacterManager::CCharacterManager() = default;
CCharacterManager::~CCharacterManager() = default;

CCharacter& CCharacterManager::CreateCharacter()
{
    return AddSlot(m_Characters);
}

CCharacter* CCharacterManager::GetCharacter(int32_t id) const
{
    return GetSlot(m_Characters, id);
}

void CCharacterManager::WriteMembers(CWriter& writer) const
{
    NSavedSlots::WriteSlots(writer, kCharacterKey, m_Characters);
}

bool CCharacterManager::ReadMember(CReader& reader, int32_t key)
{
    return NSavedSlots::ReadSlot(reader, key, kCharacterKey, m_Characters, 1, "character",
                                 [] { return std::make_unique<CCharacter>(); });
}

#include "combat_types.h"

#include "game_databases.h"
#include "parser/reader.h"
#include "tivra_tokens.h"
#include "unit_types.h"

using namespace NTivraTokens;

CSiegeCombat::CSiegeCombat() : m_SiegeDefinitionIndex(FindSubUnitDefinitionByIndex(0)->GetIndex())
{
}

bool CBattleSide::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kLeader: return reader.GetIntValue(m_Leader);
    case kPopularityChange: return reader.GetInt64Value(m_PopularityChange);
    case kCountries: return reader.ReadIntList(m_Countries);
    case kModifiers: return reader.ReadIntList(m_Modifiers);
    case kDice: return reader.ReadIntList(m_Dice);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CBattleSide::ReleaseLists()
{
    m_Countries = CQelArray<int32_t>();
    m_Modifiers = CQelArray<int32_t>();
    m_Dice = CQelArray<int32_t>();
}

bool CBattleResult::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kAttacker: return m_Attacker.Read(reader);
    case kDefender: return m_Defender.Read(reader);
    case kResult: return reader.GetBoolValue(m_Result);
    case kLocation:
    {
        int32_t id = 0;
        if (!reader.GetIntValue(id))
            return false;
        m_Location = FindBattleProvince(id);
        return true;
    }
    case kBattleName:
    case kName: return reader.GetStringValue(m_BattleName);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

const CProvince* FindBattleProvince(int32_t id)
{
    // No game state holds a province table yet, so no id names a province.
    return nullptr;
}

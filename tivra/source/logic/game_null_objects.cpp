#include "game_null_objects.h"

#include "country.h"
#include "diplomacy_status.h"
#include "game_databases.h"
#include "game_events.h"
#include "modifier_icons.h"

namespace
{
template <typename T>
SGameNullObjectCreator MakeCreator(const char* typeName)
{
    return SGameNullObjectCreator{typeName, &TQelNullObject<T>::RunAllocationStep,
                                  &TQelNullObject<T>::RunConstructionStep};
}

template <size_t TCount>
CQelArray<SGameNullObjectCreator> MakeGroup(const SGameNullObjectCreator (&creators)[TCount])
{
    CQelArray<SGameNullObjectCreator> group;
    for (const SGameNullObjectCreator& creator : creators)
        group.Add(creator);
    return group;
}
}  // namespace

CQelArray<SGameNullObjectCreator> GetApplicationNullObjectGroup()
{
    const SGameNullObjectCreator creators[] = {
        MakeCreator<CRegion>("CRegion"),
        MakeCreator<CAreaDefinition>("CAreaDefinition"),
        MakeCreator<CCountryDefinition>("CCountryDefinition"),
        MakeCreator<CPopType>("CPopType"),
        MakeCreator<CSubUnitDefinition>("CSubUnitDefinition"),
        MakeCreator<CPrice>("CPrice"),
        MakeCreator<CTerrainType>("CTerrainType"),
        MakeCreator<CPartyType>("CPartyType"),
        MakeCreator<COpinionType>("COpinionType"),
        {"CModifierIconType", &AllocateModifierIconNullObject, &BuildModifierIconNullObject},
    };
    return MakeGroup(creators);
}

CQelArray<SGameNullObjectCreator> GetGameNullObjectGroup()
{
    // The character is built before the unit and the horde, the unit before the horde: they read its id.
    const SGameNullObjectCreator creators[] = {
        MakeCreator<CDiploChanceTransforms>("CDiploChanceTransforms"),
        MakeCreator<CAIObjectiveDefinition>("CAIObjectiveDefinition"),
        MakeCreator<CAIObjective>("CAIObjective"),
        MakeCreator<CAIStrikeTeam>("CAIStrikeTeam"),
        MakeCreator<CEffectLocalization>("CEffectLocalization"),
        MakeCreator<CModifier>("CModifier"),
        MakeCreator<CEvent>("CEvent"),
        MakeCreator<CTrait>("CTrait"),
        MakeCreator<CIdea>("CIdea"),
        MakeCreator<CCharacter>("CCharacter"),
        MakeCreator<CNullCharacterJob>("CNullCharacterJob"),
        MakeCreator<CSubUnit>("CSubUnit"),
        MakeCreator<CMission>("CMission"),
        MakeCreator<CFamily>("CFamily"),
        MakeCreator<CCombat>("CCombat"),
        MakeCreator<CSiegeCombat>("CSiegeCombat"),
        MakeCreator<CUnit>("CUnit"),
        MakeCreator<CStaticModifier>("CStaticModifier"),
        MakeCreator<CGeneCategory>("CGeneCategory"),
        MakeCreator<CEthnicity>("CEthnicity"),
        MakeCreator<CDiplomacyStatus>("CDiplomacyStatus"),
        MakeCreator<CPartyImpact>("CPartyImpact"),
        MakeCreator<CTradeGoods>("CTradeGoods"),
        MakeCreator<CBuilding>("CBuilding"),
        MakeCreator<CMilitaryConstruction>("CMilitaryConstruction"),
        MakeCreator<CBuildingConstruction>("CBuildingConstruction"),
        MakeCreator<CGovernment>("CGovernment"),
        MakeCreator<COmen>("COmen"),
        MakeCreator<COffice>("COffice"),
        MakeCreator<CTitle>("CTitle"),
        MakeCreator<CCultureGroup>("CCultureGroup"),
        MakeCreator<CCulture>("CCulture"),
        MakeCreator<CLawGroup>("CLawGroup"),
        MakeCreator<CLaw>("CLaw"),
        MakeCreator<CReligion>("CReligion"),
        MakeCreator<CMilitaryTradition>("CMilitaryTradition"),
        MakeCreator<CUnitAbility>("CUnitAbility"),
        MakeCreator<CEconomicPolicy>("CEconomicPolicy"),
        MakeCreator<CDiplomaticStance>("CDiplomaticStance"),
        MakeCreator<CCombatTactic>("CCombatTactic"),
        MakeCreator<CTechnologyTable>("CTechnologyTable"),
        MakeCreator<CInvention>("CInvention"),
        MakeCreator<CCharacterInteraction>("CCharacterInteraction"),
        MakeCreator<CDeathReason>("CDeathReason"),
        MakeCreator<CTutorialObjective>("CTutorialObjective"),
        MakeCreator<CMilitaryBonus>("CMilitaryBonus"),
        MakeCreator<CPop>("CPop"),
        MakeCreator<CState>("CState"),
        MakeCreator<CWarGoalType>("CWarGoalType"),
        MakeCreator<CWarGoal>("CWarGoal"),
        MakeCreator<CGovernorPolicy>("CGovernorPolicy"),
        MakeCreator<CBattleResult>("CBattleResult"),
        MakeCreator<CAmbition>("CAmbition"),
        MakeCreator<CMercenary>("CMercenary"),
        MakeCreator<CDefaultAIWarStrategy>("CDefaultAIWarStrategy"),
        MakeCreator<CSubjectType>("CSubjectType"),
        MakeCreator<CHorde>("CHorde"),
        MakeCreator<CScriptedTest>("CScriptedTest"),
        MakeCreator<CAIGoal>("CAIGoal"),
    };
    CQelArray<SGameNullObjectCreator> group = MakeGroup(creators);
    for (const SScriptNullObjectCreator& creator : GetScriptNullObjectCreators())
        group.Add(creator);
    return group;
}

CQelArray<SGameNullObjectCreator> GetLateNullObjectGroup()
{
    // The country before the war, which reads its id.
    const SGameNullObjectCreator creators[] = {
        MakeCreator<CCountry>("CCountry"),
        MakeCreator<CWar>("CWar"),
    };
    return MakeGroup(creators);
}

void AllocateNullObjects(const CQelArray<SGameNullObjectCreator>& group)
{
    for (const SGameNullObjectCreator& creator : group)
        creator.m_Reserve();
}

void ConstructNullObjects(const CQelArray<SGameNullObjectCreator>& group)
{
    for (const SGameNullObjectCreator& creator : group)
        creator.m_Construct();
}

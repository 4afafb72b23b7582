#include "game_null_objects.h"

#include "country.h"
#include "diplomacy_status.h"
#include "game_databases.h"
#include "game_defines.h"
#include "game_events.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kOpinionMaximumAtStart = 180;
constexpr int32_t kOpinionMinimumAtStart = -170;

// The null objects are built once per process, in the application's order, before any test runs: a database
// lookup of another test would otherwise build single ones on demand, out of their groups.
class CGameNullObjectsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        NDefines::NDiplomacy::OPINION_MAX = kOpinionMaximumAtStart;
        NDefines::NDiplomacy::OPINION_MIN = kOpinionMinimumAtStart;
        const CQelArray<SGameNullObjectCreator> application = GetApplicationNullObjectGroup();
        AllocateNullObjects(application);
        ConstructNullObjects(application);
        const CQelArray<SGameNullObjectCreator> late = GetLateNullObjectGroup();
        const CQelArray<SGameNullObjectCreator> game = GetGameNullObjectGroup();
        AllocateNullObjects(late);
        AllocateNullObjects(game);
        ConstructNullObjects(game);
        ConstructNullObjects(late);
        NDefines::NDiplomacy::OPINION_MAX = 0;
        NDefines::NDiplomacy::OPINION_MIN = 0;
    }
};

::testing::Environment* const s_NullObjects = ::testing::AddGlobalTestEnvironment(new CGameNullObjectsEnvironment);

template <typename T>
const T* None()
{
    return TQelNullObject<T>::Get();
}

// The validity answer as code holding the null object's own type reaches it.
template <typename T>
bool NullIsValid()
{
    return static_cast<const TQelNullObject<T>*>(None<T>())->IsValid();
}

struct SNullObjectCase
{
    const char* m_Type;
    const void* m_Object;
    bool m_Valid;
    // Holds the null objects the table of references names; true for types without references.
    std::function<bool()> m_References;
};

template <typename T>
SNullObjectCase Case(
    const char* type, std::function<bool()> references = [] { return true; })
{
    return SNullObjectCase{type, None<T>(), NullIsValid<T>(), std::move(references)};
}

std::vector<SNullObjectCase> MakeCases()
{
    return {
        Case<CRegion>("CRegion",
                      [] { return None<CRegion>()->GetKey() == "null" && None<CRegion>()->GetIndex() == -1; }),
        Case<CAreaDefinition>("CAreaDefinition",
                              [] {
                                  return None<CAreaDefinition>()->m_Region == None<CRegion>() &&
                                         None<CAreaDefinition>()->GetKey() == "null";
                              }),
        Case<CCountryDefinition>("CCountryDefinition"),
        Case<CPopType>("CPopType", [] { return None<CPopType>()->m_Price == None<CPrice>(); }),
        Case<CSubUnitDefinition>("CSubUnitDefinition"),
        Case<CPrice>("CPrice",
                     [] {
                         const CPrice* price = None<CPrice>();
                         return price->m_Gold.GetRaw() == 0 && price->m_ScaledManpower.GetRaw() == 0 &&
                                price->m_MinimumFactor.GetRaw() == 100 && price->m_Flags == 157 &&
                                price->GetKey().empty() && price->GetKeyHash() == 0;
                     }),
        Case<CTerrainType>("CTerrainType"),
        Case<CPartyType>("CPartyType"),
        Case<COpinionType>("COpinionType",
                           [] {
                               const COpinionType* opinion = None<COpinionType>();
                               return opinion->m_Maximum == kOpinionMaximumAtStart &&
                                      opinion->m_Minimum == kOpinionMinimumAtStart && opinion->m_Value.GetRaw() == 0;
                           }),
        Case<CDiploChanceTransforms>("CDiploChanceTransforms"),
        Case<CAIObjectiveDefinition>("CAIObjectiveDefinition"),
        Case<CAIObjective>("CAIObjective"),
        Case<CAIStrikeTeam>("CAIStrikeTeam",
                            [] {
                                const CAIStrikeTeam* team = None<CAIStrikeTeam>();
                                return team->m_Units.IsEmpty() && team->m_Leader == -1 && team->m_Target == 0;
                            }),
        Case<CEffectLocalization>("CEffectLocalization",
                                  [] {
                                      const CEffectLocalization* text = None<CEffectLocalization>();
                                      return text->m_Groups.GetSize() == 1 && text->m_Groups[0].m_Name == "default";
                                  }),
        Case<CModifier>("CModifier", [] { return None<CModifier>()->m_Description.empty(); }),
        Case<CEvent>("CEvent"),
        Case<CTrait>("CTrait"),
        Case<CIdea>("CIdea"),
        Case<CCharacter>("CCharacter",
                         [] {
                             const CCharacter* character = None<CCharacter>();
                             return character->m_DeathReason == None<CDeathReason>() &&
                                    character->m_Job == None<CNullCharacterJob>() &&
                                    character->m_Party == None<CPartyType>() && character->m_Title == None<CTitle>();
                         }),
        // A job's own validity test is whether it holds a post; being a job object stays true for the null job.
        SNullObjectCase{"CNullCharacterJob", None<CNullCharacterJob>(), None<CNullCharacterJob>()->HasJob(),
                        [] {
                            const CNullCharacterJob* job = None<CNullCharacterJob>();
                            return job->IsValid() && job->m_Character == -1 && job->m_Who == -1 &&
                                   job->m_StartDate.GetHourCount() == 43808760;
                        }},
        Case<CSubUnit>("CSubUnit", [] { return None<CSubUnit>()->m_Definition == None<CSubUnitDefinition>(); }),
        Case<CMission>("CMission"),
        Case<CFamily>("CFamily"),
        Case<CCombat>("CCombat"),
        Case<CSiegeCombat>("CSiegeCombat", [] { return None<CSiegeCombat>()->m_SiegeDefinitionIndex == -1; }),
        Case<CUnit>("CUnit",
                    [] {
                        const CUnit* unit = None<CUnit>();
                        return unit->m_Combat == None<CCombat>() && unit->m_Tactic == None<CCombatTactic>() &&
                               unit->m_Siege == None<CSiegeCombat>() &&
                               unit->m_Definition == None<CSubUnitDefinition>() &&
                               unit->m_Commander == None<CCharacter>()->GetId();
                    }),
        Case<CStaticModifier>("CStaticModifier"),
        Case<CGeneCategory>("CGeneCategory",
                            [] {
                                const CGeneCategory* category = None<CGeneCategory>();
                                return category->m_Other == category && category->m_Inheritable &&
                                       category->m_Group.empty();
                            }),
        Case<CEthnicity>("CEthnicity",
                         [] {
                             const CEthnicity* ethnicity = None<CEthnicity>();
                             return ethnicity->m_Genes.IsEmpty() && ethnicity->m_Template.empty() &&
                                    ethnicity->m_Parent == nullptr;
                         }),
        Case<CDiplomacyStatus>("CDiplomacyStatus",
                               [] {
                                   const CDiplomacyStatus* status = None<CDiplomacyStatus>();
                                   return status->m_FirstCountry == -1 && status->m_SecondCountry == -1 &&
                                          status->m_CachedOpinion.GetRaw() == 0 &&
                                          status->m_LastWar.GetHourCount() == 43808760;
                               }),
        Case<CPartyImpact>("CPartyImpact"),
        Case<CTradeGoods>("CTradeGoods"),
        Case<CBuilding>("CBuilding"),
        Case<CMilitaryConstruction>(
            "CMilitaryConstruction",
            [] { return None<CMilitaryConstruction>()->m_SubUnitDefinition == None<CSubUnitDefinition>(); }),
        Case<CBuildingConstruction>("CBuildingConstruction"),
        Case<CGovernment>("CGovernment"),
        Case<COmen>("COmen"),
        Case<COffice>("COffice"),
        Case<CTitle>("CTitle"),
        Case<CCultureGroup>("CCultureGroup"),
        Case<CCulture>("CCulture", [] { return None<CCulture>()->m_Group == None<CCultureGroup>(); }),
        Case<CLawGroup>("CLawGroup"),
        Case<CLaw>("CLaw", [] { return None<CLaw>()->m_Group == None<CLawGroup>(); }),
        Case<CReligion>("CReligion"),
        Case<CMilitaryTradition>("CMilitaryTradition",
                                 [] { return None<CMilitaryTradition>()->m_Bonus == None<CMilitaryBonus>(); }),
        Case<CUnitAbility>("CUnitAbility"),
        Case<CEconomicPolicy>("CEconomicPolicy"),
        Case<CDiplomaticStance>("CDiplomaticStance",
                                [] { return None<CDiplomaticStance>()->m_Opinion == None<COpinionType>(); }),
        Case<CCombatTactic>("CCombatTactic"),
        Case<CTechnologyTable>("CTechnologyTable"),
        Case<CInvention>("CInvention", [] { return None<CInvention>()->m_Table == None<CTechnologyTable>(); }),
        Case<CCharacterInteraction>(
            "CCharacterInteraction",
            [] { return None<CCharacterInteraction>()->m_PartyImpact == None<CPartyImpact>(); }),
        Case<CDeathReason>("CDeathReason",
                           [] {
                               const CDeathReason* reason = None<CDeathReason>();
                               return reason->m_Priority == 0 && reason->m_Icon == 0 && !reason->m_Natural;
                           }),
        Case<CTutorialObjective>("CTutorialObjective"),
        Case<CMilitaryBonus>("CMilitaryBonus",
                             [] {
                                 const CMilitaryBonus* bonus = None<CMilitaryBonus>();
                                 return bonus->m_Tactic == None<CCombatTactic>() &&
                                        bonus->m_SubUnitDefinition == None<CSubUnitDefinition>() &&
                                        bonus->m_Ability == None<CUnitAbility>();
                             }),
        Case<CPop>("CPop",
                   [] {
                       const CPop* pop = None<CPop>();
                       return pop->GetId() == -1 && pop->m_Type == None<CPopType>() &&
                              pop->m_Religion == None<CReligion>() && pop->m_Culture == None<CCulture>() &&
                              pop->m_Amount == 0;
                   }),
        Case<CState>("CState",
                     [] {
                         const CState* state = None<CState>();
                         return state->m_Area == None<CAreaDefinition>() && state->GetId() == -1 &&
                                state->m_GovernorPolicy == None<CGovernorPolicy>();
                     }),
        Case<CWarGoalType>("CWarGoalType"),
        Case<CWarGoal>("CWarGoal",
                       [] {
                           const CWarGoal* goal = None<CWarGoal>();
                           return goal->m_Type == None<CWarGoalType>() && goal->m_Value == 0 && goal->m_Target == -1 &&
                                  goal->m_Holder == -1 && goal->m_Context == nullptr;
                       }),
        Case<CGovernorPolicy>("CGovernorPolicy"),
        Case<CBattleResult>("CBattleResult",
                            [] {
                                const CBattleResult* result = None<CBattleResult>();
                                return !result->m_Result && result->m_Location == nullptr &&
                                       result->m_Attacker.m_Owner == result && result->m_Defender.m_Owner == result &&
                                       result->m_Attacker.m_Leader == -1 && result->m_Defender.m_Dice.IsEmpty();
                            }),
        Case<CAmbition>("CAmbition"),
        Case<CMercenary>("CMercenary"),
        Case<CDefaultAIWarStrategy>("CDefaultAIWarStrategy",
                                    [] {
                                        const CDefaultAIWarStrategy* strategy = None<CDefaultAIWarStrategy>();
                                        return strategy->Query1(0) && strategy->Query2(-5) && strategy->Query3(9);
                                    }),
        Case<CSubjectType>("CSubjectType", [] { return None<CSubjectType>()->m_Price == None<CPrice>(); }),
        Case<CHorde>("CHorde",
                     [] {
                         return None<CHorde>()->m_Leader == None<CCharacter>()->GetId() &&
                                None<CHorde>()->m_Unit == None<CUnit>()->GetId();
                     }),
        Case<CScriptedTest>("CScriptedTest"),
        Case<CAIGoal>("CAIGoal"),
        Case<CCountry>("CCountry",
                       [] {
                           const CCountry* country = None<CCountry>();
                           return country->m_Definition == None<CCountryDefinition>() &&
                                  country->m_Culture == None<CCulture>() &&
                                  country->m_Stance == None<CDiplomaticStance>() &&
                                  country->m_Government == None<CGovernment>() &&
                                  country->m_Tradition == None<CMilitaryTradition>() &&
                                  country->m_Mission == None<CMission>() && country->m_Omen == None<COmen>() &&
                                  country->m_Religion == None<CReligion>() &&
                                  country->m_Ruler == None<CCharacter>()->GetId();
                       }),
        Case<CWar>("CWar",
                   [] {
                       const CWar* war = None<CWar>();
                       return war->m_Goal == None<CWarGoal>() &&
                              war->m_AttackerStrategy == None<CDefaultAIWarStrategy>() &&
                              war->m_DefenderStrategy == None<CDefaultAIWarStrategy>() &&
                              war->m_OriginalAttacker == None<CCountry>()->GetId();
                   }),
    };
}

void WriteInto(const void* object)
{
    // The default action: under the sanitiser its own handler would report the fault and end with a code instead.
    std::signal(SIGSEGV, SIG_DFL);
    *static_cast<volatile char*>(const_cast<void*>(object)) = 1;
}
}  // namespace

TEST(GameNullObjects, SeventyReadOnlyObjectsThatAreInvalidAndHoldEachOther)
{
    const std::vector<SNullObjectCase> cases = MakeCases();
    ASSERT_EQ(cases.size(), 70u);
    for (const SNullObjectCase& test : cases)
    {
        ASSERT_NE(test.m_Object, nullptr) << test.m_Type;
        EXPECT_FALSE(test.m_Valid) << test.m_Type;
        EXPECT_TRUE(test.m_References()) << test.m_Type;
    }
}

TEST(GameNullObjects, TheGroupsListTheTypesInTheirOrder)
{
    const std::vector<SNullObjectCase> cases = MakeCases();
    std::vector<std::string> listed;
    for (const CQelArray<SGameNullObjectCreator>& group :
         {GetApplicationNullObjectGroup(), GetGameNullObjectGroup(), GetLateNullObjectGroup()})
    {
        for (const SGameNullObjectCreator& creator : group)
            listed.push_back(creator.m_TypeName);
    }
    // The application group ends with the shared library's type, the game group with the script system's.
    std::vector<std::string> expected;
    for (size_t index = 0; index < cases.size(); ++index)
    {
        expected.push_back(cases[index].m_Type);
        if (index == 8)
            expected.push_back("CModifierIconType");
        if (index == 67)
        {
            for (const SScriptNullObjectCreator& creator : GetScriptNullObjectCreators())
                expected.push_back(creator.m_TypeName);
        }
    }
    EXPECT_EQ(listed, expected);
}

TEST(GameNullObjects, RealObjectsAreValid)
{
    EXPECT_TRUE(CTerrainType(3, "plains").IsValid());
    EXPECT_TRUE(CRegion(0, "north").IsValid());
    EXPECT_TRUE(CMission().IsValid());
    EXPECT_TRUE(CWar().IsValid());
    EXPECT_TRUE(CDiplomacyStatus(1, 2).IsValid());
    EXPECT_TRUE(CNullCharacterJob().IsValid());
    // Objects referenced by id are valid once they have one.
    CCharacter character;
    EXPECT_FALSE(character.IsValid());
    character.SetId(4);
    EXPECT_TRUE(character.IsValid());
}

using GameNullObjectsDeathTest = ::testing::Test;

TEST(GameNullObjectsDeathTest, AWriteToAnyNullObjectFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SNullObjectCase& test : MakeCases())
        EXPECT_EXIT(WriteInto(test.m_Object), ::testing::KilledBySignal(SIGSEGV), "") << test.m_Type;
}

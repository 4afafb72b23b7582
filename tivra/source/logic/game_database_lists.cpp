#include "game_database_lists.h"

#include "coat_of_arms_database.h"
#include "game_databases.h"
#include "game_events.h"
#include "named_color_database.h"
#include "on_action_database.h"
#include "script_system_setup.h"
#include "scripted_trigger.h"

namespace
{
template <typename TDatabase>
SDatabaseObjectFunctions MakeEntry(const char* name, bool (*ready)())
{
    return SDatabaseObjectFunctions{name, &TGameDatabaseInstance<TDatabase>::Create, ready,
                                    &TGameDatabaseInstance<TDatabase>::Load, &TGameDatabaseInstance<TDatabase>::Link};
}

// Ready once every database named exists.
template <typename... TDatabases>
bool Exist()
{
    return (TGameDatabaseInstance<TDatabases>::Exists() && ...);
}

bool IsIdeaDatabaseReady()
{
    return GetScriptedTriggerTemplateDatabase() && GetScriptedListTemplateDatabase() &&
           Exist<CPopTypeDataBase, CTechnologyTableDataBase>();
}

// Governments name ideas: without one there is nothing to build them from.
bool IsGovernmentDatabaseReady()
{
    const CIdeaDataBase* ideas = TGameDatabaseInstance<CIdeaDataBase>::Get();
    return ideas && ideas->GetCount() > 0;
}

void CreateOnActionDatabase()
{
    TGameDatabaseInstance<COnActionDataBase>::Create(TGameDatabaseInstance<CEventManager>::Get());
}

void AddAll(CQelArray<SDatabaseObjectFunctions>& list, const SDatabaseObjectFunctions* entries, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
        list.Add(entries[index]);
}
}  // namespace

void AddPreGraphicsDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list)
{
    // In list order, which is also the load order.
    const SDatabaseObjectFunctions entries[] = {
        GetNamedColorDatabaseEntry(),
        MakeEntry<CCountryDefinitionDatabase>("CCountryDefinitionDatabase", nullptr),
        MakeEntry<CPopTypeDataBase>("CPopTypeDataBase", nullptr),
        MakeEntry<CPriceDatabase>("CPriceDatabase", nullptr),
        MakeEntry<CSubUnitDefinitionDataBase>("CSubUnitDefinitionDataBase", nullptr),
        MakeEntry<CCountryFlagDatabase>("CCountryFlagDatabase", nullptr),
        MakeEntry<CTerrainTypeDatabase>("CTerrainTypeDatabase", &Exist<CSubUnitDefinitionDataBase>),
    };
    AddAll(list, entries, static_cast<int32_t>(sizeof(entries) / sizeof(entries[0])));
}

void AddPartyDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list)
{
    const SDatabaseObjectFunctions entries[] = {
        MakeEntry<CPartyTypeDataBase>("CPartyTypeDataBase", &Exist<CPriceDatabase>),
    };
    AddAll(list, entries, static_cast<int32_t>(sizeof(entries) / sizeof(entries[0])));
}

void AddGameDatabaseEntries(CQelArray<SDatabaseObjectFunctions>& list)
{
    for (const SDatabaseObjectFunctions& entry : GetScriptDatabaseList())
        list.Add(entry);
    // name, ready when (null: always)
    const SDatabaseObjectFunctions entries[] = {
        MakeEntry<CTechnologyTableDataBase>("CTechnologyTableDataBase", nullptr),
        MakeEntry<CIdeaDataBase>("CIdeaDataBase", &IsIdeaDatabaseReady),
        MakeEntry<CBuildingDataBase>("CBuildingDataBase", nullptr),
        MakeEntry<CAIObjectiveDatabase>("CAIObjectiveDatabase", nullptr),
        MakeEntry<CDeathReasonDatabase>("CDeathReasonDatabase", nullptr),
        MakeEntry<CTutorialObjectiveDatabase>("CTutorialObjectiveDatabase", nullptr),
        MakeEntry<CEffectLocalizationDatabase>("CEffectLocalizationDatabase", nullptr),
        MakeEntry<CStaticModifierDatabase>("CStaticModifierDatabase", nullptr),
        MakeEntry<CGeneDatabase>("CGeneDatabase", nullptr),
        MakeEntry<CEthnicityDatabase>("CEthnicityDatabase", &Exist<CGeneDatabase>),
        MakeEntry<CTraitDatabase>("CTraitDatabase", &Exist<CGeneDatabase>),
        MakeEntry<CGovernmentDataBase>("CGovernmentDataBase", &IsGovernmentDatabaseReady),
        MakeEntry<CEventManager>("CEventManager", nullptr),
        {"COnActionDataBase", &CreateOnActionDatabase, nullptr, &TGameDatabaseInstance<COnActionDataBase>::Load,
         &TGameDatabaseInstance<COnActionDataBase>::Link},
        MakeEntry<CProvinceTerrainDatabase>("CProvinceTerrainDatabase", &Exist<CTerrainTypeDatabase>),
        MakeEntry<CTradeGoodsDataBase>("CTradeGoodsDataBase", &Exist<CTechnologyTableDataBase>),
        MakeEntry<COmenDataBase>("COmenDataBase", nullptr),
        MakeEntry<CPartyImpactDataBase>("CPartyImpactDataBase", &Exist<CPartyTypeDataBase>),
        MakeEntry<CDiploChanceDatabase>("CDiploChanceDatabase", nullptr),
        MakeEntry<CLawDatabase>("CLawDatabase",
                                &Exist<CPartyImpactDataBase, COfficeDatabase, CTechnologyTableDataBase>),
        MakeEntry<CCultureDatabase>("CCultureDatabase", &Exist<CEthnicityDatabase>),
        MakeEntry<CReligionDatabase>("CReligionDatabase", nullptr),
        MakeEntry<CMilitaryTraditionDatabase>("CMilitaryTraditionDatabase",
                                              &Exist<CSubUnitDefinitionDataBase, CUnitAbilityDatabase,
                                                     CCombatTacticDataBase, CTerrainTypeDatabase, CBuildingDataBase>),
        MakeEntry<CUnitAbilityDatabase>("CUnitAbilityDatabase",
                                        &Exist<CSubUnitDefinitionDataBase, CPriceDatabase, CTechnologyTableDataBase>),
        MakeEntry<CEconomicPolicyDatabase>("CEconomicPolicyDatabase", &Exist<CPopTypeDataBase>),
        MakeEntry<CDiplomaticStanceDatabase>("CDiplomaticStanceDatabase", &Exist<COpinionTypeDatabase>),
        MakeEntry<CWarGoalTypeDatabase>("CWarGoalTypeDatabase", nullptr),
        MakeEntry<CCombatTacticDataBase>("CCombatTacticDataBase", nullptr),
        MakeEntry<COpinionTypeDatabase>("COpinionTypeDatabase", nullptr),
        MakeEntry<COfficeDatabase>("COfficeDatabase", &Exist<CPriceDatabase>),
        MakeEntry<CTitleDatabase>("CTitleDatabase", nullptr),
        MakeEntry<CGovernorPolicyDataBase>("CGovernorPolicyDataBase", &Exist<COnActionDataBase>),
        MakeEntry<CInventionDataBase>("CInventionDataBase", nullptr),
        MakeEntry<CAmbitionDataBase>("CAmbitionDataBase", &Exist<COnActionDataBase>),
        MakeEntry<CCharacterInteractionDatabase>("CCharacterInteractionDatabase", nullptr),
        MakeEntry<CCountryFlagColorDatabase>("CCountryFlagColorDatabase", nullptr),
        MakeEntry<CCoatOfArmsTemplateListsDatabase>("CCoatOfArmsTemplateListsDatabase", nullptr),
        MakeEntry<CCoatOfArmsDatabase>("CCoatOfArmsDatabase", nullptr),
        MakeEntry<CSubjectTypeDatabase>("CSubjectTypeDatabase", &Exist<CPriceDatabase>),
        MakeEntry<CScriptedTestDatabase>("CScriptedTestDatabase", nullptr),
        MakeEntry<CAIActionPlanGoalDatabase>("CAIActionPlanGoalDatabase", nullptr),
    };
    AddAll(list, entries, static_cast<int32_t>(sizeof(entries) / sizeof(entries[0])));
}

void DestroyGameDatabases()
{
    TGameDatabaseInstance<CAIActionPlanGoalDatabase>::Destroy();
    TGameDatabaseInstance<CScriptedTestDatabase>::Destroy();
    TGameDatabaseInstance<CSubjectTypeDatabase>::Destroy();
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Destroy();
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Destroy();
    TGameDatabaseInstance<CCountryFlagColorDatabase>::Destroy();
    TGameDatabaseInstance<CCharacterInteractionDatabase>::Destroy();
    TGameDatabaseInstance<CAmbitionDataBase>::Destroy();
    TGameDatabaseInstance<CInventionDataBase>::Destroy();
    TGameDatabaseInstance<CGovernorPolicyDataBase>::Destroy();
    TGameDatabaseInstance<CTitleDatabase>::Destroy();
    TGameDatabaseInstance<COfficeDatabase>::Destroy();
    TGameDatabaseInstance<COpinionTypeDatabase>::Destroy();
    TGameDatabaseInstance<CCombatTacticDataBase>::Destroy();
    TGameDatabaseInstance<CWarGoalTypeDatabase>::Destroy();
    TGameDatabaseInstance<CDiplomaticStanceDatabase>::Destroy();
    TGameDatabaseInstance<CEconomicPolicyDatabase>::Destroy();
    TGameDatabaseInstance<CUnitAbilityDatabase>::Destroy();
    TGameDatabaseInstance<CMilitaryTraditionDatabase>::Destroy();
    TGameDatabaseInstance<CReligionDatabase>::Destroy();
    TGameDatabaseInstance<CCultureDatabase>::Destroy();
    TGameDatabaseInstance<CLawDatabase>::Destroy();
    TGameDatabaseInstance<CDiploChanceDatabase>::Destroy();
    TGameDatabaseInstance<CPartyImpactDataBase>::Destroy();
    TGameDatabaseInstance<COmenDataBase>::Destroy();
    TGameDatabaseInstance<CTradeGoodsDataBase>::Destroy();
    TGameDatabaseInstance<CProvinceTerrainDatabase>::Destroy();
    TGameDatabaseInstance<COnActionDataBase>::Destroy();
    TGameDatabaseInstance<CEventManager>::Destroy();
    TGameDatabaseInstance<CGovernmentDataBase>::Destroy();
    TGameDatabaseInstance<CTraitDatabase>::Destroy();
    TGameDatabaseInstance<CEthnicityDatabase>::Destroy();
    TGameDatabaseInstance<CGeneDatabase>::Destroy();
    TGameDatabaseInstance<CStaticModifierDatabase>::Destroy();
    TGameDatabaseInstance<CEffectLocalizationDatabase>::Destroy();
    TGameDatabaseInstance<CTutorialObjectiveDatabase>::Destroy();
    TGameDatabaseInstance<CDeathReasonDatabase>::Destroy();
    TGameDatabaseInstance<CAIObjectiveDatabase>::Destroy();
    TGameDatabaseInstance<CBuildingDataBase>::Destroy();
    TGameDatabaseInstance<CIdeaDataBase>::Destroy();
    TGameDatabaseInstance<CTechnologyTableDataBase>::Destroy();
    TGameDatabaseInstance<CPartyTypeDataBase>::Destroy();
    TGameDatabaseInstance<CTerrainTypeDatabase>::Destroy();
    TGameDatabaseInstance<CCountryFlagDatabase>::Destroy();
    TGameDatabaseInstance<CSubUnitDefinitionDataBase>::Destroy();
    TGameDatabaseInstance<CPriceDatabase>::Destroy();
    TGameDatabaseInstance<CPopTypeDataBase>::Destroy();
    TGameDatabaseInstance<CCountryDefinitionDatabase>::Destroy();
    DestroyNamedColorDatabase();
}

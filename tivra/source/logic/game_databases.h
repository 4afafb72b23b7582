// The game's databases that hold the content of later modules: each reads the ".txt" files of its folder, keeps one
// object per top-level key and links them after its load list. The objects' reading and the databases' own lookups
// come with their modules, which fill these in place; until then every entry is kept by its key.
#pragma once

#include "ai/ai_types.h"
#include "character_role_types.h"
#include "character_types.h"
#include "combat_types.h"
#include "event_types.h"
#include "game_database.h"
#include "game_object.h"
#include "politics_types.h"
#include "province_types.h"
#include "unit_types.h"
#include "war_types.h"
#include "world_data.h"

#include <string>

// Entries of databases whose object types come with their modules.
class CCountryFlag : public TGameObject<CCountryFlag>
{
};
class CCountryFlagColor : public TGameObject<CCountryFlagColor>
{
};
class CProvinceTerrain : public TGameObject<CProvinceTerrain>
{
};

// The tags of the countries, from the tag list "common/countries.txt": tag = country file.
class CCountryDefinitionDatabase : public TSingleObjectGameDatabase<CCountryDefinitionDatabase, CCountryDefinition>
{
public:
    static constexpr const char* kTagList = "common/countries.txt";

    CCountryDefinitionDatabase() : TSingleObjectGameDatabase("common/countries") {}

    // The tag list, whatever file of the folder changed.
    void Load() override;
    void LoadFile(const char* path) override;
};

class CPopTypeDataBase : public TSingleObjectGameDatabase<CPopTypeDataBase, CPopType>
{
public:
    CPopTypeDataBase() : TSingleObjectGameDatabase("common/pop_types") {}
};

class CPriceDatabase : public TSingleObjectGameDatabase<CPriceDatabase, CPrice>
{
public:
    CPriceDatabase() : TSingleObjectGameDatabase("common/prices") {}
};

class CSubUnitDefinitionDataBase : public TSingleObjectGameDatabase<CSubUnitDefinitionDataBase, CSubUnitDefinition>
{
public:
    CSubUnitDefinitionDataBase() : TSingleObjectGameDatabase("common/units") {}
};

class CCountryFlagDatabase : public TSingleObjectGameDatabase<CCountryFlagDatabase, CCountryFlag>
{
public:
    CCountryFlagDatabase() : TSingleObjectGameDatabase("gfx/flags") {}
};

class CTerrainTypeDatabase : public TSingleObjectGameDatabase<CTerrainTypeDatabase, CTerrainType>
{
public:
    CTerrainTypeDatabase() : TSingleObjectGameDatabase("common/terrain_types") {}
};

class CPartyTypeDataBase : public TSingleObjectGameDatabase<CPartyTypeDataBase, CPartyType>
{
public:
    CPartyTypeDataBase() : TSingleObjectGameDatabase("common/party_types") {}
};

class CTechnologyTableDataBase : public TSingleObjectGameDatabase<CTechnologyTableDataBase, CTechnologyTable>
{
public:
    CTechnologyTableDataBase() : TSingleObjectGameDatabase("common/technology_tables") {}
};

class CIdeaDataBase : public TSingleObjectGameDatabase<CIdeaDataBase, CIdea>
{
public:
    CIdeaDataBase() : TSingleObjectGameDatabase("common/ideas") {}
};

class CBuildingDataBase : public TSingleObjectGameDatabase<CBuildingDataBase, CBuilding>
{
public:
    CBuildingDataBase() : TSingleObjectGameDatabase("common/buildings") {}
};

class CAIObjectiveDatabase : public TSingleObjectGameDatabase<CAIObjectiveDatabase, CAIObjectiveDefinition>
{
public:
    CAIObjectiveDatabase() : TSingleObjectGameDatabase("common/ai_objectives") {}
};

class CDeathReasonDatabase : public TSingleObjectGameDatabase<CDeathReasonDatabase, CDeathReason>
{
public:
    CDeathReasonDatabase() : TSingleObjectGameDatabase("common/deathreasons") {}
};

class CTutorialObjectiveDatabase : public TSingleObjectGameDatabase<CTutorialObjectiveDatabase, CTutorialObjective>
{
public:
    CTutorialObjectiveDatabase() : TSingleObjectGameDatabase("tutorial") {}
};

class CEffectLocalizationDatabase : public TSingleObjectGameDatabase<CEffectLocalizationDatabase, CEffectLocalization>
{
public:
    CEffectLocalizationDatabase() : TSingleObjectGameDatabase("common/effect_localization") {}
};

class CStaticModifierDatabase : public TSingleObjectGameDatabase<CStaticModifierDatabase, CStaticModifier>
{
public:
    CStaticModifierDatabase() : TSingleObjectGameDatabase("common/modifiers") {}
};

class CGeneDatabase : public TSingleObjectGameDatabase<CGeneDatabase, CGeneCategory>
{
public:
    CGeneDatabase() : TSingleObjectGameDatabase("common/genes") {}
};

class CEthnicityDatabase : public TSingleObjectGameDatabase<CEthnicityDatabase, CEthnicity>
{
public:
    CEthnicityDatabase() : TSingleObjectGameDatabase("common/ethnicities") {}
};

class CTraitDatabase : public TSingleObjectGameDatabase<CTraitDatabase, CTrait>
{
public:
    CTraitDatabase() : TSingleObjectGameDatabase("common/traits") {}
};

class CGovernmentDataBase : public TSingleObjectGameDatabase<CGovernmentDataBase, CGovernment>
{
public:
    CGovernmentDataBase() : TSingleObjectGameDatabase("common/governments") {}
};

class CProvinceTerrainDatabase : public TSingleObjectGameDatabase<CProvinceTerrainDatabase, CProvinceTerrain>
{
public:
    CProvinceTerrainDatabase() : TSingleObjectGameDatabase("common/province_terrain") {}
};

class CTradeGoodsDataBase : public TSingleObjectGameDatabase<CTradeGoodsDataBase, CTradeGoods>
{
public:
    CTradeGoodsDataBase() : TSingleObjectGameDatabase("common/trade_goods") {}
};

class COmenDataBase : public TSingleObjectGameDatabase<COmenDataBase, COmen>
{
public:
    COmenDataBase() : TSingleObjectGameDatabase("common/omens") {}
};

class CPartyImpactDataBase : public TSingleObjectGameDatabase<CPartyImpactDataBase, CPartyImpact>
{
public:
    CPartyImpactDataBase() : TSingleObjectGameDatabase("common/party_impact") {}
};

class CDiploChanceDatabase : public TSingleObjectGameDatabase<CDiploChanceDatabase, CDiploChanceTransforms>
{
public:
    CDiploChanceDatabase() : TSingleObjectGameDatabase("common/ai_diplochance") {}
};

class CLawDatabase : public TSingleObjectGameDatabase<CLawDatabase, CLaw>
{
public:
    CLawDatabase() : TSingleObjectGameDatabase("common/laws") {}
};

class CCultureDatabase : public TSingleObjectGameDatabase<CCultureDatabase, CCulture>
{
public:
    CCultureDatabase() : TSingleObjectGameDatabase("common/cultures") {}
};

class CReligionDatabase : public TSingleObjectGameDatabase<CReligionDatabase, CReligion>
{
public:
    CReligionDatabase() : TSingleObjectGameDatabase("common/religions") {}
};

class CMilitaryTraditionDatabase : public TSingleObjectGameDatabase<CMilitaryTraditionDatabase, CMilitaryTradition>
{
public:
    CMilitaryTraditionDatabase() : TSingleObjectGameDatabase("common/military_traditions") {}
};

class CUnitAbilityDatabase : public TSingleObjectGameDatabase<CUnitAbilityDatabase, CUnitAbility>
{
public:
    CUnitAbilityDatabase() : TSingleObjectGameDatabase("common/unit_abilities") {}
};

class CEconomicPolicyDatabase : public TSingleObjectGameDatabase<CEconomicPolicyDatabase, CEconomicPolicy>
{
public:
    CEconomicPolicyDatabase() : TSingleObjectGameDatabase("common/economic_policies") {}
};

class CDiplomaticStanceDatabase : public TSingleObjectGameDatabase<CDiplomaticStanceDatabase, CDiplomaticStance>
{
public:
    CDiplomaticStanceDatabase() : TSingleObjectGameDatabase("common/diplomatic_stances") {}
};

class CWarGoalTypeDatabase : public TSingleObjectGameDatabase<CWarGoalTypeDatabase, CWarGoalType>
{
public:
    CWarGoalTypeDatabase() : TSingleObjectGameDatabase("common/wargoals") {}
};

class CCombatTacticDataBase : public TSingleObjectGameDatabase<CCombatTacticDataBase, CCombatTactic>
{
public:
    CCombatTacticDataBase() : TSingleObjectGameDatabase("common/combat_tactics") {}
};

class COpinionTypeDatabase : public TSingleObjectGameDatabase<COpinionTypeDatabase, COpinionType>
{
public:
    COpinionTypeDatabase() : TSingleObjectGameDatabase("common/opinions") {}
};

class COfficeDatabase : public TSingleObjectGameDatabase<COfficeDatabase, COffice>
{
public:
    COfficeDatabase() : TSingleObjectGameDatabase("common/offices") {}
};

class CTitleDatabase : public TSingleObjectGameDatabase<CTitleDatabase, CTitle>
{
public:
    CTitleDatabase() : TSingleObjectGameDatabase("common/titles") {}
};

class CGovernorPolicyDataBase : public TSingleObjectGameDatabase<CGovernorPolicyDataBase, CGovernorPolicy>
{
public:
    CGovernorPolicyDataBase() : TSingleObjectGameDatabase("common/governor_policies") {}
};

class CInventionDataBase : public TSingleObjectGameDatabase<CInventionDataBase, CInvention>
{
public:
    CInventionDataBase() : TSingleObjectGameDatabase("common/inventions") {}
};

class CAmbitionDataBase : public TSingleObjectGameDatabase<CAmbitionDataBase, CAmbition>
{
public:
    CAmbitionDataBase() : TSingleObjectGameDatabase("common/ambitions") {}
};

class CCharacterInteractionDatabase
    : public TSingleObjectGameDatabase<CCharacterInteractionDatabase, CCharacterInteraction>
{
public:
    CCharacterInteractionDatabase() : TSingleObjectGameDatabase("common/character_interactions") {}
};

class CCountryFlagColorDatabase : public TSingleObjectGameDatabase<CCountryFlagColorDatabase, CCountryFlagColor>
{
public:
    CCountryFlagColorDatabase() : TSingleObjectGameDatabase("common/flag_colors") {}
};

class CSubjectTypeDatabase : public TSingleObjectGameDatabase<CSubjectTypeDatabase, CSubjectType>
{
public:
    CSubjectTypeDatabase() : TSingleObjectGameDatabase("common/subject_types") {}
};

class CScriptedTestDatabase : public TSingleObjectGameDatabase<CScriptedTestDatabase, CScriptedTest>
{
public:
    CScriptedTestDatabase() : TSingleObjectGameDatabase("common/scripted_tests") {}
};

class CAIActionPlanGoalDatabase : public TSingleObjectGameDatabase<CAIActionPlanGoalDatabase, CAIGoal>
{
public:
    CAIActionPlanGoalDatabase() : TSingleObjectGameDatabase("common/ai_plan_goals") {}
};

// The subunit definition at an index, or the null definition.
const CSubUnitDefinition* FindSubUnitDefinitionByIndex(int32_t index);

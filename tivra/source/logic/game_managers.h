// The managers of the game state that their own subsystems fill in: until then each saves an empty block and reads
// back what it wrote, and its steps do nothing.
#pragma once

#include "game_manager_interface.h"
#include "math/qel_fixed_point.h"

#include <string>
#include <utility>
#include <vector>

class CStandInGameManager : public CGameManagerInterface
{
public:
    // Statements of a block written by a later version are skipped, not reported.
    bool ReadMember(CReader& reader, int32_t key) override;
};

class CArmyManager final : public CStandInGameManager
{
};
class CObjectivesManager final : public CStandInGameManager
{
};
class CStrikeTeamManager final : public CStandInGameManager
{
};
class CCombatManager final : public CStandInGameManager
{
};
class CHordeManager final : public CStandInGameManager
{
};
class CMercenaryManager final : public CStandInGameManager
{
};
class CTradeManager final : public CStandInGameManager
{
};
class CRoadManager final : public CStandInGameManager
{
};
class CRevoltManager final : public CStandInGameManager
{
};
class CPopManager final : public CStandInGameManager
{
};
class CJobManager final : public CStandInGameManager
{
};
class CDynamicGameObjectManager final : public CStandInGameManager
{
};
class CDiplomacyManager final : public CStandInGameManager
{
};
class CStateManager final : public CStandInGameManager
{
};
class CCancellableModifiersManager final : public CStandInGameManager
{
};
class CIronmanManager final : public CStandInGameManager
{
};
class CAICombatPredictor final : public CStandInGameManager
{
};

// One province of the running game, made from the map's template of the same id.
class CProvince : public CPersistent
{
public:
    explicit CProvince(int32_t id) : m_Id(id) {}
    int32_t GetId() const { return m_Id; }
    uint32_t GetModifierChecksum() const { return 0; }
    // The province's own modifier and caches belong to its own module; the stand-in holds none.
    void ClearModifier() {}
    void ResetCachedData() {}
    void RecalculateModifier() {}
    // Forts are buildings, which come with the province's own module; until then a province has none.
    int32_t GetFortLevel() const { return 0; }
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    // Country ids; -1 for none.
    int32_t m_Owner = -1;
    int32_t m_Controller = -1;
    // Culture and religion names and the pops by type name, as the setup gives them.
    std::string m_Culture;
    std::string m_Religion;
    std::string m_TradeGoods;
    std::vector<std::pair<std::string, int32_t>> m_Pops;
    // 0 to 100.
    int32_t m_Civilization = 0;
    int32_t m_Barbarian = 0;
    CFixedPoint m_Garrison;
    // The display name made in the current language; emptied when the language changes.
    std::string m_CachedName;

private:
    int32_t m_Id;
};

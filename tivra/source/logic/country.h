// Countries: the country object and the manager that holds the running game's countries. Their game logic comes with
// their own module; here a country exists with its constructor, its validity test, the null objects it points at and
// what the per-frame refresh of the game application reads.
#pragma once

#include "event_types.h"
#include "game_manager_interface.h"
#include "game_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCharacterManager;
class CCountryDefinition;
class CCulture;
class CDiplomaticStance;
class CGovernment;
class CMilitaryTradition;
class CMission;
class COmen;
class CReligion;

// The kinds of country.
enum class ECountryKind : int32_t
{
    Barbarians = 0,
    Rebels = 1,
    Pirates = 2,
    Mercenaries = 3,
    Regular = 4,
    Unclassified = 5,
};

class CCountry : public TGameReferenceObject<CCountry>
{
public:
    // Reads the id of the null character and the index of the null law group, which must be built before.
    explicit CCountry(const CCountryDefinition* definition);
    static std::tuple<const CCountryDefinition*> GetNullObjectArguments();

    // Rebuilds the country's total modifier.
    void RecalculateModifier();
    // The per-country refresh after its modifier changed.
    void Refresh(bool full);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    const CCountryDefinition* m_Definition;
    const CCulture* m_Culture;
    const CDiplomaticStance* m_Stance;
    const CGovernment* m_Government;
    const CMilitaryTradition* m_Tradition;
    const CMission* m_Mission;
    const COmen* m_Omen;
    const CReligion* m_Religion;
    int32_t m_Ruler;
    int32_t m_SuccessionLawGroup;
    ECountryKind m_Kind = ECountryKind::Unclassified;
    // Set when the country's modifier must be rebuilt in the next frame.
    bool m_RefreshPending = false;
    // A cache being built for the country; the frame's refresh waits while one is pending.
    const void* m_PendingCache = nullptr;
    CModifier m_Modifier;
};

// The running game's countries; the game state holds it.
class CCountryManager : public CGameManagerInterface
{
public:
    // Takes the country; its id is its place in the list.
    CCountry& AddCountry(std::unique_ptr<CCountry> country);
    const std::vector<std::unique_ptr<CCountry>>& GetCountries() const { return m_Countries; }
    // Null for an id that names no country.
    CCountry* GetCountry(int32_t id) const;
    // A read ruler that names no character is logged and cleared.
    void DropUnknownRulers(const CCharacterManager& characters);

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    std::vector<std::unique_ptr<CCountry>> m_Countries;
};

// The running game's country manager, null while no game runs.
CCountryManager* GetCountryManager();
void SetCountryManager(CCountryManager* manager);

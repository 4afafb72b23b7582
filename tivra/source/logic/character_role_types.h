// Character roles: families, traits, offices and titles, ambitions, mercenaries, character interactions, tutorial
// objectives, death reasons, character jobs and opinion types. Their game logic comes with their own module; here
// they exist with their constructors, validity tests and the null objects they point at.
#pragma once

#include "game_object.h"
#include "marrun_date.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"

#include <cstdint>
#include <string>

class CPartyImpact;

// A family of one country, known by its key within the country; its id is its slot in the family manager.
class CFamily : public TGameReferenceObject<CFamily>
{
public:
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    std::string m_Key;
    // Country id; -1 for none.
    int32_t m_Owner = -1;
    CFixedPoint m_Prestige;
    bool m_Vanity = false;
    bool m_Scorned = false;
};

class CTrait : public TGameObject<CTrait>
{
};

class COffice : public TGameObject<COffice>
{
};

class CTitle : public TGameObject<CTitle>
{
};

class CAmbition : public TGameObject<CAmbition>
{
};

class CMercenary : public TGameReferenceObject<CMercenary>
{
};

class CCharacterInteraction : public TGameObject<CCharacterInteraction>
{
public:
    CCharacterInteraction(int32_t index, const std::string& key);
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    const CPartyImpact* m_PartyImpact;
};

class CTutorialObjective : public TGameObject<CTutorialObjective>
{
public:
    CTutorialObjective(int32_t index, const std::string& key) : TGameObject<CTutorialObjective>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};

class CDeathReason : public TGameObject<CDeathReason>
{
public:
    CDeathReason(int32_t index, const std::string& key) : TGameObject<CDeathReason>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    CAndTrigger m_Trigger;
    int32_t m_Priority = 0;
    int16_t m_Icon = 0;
    bool m_Natural = false;
};

// The post a character holds; every character holds one, the null job when it holds none.
class CCharacterJob : public CPersistent
{
public:
    // Every job object is one, the null job too.
    virtual bool IsValid() const { return true; }
    // Whether the character holds a post.
    virtual bool HasJob() const = 0;

    int32_t m_Character = -1;
    // The country the post belongs to.
    int32_t m_Who = -1;
    CMarrunDate m_StartDate;
};

class CNullCharacterJob : public CCharacterJob
{
public:
    // Nobody, for no country, since 1.1.1.
    CNullCharacterJob();

    bool HasJob() const override { return false; }
};

class COpinionType : public TGameObject<COpinionType>
{
public:
    // Its bounds are the defines NDiplomacy OPINION_MIN and OPINION_MAX as they stand when it is built.
    COpinionType(int32_t index, const std::string& key);
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    CFixedPoint m_Value;
    CFixedPoint m_YearlyDecay;
    int32_t m_Maximum;
    int32_t m_Minimum;
};

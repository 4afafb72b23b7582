// Characters and genetics: characters, cultures and culture groups, ethnicities and gene categories. Their game
// logic comes with their own module; here they exist with their constructors, validity tests and the null objects
// they point at.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"
#include "math/qel_fixed_point.h"

#include <cstdint>
#include <string>

class CCharacterJob;
class CDeathReason;
class CPartyType;
class CTitle;

class CCharacter : public TGameReferenceObject<CCharacter>
{
public:
    CCharacter();

    // The saved block; references are character, country and family ids (-1 for none).
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    const CDeathReason* m_DeathReason;
    // The null job while the character holds none.
    const CCharacterJob* m_Job;
    const CPartyType* m_Party;
    const CTitle* m_Title;

    std::string m_FirstName;
    std::string m_Nickname;
    bool m_Female = false;
    // Culture and religion names, as the setup gives them.
    std::string m_Culture;
    std::string m_Religion;
    int32_t m_Martial = 0;
    int32_t m_Finesse = 0;
    int32_t m_Charisma = 0;
    int32_t m_Zeal = 0;
    CFixedPoint m_Wealth;
    CFixedPoint m_Loyalty;
    CFixedPoint m_Popularity;
    // Born on 1 January of this year.
    int32_t m_BirthYear = 0;
    int32_t m_Father = -1;
    int32_t m_Mother = -1;
    int32_t m_Spouse = -1;
    CQelArray<int32_t> m_Children;
    CQelArray<std::string> m_Traits;
    int32_t m_Family = -1;
    int32_t m_Country = -1;
    int32_t m_Employer = -1;
    // The encoded DNA text; genetics decode it.
    std::string m_Dna;
};

class CCultureGroup : public TGameObject<CCultureGroup>
{
};

class CCulture : public TGameObject<CCulture>
{
public:
    CCulture();

    const CCultureGroup* m_Group;
};

class CEthnicity : public TGameObject<CEthnicity>
{
public:
    CEthnicity(int32_t index, const std::string& key) : TGameObject<CEthnicity>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    CQelArray<int32_t> m_Genes;
    std::string m_Template;
    const CEthnicity* m_Parent = nullptr;
};

class CGeneCategory : public TGameObject<CGeneCategory>
{
public:
    // Refers to the null gene category (so the null one refers to itself).
    CGeneCategory(int32_t index, const std::string& key);
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    bool IsValid() const override { return this != GetNullObject<CGeneCategory>(); }

    bool m_Inheritable = true;
    std::string m_Group;
    const CGeneCategory* m_Other;
};

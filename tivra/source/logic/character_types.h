// Characters and genetics: characters, cultures and culture groups, ethnicities and gene categories. Their game
// logic comes with their own module; here they exist with their constructors, validity tests and the null objects
// they point at.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"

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

    const CDeathReason* m_DeathReason;
    // The null job while the character holds none.
    const CCharacterJob* m_Job;
    const CPartyType* m_Party;
    const CTitle* m_Title;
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

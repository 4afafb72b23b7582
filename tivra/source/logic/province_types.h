// Provinces, states and pops: pop types, pops, states, terrain types and the constructions of a province. Their
// game logic comes with their own module; here they exist with their constructors, validity tests and the null
// objects they point at.
#pragma once

#include "game_object.h"

#include <cstdint>
#include <string>

class CAreaDefinition;
class CCulture;
class CGovernorPolicy;
class CPrice;
class CReligion;
class CSubUnitDefinition;

class CPopType : public TGameObject<CPopType>
{
public:
    CPopType();

    const CPrice* m_Price;
};

class CPop : public TGameReferenceObject<CPop>
{
public:
    CPop();

    const CPopType* m_Type;
    const CReligion* m_Religion;
    const CCulture* m_Culture;
    int64_t m_Amount = 0;
};

class CState : public TGameReferenceObject<CState>
{
public:
    // The null state is built on the null area with the reference -1.
    CState(const CAreaDefinition* area, int32_t reference);
    static std::tuple<const CAreaDefinition*, int32_t> GetNullObjectArguments();

    const CAreaDefinition* m_Area;
    const CGovernorPolicy* m_GovernorPolicy;
};

class CTerrainType : public TGameObject<CTerrainType>
{
public:
    CTerrainType(int32_t index, const std::string& key) : TGameObject<CTerrainType>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};

// What a province builds; the base declares the validity test of every kind.
class CConstruction : public CPersistent
{
public:
    virtual bool IsValid() const = 0;
};

class CBuildingConstruction : public CConstruction
{
public:
    bool IsValid() const override { return this != GetNullObject<CBuildingConstruction>(); }
};

class CMilitaryConstruction : public CConstruction
{
public:
    CMilitaryConstruction();

    bool IsValid() const override { return this != GetNullObject<CMilitaryConstruction>(); }

    const CSubUnitDefinition* m_SubUnitDefinition;
};

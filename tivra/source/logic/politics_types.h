// Politics and economy: governments, laws, religions, technology, trade goods, buildings, parties, governor and
// economic policies, missions and prices. Their game logic comes with their own module; here they exist with their
// constructors, validity tests and the null objects they point at.
#pragma once

#include "game_object.h"
#include "math/qel_fixed_point.h"

#include <cstdint>
#include <string>

class CGovernment : public TGameObject<CGovernment>
{
};

class COmen : public TGameObject<COmen>
{
};

class CReligion : public TGameObject<CReligion>
{
};

class CLawGroup : public TGameObject<CLawGroup>
{
};

class CLaw : public TGameObject<CLaw>
{
public:
    CLaw();

    const CLawGroup* m_Group;
};

class CTechnologyTable : public TGameObject<CTechnologyTable>
{
};

class CInvention : public TGameObject<CInvention>
{
public:
    CInvention();

    const CTechnologyTable* m_Table;
};

class CTradeGoods : public TGameObject<CTradeGoods>
{
};

class CMission : public TGameObject<CMission>
{
public:
    bool IsValid() const override { return this != GetNullObject<CMission>(); }
};

class CBuilding : public TGameObject<CBuilding>
{
};

class CPartyType : public TGameObject<CPartyType>
{
};

class CPartyImpact : public TGameObject<CPartyImpact>
{
};

class CGovernorPolicy : public TGameObject<CGovernorPolicy>
{
};

class CEconomicPolicy : public TGameObject<CEconomicPolicy>
{
public:
    CEconomicPolicy(int32_t index, const std::string& key) : TGameObject<CEconomicPolicy>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};

// What something costs in gold, manpower and the four powers.
class CPrice : public TGameObject<CPrice>
{
public:
    // Every cost zero, the minimum factor 0.1.
    CPrice(int32_t index, const std::string& key) : TGameObject<CPrice>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    CFixedPoint m_Gold;
    CFixedPoint m_Manpower;
    CFixedPoint m_MilitaryPower;
    CFixedPoint m_CivicPower;
    CFixedPoint m_OratoryPower;
    CFixedPoint m_ReligiousPower;
    CFixedPoint m_ScaledGold;
    CFixedPoint m_ScaledManpower;
    // "min"
    CFixedPoint m_MinimumFactor = CFixedPoint::FromRaw(100);
    int32_t m_Flags = 157;
};

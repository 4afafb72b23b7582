// AI strategy, plans and objectives: the war-strategy interface with its default strategy, objectives and their
// definitions, goals, diplomatic chance transforms and strike teams. Their game logic comes with their own module;
// here they exist with their constructors, validity tests and, for strike teams, their saved block.
#pragma once

#include "containers/qel_array.h"
#include "game_object.h"
#include "math/qel_fixed_point.h"

#include <cstdint>
#include <string>

// The AI's war strategy for one side of a war.
class IAIWarStrategy
{
public:
    virtual ~IAIWarStrategy() = default;
    virtual bool Query1(int64_t value) const = 0;
    virtual bool Query2(int64_t value) const = 0;
    virtual bool Query3(int64_t value) const = 0;
};

// The strategy of a war the AI has none for: it agrees to everything. Its null object is the shared default that
// every new war starts with for both sides.
class CDefaultAIWarStrategy : public IAIWarStrategy
{
public:
    bool Query1(int64_t) const override { return true; }
    bool Query2(int64_t) const override { return true; }
    bool Query3(int64_t) const override { return true; }
};

class CAIObjectiveDefinition : public TGameObject<CAIObjectiveDefinition>
{
public:
    CAIObjectiveDefinition(int32_t index, const std::string& key) : TGameObject<CAIObjectiveDefinition>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};

class CAIObjective : public TGameReferenceObject<CAIObjective>
{
};

class CAIGoal : public TGameObject<CAIGoal>
{
public:
    CAIGoal(int32_t index, const std::string& key) : TGameObject<CAIGoal>(index, key) {}
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }
};

class CDiploChanceTransforms : public TGameObject<CDiploChanceTransforms>
{
};

// A group of units that the military AI employs together.
class CAIStrikeTeam : public TGameReferenceObject<CAIStrikeTeam>
{
public:
    // "units", "leader", "nominal_strength", "strength", "target".
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    CQelArray<int32_t> m_Units;
    int32_t m_Leader = -1;
    CFixedPoint m_NominalStrength;
    CFixedPoint m_Strength;
    int64_t m_Target = 0;
};

// Wars, peace and relations: wars with their goals, war-goal and subject types, hordes and diplomatic stances. Their
// game logic comes with their own module; here they exist with their constructors, validity tests and the null
// objects they point at.
#pragma once

#include "game_object.h"

#include <cstdint>
#include <string>

class CCountry;
class COpinionType;
class CPrice;
class IAIWarStrategy;

class CWarGoalType : public TGameObject<CWarGoalType>
{
};

class CWarGoal : public CPersistent
{
public:
    CWarGoal();

    bool IsValid() const { return this != GetNullObject<CWarGoal>(); }

    const CWarGoalType* m_Type;
    int32_t m_Value = 0;
    int32_t m_Target = -1;
    int32_t m_Holder = -1;
    const void* m_Context = nullptr;
};

class CWar : public CPersistent
{
public:
    // Reads the id of the null country, which must be built before.
    CWar();

    bool IsValid() const { return this != GetNullObject<CWar>(); }

    const CWarGoal* m_Goal;
    // The AI's strategy for each side; the shared default strategy until the AI picks one.
    const IAIWarStrategy* m_AttackerStrategy;
    const IAIWarStrategy* m_DefenderStrategy;
    int32_t m_OriginalAttacker;
};

class CSubjectType : public TGameObject<CSubjectType>
{
public:
    CSubjectType();

    const CPrice* m_Price;
};

class CHorde : public TGameReferenceObject<CHorde>
{
public:
    // Reads the ids of the null character and the null unit, which must be built before.
    CHorde();

    int32_t m_Leader;
    int32_t m_Unit;
};

class CDiplomaticStance : public TGameObject<CDiplomaticStance>
{
public:
    CDiplomaticStance(int32_t index, const std::string& key);
    static auto GetNullObjectArguments() { return std::make_tuple(int32_t{-1}, std::string()); }

    const COpinionType* m_Opinion;
};

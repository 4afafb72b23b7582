// The relation of one country to another, owned by the first country; the null status stands for countries without
// a relation. Its diplomacy logic comes with its own module; here it has its defaults, its reset and its saved block.
#pragma once

#include "containers/qel_array.h"
#include "marrun_date.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <memory>

class CDiplomaticRelation;

// One opinion of the first country about the second; its contents come with the opinion logic.
class CDiplomacyOpinion : public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override;
};

class CDiplomacyStatus : public CPersistent
{
public:
    static constexpr int32_t kRelationCount = 6;

    // The null status: no countries, nothing held, dates 1.1.1, cached opinion 0.
    CDiplomacyStatus();
    // The status of the first country towards the second, cached opinion -5.
    CDiplomacyStatus(int32_t firstCountry, int32_t secondCountry);

    bool IsValid() const { return this != GetNullStatus(); }

    // Releases the relations and opinions and sets everything else to its start, the cached opinion to -5.
    void Reset();

    // "opinion" blocks, then the dates (only after year 1) and the numbers and flags that are set.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    int32_t m_FirstCountry = -1;
    int32_t m_SecondCountry = -1;
    std::shared_ptr<CDiplomaticRelation> m_Relations[kRelationCount];
    CQelArray<int64_t> m_SecondList;
    int32_t m_Counter = 0;
    int16_t m_SmallCounter = 0;
    CQelArray<CDiplomacyOpinion> m_Opinions;
    CMarrunDate m_LastDiplomatSent;
    CMarrunDate m_LastWar;
    int32_t m_WarScore = 0;
    int32_t m_Import = 0;
    int32_t m_Export = 0;
    bool m_Neighbour = false;
    bool m_MilitaryAccess = false;
    const void* m_Cache = nullptr;
    CFixedPoint m_CachedOpinion;

private:
    static const CDiplomacyStatus* GetNullStatus();
};

// 1.1.1: the hour count 43808760.
CMarrunDate MakeFirstDayOfYearOne();

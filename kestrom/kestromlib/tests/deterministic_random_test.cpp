#include "qel_deterministic_random.h"
#include "qel_random_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Restores the synchronised generator and the random log around each test.
class SyncRandomTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Saved = GetDeterministicRandomState();
        CRandomLog::Get().Reset();
    }
    void TearDown() override
    {
        SetDeterministicRandomState(m_Saved);
        DisableRandomTrace();
        CRandomLog::Get().Reset();
    }
    SRandomState m_Saved;
};
}  // namespace

TEST(DeterministicRandom, FixedSeedsGiveKnownSequences)
{
    struct SCase
    {
        uint32_t m_Seed;
        std::vector<uint32_t> m_Values;
    };
    const SCase cases[] = {
        {0, {1874735034, 2066160111, 649684609, 777651738, 220119898}},
        {12345, {2017601429, 1365798095, 176878266, 269251726, 853369338}},
        {MixDeterministicRandomSeed(42), {930696685, 118740580, 952935419}},
    };
    for (const SCase& c : cases)
    {
        SRandomState state{0, c.m_Seed};
        for (size_t i = 0; i < c.m_Values.size(); ++i)
            EXPECT_EQ(DeterministicRandomNext(state), c.m_Values[i]) << "seed " << c.m_Seed << " draw " << i;
        EXPECT_EQ(state.m_Count, c.m_Values.size());
    }
    EXPECT_EQ(MixDeterministicRandomSeed(42), 2841291551u);
    // Any draw can be computed without replaying the ones before it.
    EXPECT_EQ(DeterministicRandomValue(7, 1000000), 274191387u);
}

TEST(DeterministicRandom, StateContinuesLikeAFreshStateAtItsCount)
{
    SRandomState a{0, 99};
    for (int i = 0; i < 17; ++i)
        DeterministicRandomNext(a);
    SRandomState b{17, 99};
    EXPECT_EQ(DeterministicRandomNext(a), DeterministicRandomNext(b));
    EXPECT_EQ(a.m_Count, b.m_Count);
}

TEST(DeterministicRandom, FloatStaysBelowOne)
{
    SRandomState state{0, 5};
    for (int i = 0; i < 100000; ++i)
    {
        const float value = DeterministicRandomFloat(state);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

TEST(DeterministicRandom, RangeSwapsBoundsAndAdvancesOnEqualBounds)
{
    SRandomState a{3, 11};
    SRandomState b{3, 11};
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(DeterministicRandomRange(a, 10, -5), DeterministicRandomRange(b, -5, 10));
    SRandomState c{0, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DeterministicRandomRange(c, 7, 7), 7);
    EXPECT_EQ(c.m_Count, 5u);
    SRandomState d{0, 1};
    const int64_t wide = DeterministicRandomRange(d, INT32_MIN, INT32_MAX);
    EXPECT_GE(wide, INT32_MIN);
    EXPECT_LE(wide, INT32_MAX);
}

TEST(DeterministicRandom, Range64UsesTwoDraws)
{
    SRandomState state{0, 12345};
    const uint64_t v = (uint64_t(2017601429) << 32) + 1365798095;
    EXPECT_EQ(DeterministicRandomRange64(state, 100, 1000099), int64_t(100 + v % 1000000));
    EXPECT_EQ(state.m_Count, 2u);
    SRandomState full{0, 12345};
    EXPECT_EQ(DeterministicRandomRange64(full, INT64_MIN, INT64_MAX), int64_t(uint64_t(INT64_MIN) + v));
}

TEST(DeterministicRandom, WeightedPicks)
{
    const int32_t lastOnly[] = {0, 0, 5};
    const int32_t oneThree[] = {1, 3};
    const int32_t none[] = {0, -4, 0};
    for (uint32_t r = 0; r < 40; ++r)
    {
        EXPECT_EQ(PickWeightedIndex(3, lastOnly, r, -1), 2);
        EXPECT_EQ(PickWeightedIndex(2, oneThree, r, -1), r % 4 == 0 ? 0 : 1);
        EXPECT_EQ(PickWeightedIndex(3, none, r, 9), 9);
    }
    EXPECT_EQ(PickWeightedIndex(0, oneThree, 1, 4), 4);

    const float floats[] = {0.4f, 0.6f};
    const int64_t asInts[] = {400000, 600000};
    for (uint32_t r : {0u, 399999u, 400000u, 999999u, 2147483647u, 123456789u})
        EXPECT_EQ(PickWeightedIndexFloat(2, floats, r, -1), PickWeightedIndex64(2, asInts, r, -1)) << r;

    // A sum beyond 31 bits scales the draw instead of taking it modulo the sum.
    const int64_t big[] = {int64_t(1) << 40, int64_t(1) << 40};
    EXPECT_EQ(PickWeightedIndex64(2, big, 0, -1), 0);
    EXPECT_EQ(PickWeightedIndex64(2, big, 2147483647, -1), -1);
    EXPECT_EQ(PickWeightedIndex64(2, big, 1500000000, -1), 1);
}

TEST(DeterministicRandom, WeightedPicksOfHugeWeightsStayInRange)
{
    constexpr int64_t kMax = INT64_MAX;
    constexpr uint32_t kLastDraw = 2147483646;
    struct SCase
    {
        const char* m_What;
        std::vector<int64_t> m_Weights;
        uint32_t m_Draw;
        int32_t m_Expected;
    };
    const SCase cases[] = {
        {"two largest, first draw", {kMax, kMax}, 0, 0},
        {"two largest, late draw", {kMax, kMax}, kLastDraw, 1},
        {"two largest, middle draw", {kMax, kMax}, 1100000000, 1},
        {"largest beside one", {kMax, 1}, kLastDraw, 0},
        {"one beside largest", {1, kMax}, 1000000000, 1},
        {"sum past 64 bits", {kMax / 2, kMax / 2, kMax / 2}, kLastDraw, 2},
        {"sum times a thousand past 64 bits", {int64_t(1) << 60, int64_t(1) << 60}, 1500000000, 1},
        {"negative beside largest", {INT64_MIN, kMax}, 5, 1},
    };
    for (const SCase& test : cases)
    {
        EXPECT_EQ(
            PickWeightedIndex64(static_cast<int32_t>(test.m_Weights.size()), test.m_Weights.data(), test.m_Draw, -1),
            test.m_Expected)
            << test.m_What;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct SFloatCase
    {
        const char* m_What;
        std::vector<float> m_Weights;
        uint32_t m_Draw;
        int32_t m_Expected;
    };
    const SFloatCase floatCases[] = {
        {"not a number never picked", {nan, 1.0f}, 0, 1},
        {"not a number never picked, late draw", {1.0f, nan}, kLastDraw, 0},
        {"only not a number", {nan, nan}, 7, -1},
        {"infinite beside one, late draw", {infinity, 1.0f}, kLastDraw, 0},
        {"negative infinity", {-infinity, 2.0f}, 0, 1},
        {"beyond 64 bits, first draw", {1e30f, 1e30f}, 0, 0},
        {"beyond 64 bits, late draw", {1e30f, 1e30f}, kLastDraw, 1},
        {"large beside small", {1e13f, 0.5f}, kLastDraw, 0},
    };
    for (const SFloatCase& test : floatCases)
    {
        EXPECT_EQ(
            PickWeightedIndexFloat(static_cast<int32_t>(test.m_Weights.size()), test.m_Weights.data(), test.m_Draw, -1),
            test.m_Expected)
            << test.m_What;
    }
}

TEST_F(SyncRandomTest, DrawUpdatesTheGameCountAndForbiddenAreasLogButServe)
{
    SetDeterministicRandomState({0, 12345});
    EXPECT_EQ(NextDeterministicRandom("a.cpp", 1), 2017601429u);
    EXPECT_EQ(GetGameRandomCount(), 1u);
    EXPECT_EQ(m_Log.GetText(), "");
    {
        CForbiddenRandomArea outer;
        {
            CForbiddenRandomArea inner;
        }
        EXPECT_TRUE(IsInForbiddenRandomArea());
        EXPECT_EQ(NextDeterministicRandom("gui/panel.cpp", 77), 1365798095u);
        NextDeterministicRandom(nullptr, 0);
    }
    EXPECT_FALSE(IsInForbiddenRandomArea());
    const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(errors.size(), 2u) << m_Log.Dump();
    EXPECT_NE(errors[0].find("Calling random inside forbidden area! position: \"gui/panel.cpp:77\""),
              std::string::npos);
    EXPECT_EQ(errors[1].find("position"), std::string::npos);
    EXPECT_EQ(GetGameRandomCount(), 3u);
}

TEST_F(SyncRandomTest, AllowedAreaLiftsTheGuardUntilItEnds)
{
    {
        CForbiddenRandomArea interfaceCode;
        {
            CAllowedRandomArea loading;
            EXPECT_FALSE(IsInForbiddenRandomArea());
            NextDeterministicRandom("load.cpp", 1);
            {
                CForbiddenRandomArea nested;
                EXPECT_TRUE(IsInForbiddenRandomArea());
            }
            EXPECT_FALSE(IsInForbiddenRandomArea());
        }
        EXPECT_TRUE(IsInForbiddenRandomArea());
    }
    EXPECT_FALSE(IsInForbiddenRandomArea());
    {
        CAllowedRandomArea outsideAnyArea;
    }
    EXPECT_FALSE(IsInForbiddenRandomArea());
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(SyncRandomTest, TraceWritesDrawsToTheRandomLog)
{
    SetDeterministicRandomState({0, 0});
    NextDeterministicRandom("logic/war.cpp", 5);
    EXPECT_EQ(CRandomLog::Get().GetText(), "");
    EnableRandomTrace();
    EXPECT_TRUE(IsRandomLogOn());
    NextDeterministicRandom("logic/war.cpp", 6);
    EXPECT_EQ(CRandomLog::Get().GetText(), "[f0][war.cpp:6]2066160111\n");
}

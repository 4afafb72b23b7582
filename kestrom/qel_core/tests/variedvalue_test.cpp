#include "math/variedvalue.h"

#include "math/qel_hash_random.h"
#include "math/qel_vector.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
SVariedValueTerm Number(float value)
{
    SVariedValueTerm term{};
    term.m_Kind = VARIED_TERM_NUMBER;
    term.m_Value = value;
    return term;
}

SVariedValueTerm Animation(const char* name)
{
    SVariedValueTerm term{};
    term.m_Kind = VARIED_TERM_ANIMATION;
    std::strncpy(term.m_Name, name, sizeof(term.m_Name) - 1);
    return term;
}

// An animation whose table holds one value everywhere.
SCurveAnimationTable Flat(float value, int32_t operation, int32_t inputKind, float start = 0.0f, float end = 1.0f)
{
    SCurveAnimationTable table{};
    table.m_Start = start;
    table.m_End = end;
    table.m_Operation = operation;
    table.m_InputKind = inputKind;
    for (float& entry : table.m_Table)
        entry = value;
    return table;
}

// An animation whose table entry i is i, so that a sample tells where it was read.
SCurveAnimationTable Ramp(int32_t operation, int32_t inputKind, float start, float end, bool repeat)
{
    SCurveAnimationTable table = Flat(0.0f, operation, inputKind, start, end);
    for (int32_t index = 0; index < CURVE_TABLE_SIZE; ++index)
        table.m_Table[index] = float(index);
    table.m_Repeat = repeat;
    return table;
}

struct SSetup
{
    std::vector<SVariedValueTerm> m_Base;
    std::vector<SVariedValueTerm> m_Variance;
    std::vector<std::string> m_Names;
    std::vector<SCurveAnimationTable> m_Animations;
    SVariedValue m_Value;

    void Init()
    {
        const SVariedValueDef definition{m_Base.data(), int32_t(m_Base.size()), m_Variance.data(),
                                         int32_t(m_Variance.size())};
        m_Value.Init(definition, m_Names, m_Animations);
    }

    std::vector<float> Spawn(SHashRandom* random, float time, const std::vector<float>& start = {},
                             const float* input = nullptr, const float* divisor = nullptr, int32_t count = 4)
    {
        std::vector<float> out(static_cast<size_t>(count), -99.0f);
        m_Value.m_SpawnKernel(m_Value, random, time, start.empty() ? nullptr : start.data(),
                              start.empty() && !input ? 0 : int32_t(sizeof(float)), out.data(), count,
                              int32_t(sizeof(float)), input, divisor);
        return out;
    }
};

SHashRandom MakeRandom()
{
    SHashRandom random;
    random.m_Position = 1234;
    random.m_Seed = 77;
    return random;
}
}

TEST(VariedValue, KernelChoice)
{
    struct SCase
    {
        const char* m_What;
        std::vector<SVariedValueTerm> m_Base;
        std::vector<SVariedValueTerm> m_Variance;
        VariedValueKernel m_Spawn;
        VariedValueKernel m_Update;
    };
    // "spawn" has input kind 0, "later" kind 1.
    const SCase cases[] = {
        {"nothing", {}, {}, VariedValueZero, VariedValueNothing},
        {"zero number", {Number(0.0f)}, {}, VariedValueZero, VariedValueNothing},
        {"number", {Number(2.0f)}, {}, VariedValueConstant, VariedValueNothing},
        {"spawn animation", {Number(0.0f), Animation("spawn")}, {}, VariedValueAnimated, VariedValueNothing},
        {"later animation", {Number(0.0f), Animation("later")}, {}, VariedValueZero, VariedValueAnimated},
        {"variance only", {}, {Number(0.5f)}, VariedValueRandom, VariedValueNothing},
        {"number and variance", {Number(1.0f)}, {Number(0.5f)}, VariedValueRandom, VariedValueNothing},
        {"animated base, number variance",
         {Animation("spawn")},
         {Number(0.5f)},
         VariedValueAnimatedRandom,
         VariedValueNothing},
        {"number base, animated variance",
         {Number(1.0f)},
         {Animation("spawn")},
         VariedValueRandomAnimatedSpread,
         VariedValueNothing},
        {"nothing, animated variance",
         {},
         {Animation("spawn"), Number(2.0f)},
         VariedValueRandomAnimatedSpread,
         VariedValueNothing},
        {"both animated", {Animation("spawn")}, {Animation("spawn")}, VariedValueAnimatedBoth, VariedValueNothing},
        {"both animated, numbers too",
         {Number(1.0f), Animation("spawn")},
         {Animation("spawn"), Number(3.0f)},
         VariedValueAnimatedBoth,
         VariedValueNothing},
        {"variance animated later only", {Number(1.0f)}, {Animation("later")}, VariedValueConstant, VariedValueNothing},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        SSetup setup;
        setup.m_Base = c.m_Base;
        setup.m_Variance = c.m_Variance;
        setup.m_Names = {"spawn", "later"};
        setup.m_Animations = {Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_SPAWN_TIME),
                              Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_TIME)};
        setup.Init();
        EXPECT_EQ(setup.m_Value.m_SpawnKernel, c.m_Spawn) << c.m_What;
        EXPECT_EQ(setup.m_Value.m_UpdateKernel, c.m_Update) << c.m_What;
        EXPECT_TRUE(log.GetLines().empty()) << c.m_What;
    }
}

TEST(VariedValue, NumbersReplaceEachOtherAndListsHoldSpawnThenLater)
{
    SSetup setup;
    setup.m_Base = {Number(2.0f), Animation("later"), Number(3.0f), Animation("spawn")};
    setup.m_Names = {"spawn", "later"};
    setup.m_Animations = {Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_SPAWN_TIME),
                          Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_TIME)};
    setup.Init();
    EXPECT_EQ(setup.m_Value.m_Base, 3.0f);
    ASSERT_EQ(setup.m_Value.m_BaseAnimations.GetSize(), 2);
    EXPECT_EQ(setup.m_Value.m_BaseAnimations[0], &setup.m_Animations[0]);
    EXPECT_EQ(setup.m_Value.m_BaseAnimations[1], &setup.m_Animations[1]);

    // Initialising again rebuilds the lists.
    setup.Init();
    EXPECT_EQ(setup.m_Value.m_BaseAnimations.GetSize(), 2);
}

TEST(VariedValue, NamesAreMatchedPerPassAndMissingOnesLogged)
{
    CScopedRecordingLogger log;
    SSetup setup;
    // The first "twin" fits only the update pass, the second only the spawn pass.
    setup.m_Names = {"twin", "twin"};
    setup.m_Animations = {Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_ARRAY),
                          Flat(2.0f, CURVE_OPERATION_ADD, CURVE_INPUT_SPAWN_TIME)};
    setup.m_Base = {Animation("twin"), Animation("Twin")};
    setup.Init();
    ASSERT_EQ(setup.m_Value.m_BaseAnimations.GetSize(), 2);
    EXPECT_EQ(setup.m_Value.m_BaseAnimations[0], &setup.m_Animations[1]);
    EXPECT_EQ(setup.m_Value.m_BaseAnimations[1], &setup.m_Animations[0]);
    // Letter case counts: "Twin" is missing, once per pass.
    const std::vector<SRecordedLogLine> lines = log.GetLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const SRecordedLogLine& line : lines)
    {
        EXPECT_EQ(line.m_Category, LOG_KESTROM_ERROR);
        EXPECT_EQ(line.m_Text, "Couldn't find animation \"Twin\"\n");
    }
}

TEST(VariedValue, RandomSpreadAroundTheBase)
{
    SSetup setup;
    setup.m_Variance = {Number(0.5f)};
    setup.Init();
    SHashRandom random = MakeRandom();
    SHashRandom replay = MakeRandom();
    const std::vector<float> values = setup.Spawn(&random, 0.0f, {}, nullptr, nullptr, 200);
    for (float value : values)
    {
        EXPECT_GE(value, -0.5f);
        EXPECT_LE(value, 0.5f);
        EXPECT_FLOAT_EQ(value, replay.NextUnitFloat() * 1.0f - 0.5f);
    }
    EXPECT_EQ(random.m_Position, 1234 + 200);

    std::vector<float> untouched = {7.0f};
    setup.m_Value.m_UpdateKernel(setup.m_Value, &random, 1.0f, nullptr, 0, untouched.data(), 1, 4, nullptr, nullptr);
    EXPECT_EQ(untouched[0], 7.0f);
}

TEST(VariedValue, OperationsInOrderAndSetIgnoresTheStart)
{
    SSetup setup;
    setup.m_Names = {"plus", "times", "set"};
    setup.m_Animations = {Flat(1.0f, CURVE_OPERATION_ADD, CURVE_INPUT_SPAWN_TIME),
                          Flat(3.0f, CURVE_OPERATION_MULTIPLY, CURVE_INPUT_SPAWN_TIME),
                          Flat(5.0f, CURVE_OPERATION_SET, CURVE_INPUT_SPAWN_TIME)};
    setup.m_Base = {Number(2.0f), Animation("plus"), Animation("times")};
    setup.Init();
    EXPECT_EQ(setup.Spawn(nullptr, 0.5f), std::vector<float>(4, 9.0f));
    // Start values replace the base.
    EXPECT_EQ(setup.Spawn(nullptr, 0.5f, {1, 2, 3, 4}), (std::vector<float>{6, 9, 12, 15}));

    setup.m_Base = {Number(2.0f), Animation("set"), Animation("plus")};
    setup.Init();
    EXPECT_EQ(setup.Spawn(nullptr, 0.5f, {1, 2, 3, 4}), std::vector<float>(4, 6.0f));
}

TEST(VariedValue, SamplingTheTable)
{
    const SCurveAnimationTable ramp = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_TIME, 0.0f, 1.0f, false);
    EXPECT_EQ(SampleCurveAnimationTable(ramp, 63.0f / 64.0f), 63.0f);
    EXPECT_EQ(SampleCurveAnimationTable(ramp, 1.0f), 63.0f);
    EXPECT_EQ(SampleCurveAnimationTable(ramp, 5.0f), 63.0f);
    EXPECT_EQ(SampleCurveAnimationTable(ramp, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(SampleCurveAnimationTable(ramp, 10.25f / 64.0f), 10.25f);

    // Repeat folds the per-element inputs here; a time input is folded before sampling.
    const SCurveAnimationTable repeating = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_ARRAY, 0.0f, 2.0f, true);
    EXPECT_FLOAT_EQ(SampleCurveAnimationTable(repeating, 5.0f), SampleCurveAnimationTable(repeating, 1.0f));
    EXPECT_FLOAT_EQ(SampleCurveAnimationTable(repeating, 1.0f), 32.0f);
    const SCurveAnimationTable timed = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_TIME, 0.0f, 2.0f, true);
    EXPECT_EQ(SampleCurveAnimationTable(timed, 5.0f), 63.0f);
    CQelArray<const SCurveAnimationTable*> list;
    list.Add(&timed);
    float out = 0.0f;
    ApplyCurveAnimations(nullptr, 0.0f, 0, list, 5.0f, nullptr, nullptr, &out, 1, 4);
    EXPECT_FLOAT_EQ(out, 32.0f);

    // A zero-length animation gives a non-finite sample, never a read outside the table.
    const SCurveAnimationTable empty = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_TIME, 1.0f, 1.0f, false);
    EXPECT_TRUE(std::isnan(SampleCurveAnimationTable(empty, 1.0f)));
    EXPECT_EQ(SampleCurveAnimationTable(empty, 2.0f), 63.0f);
    EXPECT_EQ(SampleCurveAnimationTable(empty, 0.0f), 0.0f);
}

TEST(VariedValue, InputArraysStridesAndDroppedAnimations)
{
    // Records of three floats: start value, input, divisor.
    const float records[] = {10, 0.5f, 1, 20, 0.25f, 0.5f, 30, 1.0f, 4};
    const int32_t stride = 3 * sizeof(float);
    const SCurveAnimationTable byInput = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_ARRAY, 0.0f, 1.0f, false);
    const SCurveAnimationTable byRatio = Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_RATIO, 0.0f, 1.0f, false);
    CQelArray<const SCurveAnimationTable*> list;
    list.Add(&byInput);
    list.Add(&byRatio);

    // Outputs every other float.
    float outputs[6] = {-1, -1, -1, -1, -1, -1};
    ApplyCurveAnimations(records, 0.0f, stride, list, 0.0f, records + 1, records + 2, outputs, 3, 2 * sizeof(float));
    EXPECT_FLOAT_EQ(outputs[0], 10 + 32 + 32);
    EXPECT_FLOAT_EQ(outputs[2], 20 + 16 + 32);
    EXPECT_FLOAT_EQ(outputs[4], 30 + 63 + 16);
    EXPECT_EQ(outputs[1], -1);
    EXPECT_EQ(outputs[5], -1);

    // Without the arrays both animations are dropped and the start values are copied.
    ApplyCurveAnimations(records, 0.0f, stride, list, 0.0f, nullptr, nullptr, outputs, 3, 2 * sizeof(float));
    EXPECT_EQ(outputs[0], 10);
    EXPECT_EQ(outputs[4], 30);
    // Without a divisor only the ratio animation is dropped.
    ApplyCurveAnimations(nullptr, 1.0f, stride, list, 0.0f, records + 1, nullptr, outputs, 3, 2 * sizeof(float));
    EXPECT_FLOAT_EQ(outputs[0], 1 + 32);
    EXPECT_FLOAT_EQ(outputs[2], 1 + 16);
}

TEST(VariedValue, RandomKernelsWithAnimations)
{
    const int32_t count = 600;  // more than one piece of scratch storage
    std::vector<float> input(count);
    for (int32_t index = 0; index < count; ++index)
        input[static_cast<size_t>(index)] = float(index % 64) / 64.0f;

    SSetup setup;
    setup.m_Names = {"base", "spread"};
    setup.m_Animations = {Ramp(CURVE_OPERATION_ADD, CURVE_INPUT_SPAWN_TIME, 0.0f, 1.0f, false),
                          Ramp(CURVE_OPERATION_MULTIPLY, CURVE_INPUT_ARRAY, 0.0f, 1.0f, false)};
    // Both animated: "spread" has input kind 2, so it joins the variance list in the update pass; the spawn kernel
    // still applies the whole list.
    setup.m_Base = {Number(1.0f), Animation("base")};
    setup.m_Variance = {Number(0.5f), Animation("spread")};
    setup.Init();
    ASSERT_EQ(setup.m_Value.m_SpawnKernel, VariedValueAnimatedRandom);
    setup.m_Value.m_SpawnKernel = VariedValueAnimatedBoth;

    SHashRandom random = MakeRandom();
    SHashRandom replay = MakeRandom();
    const std::vector<float> both = setup.Spawn(&random, 0.25f, {}, input.data(), nullptr, count);
    for (int32_t index = 0; index < count; ++index)
    {
        const float spread = 0.5f * float(index % 64);
        const float centre = 1.0f + 16.0f;
        const float u = replay.NextUnitFloat();
        EXPECT_FLOAT_EQ(both[static_cast<size_t>(index)], u * (2.0f * spread) + (centre - spread)) << index;
    }

    random = MakeRandom();
    replay = MakeRandom();
    setup.m_Value.m_SpawnKernel = VariedValueAnimatedRandom;
    const std::vector<float> animatedRandom = setup.Spawn(&random, 0.25f, {}, input.data(), nullptr, 8);
    for (float value : animatedRandom)
        EXPECT_FLOAT_EQ(value, replay.NextUnitFloat() * 1.0f + (17.0f - 0.5f));

    random = MakeRandom();
    replay = MakeRandom();
    setup.m_Value.m_SpawnKernel = VariedValueRandomAnimatedSpread;
    const std::vector<float> spreadOnly = setup.Spawn(&random, 0.25f, {}, input.data(), nullptr, 8);
    for (int32_t index = 0; index < 8; ++index)
    {
        const float spread = 0.5f * float(index);
        EXPECT_FLOAT_EQ(spreadOnly[static_cast<size_t>(index)],
                        replay.NextUnitFloat() * 2.0f * spread + (1.0f - spread));
    }

    std::vector<float> constant(3, -1.0f);
    VariedValueConstant(setup.m_Value, nullptr, 0.0f, nullptr, 0, constant.data(), 3, 4, nullptr, nullptr);
    EXPECT_EQ(constant, std::vector<float>(3, 1.0f));
    VariedValueZero(setup.m_Value, nullptr, 0.0f, nullptr, 0, constant.data(), 3, 4, nullptr, nullptr);
    EXPECT_EQ(constant, std::vector<float>(3, 0.0f));
}

TEST(VariedValue, BakingCurves)
{
    SCurveAnimationTable table = Flat(7.0f, CURVE_OPERATION_ADD, CURVE_INPUT_TIME);
    const CVector2f one[] = {{0.5f, 0.8f}};
    BakeCurveAnimationTable(table, one, 1, 10.0f, 20.0f);
    for (float entry : table.m_Table)
        EXPECT_EQ(entry, 0.0f);

    // A straight line stays straight through the phantom end points.
    const CVector2f line[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    BakeCurveAnimationTable(table, line, 2, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(table.m_Table[0], 10.0f);
    EXPECT_FLOAT_EQ(table.m_Table[63], 20.0f);
    for (int32_t index = 0; index < CURVE_TABLE_SIZE; ++index)
        EXPECT_NEAR(table.m_Table[index], 10.0f + 10.0f * float(index) / 63.0f, 1e-4f) << index;

    // Through three points the table passes through each of them.
    const CVector2f bend[] = {{0.0f, 0.0f}, {21.0f / 63.0f, 1.0f}, {1.0f, 0.0f}};
    BakeCurveAnimationTable(table, bend, 3, 0.0f, 1.0f);
    EXPECT_NEAR(table.m_Table[0], 0.0f, 1e-6f);
    EXPECT_NEAR(table.m_Table[21], 1.0f, 1e-5f);
    EXPECT_NEAR(table.m_Table[63], 0.0f, 1e-5f);
    EXPECT_GT(table.m_Table[10], 0.0f);
}

#include "math/qel_gradient_noise.h"
#include "math/qel_matrix.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

TEST(HashRandomTest, DrawsAreTheSharedHashOfSeedAndPosition)
{
    // Values of the hash that the synchronised game random shares; they must never change.
    struct SCase
    {
        uint32_t seed;
        int32_t position;
        uint32_t expected;
    };
    const SCase cases[] = {
        {0, 0, 0x6FBE2FBA},
        {0, 1, 0x7B2719EF},
        {0, kHashRandomStartPosition, 0x65AF1864},
        {1234, -1, 0x00081CB2},
        {0xFFFFFFFF, 0x7FFFFFFF, 0x193468EF},
        {77, INT32_MIN, 0x5DE8ABBA},
    };
    for (const SCase& c : cases)
    {
        SHashRandom random{c.position, c.seed};
        EXPECT_EQ(random.NextInt(), c.expected) << c.seed << " " << c.position;
        EXPECT_EQ(random.m_Position, static_cast<int32_t>(static_cast<uint32_t>(c.position) + 1u));
    }
    EXPECT_EQ(HashRandomMix(0x5EA6BA9Fu - 1234u * 0x4AD685B3u), 0x89BACE37u);
}

TEST(HashRandomTest, FloatFormsUseOnePositionEach)
{
    SHashRandom random{0, 0};
    SHashRandom replay = random;
    const float unit = random.NextUnitFloat();
    EXPECT_EQ(unit, static_cast<float>(replay.NextInt()) * 4.656613e-10f);
    EXPECT_EQ(random.m_Position, 1);

    for (int draw = 0; draw < 10000; ++draw)
    {
        const float u = random.NextUnitFloat();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
        const float s = random.NextSignedFloat();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
    }
    EXPECT_EQ(random.m_Position, 20001);

    SHashRandom fresh;
    EXPECT_EQ(fresh.m_Position, static_cast<int32_t>(0xE5F10AFAu));
    EXPECT_EQ(fresh.m_Seed, 0u);
}

namespace
{

std::unique_ptr<STurbulenceNoise> MakeField(int32_t position, uint32_t seed, int32_t slices)
{
    auto field = std::make_unique<STurbulenceNoise>();
    SHashRandom random{position, seed};
    field->Init(random, slices);
    return field;
}

}  // namespace

TEST(TurbulenceNoiseTest, SliceCountIsClampedToADivisorOf256)
{
    const int32_t cases[][2] = {{0, 1}, {-7, 1}, {1, 1}, {3, 4}, {5, 8}, {64, 64}, {100, 128}, {256, 256}, {300, 256}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(MakeField(1, 2, c[0])->m_SliceCount, c[1]) << c[0];
    }
}

TEST(TurbulenceNoiseTest, InitFillsAUnitFieldAndAPermutation)
{
    SHashRandom random{12345, 678};
    auto field = std::make_unique<STurbulenceNoise>();
    field->Init(random, 4);
    // At least 256 * (2 * 3 + 1) draws for the vectors and speeds and 255 for the shuffle.
    EXPECT_GE(random.m_Position - 12345, 256 * 7 + 255);

    uint8_t sorted[256];
    std::memcpy(sorted, field->m_Permutation, sizeof(sorted));
    std::sort(sorted, sorted + 256);
    for (int entry = 0; entry < 256; ++entry)
    {
        ASSERT_EQ(sorted[entry], entry);
    }
    EXPECT_FALSE(std::is_sorted(field->m_Permutation, field->m_Permutation + 256));

    for (int entry = 0; entry < 256; ++entry)
    {
        EXPECT_NEAR(field->m_BaseGradients[entry].Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(field->m_RotationAxes[entry].Length(), 1.0f, 1e-5f);
        EXPECT_GE(field->m_AngularSpeeds[entry], std::numbers::pi_v<float>);
        EXPECT_LE(field->m_AngularSpeeds[entry], 2.0f * std::numbers::pi_v<float>);
        EXPECT_EQ(field->m_CurrentGradients[entry], field->m_BaseGradients[entry]);
    }
    EXPECT_EQ(field->m_NextSlice, 4);
}

TEST(TurbulenceNoiseTest, AdvanceAtTimeZeroChangesOnlyTheNextSlice)
{
    auto field = MakeField(99, 5, 8);
    STurbulenceNoise before = *field;
    field->Advance(0.0f);
    EXPECT_EQ(std::memcmp(field->m_CurrentGradients, before.m_CurrentGradients, sizeof(before.m_CurrentGradients)), 0);
    EXPECT_EQ(field->m_NextSlice, 1);
}

TEST(TurbulenceNoiseTest, AdvanceRotatesOneSliceAtATimeRightHanded)
{
    auto field = MakeField(7, 11, 4);
    const float times[4] = {0.25f, 1.5f, -0.75f, 3.0f};
    for (int call = 0; call < 4; ++call)
    {
        STurbulenceNoise before = *field;
        field->Advance(times[call]);
        for (int entry = 0; entry < 256; ++entry)
        {
            const bool inSlice = entry >= call * 64 && entry < (call + 1) * 64;
            if (!inSlice)
            {
                ASSERT_EQ(field->m_CurrentGradients[entry], before.m_CurrentGradients[entry]) << entry;
                continue;
            }
            const CVector3f& axis = field->m_RotationAxes[entry];
            const CVector3f& base = field->m_BaseGradients[entry];
            const Eigen::AngleAxisd rotation(double(times[call]) * field->m_AngularSpeeds[entry],
                                             Eigen::Vector3d(axis.x, axis.y, axis.z));
            const Eigen::Vector3d expected = rotation * Eigen::Vector3d(base.x, base.y, base.z);
            const CVector3f& actual = field->m_CurrentGradients[entry];
            ASSERT_NEAR(actual.x, expected.x(), 1e-5) << entry;
            ASSERT_NEAR(actual.y, expected.y(), 1e-5) << entry;
            ASSERT_NEAR(actual.z, expected.z(), 1e-5) << entry;
        }
    }
    EXPECT_EQ(field->m_NextSlice, 4);
    // The fifth call wraps to the first slice again.
    field->Advance(9.0f);
    EXPECT_EQ(field->m_NextSlice, 1);
}

TEST(TurbulenceNoiseTest, AxisAngleRotationTurnsRowVectorsRightHanded)
{
    // A quarter turn about +z takes +x to +y.
    const CMatrix3x3f rotation = MakeAxisAngleRotation(CVector4f{0, 0, 1, std::numbers::pi_v<float> / 2});
    const CVector3f turned = CVector3f{1, 0, 0} * rotation;
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-6f);
}

TEST(TurbulenceNoiseTest, NoiseVanishesOnTheLatticeAndMirrorsAboutZero)
{
    auto field = MakeField(3, 4, 1);
    field->Advance(0.4f);
    const float lattice[][3] = {{0, 0, 0}, {1, 2, 3}, {-4, 7, -100}, {255, 256, -257}};
    for (const auto& point : lattice)
    {
        EXPECT_EQ(field->Evaluate(point[0], point[1], point[2]), 0.0f);
    }

    // Coordinates with exact binary fractions, so that adding 256 keeps the fraction.
    const float points[][3] = {{0.25f, 1.75f, 2.5f}, {0.5f, -3.25f, 5.5f}, {0.875f, 0.125f, -0.625f}};
    for (const auto& p : points)
    {
        // The cell toward zero and the absolute fraction: -x and x agree inside the cells next to 0.
        EXPECT_EQ(field->Evaluate(-p[0], p[1], p[2]), field->Evaluate(p[0], p[1], p[2]));
        EXPECT_EQ(field->Evaluate(p[1], -p[0], p[2]), field->Evaluate(p[1], p[0], p[2]));
        EXPECT_EQ(field->Evaluate(p[2], p[1], -p[0]), field->Evaluate(p[2], p[1], p[0]));
        // Cells repeat every 256.
        EXPECT_EQ(field->Evaluate(p[0] + 256.0f, p[1], p[2]), field->Evaluate(p[0], p[1], p[2]));
        EXPECT_EQ(field->Evaluate(p[1], p[0] + 512.0f, p[2]), field->Evaluate(p[1], p[0], p[2]));
    }
    // Negative cells wrap by their low 8 bits and keep the absolute fraction: cell -253 is cell 3.
    const float wrapped[][2] = {{-253.25f, 3.25f}, {-255.75f, 1.75f}, {-128.5f, 128.5f}};
    for (const auto& pair : wrapped)
    {
        EXPECT_EQ(field->Evaluate(pair[0], 0.5f, 0.25f), field->Evaluate(pair[1], 0.5f, 0.25f)) << pair[0];
        EXPECT_EQ(field->Evaluate(0.5f, 0.25f, pair[0]), field->Evaluate(0.5f, 0.25f, pair[1])) << pair[0];
    }
    EXPECT_NE(field->Evaluate(0.5f, 0.5f, 0.5f), 0.0f);
}

TEST(TurbulenceNoiseTest, SameGeneratorGivesTheSameField)
{
    auto first = MakeField(0x1234, 42, 16);
    auto second = MakeField(0x1234, 42, 16);
    auto other = MakeField(0x1235, 42, 16);
    EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(STurbulenceNoise)), 0);
    EXPECT_NE(std::memcmp(first.get(), other.get(), sizeof(STurbulenceNoise)), 0);

    const float positions[][3] = {{0.5f, 1.25f, -2.0f}, {10.1f, -3.3f, 7.7f}, {-100.5f, 0.01f, 55.5f}};
    for (float time : {0.0f, 0.5f, 1.25f, 7.0f})
    {
        first->Advance(time);
        second->Advance(time);
        float firstOut[3][3] = {};
        float secondOut[3][3] = {};
        first->AddTurbulence(positions, 3, sizeof(positions[0]), firstOut, sizeof(firstOut[0]), 2.0f);
        second->AddTurbulence(positions, 3, sizeof(positions[0]), secondOut, sizeof(secondOut[0]), 2.0f);
        EXPECT_EQ(std::memcmp(firstOut, secondOut, sizeof(firstOut)), 0) << time;
    }
}

TEST(TurbulenceNoiseTest, EveryAddedDirectionHasTheStrengthAsLength)
{
    auto field = MakeField(777, 1, 2);
    field->Advance(0.3f);

    // Particle records of 36 bytes with the position first; outputs of 12 bytes that already hold a value.
    struct SParticle
    {
        float position[3];
        float other[6];
    };
    static_assert(sizeof(SParticle) == 36);
    SParticle particles[200] = {};
    float outputs[200][3];
    SHashRandom random{5, 6};
    for (int index = 0; index < 200; ++index)
    {
        for (float& coordinate : particles[index].position)
        {
            coordinate = random.NextSignedFloat() * 50.0f;
        }
        outputs[index][0] = 1.0f;
        outputs[index][1] = -2.0f;
        outputs[index][2] = 3.0f;
    }
    const float strength = -1.5f;
    field->AddTurbulence(particles, 200, sizeof(SParticle), outputs, sizeof(outputs[0]), strength);
    for (const auto& output : outputs)
    {
        const CVector3f added{output[0] - 1.0f, output[1] + 2.0f, output[2] - 3.0f};
        EXPECT_NEAR(added.Length(), std::fabs(strength), 1e-4f);
    }
}

TEST(TurbulenceNoiseTest, DirectionIsThreeOffsetSamplesNormalised)
{
    auto field = MakeField(1, 1, 1);
    field->Advance(2.0f);
    const float points[][3] = {{0, 0, 0}, {3.5f, -7.25f, 0.125f}, {-20.2f, 11.9f, 4.4f}};
    for (const auto& p : points)
    {
        float output[3] = {4, 5, 6};
        field->AddTurbulence(p, 1, sizeof(p), output, sizeof(output), 2.0f);
        const float nx = field->Evaluate(p[0], p[1], p[2]);
        const float ny = field->Evaluate(p[1] + 31.416f, p[2] - 47.853f, p[0] + 12.793f);
        const float nz = field->Evaluate(p[2] - 233.145f, p[0] - 113.408f, p[1] - 185.31f);
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        ASSERT_GT(length, 0.0f);
        EXPECT_NEAR(output[0], 4.0f + 2.0f * nx / length, 1e-5f);
        EXPECT_NEAR(output[1], 5.0f + 2.0f * ny / length, 1e-5f);
        EXPECT_NEAR(output[2], 6.0f + 2.0f * nz / length, 1e-5f);
    }
}

// A field whose three samples all vanish (here: every gradient zero) has no direction to add.
TEST(TurbulenceNoiseTest, UninitialisedFieldAddsNothing)
{
    auto field = std::make_unique<STurbulenceNoise>();
    field->Advance(1.0f);
    EXPECT_EQ(field->m_NextSlice, 0);
    float position[3] = {0.5f, 0.5f, 0.5f};
    float output[3] = {1, 2, 3};
    field->AddTurbulence(position, 1, sizeof(position), output, sizeof(output), 1.0f);
    EXPECT_EQ(output[0], 1.0f);
    EXPECT_EQ(output[1], 2.0f);
    EXPECT_EQ(output[2], 3.0f);
}

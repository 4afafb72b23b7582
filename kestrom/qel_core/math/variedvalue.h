// Varied values: float properties of graphics assets made of a base and a random spread, either of them driven by
// baked curve animations. A definition becomes an evaluator with a spawn kernel and an update kernel chosen once.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>
#include <vector>

struct CVector2f;
struct SHashRandom;

constexpr int32_t VARIED_TERM_NUMBER = 0;
constexpr int32_t VARIED_TERM_ANIMATION = 1;

// One term of a definition: a number or the name of an animation.
struct SVariedValueTerm
{
    int32_t m_Kind;
    union
    {
        float m_Value;
        char m_Name[64];  // at most 63 characters and a zero byte
    };
};

// A definition; the terms belong to the asset reader.
struct SVariedValueDef
{
    const SVariedValueTerm* m_BaseTerms;
    int32_t m_BaseTermCount;
    const SVariedValueTerm* m_VarianceTerms;
    int32_t m_VarianceTermCount;
};

// How an animation's value combines with what came before.
constexpr int32_t CURVE_OPERATION_ADD = 0;
constexpr int32_t CURVE_OPERATION_MULTIPLY = 1;
constexpr int32_t CURVE_OPERATION_SET = 2;

// What drives an animation: the time argument (0 counts for the spawn kernel, 1 for the update kernel), a
// per-element input array (2), or that array divided by a second one (3).
constexpr int32_t CURVE_INPUT_SPAWN_TIME = 0;
constexpr int32_t CURVE_INPUT_TIME = 1;
constexpr int32_t CURVE_INPUT_ARRAY = 2;
constexpr int32_t CURVE_INPUT_RATIO = 3;

constexpr int32_t CURVE_TABLE_SIZE = 64;

// A curve animation sampled for evaluation. Its owner keeps it alive as long as the evaluators that point at it.
struct SCurveAnimationTable
{
    float m_Start;
    float m_End;  // start + duration
    int32_t m_Operation;
    int32_t m_InputKind;
    float m_Table[CURVE_TABLE_SIZE];
    bool m_Repeat;
};

struct SVariedValue;

// Every kernel: writes count outputs, outputStride bytes apart. inputStride steps through the start values, the
// input array and the divisor array alike; without start values the evaluator's constant is used (stride 0).
using VariedValueKernel = void (*)(const SVariedValue& value, SHashRandom* random, float time, const float* start,
                                   int32_t inputStride, float* outputs, int32_t count, int32_t outputStride,
                                   const float* input, const float* divisor);

struct SVariedValue
{
    SVariedValue();

    // Collects the terms (names matched against the parallel lists of names and animations, which must outlive
    // the evaluator) and chooses both kernels.
    void Init(const SVariedValueDef& definition, const std::vector<std::string>& names,
              const std::vector<SCurveAnimationTable>& animations);

    VariedValueKernel m_SpawnKernel;
    VariedValueKernel m_UpdateKernel;
    float m_Base;
    float m_Variance;
    CQelArray<const SCurveAnimationTable*> m_BaseAnimations;
    CQelArray<const SCurveAnimationTable*> m_VarianceAnimations;
};

// Flags of CollectVariedValueTerms.
constexpr uint32_t VARIED_FLAG_NUMBER = 1;
constexpr uint32_t VARIED_FLAG_ANIMATED = 2;

// Appends the animations the terms name that fit the pass (input kind 0 in the spawn pass, any other kind in the
// other) and, in the spawn pass, sets constant to the last number. Names without any animation are logged.
uint32_t CollectVariedValueTerms(const SVariedValueTerm* terms, int32_t count, float& constant,
                                 CQelArray<const SCurveAnimationTable*>& animationsOut,
                                 const std::vector<std::string>& names,
                                 const std::vector<SCurveAnimationTable>& animations, bool spawnPass);

// Starts from the start values (or the constant) and applies the animations in order.
void ApplyCurveAnimations(const float* start, float constant, int32_t inputStride,
                          const CQelArray<const SCurveAnimationTable*>& animations, float time, const float* input,
                          const float* divisor, float* outputs, int32_t count, int32_t outputStride);

float SampleCurveAnimationTable(const SCurveAnimationTable& animation, float t);

// Fills the table with the Catmull-Rom curve through the points (x in 0..1, rising), mapped to minValue..maxValue.
void BakeCurveAnimationTable(SCurveAnimationTable& record, const CVector2f* points, int32_t pointCount, float minValue,
                             float maxValue);

void VariedValueZero(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                     const float*, const float*);
void VariedValueConstant(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                         const float*, const float*);
void VariedValueRandom(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                       const float*, const float*);
void VariedValueAnimated(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                         const float*, const float*);
void VariedValueAnimatedRandom(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t,
                               int32_t, const float*, const float*);
void VariedValueRandomAnimatedSpread(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t,
                                     int32_t, const float*, const float*);
void VariedValueAnimatedBoth(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                             const float*, const float*);
// The update kernel when nothing needs evaluating again: leaves the outputs alone.
void VariedValueNothing(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                        const float*, const float*);

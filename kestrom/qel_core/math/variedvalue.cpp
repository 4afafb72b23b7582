#include "math/variedvalue.h"

#include "log/qel_log.h"
#include "math/qel_hash_random.h"
#include "math/qel_vector.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
// Kernels work through the arrays by byte strides.
template <typename T>
T* Step(T* pointer, int32_t stride, int32_t index)
{
    using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(pointer) + int64_t(stride) * index);
}

// The input of one animation for one call: a scalar for every element, the input array, or the input array
// divided by the divisor array.
struct SAnimationInput
{
    const SCurveAnimationTable* m_Animation;
    int32_t m_Source;
    float m_Scalar;
};

constexpr int32_t INPUT_SCALAR = 0;
constexpr int32_t INPUT_ARRAY = 1;
constexpr int32_t INPUT_RATIO = 2;

float CatmullRom(float t, float a, float b, float c, float d)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * ((-t3 + 2.0f * t2 - t) * a + (3.0f * t3 - 5.0f * t2 + 2.0f) * b + (-3.0f * t3 + 4.0f * t2 + t) * c +
                   (t3 - t2) * d);
}

// u uniform in 0..1, one draw per element in element order: out = u * (2 * spread) + (centre - spread).
void Spread(SHashRandom* random, float* outputs, int32_t count, int32_t outputStride, const float* centres,
            int32_t centreStride, float centre, const float* spreads, int32_t spreadStride, float spread)
{
    assert(random);
    for (int32_t index = 0; index < count; ++index)
    {
        const float u = random->NextUnitFloat();
        const float s = spreads ? *Step(spreads, spreadStride, index) : spread;
        const float c = centres ? *Step(centres, centreStride, index) : centre;
        *Step(outputs, outputStride, index) = u * (2.0f * s) + (c - s);
    }
}

// Elements of scratch storage on the stack; longer batches are evaluated in pieces of this size.
constexpr int32_t SCRATCH_ELEMENTS = 256;
}

SVariedValue::SVariedValue()
    : m_SpawnKernel(VariedValueZero), m_UpdateKernel(VariedValueNothing), m_Base(0.0f), m_Variance(0.0f)
{
}

uint32_t CollectVariedValueTerms(const SVariedValueTerm* terms, int32_t count, float& constant,
                                 CQelArray<const SCurveAnimationTable*>& animationsOut,
                                 const std::vector<std::string>& names,
                                 const std::vector<SCurveAnimationTable>& animations, bool spawnPass)
{
    constant = 0.0f;
    uint32_t flags = 0;
    const size_t known = names.size() < animations.size() ? names.size() : animations.size();
    for (int32_t termIndex = 0; terms && termIndex < count; ++termIndex)
    {
        const SVariedValueTerm& term = terms[termIndex];
        if (term.m_Kind == VARIED_TERM_ANIMATION)
        {
            const std::string name(term.m_Name, strnlen(term.m_Name, sizeof(term.m_Name)));
            bool matched = false;
            for (size_t index = 0; index < known; ++index)
            {
                if (names[index] != name)
                    continue;
                matched = true;
                const bool spawnKind = animations[index].m_InputKind == CURVE_INPUT_SPAWN_TIME;
                if (spawnKind == spawnPass)
                {
                    animationsOut.Add(&animations[index]);
                    flags |= VARIED_FLAG_ANIMATED;
                    break;
                }
            }
            if (!matched)
                QEL_LOG_ERROR("Couldn't find animation \"%s\"", name.c_str());
        }
        else if (spawnPass)
        {
            constant = term.m_Value;
            if (term.m_Value != 0.0f)
                flags |= VARIED_FLAG_NUMBER;
        }
    }
    return flags;
}

void SVariedValue::Init(const SVariedValueDef& definition, const std::vector<std::string>& names,
                        const std::vector<SCurveAnimationTable>& animations)
{
    // Spawn kernel by variance flags * 4 + base flags.
    static const VariedValueKernel kSpawnKernels[16] = {
        VariedValueZero,
        VariedValueConstant,
        VariedValueAnimated,
        VariedValueAnimated,
        VariedValueRandom,
        VariedValueRandom,
        VariedValueAnimatedRandom,
        VariedValueAnimatedRandom,
        VariedValueRandomAnimatedSpread,
        VariedValueRandomAnimatedSpread,
        VariedValueAnimatedBoth,
        VariedValueAnimatedBoth,
        VariedValueRandomAnimatedSpread,
        VariedValueRandomAnimatedSpread,
        VariedValueAnimatedBoth,
        VariedValueAnimatedBoth,
    };

    m_BaseAnimations.Clear();
    m_VarianceAnimations.Clear();
    const uint32_t base = CollectVariedValueTerms(definition.m_BaseTerms, definition.m_BaseTermCount, m_Base,
                                                  m_BaseAnimations, names, animations, true);
    const uint32_t variance = CollectVariedValueTerms(definition.m_VarianceTerms, definition.m_VarianceTermCount,
                                                      m_Variance, m_VarianceAnimations, names, animations, true);
    m_SpawnKernel = kSpawnKernels[variance * 4 + base];

    float discarded = 0.0f;
    const uint32_t baseUpdate = CollectVariedValueTerms(definition.m_BaseTerms, definition.m_BaseTermCount, discarded,
                                                        m_BaseAnimations, names, animations, false);
    CollectVariedValueTerms(definition.m_VarianceTerms, definition.m_VarianceTermCount, discarded, m_VarianceAnimations,
                            names, animations, false);
    m_UpdateKernel = (baseUpdate & VARIED_FLAG_ANIMATED) ? VariedValueAnimated : VariedValueNothing;
}

float SampleCurveAnimationTable(const SCurveAnimationTable& animation, float t)
{
    if (animation.m_Repeat &&
        (animation.m_InputKind == CURVE_INPUT_ARRAY || animation.m_InputKind == CURVE_INPUT_RATIO))
        t = std::fmod(t, animation.m_End);
    const float position = (t - animation.m_Start) * float(CURVE_TABLE_SIZE) / (animation.m_End - animation.m_Start);
    if (position >= float(CURVE_TABLE_SIZE - 1))
        return animation.m_Table[CURVE_TABLE_SIZE - 1];
    if (position < 0.0f)
        return animation.m_Table[0];
    // A zero-length animation gives 0 / 0 here; the sample is then as undefined as the animation, not a read
    // outside the table.
    if (std::isnan(position))
        return std::numeric_limits<float>::quiet_NaN();
    const int32_t index = static_cast<int32_t>(position);
    return animation.m_Table[index] +
           (animation.m_Table[index + 1] - animation.m_Table[index]) * (position - float(index));
}

void ApplyCurveAnimations(const float* start, float constant, int32_t inputStride,
                          const CQelArray<const SCurveAnimationTable*>& animations, float time, const float* input,
                          const float* divisor, float* outputs, int32_t count, int32_t outputStride)
{
    CQelInlineBufArray<SAnimationInput, 16> inputs;
    for (const SCurveAnimationTable* animation : animations)
    {
        switch (animation->m_InputKind)
        {
        case CURVE_INPUT_SPAWN_TIME:
        case CURVE_INPUT_TIME:
            inputs.Add({animation, INPUT_SCALAR, animation->m_Repeat ? std::fmod(time, animation->m_End) : time});
            break;
        case CURVE_INPUT_ARRAY:
            if (input)
                inputs.Add({animation, INPUT_ARRAY, 0.0f});
            break;
        case CURVE_INPUT_RATIO:
            if (input && divisor)
                inputs.Add({animation, INPUT_RATIO, 0.0f});
            break;
        default: break;
        }
    }

    if (inputs.IsEmpty() || inputs[0].m_Animation->m_Operation != CURVE_OPERATION_SET)
    {
        for (int32_t index = 0; index < count; ++index)
            *Step(outputs, outputStride, index) = start ? *Step(start, inputStride, index) : constant;
    }
    for (const SAnimationInput& animationInput : inputs)
    {
        const SCurveAnimationTable& animation = *animationInput.m_Animation;
        for (int32_t index = 0; index < count; ++index)
        {
            float t = animationInput.m_Scalar;
            if (animationInput.m_Source == INPUT_ARRAY)
                t = *Step(input, inputStride, index);
            else if (animationInput.m_Source == INPUT_RATIO)
                t = *Step(input, inputStride, index) / *Step(divisor, inputStride, index);
            const float sample = SampleCurveAnimationTable(animation, t);
            float& out = *Step(outputs, outputStride, index);
            switch (animation.m_Operation)
            {
            case CURVE_OPERATION_ADD: out += sample; break;
            case CURVE_OPERATION_MULTIPLY: out *= sample; break;
            case CURVE_OPERATION_SET: out = sample; break;
            default: break;
            }
        }
    }
}

void BakeCurveAnimationTable(SCurveAnimationTable& record, const CVector2f* points, int32_t pointCount, float minValue,
                             float maxValue)
{
    if (!points || pointCount < 2)
    {
        for (float& entry : record.m_Table)
            entry = 0.0f;
        return;
    }
    const int32_t n = pointCount;
    const CVector2f phantomStart = points[0] * 2.0f - points[1];
    const CVector2f phantomEnd = points[n - 1] * 2.0f - points[n - 2];
    // Q0 is the phantom start, Q1..Qn the points, Qn+1 the phantom end; Q-1 stands for the phantom start too.
    auto q = [&](int32_t index) -> const CVector2f& {
        if (index <= 0)
            return phantomStart;
        if (index > n)
            return phantomEnd;
        return points[index - 1];
    };
    for (int32_t entry = 0; entry < CURVE_TABLE_SIZE; ++entry)
    {
        const float g = float(entry) / float(CURVE_TABLE_SIZE - 1);
        int32_t j = 1;
        while (j < n && g >= q(j).x)
            ++j;
        const float t = (g - q(j - 1).x) / (q(j).x - q(j - 1).x);
        const float y = CatmullRom(t, q(j - 2).y, q(j - 1).y, q(j).y, q(j + 1).y);
        record.m_Table[entry] = minValue + y * (maxValue - minValue);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Kernels

void VariedValueZero(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float* outputs, int32_t count,
                     int32_t outputStride, const float*, const float*)
{
    for (int32_t index = 0; index < count; ++index)
        *Step(outputs, outputStride, index) = 0.0f;
}

void VariedValueConstant(const SVariedValue& value, SHashRandom*, float, const float*, int32_t, float* outputs,
                         int32_t count, int32_t outputStride, const float*, const float*)
{
    for (int32_t index = 0; index < count; ++index)
        *Step(outputs, outputStride, index) = value.m_Base;
}

void VariedValueRandom(const SVariedValue& value, SHashRandom* random, float, const float*, int32_t, float* outputs,
                       int32_t count, int32_t outputStride, const float*, const float*)
{
    Spread(random, outputs, count, outputStride, nullptr, 0, value.m_Base, nullptr, 0, value.m_Variance);
}

void VariedValueAnimated(const SVariedValue& value, SHashRandom*, float time, const float* start, int32_t inputStride,
                         float* outputs, int32_t count, int32_t outputStride, const float* input, const float* divisor)
{
    ApplyCurveAnimations(start, value.m_Base, inputStride, value.m_BaseAnimations, time, input, divisor, outputs, count,
                         outputStride);
}

void VariedValueAnimatedRandom(const SVariedValue& value, SHashRandom* random, float time, const float* start,
                               int32_t inputStride, float* outputs, int32_t count, int32_t outputStride,
                               const float* input, const float* divisor)
{
    ApplyCurveAnimations(start, value.m_Base, inputStride, value.m_BaseAnimations, time, input, divisor, outputs, count,
                         outputStride);
    Spread(random, outputs, count, outputStride, outputs, outputStride, 0.0f, nullptr, 0, value.m_Variance);
}

void VariedValueRandomAnimatedSpread(const SVariedValue& value, SHashRandom* random, float time, const float* start,
                                     int32_t inputStride, float* outputs, int32_t count, int32_t outputStride,
                                     const float* input, const float* divisor)
{
    ApplyCurveAnimations(start, value.m_Variance, inputStride, value.m_VarianceAnimations, time, input, divisor,
                         outputs, count, outputStride);
    Spread(random, outputs, count, outputStride, nullptr, 0, value.m_Base, outputs, outputStride, 0.0f);
}

void VariedValueAnimatedBoth(const SVariedValue& value, SHashRandom* random, float time, const float* start,
                             int32_t inputStride, float* outputs, int32_t count, int32_t outputStride,
                             const float* input, const float* divisor)
{
    float spreads[SCRATCH_ELEMENTS];
    for (int32_t first = 0; first < count; first += SCRATCH_ELEMENTS)
    {
        const int32_t pieceCount = count - first < SCRATCH_ELEMENTS ? count - first : SCRATCH_ELEMENTS;
        const float* pieceStart = start ? Step(start, inputStride, first) : nullptr;
        const float* pieceInput = input ? Step(input, inputStride, first) : nullptr;
        const float* pieceDivisor = divisor ? Step(divisor, inputStride, first) : nullptr;
        float* pieceOutputs = Step(outputs, outputStride, first);
        ApplyCurveAnimations(pieceStart, value.m_Variance, inputStride, value.m_VarianceAnimations, time, pieceInput,
                             pieceDivisor, spreads, pieceCount, int32_t(sizeof(float)));
        ApplyCurveAnimations(pieceStart, value.m_Base, inputStride, value.m_BaseAnimations, time, pieceInput,
                             pieceDivisor, pieceOutputs, pieceCount, outputStride);
        Spread(random, pieceOutputs, pieceCount, outputStride, pieceOutputs, outputStride, 0.0f, spreads,
               int32_t(sizeof(float)), 0.0f);
    }
}

void VariedValueNothing(const SVariedValue&, SHashRandom*, float, const float*, int32_t, float*, int32_t, int32_t,
                        const float*, const float*)
{
}

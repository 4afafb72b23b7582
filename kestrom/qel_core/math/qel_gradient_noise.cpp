#include "math/qel_gradient_noise.h"

#include "math/qel_matrix.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;

CVector3f DrawUnitVector(SHashRandom& random)
{
    for (;;)
    {
        const float a = random.NextSignedFloat();
        const float b = random.NextSignedFloat();
        const float c = random.NextSignedFloat();
        const float lengthSquared = a * a + b * b + c * c;
        if (lengthSquared <= 1.0f && lengthSquared >= 0.001f)
        {
            const float length = std::sqrt(lengthSquared);
            return {a / length, b / length, c / length};
        }
    }
}

int32_t ToSliceCount(int32_t requested)
{
    int32_t slices = requested < 1 ? 1 : (requested > 256 ? 256 : requested);
    while (256 % slices != 0)
    {
        ++slices;
    }
    return slices;
}

// The cell of a coordinate (truncated toward zero) modulo 256, as two's complement low bits; computed in float so
// that no coordinate overflows an integer conversion.
int32_t LatticeCell(float value)
{
    if (!std::isfinite(value))
    {
        return 0;
    }
    return static_cast<int32_t>(std::fmod(std::trunc(value), 256.0f));
}

}  // namespace

void STurbulenceNoise::Init(SHashRandom& random, int32_t requestedSlices)
{
    for (int32_t entry = 0; entry < 256; ++entry)
    {
        m_BaseGradients[entry] = DrawUnitVector(random);
        m_RotationAxes[entry] = DrawUnitVector(random);
        m_CurrentGradients[entry] = m_BaseGradients[entry];
        m_AngularSpeeds[entry] = random.NextUnitFloat() * kPi + kPi;
        m_Permutation[entry] = static_cast<uint8_t>(entry);
    }
    for (uint32_t count = 2; count <= 256; ++count)
    {
        const uint32_t other = random.NextInt() % count;
        std::swap(m_Permutation[count - 1], m_Permutation[other]);
    }

    m_NextSlice = 0;
    m_SliceCount = ToSliceCount(requestedSlices);
    for (int32_t slice = 0; slice < m_SliceCount; ++slice)
    {
        Advance(0.0f);
    }
}

void STurbulenceNoise::Advance(float time)
{
    if (m_SliceCount <= 0)
    {
        return;  // not initialised
    }
    const int32_t slice = m_NextSlice % m_SliceCount;
    const int32_t sliceSize = 256 / m_SliceCount;
    const int32_t first = slice * sliceSize;
    for (int32_t entry = first; entry < first + sliceSize; ++entry)
    {
        const CVector3f& axis = m_RotationAxes[entry];
        const CMatrix3x3f rotation =
            MakeAxisAngleRotation(CVector4f{axis.x, axis.y, axis.z, time * m_AngularSpeeds[entry]});
        m_CurrentGradients[entry] = m_BaseGradients[entry] * rotation;
    }
    m_NextSlice = slice + 1;
}

float STurbulenceNoise::Evaluate(float a, float b, float c) const
{
    const int32_t cellA = LatticeCell(a);
    const int32_t cellB = LatticeCell(b);
    const int32_t cellC = LatticeCell(c);
    const float fractionA = std::fabs(a - std::trunc(a));
    const float fractionB = std::fabs(b - std::trunc(b));
    const float fractionC = std::fabs(c - std::trunc(c));

    float sum = 0.0f;
    for (int32_t da = 0; da < 2; ++da)
    {
        for (int32_t db = 0; db < 2; ++db)
        {
            for (int32_t dc = 0; dc < 2; ++dc)
            {
                const uint8_t hashA = m_Permutation[(cellA + da) & 255];
                const uint8_t hashB = m_Permutation[(hashA + ((cellB + db) & 255)) & 255];
                const uint8_t hash = m_Permutation[(hashB + ((cellC + dc) & 255)) & 255];
                const CVector3f& gradient = m_CurrentGradients[hash];
                const float dot = (fractionA - static_cast<float>(da)) * gradient.x +
                                  (fractionB - static_cast<float>(db)) * gradient.y +
                                  (fractionC - static_cast<float>(dc)) * gradient.z;
                const float weight = (da ? fractionA : 1.0f - fractionA) * (db ? fractionB : 1.0f - fractionB) *
                                     (dc ? fractionC : 1.0f - fractionC);
                sum += weight * dot;
            }
        }
    }
    return sum;
}

void STurbulenceNoise::AddTurbulence(const void* positions, int32_t count, int32_t positionStride, void* outputs,
                                     int32_t outputStride, float strength) const
{
    if (positions == nullptr || outputs == nullptr)
    {
        return;
    }
    const auto* positionBytes = static_cast<const unsigned char*>(positions);
    auto* outputBytes = static_cast<unsigned char*>(outputs);
    for (int32_t index = 0; index < count; ++index)
    {
        float position[3];
        std::memcpy(position, positionBytes + static_cast<intptr_t>(index) * positionStride, sizeof(position));
        const float x = position[0];
        const float y = position[1];
        const float z = position[2];

        const float nx = Evaluate(x, y, z);
        const float ny = Evaluate(y + 31.416f, z - 47.853f, x + 12.793f);
        const float nz = Evaluate(z - 233.145f, x - 113.408f, y - 185.31f);
        const float lengthSquared = nx * nx + ny * ny + nz * nz;
        // No direction where all three samples vanish (lattice points); such a record gets nothing added.
        if (lengthSquared == 0.0f)
        {
            continue;
        }
        const float length = std::sqrt(lengthSquared);

        unsigned char* output = outputBytes + static_cast<intptr_t>(index) * outputStride;
        float value[3];
        std::memcpy(value, output, sizeof(value));
        value[0] += strength * (nx / length);
        value[1] += strength * (ny / length);
        value[2] += strength * (nz / length);
        std::memcpy(output, value, sizeof(value));
    }
}

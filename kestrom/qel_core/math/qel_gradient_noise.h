// Animated 3D gradient noise that turns positions into pseudo-random unit directions (particle turbulence).
#pragma once

#include "math/qel_hash_random.h"
#include "math/qel_vector.h"

#include <cstdint>

// Lattice gradient noise over a shuffled permutation with 256 random unit gradients that rotate about their own
// axes as time passes; owned by value, zero until Init.
struct STurbulenceNoise
{
    // Fills the field from the generator, whose position advances by the draws made. The slice count is the request
    // clamped to 1..256 and raised to the next divisor of 256.
    void Init(SHashRandom& random, int32_t requestedSlices);
    // Re-rotates the next slice of the gradients to the given time.
    void Advance(float time);
    // For each record adds strength times the unit direction at its position (three floats at the start of the
    // position record) to the three floats at the start of the output record.
    void AddTurbulence(const void* positions, int32_t count, int32_t positionStride, void* outputs,
                       int32_t outputStride, float strength) const;
    // The scalar noise at one point.
    float Evaluate(float a, float b, float c) const;

    uint8_t m_Permutation[256] = {};
    CVector3f m_CurrentGradients[256] = {};
    CVector3f m_BaseGradients[256] = {};
    CVector3f m_RotationAxes[256] = {};
    // Radians per unit of time, in pi..2 pi.
    float m_AngularSpeeds[256] = {};
    int32_t m_SliceCount = 0;
    int32_t m_NextSlice = 0;
};

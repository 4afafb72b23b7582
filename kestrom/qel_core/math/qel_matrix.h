// 3 x 3 and 4 x 4 float matrices for row vectors: v' = v * M, stored row by row, translation in the fourth row.
#pragma once

#include "math/qel_vector.h"

struct CMatrix3x3f
{
    float m[3][3] = {};

    static constexpr CMatrix3x3f Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
};

struct CMatrix4x4f
{
    float m[4][4] = {};

    static constexpr CMatrix4x4f Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
};

// Row-vector products.
CVector3f operator*(const CVector3f& row, const CMatrix3x3f& matrix);
CVector4f operator*(const CVector4f& row, const CMatrix4x4f& matrix);
CMatrix4x4f operator*(const CMatrix4x4f& left, const CMatrix4x4f& right);

// Rotation about a unit axis by an angle in radians: a row vector times the result is the vector rotated
// right-handedly about the axis. The axis is used as given (callers pass unit vectors).
CMatrix3x3f MakeAxisAngleRotation(const CVector4f& axisAngle);

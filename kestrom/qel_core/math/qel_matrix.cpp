#include "math/qel_matrix.h"

#include <cmath>

CVector3f operator*(const CVector3f& row, const CMatrix3x3f& matrix)
{
    const auto& m = matrix.m;
    return {row.x * m[0][0] + row.y * m[1][0] + row.z * m[2][0], row.x * m[0][1] + row.y * m[1][1] + row.z * m[2][1],
            row.x * m[0][2] + row.y * m[1][2] + row.z * m[2][2]};
}

CVector4f operator*(const CVector4f& row, const CMatrix4x4f& matrix)
{
    const auto& m = matrix.m;
    return {row.x * m[0][0] + row.y * m[1][0] + row.z * m[2][0] + row.w * m[3][0],
            row.x * m[0][1] + row.y * m[1][1] + row.z * m[2][1] + row.w * m[3][1],
            row.x * m[0][2] + row.y * m[1][2] + row.z * m[2][2] + row.w * m[3][2],
            row.x * m[0][3] + row.y * m[1][3] + row.z * m[2][3] + row.w * m[3][3]};
}

CMatrix4x4f operator*(const CMatrix4x4f& left, const CMatrix4x4f& right)
{
    CMatrix4x4f result;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            result.m[row][column] = left.m[row][0] * right.m[0][column] + left.m[row][1] * right.m[1][column] +
                                    left.m[row][2] * right.m[2][column] + left.m[row][3] * right.m[3][column];
        }
    }
    return result;
}

CMatrix3x3f MakeAxisAngleRotation(const CVector4f& axisAngle)
{
    const float ax = axisAngle.x;
    const float ay = axisAngle.y;
    const float az = axisAngle.z;
    const float c = std::cos(axisAngle.w);
    const float s = std::sin(axisAngle.w);
    const float g = 1.0f - c;

    CMatrix3x3f result;
    result.m[0][0] = g * ax * ax + c;
    result.m[0][1] = g * ax * ay + s * az;
    result.m[0][2] = g * ax * az - s * ay;
    result.m[1][0] = g * ax * ay - s * az;
    result.m[1][1] = g * ay * ay + c;
    result.m[1][2] = g * ay * az + s * ax;
    result.m[2][0] = g * ax * az + s * ay;
    result.m[2][1] = g * ay * az - s * ax;
    result.m[2][2] = g * az * az + c;
    return result;
}

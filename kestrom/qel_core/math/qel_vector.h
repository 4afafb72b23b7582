// Small fixed-size vectors shared by the engine's math, geometry and graphics code.
#pragma once

#include <cmath>
#include <cstdint>

struct CVector2i
{
    int32_t x = 0;
    int32_t y = 0;

    constexpr bool operator==(const CVector2i&) const = default;
};

struct CVector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr bool operator==(const CVector2f&) const = default;

    constexpr CVector2f operator+(const CVector2f& other) const { return {x + other.x, y + other.y}; }
    constexpr CVector2f operator-(const CVector2f& other) const { return {x - other.x, y - other.y}; }
    constexpr CVector2f operator*(float scale) const { return {x * scale, y * scale}; }
    constexpr float Dot(const CVector2f& other) const { return x * other.x + y * other.y; }
    constexpr float LengthSquared() const { return x * x + y * y; }
    float Length() const { return std::sqrt(LengthSquared()); }
};

struct CVector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr bool operator==(const CVector3f&) const = default;

    constexpr CVector3f operator+(const CVector3f& other) const { return {x + other.x, y + other.y, z + other.z}; }
    constexpr CVector3f operator-(const CVector3f& other) const { return {x - other.x, y - other.y, z - other.z}; }
    constexpr CVector3f operator-() const { return {-x, -y, -z}; }
    constexpr CVector3f operator*(float scale) const { return {x * scale, y * scale, z * scale}; }
    constexpr CVector3f operator/(float divisor) const { return {x / divisor, y / divisor, z / divisor}; }
    constexpr float Dot(const CVector3f& other) const { return x * other.x + y * other.y + z * other.z; }
    constexpr CVector3f Cross(const CVector3f& other) const
    {
        return {y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x};
    }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
};

struct CVector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr bool operator==(const CVector4f&) const = default;
};

// Editable one-dimensional curves over 0..1: control points read from and written to the script format, sampled
// linearly or as a Catmull-Rom spline.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_vector.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ECurveType : int32_t
{
    Linear = 0,
    Bezier = 1,
    CatmullRom = 2,
};

class CQelCurve : public CPersistent
{
public:
    explicit CQelCurve(int32_t curveType = static_cast<int32_t>(ECurveType::Linear));

    bool operator==(const CQelCurve& other) const;

    void WriteMembers(CWriter& writer) const override;
    // Entered with the reader on the curve's value: a plain number gives the single point (0, number), a block
    // of point blocks appends its points.
    bool Read(CReader& reader) override;

    // By type; types without an evaluation give 0.
    float Evaluate(float x) const;
    // Holds the end values outside the points.
    float EvaluateLinear(float x) const;
    // Extrapolates outside the points through mirrored end points.
    float EvaluateCatmullRom(float x) const;

    // In reading order, meant to be ascending in x.
    CQelArray<CVector2f> points;
    int32_t type;
    // Clamp the y of points read from script into 0..1 as well as their x.
    bool clampValues;

private:
    void ReadPoint(CReader& reader);
    void AddReadPoint(CVector2f point, CReader& reader);
};

const char* CurveTypeToString(int32_t curveType);
// Exact texts; any other text gives CatmullRom.
ECurveType CurveTypeFromString(const std::string& text);
// In the order of the type chooser: "Linear", "Catmull-Rom", "Bezier".
void AddCurveTypeNames(std::vector<std::string>& names);
// Clamps into 0..1 and logs the place of a value outside.
void ClampCurveCoordinate(float& value, CReader& reader);

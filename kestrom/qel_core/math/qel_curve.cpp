#include "math/qel_curve.h"

#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "system/qel_system_utils.h"

namespace
{
constexpr int32_t kTokenX = 32;
constexpr int32_t kTokenY = 33;

// type, text
struct SCurveTypeName
{
    ECurveType m_Type;
    const char* m_Text;
};
// In the order of the type chooser, which is also the order texts are matched in.
const SCurveTypeName kCurveTypeNames[] = {
    {ECurveType::Linear, "Linear"},
    {ECurveType::CatmullRom, "Catmull-Rom"},
    {ECurveType::Bezier, "Bezier"},
};

// The next token with scripted variables resolved; false at the end of the input.
bool NextResolvedToken(CReader& reader)
{
    CLexer* lexer = reader.GetLexer();
    if (lexer->NextToken() == 0)
        return false;
    if (lexer->GetCurrentToken().GetText()[0] == '@')
        lexer->GetCurrentToken() = reader.ResolveValueToken();
    return true;
}
}  // namespace

CQelCurve::CQelCurve(int32_t curveType) : type(curveType), clampValues(false)
{
}

bool CQelCurve::operator==(const CQelCurve& other) const
{
    if (points.GetSize() != other.points.GetSize() || type != other.type || clampValues != other.clampValues)
        return false;
    for (int32_t index = 0; index < points.GetSize(); ++index)
    {
        if (!(points[index] == other.points[index]))
            return false;
    }
    return true;
}

void CQelCurve::WriteMembers(CWriter& writer) const
{
    for (const CVector2f& point : points)
    {
        writer.WriteIndent();
        writer.OpenInlineBlock();
        writer.WriteToken(kTokenX);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteToken(SCRIPT_TOKEN_EQUALS);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteFloat(point.x);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteToken(kTokenY);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteToken(SCRIPT_TOKEN_EQUALS);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.WriteFloat(point.y);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
        writer.CloseInlineBlock();
    }
}

bool CQelCurve::Read(CReader& reader)
{
    const size_t errorsBefore = reader.GetErrors().size();
    const SScriptToken& value = reader.GetValue();
    if (value.m_Type == SCRIPT_TOKEN_NUMBER)
    {
        points.Clear();
        const CFixedPoint parsed = ParseFixedPoint(value.GetText());
        AddReadPoint(CVector2f{0.0f, static_cast<float>(static_cast<double>(parsed.GetRaw()) / 1000.0)}, reader);
        return true;
    }
    if (value.m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    while (NextResolvedToken(reader))
    {
        const int32_t tokenType = reader.GetLexer()->GetCurrentToken().m_Type;
        if (tokenType == SCRIPT_TOKEN_CLOSE_BRACE)
            break;
        if (tokenType != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportUnexpectedToken();
            reader.SkipToBlockEnd();
            break;
        }
        ReadPoint(reader);
    }
    return reader.GetErrors().size() == errorsBefore;
}

void CQelCurve::ReadPoint(CReader& reader)
{
    CVector2f point;
    for (int32_t next = reader.PeekType(); next != SCRIPT_TOKEN_CLOSE_BRACE && next != SCRIPT_TOKEN_END;
         next = reader.PeekType())
    {
        reader.ReadNext();
        if (!reader.HasOperator())
        {
            // A word without "=" took the token after it along; when that was the point's "}", it still has to
            // end the point rather than let the point run on into the rest of the file.
            reader.ReportErrorAndSkip("Unexpected token");
            SScriptToken& taken = reader.GetLexer()->GetCurrentToken();
            if (taken.m_Type == SCRIPT_TOKEN_CLOSE_BRACE && !reader.GetLexer()->HasLookAhead())
                reader.GetLexer()->SetLookAhead(1);
            continue;
        }
        const int32_t key = reader.GetKey().m_Type;
        if (key == kTokenX || key == kTokenY)
        {
            float& coordinate = key == kTokenX ? point.x : point.y;
            // A block in place of the number is skipped whole, so that its words are not read as the point's.
            if (!reader.GetFloatValue(coordinate))
                reader.SkipIfBlock();
            if (key == kTokenX)
            {
                for (const CVector2f& earlier : points)
                {
                    if (earlier.x > point.x)
                    {
                        QEL_LOG_ERROR("Curve has unordered points. Each point's x-component should be greater than or "
                                      "equal to the previous point. %s",
                                      reader.GetErrorPosition().c_str());
                        break;
                    }
                }
            }
        }
        else
        {
            reader.ReportErrorAndSkip("Unexpected token");
        }
    }
    // The point's "}", or nothing at the end of the input.
    reader.GetLexer()->NextToken();
    AddReadPoint(point, reader);
}

void CQelCurve::AddReadPoint(CVector2f point, CReader& reader)
{
    ClampCurveCoordinate(point.x, reader);
    if (clampValues)
        ClampCurveCoordinate(point.y, reader);
    points.Add(point);
}

float CQelCurve::Evaluate(float x) const
{
    switch (static_cast<ECurveType>(type))
    {
    case ECurveType::Linear: return EvaluateLinear(x);
    case ECurveType::CatmullRom: return EvaluateCatmullRom(x);
    default: return 0.0f;
    }
}

float CQelCurve::EvaluateLinear(float x) const
{
    const int32_t count = points.GetSize();
    if (count == 0)
        return 0.0f;
    for (int32_t index = 0; index < count; ++index)
    {
        const CVector2f& next = points[index];
        if (next.x > x)
        {
            if (index == 0)
                return next.y;
            // previous.x <= x < next.x, so the width is never zero.
            const CVector2f& previous = points[index - 1];
            return (x - previous.x) / (next.x - previous.x) * (next.y - previous.y) + previous.y;
        }
    }
    return points[count - 1].y;
}

float CQelCurve::EvaluateCatmullRom(float x) const
{
    const int32_t count = points.GetSize();
    if (count < 2)
        return 0.0f;
    // The end points mirrored through the first and last point stand in for the missing neighbours.
    const CVector2f before = points[0] * 2.0f - points[1];
    const CVector2f after = points[count - 1] * 2.0f - points[count - 2];
    auto at = [&](int32_t index) -> CVector2f {
        if (index < 0)
            return before;
        if (index >= count)
            return after;
        return points[index];
    };

    int32_t segment = 0;
    while (segment < count && x >= points[segment].x)
        ++segment;

    const CVector2f a = at(segment - 2);
    const CVector2f b = at(segment - 1);
    const CVector2f c = at(segment);
    const CVector2f d = at(segment + 1);
    const float width = c.x - b.x;
    float t;
    if (width == 0.0f)
    {
        // Only an end segment can have no width, when the first two or the last two points share their x:
        // hold the value of the real point of that segment instead of dividing by zero.
        t = segment == 0 ? 1.0f : 0.0f;
    }
    else
    {
        t = (x - b.x) / width;
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * ((-t3 + 2.0f * t2 - t) * a.y + (3.0f * t3 - 5.0f * t2 + 2.0f) * b.y +
                   (-3.0f * t3 + 4.0f * t2 + t) * c.y + (t3 - t2) * d.y);
}

const char* CurveTypeToString(int32_t curveType)
{
    for (const SCurveTypeName& name : kCurveTypeNames)
    {
        if (static_cast<int32_t>(name.m_Type) == curveType)
            return name.m_Text;
    }
    return "UNSUPPORTED_TYPE";
}

ECurveType CurveTypeFromString(const std::string& text)
{
    for (const SCurveTypeName& name : kCurveTypeNames)
    {
        if (text == name.m_Text)
            return name.m_Type;
    }
    return ECurveType::CatmullRom;
}

void AddCurveTypeNames(std::vector<std::string>& names)
{
    for (const SCurveTypeName& name : kCurveTypeNames)
        names.emplace_back(name.m_Text);
}

void ClampCurveCoordinate(float& value, CReader& reader)
{
    if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    else
        return;
    QEL_LOG_ERROR("Curve point has values outside of the allowed 0.0-1.0 range. %s", reader.GetErrorPosition().c_str());
}

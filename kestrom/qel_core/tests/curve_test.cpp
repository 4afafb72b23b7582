#include "math/qel_curve.h"
#include "qel_testing.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using scripttest::CScriptSource;
using scripttest::Key;

// Owners keep a curve under a key of their own, next to other members.
struct SCurveOwner : public CPersistent
{
    CQelCurve m_Curve;
    std::string m_Name;

    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyToken(Key("curve"));
        m_Curve.Write(writer);
        writer.WriteKeyTokenString(Key("name"), m_Name);
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == Key("curve"))
            return m_Curve.Read(reader);
        if (key == Key("name"))
            return reader.GetStringValue(m_Name);
        return CPersistent::ReadMember(reader, key);
    }
};

CQelCurve MakeCurve(std::initializer_list<CVector2f> points, ECurveType type = ECurveType::Linear)
{
    CQelCurve curve(static_cast<int32_t>(type));
    for (const CVector2f& point : points)
        curve.points.Add(point);
    return curve;
}

std::vector<CVector2f> Points(const CQelCurve& curve)
{
    return std::vector<CVector2f>(curve.points.begin(), curve.points.end());
}

class CCurveReadTest : public CRecordingLoggerTest
{
protected:
    // Reads the text into the owner, which may hold points already.
    bool Read(const std::string& text, SCurveOwner& owner)
    {
        CScriptSource source(text, false);
        return owner.Read(source.Reader());
    }

    int Errors(const std::string& part) const { return m_Log.Count(LOG_KESTROM_ERROR, part); }
};

// ---------------------------------------------------------------------------------------------------------
// Writing and reading back

TEST(CQelCurveWriteTest, TextFormHasOnePointPerLine)
{
    SCurveOwner owner;
    owner.m_Curve = MakeCurve({{0.0f, 0.25f}, {1.0f, 1.0f}});
    owner.m_Name = "density";

    EXPECT_EQ(scripttest::WriteObject(FILE_MODE_TEXT, owner), "curve={\n"
                                                              "\t{ x = 0.000000 y = 0.250000 }\n"
                                                              "\t{ x = 1.000000 y = 1.000000 }\n"
                                                              "}\n"
                                                              "name=\"density\"\n");
}

TEST(CQelCurveWriteTest, EmptyCurveIsAnEmptyBlock)
{
    SCurveOwner owner;
    EXPECT_EQ(scripttest::WriteObject(FILE_MODE_TEXT, owner), "curve={\n}\nname=\"\"\n");
}

TEST(CQelCurveWriteTest, TextAndBinaryFormsReadBackTheSamePoints)
{
    CScopedRecordingLogger log;
    const CQelCurve curves[] = {
        MakeCurve({}),
        MakeCurve({{0.5f, 0.5f}}),
        MakeCurve({{0.0f, 0.0f}, {0.25f, 0.75f}, {0.5f, 0.125f}, {1.0f, 1.0f}}),
        // Unclamped y and coincident x survive as they are.
        MakeCurve({{0.0f, -2.5f}, {0.375f, 4.0f}, {0.375f, 0.0f}}),
    };
    for (const int32_t mode : {FILE_MODE_TEXT, FILE_MODE_RAW})
    {
        for (const CQelCurve& curve : curves)
        {
            SCurveOwner original;
            original.m_Curve = curve;
            original.m_Name = "after";

            SCurveOwner copy;
            CScriptSource source(scripttest::WriteObject(mode, original), mode == FILE_MODE_RAW);
            EXPECT_TRUE(copy.Read(source.Reader())) << log.Dump();
            EXPECT_TRUE(copy.m_Curve == curve) << "mode " << mode << ", " << curve.points.GetSize() << " points";
            EXPECT_EQ(copy.m_Name, "after");
        }
    }
    EXPECT_TRUE(log.GetTexts(LOG_KESTROM_ERROR).empty()) << log.Dump();
}

TEST(CQelCurveTest, EqualityComparesPointsTypeAndClamping)
{
    const CQelCurve base = MakeCurve({{0.0f, 0.0f}, {1.0f, 0.5f}});
    EXPECT_TRUE(base == MakeCurve({{0.0f, 0.0f}, {1.0f, 0.5f}}));
    EXPECT_FALSE(base == MakeCurve({{0.0f, 0.0f}, {1.0f, 0.25f}}));
    EXPECT_FALSE(base == MakeCurve({{0.0f, 0.0f}}));
    EXPECT_FALSE(base == MakeCurve({{0.0f, 0.0f}, {1.0f, 0.5f}}, ECurveType::CatmullRom));
    CQelCurve clamped = base;
    clamped.clampValues = true;
    EXPECT_FALSE(base == clamped);
    const CQelCurve withNan = MakeCurve({{0.0f, std::numeric_limits<float>::quiet_NaN()}});
    EXPECT_FALSE(withNan == withNan);
}

// ---------------------------------------------------------------------------------------------------------
// Reading

TEST_F(CCurveReadTest, PlainValueReplacesThePointsByOne)
{
    SCurveOwner owner;
    owner.m_Curve = MakeCurve({{0.0f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_TRUE(Read("curve = 0.25", owner));
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{0.0f, 0.25f}}));

    EXPECT_TRUE(Read("curve = 1.5", owner));
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{0.0f, 1.5f}}));
    owner.m_Curve.clampValues = true;
    EXPECT_TRUE(Read("curve = 1.5", owner));
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{0.0f, 1.0f}}));
    EXPECT_EQ(Errors("Curve point has values outside of the allowed 0.0-1.0 range.  file: test.txt line: 1"), 1)
        << m_Log.Dump();
}

TEST_F(CCurveReadTest, BlockAppendsAndMissingCoordinatesAreZero)
{
    SCurveOwner owner;
    owner.m_Curve = MakeCurve({{0.0f, 0.5f}});
    EXPECT_TRUE(Read("curve = {\n { x = 0.5 }\n { y = 0.75 }\n { }\n { y = 1 x = 1 }\n}\nname = next", owner))
        << m_Log.Dump();
    EXPECT_EQ(Points(owner.m_Curve),
              (std::vector<CVector2f>{{0.0f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.75f}, {0.0f, 0.0f}, {1.0f, 1.0f}}));
    EXPECT_EQ(owner.m_Name, "next");
    // Order is checked where a point names its x; points without one are not compared.
    EXPECT_EQ(Errors("Curve has unordered points"), 0) << m_Log.Dump();
}

TEST_F(CCurveReadTest, ScriptedVariablesAreResolved)
{
    SCurveOwner owner;
    EXPECT_TRUE(Read("@low = 0.25\ncurve = { { x = @low y = @[low * 2] } }", owner)) << m_Log.Dump();
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{0.25f, 0.5f}}));
}

TEST_F(CCurveReadTest, OutOfRangeCoordinatesAreClampedWithOneMessageEach)
{
    SCurveOwner owner;
    EXPECT_TRUE(Read("curve = {\n { x = 1.5 y = -2 }\n}", owner));
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{1.0f, -2.0f}}));
    EXPECT_EQ(Errors("Curve point has values outside of the allowed 0.0-1.0 range.  file: test.txt line: 2"), 1)
        << m_Log.Dump();

    m_Log.Clear();
    SCurveOwner clamped;
    clamped.m_Curve.clampValues = true;
    EXPECT_TRUE(Read("curve = {\n { x = 1.5 y = -2 }\n { x = -0.5 y = 0.5 }\n}", clamped));
    EXPECT_EQ(Points(clamped.m_Curve), (std::vector<CVector2f>{{1.0f, 0.0f}, {0.0f, 0.5f}}));
    EXPECT_EQ(Errors("Curve point has values outside of the allowed 0.0-1.0 range."), 3) << m_Log.Dump();
}

TEST_F(CCurveReadTest, UnorderedPointsAreLoggedOnceAndKeptInOrder)
{
    SCurveOwner owner;
    EXPECT_TRUE(Read("curve = {\n { x = 0.5 y = 1 }\n { x = 0.2 y = 0 }\n { x = 0.7 y = 1 }\n}", owner));
    EXPECT_EQ(Points(owner.m_Curve), (std::vector<CVector2f>{{0.5f, 1.0f}, {0.2f, 0.0f}, {0.7f, 1.0f}}));
    EXPECT_EQ(Errors("Curve has unordered points. Each point's x-component should be greater than or equal to the "
                     "previous point.  file: test.txt line: 3"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(Errors("Curve has unordered points"), 1);
}

// Bad curves give a log line and never take the owner's other members with them.
TEST_F(CCurveReadTest, MalformedCurvesAreRefusedWithALogLine)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Message;
        std::vector<CVector2f> m_Points;
    };
    const SCase cases[] = {
        {"curve = { 0.5 }", "Unexpected token", {}},
        {"curve = { { x = 0.5 y = 0.5 } 0.5 { x = 1 y = 1 } }", "Unexpected token", {{0.5f, 0.5f}}},
        {"curve = { { x = abc y = 0.5 } }", "Malformed token", {{0.0f, 0.5f}}},
        {"curve = { { x = { 1 } y = 0.5 } }", "Malformed token", {{0.0f, 0.5f}}},
        {"curve = { { x = } }", "Malformed token", {{0.0f, 0.0f}}},
        {"curve = { { z = 1 x = 0.5 } }", "Unexpected token", {{0.5f, 0.0f}}},
        {"curve = { { z = { 1 2 } x = 0.5 } }", "Unexpected token", {{0.5f, 0.0f}}},
        {"curve = { { x 0.5 y = 0.5 } }", "Unexpected token", {{0.0f, 0.5f}}},
        // The word takes the point's "}" with it; the point still ends there.
        {"curve = { { 0.5 } { x = 1 } }", "Unexpected token", {{0.0f, 0.0f}, {1.0f, 0.0f}}},
        {"curve = \"0.5\"", "Malformed token", {}},
        {"curve = yes", "Malformed token", {}},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        SCurveOwner owner;
        EXPECT_FALSE(Read(std::string(c.m_Text) + "\nname = after", owner)) << c.m_Text;
        EXPECT_EQ(Points(owner.m_Curve), c.m_Points) << c.m_Text;
        EXPECT_EQ(owner.m_Name, "after") << c.m_Text << "\n" << m_Log.Dump();
        EXPECT_EQ(Errors(c.m_Message), 1) << c.m_Text << "\n" << m_Log.Dump();
        EXPECT_EQ(Errors("in file: \"test.txt\""), 1) << c.m_Text << "\n" << m_Log.Dump();
    }
}

TEST_F(CCurveReadTest, CutOffCurvesKeepWhatWasRead)
{
    for (const char* text :
         {"curve = {", "curve = { {", "curve = { { x = 0.5", "curve = { { x = 0.5 }", "curve = { { x"})
    {
        SCurveOwner owner;
        Read(text, owner);
        EXPECT_LE(owner.m_Curve.points.GetSize(), 1) << text;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Sampling

struct SSample
{
    float m_X;
    float m_Y;
};

void ExpectSamples(const CQelCurve& curve, std::initializer_list<SSample> samples, const char* what)
{
    for (const SSample& sample : samples)
        EXPECT_NEAR(curve.Evaluate(sample.m_X), sample.m_Y, 1e-5f) << what << " at x = " << sample.m_X;
}

TEST(CQelCurveSampleTest, LinearInterpolatesAndHoldsTheEnds)
{
    ExpectSamples(MakeCurve({}), {{-1.0f, 0.0f}, {0.5f, 0.0f}}, "no points");
    ExpectSamples(MakeCurve({{0.3f, 0.7f}}), {{-1.0f, 0.7f}, {0.3f, 0.7f}, {2.0f, 0.7f}}, "one point");
    ExpectSamples(MakeCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}),
                  {{0.5f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}}, "diagonal");
    ExpectSamples(MakeCurve({{0.2f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}}),
                  {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.35f, 0.5f}, {0.5f, 1.0f}, {0.75f, 0.75f}, {1.0f, 0.5f}, {1.5f, 0.5f}},
                  "three points");
    // A step: exactly at the shared x the value after the step.
    ExpectSamples(MakeCurve({{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}}),
                  {{0.25f, 0.0f}, {0.5f, 1.0f}, {0.75f, 1.0f}}, "step");
}

TEST(CQelCurveSampleTest, CatmullRomPassesThroughThePointsAndExtrapolates)
{
    ExpectSamples(MakeCurve({}, ECurveType::CatmullRom), {{0.5f, 0.0f}}, "no points");
    ExpectSamples(MakeCurve({{0.3f, 0.7f}}, ECurveType::CatmullRom), {{0.3f, 0.0f}}, "one point");
    // Between the points of a line the spline stays on it; outside, the mirrored end point is also its own outer
    // neighbour, so the extrapolation bends away.
    ExpectSamples(MakeCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}, ECurveType::CatmullRom),
                  {{0.5f, 0.5f},
                   {0.25f, 0.25f},
                   {0.0f, 0.0f},
                   {1.0f, 1.0f},
                   {-1.0f, -1.0f},
                   {2.0f, 2.0f},
                   {-0.5f, -0.5625f},
                   {1.5f, 1.5625f}},
                  "diagonal");
    ExpectSamples(MakeCurve({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}, ECurveType::CatmullRom),
                  {{0.0f, 0.0f}, {0.25f, 0.625f}, {0.5f, 1.0f}, {0.75f, 0.625f}, {1.0f, 0.0f}}, "arch");
    ExpectSamples(MakeCurve({{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}}, ECurveType::CatmullRom),
                  {{0.5f, 1.0f}, {1.0f, 1.0f}}, "step");
}

// The end segments between a point and its mirror have no width when the two end points share their x.
TEST(CQelCurveSampleTest, CatmullRomHoldsTheEndOfAZeroWidthEndSegment)
{
    const CQelCurve pair = MakeCurve({{0.2f, 0.3f}, {0.2f, 0.7f}}, ECurveType::CatmullRom);
    ExpectSamples(pair, {{0.1f, 0.3f}, {0.2f, 0.7f}, {0.9f, 0.7f}}, "pair");
    const CQelCurve sharedEnds =
        MakeCurve({{0.0f, 0.0f}, {0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.25f}, {1.0f, 1.0f}}, ECurveType::CatmullRom);
    ExpectSamples(sharedEnds, {{-0.5f, 0.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}}, "shared ends");
    for (float x = -1.0f; x <= 2.0f; x += 0.125f)
        EXPECT_TRUE(std::isfinite(sharedEnds.Evaluate(x))) << x;
}

TEST(CQelCurveSampleTest, EvaluateGoesByType)
{
    CQelCurve curve = MakeCurve({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 0.5f);
    curve.type = static_cast<int32_t>(ECurveType::CatmullRom);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 0.625f);
    for (const int32_t type : {1, 7, -1})
    {
        curve.type = type;
        EXPECT_EQ(curve.Evaluate(0.25f), 0.0f) << type;
    }
}

TEST(CQelCurveTypeTest, TextsBothWays)
{
    struct SCase
    {
        int32_t m_Type;
        const char* m_Text;
    };
    const SCase toText[] = {
        {0, "Linear"}, {1, "Bezier"}, {2, "Catmull-Rom"}, {7, "UNSUPPORTED_TYPE"}, {-1, "UNSUPPORTED_TYPE"},
    };
    for (const SCase& c : toText)
        EXPECT_STREQ(CurveTypeToString(c.m_Type), c.m_Text) << c.m_Type;

    const SCase fromText[] = {{0, "Linear"}, {1, "Bezier"}, {2, "Catmull-Rom"},      {2, "catmull-rom"},
                              {2, "linear"}, {2, ""},       {2, "Unreadable String"}};
    for (const SCase& c : fromText)
        EXPECT_EQ(static_cast<int32_t>(CurveTypeFromString(c.m_Text)), c.m_Type) << c.m_Text;

    std::vector<std::string> names{"first"};
    AddCurveTypeNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "Linear", "Catmull-Rom", "Bezier"}));
}
}  // namespace

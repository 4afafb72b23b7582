#include "gfx_types.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using TParse = void (*)(const char*, int32_t*);

int32_t ParseFilter(const char* name, int32_t* out)
{
    return ParseFilterType(name, out);
}
int32_t ParseSample(const char* name, int32_t* out)
{
    return ParseSampleMode(name, out);
}
}  // namespace

TEST(StateNames, NamesGiveTheirCodesInAnyCase)
{
    struct SCase
    {
        TParse m_Parse;
        const char* m_Name;
        int32_t m_Code;
    };
    const SCase cases[] = {
        {[](const char* n, int32_t* o) { ParseFilter(n, o); }, "LINEAR", 1},
        {[](const char* n, int32_t* o) { ParseFilter(n, o); }, "Linear", 1},
        {[](const char* n, int32_t* o) { ParseFilter(n, o); }, "point", 0},
        {[](const char* n, int32_t* o) { ParseSample(n, o); }, "Mirror_Once", 4},
        {[](const char* n, int32_t* o) { ParseSample(n, o); }, "mirror", 1},
        {[](const char* n, int32_t* o) { ParseSample(n, o); }, "BORDER", 3},
        {ParseTextureType, "cube", 4},
        {ParseTextureType, "3d", 3},
        {ParseTextureType, "2DArray", 2},
        {ParseBlendFactor, "inv_src1_alpha", 16},
        {ParseBlendFactor, "SRC_ALPHA_SAT", 10},
        {ParseBlendOp, "reverse_subtract", 2},
        {ParseComparison, "less", 4},
        {ParseComparison, "always", 1},
        {ParseComparison, "never", 0},
        {ParseComparison, "Greater_Equal", 7},
        {ParseSamplerType, "compare", 1},
        {ParseStencilOp, "incr_sat", 3},
        {ParseStencilOp, "decr", 7},
        {ParseFillMode, "wireframe", 0},
        {ParseCullMode, "FRONT", 1},
    };
    CScopedRecordingLogger log;
    for (const SCase& c : cases)
    {
        int32_t code = -5;
        c.m_Parse(c.m_Name, &code);
        EXPECT_EQ(code, c.m_Code) << c.m_Name;
    }
    EXPECT_TRUE(log.GetText().empty()) << log.Dump();
    int32_t code = -5;
    EXPECT_EQ(ParseFilterType("point", &code), 0);
    EXPECT_EQ(ParseSampleMode("clamp", &code), 2);
}

TEST(StateNames, UnknownNamesAreLoggedAndChangeNothing)
{
    struct SCase
    {
        TParse m_Parse;
        const char* m_Name;
        const char* m_Message;
    };
    const SCase cases[] = {
        {[](const char* n, int32_t* o) { ParseFilter(n, o); }, "bilinear", "Invalid filter type: bilinear"},
        {[](const char* n, int32_t* o) { ParseSample(n, o); }, "mirr", "Invalid sample mode: mirr"},
        {ParseTextureType, "4d", "Invalid texture type: 4d"},
        {ParseBlendFactor, "two", "Invalid blend factor: two"},
        {ParseBlendOp, "mul", "Invalid blend operation: mul"},
        {ParseComparison, "lesser", "invalid comparison type: lesser"},
        {ParseSamplerType, "shadow", "invalid comparison type: shadow"},
        {ParseStencilOp, "flip", "invalid depth stencil type: flip"},
        {ParseFillMode, "points", "invalid rasterizer fill mode type: points"},
        {ParseCullMode, "both", "invalid rasterizer cull mode type: both"},
        // Whole names only, and the empty name matches nothing.
        {ParseStencilOp, "", "invalid depth stencil type: "},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        int32_t code = 77;
        c.m_Parse(c.m_Name, &code);
        EXPECT_EQ(code, 77) << c.m_Name;
        EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR), std::vector<std::string>{std::string(c.m_Message) + "\n"})
            << c.m_Name;
    }
    CScopedRecordingLogger log;
    int32_t code = 9;
    EXPECT_EQ(ParseFilterType("nearest", &code), -1);
    EXPECT_EQ(code, 9);
}

TEST(StateNames, WriteMasksAddTheirChannels)
{
    struct SCase
    {
        const char* m_Text;
        uint32_t m_Mask;
    };
    const SCase cases[] = {
        {"RED|BLUE", 5}, {"Red Green", 3}, {"rgba", 0}, {"allred", 15}, {"ALL", 15}, {"alpha", 8}, {"", 0},
    };
    CScopedRecordingLogger log;
    for (const SCase& c : cases)
    {
        uint32_t mask = 99;
        ParseColorWriteMask(c.m_Text, &mask);
        EXPECT_EQ(mask, c.m_Mask) << c.m_Text;
    }
    EXPECT_TRUE(log.GetText().empty()) << log.Dump();
}

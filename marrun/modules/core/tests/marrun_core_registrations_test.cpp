#include "marrun_core_registrations.h"

#include "defines_registry.h"
#include "files/virtualfilesystem.h"
#include "qel_testing.h"
#include "settings/qel_tweakable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Restores a console variable's value text when a test ends.
class CScopedTweakableRestore
{
public:
    explicit CScopedTweakableRestore(const char* name) : m_Variable(FindTweakable(name))
    {
        if (m_Variable)
            m_Saved = m_Variable->GetValueText();
    }
    ~CScopedTweakableRestore()
    {
        if (m_Variable)
            m_Variable->SetFromText(m_Saved);
        GetPendingTweakableValues().clear();
    }

private:
    CTweakable* m_Variable;
    std::string m_Saved;
};

TEST(CoreRegistrationsTest, CameraConsoleVariablesExistWithTheirDefaults)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Default;
    };
    const SCase kCases[] = {
        {"Camera.Restrictions", "1"},
        {"Camera.ForceDisableWrap", "0"},
        {"Camera.IterativeZoomFixup", "1"},
    };
    for (const SCase& c : kCases)
    {
        CTweakable* variable = FindTweakable(c.m_Name);
        ASSERT_NE(variable, nullptr) << c.m_Name;
        EXPECT_TRUE(variable->IsKind<CTweakableBool>()) << c.m_Name;
        EXPECT_EQ(variable->GetValueText(), c.m_Default) << c.m_Name;
    }
    CTweakable* threshold = FindTweakable("Camera.IterativeZoomFixupThreshold");
    ASSERT_NE(threshold, nullptr);
    ASSERT_TRUE(threshold->IsKind<CTweakableNumber<float>>());
    EXPECT_FLOAT_EQ(GetCameraIterativeZoomFixupThreshold(), 0.01f);
}

TEST(CoreRegistrationsTest, FixupThresholdTakesAnyFloat)
{
    CScopedTweakableRestore restore("Camera.IterativeZoomFixupThreshold");
    CTweakable* threshold = FindTweakable("camera.iterativezoomfixupthreshold");
    ASSERT_NE(threshold, nullptr);
    for (const float value : {-3.0e38f, -1.0f, 0.0f, 250.0f, 3.0e38f})
    {
        threshold->As<CTweakableNumber<float>>()->Set(value);
        EXPECT_EQ(GetCameraIterativeZoomFixupThreshold(), value);
    }
}

TEST(CoreRegistrationsTest, CommandLineValuesReachTheCameraSwitches)
{
    CScopedTweakableRestore restoreRestrictions("Camera.Restrictions");
    CScopedTweakableRestore restoreWrap("Camera.ForceDisableWrap");
    const char* argv[] = {"dravik", "-Camera.Restrictions=0", "-camera.forcedisablewrap"};
    ApplyTweakablesFromCommandLine(3, argv);
    EXPECT_FALSE(IsCameraRestrictionsOn());
    EXPECT_TRUE(IsCameraWrapForcedOff());
}

using CoreDefinesTest = CMountedFolderTest;

TEST_F(CoreDefinesTest, DefinesReadFromTheFilesAndAnswerLookups)
{
    m_Dir.WriteFile("common/defines/00_core.txt",
                    "NMarrunIcons = {\n\tICON_DEFAULT_NAME = \"icon_default\"\n\tICON_INVALID_NAME = \"icon_bad\"\n"
                    "\tMODIFIER_TEXT_ICON_SIZE = { 20 22 }\n\tMODIFIER_TEXT_ICON_OFFSET = { -1 3 }\n"
                    "\tMODIFIER_TEXT_ICON_FONT_SIZE = 18\n}\n"
                    "NMarrunEars = { RANGE_MIN = 5.5 RANGE_MAX = 120 }\n"
                    "NTextColoring = { POSITIVE = 'G' NEUTRAL = 89 NEGATIVE = 338 }\n"
                    "NMarrunSocial = {\n\tSOCIAL_CHAT_LOCAL_PLAYER_COLOR = { 0.1 0.2 0.3 1.0 }\n"
                    "\tSOCIAL_CHAT_FRIEND_COLOR = { 1 0.5 }\n}\n");
    LoadDefines();

    EXPECT_EQ(NMarrunIcons::ICON_DEFAULT_NAME, "icon_default");
    EXPECT_EQ(NMarrunIcons::ICON_INVALID_NAME, "icon_bad");
    EXPECT_EQ(NMarrunIcons::MODIFIER_TEXT_ICON_SIZE, (CVector2i{20, 22}));
    EXPECT_EQ(NMarrunIcons::MODIFIER_TEXT_ICON_OFFSET, (CVector2i{-1, 3}));
    EXPECT_EQ(NMarrunIcons::MODIFIER_TEXT_ICON_FONT_SIZE, 18);
    EXPECT_FLOAT_EQ(NMarrunEars::RANGE_MIN, 5.5f);
    EXPECT_FLOAT_EQ(NMarrunEars::RANGE_MAX, 120.0f);
    // A quoted character, a number, and a number cut to its low byte.
    EXPECT_EQ(NTextColoring::POSITIVE, 'G');
    EXPECT_EQ(NTextColoring::NEUTRAL, 'Y');
    EXPECT_EQ(NTextColoring::NEGATIVE, 338 & 0xFF);
    EXPECT_EQ(NMarrunSocial::SOCIAL_CHAT_LOCAL_PLAYER_COLOR, (CVector4f{0.1f, 0.2f, 0.3f, 1.0f}));
    // Two of four values: logged, and the colour stays as it was.
    EXPECT_EQ(NMarrunSocial::SOCIAL_CHAT_FRIEND_COLOR, (CVector4f{}));

    EXPECT_EQ(*GetDefine("NTextColoring", "POSITIVE").GetAs<uint8_t>(), 'G');
    EXPECT_EQ(*GetDefine("NMarrunEars", "RANGE_MAX").GetAs<float>(), 120.0f);
    EXPECT_EQ(*GetDefine("NMarrunSocial", "SOCIAL_CHAT_LOCAL_PLAYER_COLOR").GetAs<CVector4f>(),
              (CVector4f{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_EQ(*GetDefine("NMarrunIcons", "ICON_DEFAULT_NAME").GetAs<std::string>(), "icon_default");
}

// Each define hands out its value as an any-value of its own type: the console and the data system read it so.
TEST_F(CoreDefinesTest, DefinesGiveTheirValueAsAnAnyValueOfTheirType)
{
    NMarrunIcons::MODIFIER_TEXT_ICON_FONT_SIZE = 14;
    TDefineValue value;
    ASSERT_TRUE(FindDefine("NMarrunIcons", "MODIFIER_TEXT_ICON_FONT_SIZE", value));
    EXPECT_TRUE(value.EqualsValue(int32_t{14}));
    EXPECT_EQ(value.GetAs<float>(), nullptr);
    ASSERT_TRUE(FindDefine("NMarrunIcons", "ICON_INVALID_NAME", value));
    EXPECT_TRUE(value.Holds<std::string>());
    ASSERT_TRUE(FindDefine("NTextColoring", "NEUTRAL", value));
    EXPECT_TRUE(value.Holds<uint8_t>());
    ASSERT_TRUE(FindDefine("NMarrunIcons", "MODIFIER_TEXT_ICON_OFFSET", value));
    EXPECT_TRUE(value.Holds<CVector2i>());
    EXPECT_FALSE(FindDefine("NMarrunIcons", "NO_SUCH_DEFINE", value));
}

// Text colours: a number's low byte or a quoted character; a value that is neither clears the colour, a missing
// one keeps it.
TEST_F(CoreDefinesTest, TextColoursReadNumbersAndCharacters)
{
    struct SCase
    {
        const char* m_Value;
        uint8_t m_Expected;
        bool m_Logged;
    };
    const SCase kCases[] = {
        {"71", 71, false}, {"'G'", 71, false}, {"327", 71, false}, {"green", 0, true}, {"{ 71 }", 71, true},
    };
    for (const SCase& c : kCases)
    {
        m_Log.Clear();
        NTextColoring::POSITIVE = 71;
        m_Dir.WriteFile("common/defines/00_core.txt",
                        std::string("NTextColoring = { POSITIVE = ") + c.m_Value + " }\n");
        LoadDefines();
        EXPECT_EQ(NTextColoring::POSITIVE, c.m_Expected) << c.m_Value;
        EXPECT_EQ(
            m_Log.Count(LOG_KESTROM_ERROR, "Could not find define POSITIVE in table NTextColoring or wrong format"),
            c.m_Logged ? 1 : 0)
            << c.m_Value << m_Log.Dump();
    }
}

TEST_F(CoreDefinesTest, VectorsNeedTheirCountAndTheLastFileWins)
{
    NMarrunIcons::MODIFIER_TEXT_ICON_SIZE = CVector2i{4, 5};
    m_Dir.WriteFile("common/defines/00_core.txt", "NMarrunIcons = { MODIFIER_TEXT_ICON_SIZE = { 16 } }\n"
                                                  "NMarrunEars = { RANGE_MIN = 10 RANGE_MAX = 20 }\n");
    m_Dir.WriteFile("common/defines/10_mod.txt", "NMarrunEars = { RANGE_MIN = 12.5 }\n");
    LoadDefines();
    EXPECT_EQ(NMarrunIcons::MODIFIER_TEXT_ICON_SIZE, (CVector2i{4, 5}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "Malformed CVector2x in NMarrunIcons::MODIFIER_TEXT_ICON_SIZE, should have 2 values"),
              1)
        << m_Log.Dump();
    EXPECT_FLOAT_EQ(NMarrunEars::RANGE_MIN, 12.5f);
    EXPECT_FLOAT_EQ(NMarrunEars::RANGE_MAX, 20.0f);
}
}  // namespace

#include "script_color.h"

#include "link_registry.h"
#include "marrun_top_scope.h"
#include "math/qel_vector.h"
#include "named_color_database.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"
#include "trigger_description.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scripttest;

namespace
{
class ScriptColorTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Named.SetColor("crimson", CMarrunColor(0xFFDC143C));
        SetNamedColorDatabase(&m_Named);
    }
    void TearDown() override { SetNamedColorDatabase(nullptr); }

    // The value of a chain resolved from a colour scope.
    int64_t Channel(uint32_t argb, const char* chain)
    {
        CMarrunTopScope top;
        top.SetRoot(CScopeObjectReference::MakeColor(argb));
        CMarrunEventTarget target;
        target.ConstructFromText(chain, nullptr);
        CSavedEventTargets saved(&top);
        const CEventScope result = target.Resolve(top.GetRoot(), nullptr, &top, &saved, nullptr, false);
        EXPECT_EQ(result.GetType(), SCOPE_TYPE_VALUE) << chain;
        return result.m_Scope.GetValue().GetRaw();
    }

    // "is_color = <value>" in a top scope whose root is the scope.
    bool IsColor(const std::string& value, const CScopeObjectReference& root,
                 const CMarrunTopScope* withTargets = nullptr)
    {
        CAndTrigger trigger;
        CScript script("t = { is_color = " + value + " }");
        script.Reader().ReadNext();
        trigger.Read(script.Reader(), SCOPE_TYPE_COLOR);
        CMarrunTopScope top = withTargets ? *withTargets : CMarrunTopScope();
        top.SetRoot(root);
        return trigger.Evaluate(top);
    }

    CNamedColorDatabase m_Named;
};

TEST_F(ScriptColorTest, ChannelLinksGiveFractionsOfTheColour)
{
    struct SCase
    {
        uint32_t m_Color;
        const char* m_Link;
        int64_t m_Thousandths;
    };
    const SCase cases[] = {
        {0xFF804020, "red", 501},        {0xFF804020, "green", 250},       {0xFF804020, "blue", 125},
        {0xFFFF0000, "red", 1000},       {0x00010000, "red", 3},           {0xFF000000, "red", 0},
        {0xFFFF0000, "hue", 0},          {0xFFFF0000, "saturation", 1000}, {0xFFFF0000, "brightness", 1000},
        {0xFF00FF00, "hue", 333},        {0xFF0000FF, "hue", 666},         {0xFF808080, "saturation", 0},
        {0xFF808080, "brightness", 501},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Channel(c.m_Color, c.m_Link), c.m_Thousandths) << std::hex << c.m_Color << " " << c.m_Link;
    // Chains check the scope type; the link itself takes a scope that is no colour for opaque white.
    const SEventTargetLink link = GetLinkRegistry().CreateLink("red", nullptr, true);
    ASSERT_NE(link.m_Behavior, nullptr);
    SLinkResolveContext context;
    context.m_Current = CEventScope{Country(3), nullptr};
    context.m_Link = &link;
    EXPECT_EQ(link.m_Behavior->Resolve(context).m_Scope.GetValue().GetRaw(), 1000);
    EXPECT_EQ(link.m_Behavior->GetInputScopes(), ScopeTypeToMask(SCOPE_TYPE_COLOR));
    EXPECT_EQ(link.m_Behavior->GetOutputScopes(), ScopeTypeToMask(SCOPE_TYPE_VALUE));
}

TEST_F(ScriptColorTest, IsColorComparesAllFourBytes)
{
    const CScopeObjectReference red = CScopeObjectReference::MakeColor(0xFFFF0000);
    EXPECT_TRUE(IsColor("rgb { 255 0 0 }", red));
    EXPECT_FALSE(IsColor("rgb { 255 0 0 }", CScopeObjectReference::MakeColor(0x80FF0000)));
    EXPECT_TRUE(IsColor("rgb { 255 0 0 128 }", CScopeObjectReference::MakeColor(0x80FF0000)));
    EXPECT_TRUE(IsColor("hsv { 0 1 1 }", red));
    EXPECT_TRUE(IsColor("crimson", CScopeObjectReference::MakeColor(0xFFDC143C)));
    EXPECT_FALSE(IsColor("crimson", red));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    // Another colour scope, through an expression.
    CMarrunTopScope targets;
    targets.SaveEventTarget("banner", CScopeObjectReference::MakeColor(0xFFFF0000));
    EXPECT_TRUE(IsColor("scope:banner", red, &targets));

    // Outside a colour scope the trigger reports, once per evaluation, and fails.
    EXPECT_FALSE(IsColor("rgb { 255 0 0 }", Country(3)));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "is_color trigger [ Incorrect scope type for color trigger ]"), 1)
        << m_Log.Dump();
}

TEST_F(ScriptColorTest, NamedColoursWriteBackByNameAndConstantsInTheirOwnForm)
{
    struct SCase
    {
        const char* m_Value;
        const char* m_Written;
        bool m_Resolved;
    };
    const SCase cases[] = {
        {"crimson", "color=crimson", true},
        {"hsv { 0 1 1 }", "color=rgb { 255 0 0 }", true},
        {"{ 0 0 255 }", "color=rgb { 0 0 255 }", true},
        {"scope:banner", "color=scope:banner", false},
    };
    for (const SCase& c : cases)
    {
        CMarrunScriptColor color;
        CScript script(std::string("c = ") + c.m_Value);
        script.Reader().ReadNext();
        color.Read(script.Reader());
        EXPECT_EQ(color.IsResolved(), c.m_Resolved) << c.m_Value;
        std::string text = Write(color, false, "color");
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        EXPECT_EQ(text, c.m_Written) << c.m_Value;
    }
}

TEST_F(ScriptColorTest, AnExpressionStaysUnresolvedUntilItYieldsAColour)
{
    CMarrunScriptColor color;
    CScript script("c = scope:tint");
    script.Reader().ReadNext();
    color.Read(script.Reader());

    CMarrunTopScope top;
    top.SaveEventTarget("tint", CScopeObjectReference::MakeValue(CFixedPoint::FromInt(2)));
    color.Resolve(top);
    EXPECT_FALSE(color.IsResolved());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, " file: test.txt line: 1: Expected color, got value"), 1) << m_Log.Dump();

    top.SaveEventTarget("tint", CScopeObjectReference::MakeColor(0xFF112233));
    color.Resolve(top);
    ASSERT_TRUE(color.IsResolved());
    EXPECT_EQ(color.GetColor().GetColor(), 0xFF112233u);
    // Fixed for good.
    top.SaveEventTarget("tint", CScopeObjectReference::MakeColor(0xFF445566));
    color.Resolve(top);
    EXPECT_EQ(color.GetColor().GetColor(), 0xFF112233u);
}

TEST_F(ScriptColorTest, TooltipShowsTheNameAndASampleInTheColour)
{
    SetCurrentLanguage("l_english");
    const std::string texts = "\xEF\xBB\xBFl_english:\n"
                              " MARRUN_COLOR_TRIGGER:0 \"is $NAME$ $EXAMPLE$\"\n"
                              " MARRUN_COLOR_TRIGGER_NOT:0 \"is not $NAME$ $EXAMPLE$\"\n"
                              " MARRUN_COLOR_EXAMPLE:0 \"sample\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "colors_l_english.yml", false);
    CMarrunColorTrigger trigger;
    CScript script("is_color = crimson");
    script.Reader().ReadNext();
    trigger.Read(script.Reader(), SCOPE_TYPE_COLOR);
    CMarrunTopScope top;
    CSavedEventTargets saved(&top);
    const CVector4f crimson{0xDC / 255.0f, 0x14 / 255.0f, 0x3C / 255.0f, 1.0f};
    EXPECT_EQ(trigger.GetTooltipLine(top.GetRoot(), nullptr, top, saved, false, 0),
              "is crimson " + MakeColoredText(crimson, "sample"));
    EXPECT_EQ(trigger.GetTooltipLine(top.GetRoot(), nullptr, top, saved, true, 0),
              "is not crimson " + MakeColoredText(crimson, "sample"));
    // Its description names the colour scope it was asked in.
    STriggerDescriptionRecord record;
    const CEventScope blue{CScopeObjectReference::MakeColor(0xFF0000FF), nullptr};
    trigger.AddDescriptionValues(blue, nullptr, top, saved, false, record);
    EXPECT_EQ(record.m_Subject, blue.m_Scope);
}
}  // namespace

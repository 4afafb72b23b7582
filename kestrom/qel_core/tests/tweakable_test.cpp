#include "math/qel_vector.h"
#include "settings/qel_console_command.h"
#include "settings/qel_tweakable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Registers test variables and removes them from the process-wide list when the test ends.
class CTweakableScope
{
public:
    ~CTweakableScope()
    {
        for (const std::string& name : m_Names)
            UnregisterTweakable(name);
    }

    template <typename T>
    T* Add(std::unique_ptr<T> variable)
    {
        T* raw = variable.get();
        m_Names.push_back(raw->GetName());
        RegisterTweakable(raw);
        m_Owned.push_back(std::move(variable));
        return raw;
    }

    template <typename T>
    CTweakableNumber<T>* AddNumber(const std::string& name, T* global, T minimum, T maximum)
    {
        auto variable = std::make_unique<CTweakableNumber<T>>(name, global);
        variable->SetRange(minimum, maximum);
        return Add(std::move(variable));
    }

private:
    std::vector<std::string> m_Names;
    std::vector<std::unique_ptr<CTweakable>> m_Owned;
};

SConsoleCommandResult RunConsole(CTweakable* variable, const std::vector<std::string>& arguments)
{
    SConsoleCommandResult result;
    variable->OnConsoleCommand(result, arguments);
    return result;
}
}  // namespace

TEST(Tweakable, FindIgnoresLetterCaseAndTakesTheFirstOfAName)
{
    CTweakableScope scope;
    bool mapNames = false;
    float mapNamesFloat = 0.0f;
    CTweakableBool* first = scope.Add(std::make_unique<CTweakableBool>("Test.Find.MapNames", &mapNames));
    scope.AddNumber<float>("Test.Find.MAPNAMES", &mapNamesFloat, -FLT_MAX, FLT_MAX);

    for (const char* name : {"Test.Find.MapNames", "test.find.mapnames", "TEST.FIND.MAPNAMES"})
        EXPECT_EQ(FindTweakable(name), first) << name;
    EXPECT_EQ(FindTweakable("Test.Find.MapName"), nullptr);
    EXPECT_EQ(FindTweakable("Test.Find"), nullptr);
    EXPECT_EQ(UnregisterTweakable("test.find.mapnames"), 2);
    EXPECT_EQ(FindTweakable("Test.Find.MapNames"), nullptr);
    EXPECT_EQ(UnregisterTweakable("test.find.mapnames"), 0);
}

TEST(Tweakable, KindTagTellsTheConcreteClass)
{
    bool flag = false;
    int number = 0;
    CTweakableBool boolVariable("Test.Kind.Bool", &flag);
    CTweakableNumber<int> intVariable("Test.Kind.Int", &number);
    CTweakable* asBase = &boolVariable;
    EXPECT_EQ(asBase->As<CTweakableBool>(), &boolVariable);
    EXPECT_EQ(asBase->As<CTweakableNumber<int>>(), nullptr);
    asBase = &intVariable;
    EXPECT_EQ(asBase->As<CTweakableNumber<int>>(), &intVariable);
    EXPECT_EQ(asBase->As<CTweakableNumber<unsigned int>>(), nullptr);
    EXPECT_TRUE(boolVariable.GetDescription().empty());
}

TEST(Tweakable, BoolConsoleTogglesOrTakesTheFirstWord)
{
    bool flag = false;
    CTweakableBool variable("Test.Bool", &flag);

    SConsoleCommandResult result = RunConsole(&variable, {});
    EXPECT_TRUE(flag);
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Enabled");
    result = RunConsole(&variable, {});
    EXPECT_FALSE(flag);
    EXPECT_EQ(result.m_Message, "Disabled");

    struct SCase
    {
        const char* m_Word;
        bool m_Expected;
    };
    static const SCase kCases[] = {
        {"no", false}, {"No", false}, {"NO", false}, {"0", false},  {"false", false}, {"FaLsE", false},
        {"off", true}, {"2", true},   {"", true},    {"yes", true}, {"00", true},     {"nope", true},
    };
    for (const SCase& testCase : kCases)
    {
        flag = !testCase.m_Expected;
        result = RunConsole(&variable, {testCase.m_Word, "ignored"});
        EXPECT_EQ(flag, testCase.m_Expected) << testCase.m_Word;
        EXPECT_TRUE(result.m_Success) << testCase.m_Word;
        EXPECT_EQ(result.m_Message, testCase.m_Expected ? "Enabled" : "Disabled") << testCase.m_Word;
    }
    EXPECT_EQ(variable.GetValueText(), "1");
}

TEST(Tweakable, IntParsesLikeAtoiAndClamps)
{
    int value = 5;
    CTweakableNumber<int> variable("Test.Int", &value);
    variable.SetRange(1, 16);

    struct SCase
    {
        const char* m_Text;
        int m_Expected;
    };
    static const SCase kCases[] = {
        {"40", 16},          {"abc", 1},          {"", 1},    {"7", 7},
        {"  12xyz", 12},     {"+3", 3},           {"-3", 1},  {"16", 16},
        {"99999999999", 16}, {"-99999999999", 1}, {"3.9", 3},
    };
    for (const SCase& testCase : kCases)
    {
        variable.SetFromText(testCase.m_Text);
        EXPECT_EQ(value, testCase.m_Expected) << testCase.m_Text;
    }

    const SConsoleCommandResult result = RunConsole(&variable, {"40"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Value 16");
    EXPECT_EQ(RunConsole(&variable, {}).m_Message, "Value 16");

    CTweakableNumber<int> fullRange("Test.Int.Full", &value);
    fullRange.SetRange(INT_MIN, INT_MAX);
    fullRange.SetFromText("-2147483648");
    EXPECT_EQ(value, INT_MIN);
    EXPECT_EQ(fullRange.GetValueText(), "-2147483648");
    fullRange.SetFromText("99999999999");
    EXPECT_EQ(value, INT_MAX);
}

TEST(Tweakable, UnsignedParsesByStreamExtractionAndClamps)
{
    unsigned int value = 9;
    CTweakableNumber<unsigned int> variable("Test.UInt", &value);
    variable.SetRange(3, 100);

    struct SCase
    {
        const char* m_Text;
        unsigned int m_Expected;
    };
    static const SCase kCases[] = {
        {"", 3}, {"abc", 3}, {"42", 42}, {"  7", 7}, {"8x", 8}, {"1000", 100}, {"99999999999", 100},
    };
    for (const SCase& testCase : kCases)
    {
        value = 50;
        variable.SetFromText(testCase.m_Text);
        EXPECT_EQ(value, testCase.m_Expected) << testCase.m_Text;
    }

    CTweakableNumber<unsigned int> fullRange("Test.UInt.Full", &value);
    fullRange.SetRange(0u, UINT_MAX);
    fullRange.SetFromText("4294967295");
    EXPECT_EQ(value, UINT_MAX);
    EXPECT_EQ(fullRange.GetValueText(), "4294967295");
    fullRange.SetFromText("nothing");
    EXPECT_EQ(value, 0u);
}

TEST(Tweakable, FloatTextAndClamping)
{
    float value = 0.0f;
    CTweakableNumber<float> variable("Test.Float", &value);
    variable.SetRange(-FLT_MAX, FLT_MAX);

    struct SCase
    {
        const char* m_Word;
        const char* m_Message;
    };
    static const SCase kCases[] = {
        {"1.25", "Value 1.25"}, {"3", "Value 3"},   {"0.0004", "Value 0"},  {"0.125", "Value 0.125"},
        {"1.5", "Value 1.5"},   {"abc", "Value 0"}, {"-2.5", "Value -2.5"}, {"", "Value 0"},
    };
    for (const SCase& testCase : kCases)
    {
        const SConsoleCommandResult result = RunConsole(&variable, {testCase.m_Word});
        EXPECT_TRUE(result.m_Success) << testCase.m_Word;
        EXPECT_EQ(result.m_Message, testCase.m_Message) << testCase.m_Word;
    }

    // Beyond the float range the text becomes the range's end.
    variable.SetFromText("1e300");
    EXPECT_EQ(value, FLT_MAX);
    variable.SetFromText("-1e300");
    EXPECT_EQ(value, -FLT_MAX);

    variable.SetRange(0.0f, 1.0f);
    variable.SetFromText("2");
    EXPECT_EQ(value, 1.0f);
    variable.SetFromText("-2");
    EXPECT_EQ(value, 0.0f);
    // A NaN is neither below the minimum nor above the maximum.
    variable.SetFromText("nan");
    EXPECT_TRUE(std::isnan(value));
}

TEST(Tweakable, NullBoundVariableReadsZeroAndDropsWrites)
{
    CTweakableBool boolVariable("Test.Null.Bool", nullptr);
    CTweakableNumber<int> intVariable("Test.Null.Int", nullptr);
    intVariable.SetRange(5, 10);
    CTweakableNumber<float> floatVariable("Test.Null.Float", nullptr);
    CTweakableString stringVariable("Test.Null.String", nullptr);

    boolVariable.SetFromText("1");
    intVariable.SetFromText("7");
    floatVariable.SetFromText("2.5");
    stringVariable.SetFromText("text");
    EXPECT_EQ(boolVariable.GetValueText(), "0");
    EXPECT_EQ(intVariable.GetValueText(), "0");
    EXPECT_EQ(floatVariable.GetValueText(), "0");
    EXPECT_EQ(RunConsole(&stringVariable, {"text"}).m_Message, "Value 0");
    EXPECT_EQ(RunConsole(&boolVariable, {}).m_Message, "Disabled");
}

TEST(Tweakable, StringCopiesUpToTheFirstNul)
{
    std::string value = "old";
    CTweakableString variable("Test.String", &value);
    SConsoleCommandResult result = RunConsole(&variable, {"new", "second"});
    EXPECT_EQ(value, "new");
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Value new");

    variable.SetFromText(std::string("cut\0tail", 8));
    EXPECT_EQ(value, "cut");
    variable.SetFromText("");
    EXPECT_EQ(value, "");
    EXPECT_EQ(RunConsole(&variable, {}).m_Message, "Value ");
}

TEST(Tweakable, ColorText)
{
    CVector3f rgb;
    CTweakableColor color3("Test.Color3", &rgb, 0);
    color3.SetFromText("ff8000");
    EXPECT_FLOAT_EQ(rgb.x, 1.0f);
    EXPECT_NEAR(rgb.y, 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(rgb.z, 0.0f);
    EXPECT_EQ(color3.GetValueText(), "ff8000");

    CVector4f rgba{0.2f, 0.2f, 0.2f, 1.0f};
    CTweakableColor color4("Test.Color4", &rgba, 0);
    color4.SetFromText("ff8000");
    EXPECT_FLOAT_EQ(rgba.x, 1.0f);
    EXPECT_FLOAT_EQ(rgba.w, 0.0f);
    EXPECT_EQ(color4.GetValueText(), "ff800000");
    color4.SetFromText("11223344556677");
    EXPECT_EQ(color4.GetValueText(), "11223344");

    struct SCase
    {
        const char* m_Text;
        CVector3f m_Expected;
    };
    static const SCase kCases[] = {
        {"", {0.0f, 0.0f, 0.0f}},
        {"f", {15.0f / 255.0f, 0.0f, 0.0f}},
        {"ff8", {1.0f, 8.0f / 255.0f, 0.0f}},
        {"zz8000", {0.0f, 128.0f / 255.0f, 0.0f}},
        {"8z", {8.0f / 255.0f, 0.0f, 0.0f}},
        {"FFFFFF", {1.0f, 1.0f, 1.0f}},
    };
    for (const SCase& testCase : kCases)
    {
        rgb = CVector3f{0.5f, 0.5f, 0.5f};
        color3.SetFromText(testCase.m_Text);
        EXPECT_FLOAT_EQ(rgb.x, testCase.m_Expected.x) << testCase.m_Text;
        EXPECT_FLOAT_EQ(rgb.y, testCase.m_Expected.y) << testCase.m_Text;
        EXPECT_FLOAT_EQ(rgb.z, testCase.m_Expected.z) << testCase.m_Text;
    }

    // Components become bytes by truncation; values outside 0..1 wrap.
    rgb = CVector3f{0.5f, 1.5f, NAN};
    EXPECT_EQ(color3.GetValueText(), "7f7e00");

    SConsoleCommandResult result = RunConsole(&color3, {"00ff00"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Value 00ff00");
}

TEST(Tweakable, ColorGammaAndMissingReference)
{
    CVector4f rgba;
    CTweakableColor gamma("Test.Color.Gamma", &rgba, 1);
    gamma.SetFromText("80808080");
    EXPECT_FLOAT_EQ(rgba.x, std::pow(128.0f / 255.0f, 2.2f));
    EXPECT_FLOAT_EQ(rgba.w, 128.0f / 255.0f);  // alpha is never gamma-encoded
    EXPECT_EQ(gamma.GetValueText(), "80808080");

    CTweakableColor missing("Test.Color.Missing", static_cast<CVector3f*>(nullptr), 0);
    missing.SetFromText("ffffff");
    EXPECT_EQ(missing.GetValueText(), "000000");

    CVector4f portrait;
    CTweakableColor* registered = RegisterColor4Tweakable("Test.Color.Portrait", &portrait);
    EXPECT_EQ(registered->GetGamma(), 1);
    EXPECT_EQ(registered->GetValueText().size(), 8u);
    EXPECT_EQ(UnregisterTweakable("Test.Color.Portrait"), 1);
    delete registered;
}

TEST(Tweakable, CallbackAnswersCalledWithTheWholeWordList)
{
    std::vector<std::string> received;
    CTweakableCallback callback(
        "Test.Callback", [&received](const std::vector<std::string>& words) { received = words; }, "Rebuild");
    SConsoleCommandResult result = RunConsole(&callback, {"a", "b"});
    EXPECT_TRUE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Called ");
    EXPECT_EQ(received, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(callback.GetValueText(), "");
    EXPECT_EQ(callback.GetLabel(), "Rebuild");

    // A console line must not take the program down.
    CTweakableCallback empty("Test.Callback.Empty", nullptr, "");
    result = RunConsole(&empty, {});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Console Error - command has missing action.");
}

TEST(Tweakable, PendingValuesApplyOnEveryNewRegistration)
{
    GetPendingTweakableValues()["test.pending.count"] = "12";
    int first = 0;
    int second = 0;
    {
        CTweakableScope scope;
        CTweakableNumber<int>* variable = RegisterIntTweakable("Test.Pending.Count", &first, 0, 10);
        EXPECT_EQ(first, 10);  // applied after the range was set
        first = 3;
        // Re-registration rebinds without applying the pending value again.
        EXPECT_EQ(RegisterIntTweakable("TEST.pending.count", &second, 0, 100), variable);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(variable->GetName(), "TEST.pending.count");
        EXPECT_EQ(variable->GetBoundVariable(), &second);
        EXPECT_EQ(variable->GetMaximum(), 100);
        EXPECT_EQ(UnregisterTweakable("Test.Pending.Count"), 1);
        delete variable;
    }
    CTweakableScope scope;
    scope.AddNumber<int>("Test.Pending.Count", &second, 0, 100);
    EXPECT_EQ(second, 12);
}

TEST(Tweakable, RebindingNeedsTheSameKind)
{
    CTweakableScope scope;
    bool flag = false;
    float number = 0.0f;
    CTweakableBool* boolVariable = scope.Add(std::make_unique<CTweakableBool>("Test.Rebind.Kind", &flag));
    EXPECT_EQ(FindAndRebindTweakableFloat("Test.Rebind.Kind", &number), nullptr);
    EXPECT_EQ(FindAndRebindTweakableInt("Test.Rebind.Kind", nullptr), nullptr);
    EXPECT_EQ(FindAndResetTweakableCallback("Test.Rebind.Kind"), nullptr);
    scope.AddNumber<float>("Test.Rebind.Kind", &number, -FLT_MAX, FLT_MAX);
    EXPECT_EQ(FindTweakable("test.rebind.kind"), boolVariable);

    CConsoleCommandRegistry registry;
    SConsoleCommandResult result;
    registry.Execute(result, {"test.rebind.kind", "1"});
    EXPECT_TRUE(flag);
    EXPECT_EQ(result.m_Message, "Enabled");

    CVector3f rgb;
    CVector4f otherRgba;
    CTweakableColor* color = scope.Add(std::make_unique<CTweakableColor>("Test.Rebind.Color", &rgb, 1));
    EXPECT_EQ(FindAndRebindTweakableColor("test.rebind.color", &otherRgba), color);
    EXPECT_EQ(color->GetBoundVariable(), &otherRgba);
    EXPECT_EQ(color->GetRgb(), nullptr);
    EXPECT_EQ(color->GetRgba(), &otherRgba);
    EXPECT_EQ(color->GetGamma(), 1);
    color->SetFromText("ffffffff");
    EXPECT_FLOAT_EQ(otherRgba.x, 1.0f);
    EXPECT_FLOAT_EQ(otherRgba.w, 1.0f);
    EXPECT_FLOAT_EQ(rgb.x, 0.0f);

    int called = 0;
    CTweakableCallback* callback = scope.Add(std::make_unique<CTweakableCallback>(
        "Test.Rebind.Callback", [&called](const std::vector<std::string>&) { ++called; }, "Go"));
    EXPECT_EQ(FindAndResetTweakableCallback("TEST.REBIND.CALLBACK"), callback);
    EXPECT_EQ(callback->GetLabel(), "Go");
    RunConsole(callback, {});
    EXPECT_EQ(called, 1);
}

TEST(Tweakable, CommandLineFillsPendingValuesAndSetsRegisteredVariables)
{
    CTweakableScope scope;
    int depth = 0;
    scope.AddNumber<int>("Test.CmdLine.Depth", &depth, -100, 100);
    bool debugDraw = false;
    scope.Add(std::make_unique<CTweakableBool>("Test.CmdLine.Debug", &debugDraw));

    const char* argv[] = {"dravik",
                          "-Test.CmdLine.Depth = 42",
                          "-test.cmdline.debug",
                          "-Test.CmdLine.A=1=2",
                          "-Test.CmdLine.Empty=",
                          "-Test.CmdLine.Neg=-5",
                          "-Test.CmdLine.Later=Some Text"};
    ApplyTweakablesFromCommandLine(static_cast<int>(std::size(argv)), argv);

    EXPECT_EQ(depth, 42);
    EXPECT_TRUE(debugDraw);
    const TPendingTweakableValues& pending = GetPendingTweakableValues();
    struct SCase
    {
        const char* m_Name;
        const char* m_Value;  // null: not stored
    };
    static const SCase kCases[] = {
        {"test.cmdline.depth", "42"},
        {"test.cmdline.debug", "true"},
        {"test.cmdline.a", nullptr},
        {"test.cmdline.empty", nullptr},
        {"test.cmdline.neg", nullptr},  // the value is cut at its sign, leaving an empty one
        {"5", "true"},
        {"test.cmdline.later", "Some Text"},
        {"dravik", nullptr},
    };
    for (const SCase& testCase : kCases)
    {
        const auto found = pending.find(testCase.m_Name);
        if (!testCase.m_Value)
        {
            EXPECT_TRUE(found == pending.end()) << testCase.m_Name;
            continue;
        }
        ASSERT_TRUE(found != pending.end()) << testCase.m_Name;
        EXPECT_EQ(found->second, testCase.m_Value) << testCase.m_Name;
    }

    // A variable registered later picks its value up.
    std::string later;
    scope.Add(std::make_unique<CTweakableString>("Test.CmdLine.LATER", &later));
    EXPECT_EQ(later, "Some Text");

    ApplyTweakablesFromCommandLine(0, nullptr);
    ApplyTweakablesFromCommandLine(1, argv);
}

// The GUI's console commands with their argument cases and suggestions, the scale console variable, the switches
// and constant-buffer names registered at start, and the context's data functions.
#include "containers/qel_callback_list.h"
#include "gfx_named_index.h"
#include "gui_test_support.h"
#include "qel_data_factory.h"
#include "qel_gui_console.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_reloadable_widget.h"
#include "qel_gui_scale.h"
#include "qel_gui_widget.h"
#include "settings/qel_console_command.h"
#include "settings/qel_settings.h"
#include "settings/qel_tweakable.h"

using namespace guitest;

namespace
{
// The function of the named data type, or null.
const SQelDataFunctionDesc* FindFunctionOfType(const CQelDataFactory& factory, const char* typeName, const char* name)
{
    const CQelDataFactory::SDataType* type = factory.GetType(factory.FindTypeByName(typeName));
    return type ? factory.FindTypeFunction(*type, name) : nullptr;
}

const char* const kFile = "window = {\n\tname = \"outer\"\n\twidget = {\n\t\tname = \"inner\"\n\t}\n"
                          "\twidget = {\n\t\tname = \"\"\n\t\twidget = { name = \"deep\" }\n\t}\n}\n"
                          "window = {\n\tname = \"second\"\n}\n";

class CGuiConsoleTest : public CGuiTest
{
protected:
    CGuiConsoleTest()
    {
        RegisterGuiConsoleCommands(&m_Context);
        Load(kFile, "gui/console.gui");
        m_Log.Clear();
    }

    ~CGuiConsoleTest() override { RunConsoleTeardownCallbacks(); }

    SConsoleCommandResult Run(const std::vector<std::string>& words)
    {
        SConsoleCommandResult result;
        CConsoleCommandRegistry::GetGlobal()->Execute(result, words);
        return result;
    }

    std::vector<std::string> Complete(const std::string& input)
    {
        std::vector<std::string> candidates;
        CConsoleCommandRegistry::GetGlobal()->Complete(input, candidates);
        return candidates;
    }

    CQelGuiWidget* DummyRoot(int32_t index)
    {
        CQelGuiReloadableWidgetBase* dummy = QelGui::GetDummyWidget(index);
        return dummy ? dummy->GetRootWidget() : nullptr;
    }
};

using TNames = std::vector<std::string>;

TEST_F(CGuiConsoleTest, CreateWidgetArgumentCases)
{
    SConsoleCommandResult one = Run({"GUI.CreateWidget", "gui/console.gui"});
    EXPECT_FALSE(one.m_Success);
    EXPECT_EQ("Requires 2 or 0 arguments - GUI.CreateWidget 'file' 'widget'", one.m_Message);
    SConsoleCommandResult three = Run({"gui_test", "gui/console.gui", "outer", "x"});
    EXPECT_EQ(one.m_Message, three.m_Message);
    EXPECT_EQ(TNames{}, QelGui::GetDummyWidgetNames());

    // Without arguments the engine's sample file and window are asked for; that file is not loaded here.
    SConsoleCommandResult none = Run({"GUI.CreateWidget"});
    EXPECT_TRUE(none.m_Success);
    EXPECT_EQ("", none.m_Message);
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Could not find description for 'gui/test_gui.gui'"));

    struct SCase
    {
        const char* m_Widget;
        const char* m_Made;  // null: nothing made
    };
    const SCase kCases[] = {
        {"outer", "outer"},   {"outer.inner", "inner"}, {"deep", "deep"},  // found below a definition without a name
        {"second", "second"}, {"missing", nullptr},
    };
    for (const SCase& c : kCases)
    {
        const int32_t index = static_cast<int32_t>(QelGui::GetDummyWidgetNames().size());
        EXPECT_TRUE(Run({"gui_test", "gui/console.gui", c.m_Widget}).m_Success) << c.m_Widget;
        CQelGuiWidget* root = DummyRoot(index);
        if (!c.m_Made)
        {
            EXPECT_EQ(nullptr, root) << c.m_Widget;
            continue;
        }
        ASSERT_NE(nullptr, root) << c.m_Widget;
        EXPECT_EQ(c.m_Made, root->GetName());
        EXPECT_EQ(m_Context.GetDefaultLayer(), root->GetParent()) << c.m_Widget;
    }
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Could not find widget 'missing' in 'gui/console.gui'"));
    // The failed ones are listed too, so that clearing finds every name given.
    EXPECT_EQ((TNames{"test_window", "outer", "outer.inner", "deep", "second", "missing"}),
              QelGui::GetDummyWidgetNames());
}

TEST_F(CGuiConsoleTest, ClearWidgetsByNameIgnoringCaseOrAll)
{
    for (const char* name : {"outer", "second", "outer"})
        Run({"GUI.CreateWidget", "gui/console.gui", name});
    ASSERT_EQ(3, m_Context.GetDefaultLayer()->GetChildren().GetSize());

    SConsoleCommandResult cleared = Run({"GUI.ClearWidgets", "OUTER"});
    EXPECT_TRUE(cleared.m_Success);
    EXPECT_EQ(TNames{"second"}, QelGui::GetDummyWidgetNames());
    EXPECT_EQ(1, m_Context.GetDefaultLayer()->GetChildren().GetSize());

    Run({"GUI.CreateWidget", "gui/console.gui", "outer"});
    // Two arguments are no name: everything goes.
    EXPECT_TRUE(Run({"GUI.ClearWidgets", "a", "b"}).m_Success);
    EXPECT_EQ(TNames{}, QelGui::GetDummyWidgetNames());
    EXPECT_EQ(0, m_Context.GetDefaultLayer()->GetChildren().GetSize());
}

TEST_F(CGuiConsoleTest, Suggestions)
{
    const TNames files = Complete("GUI.CreateWidget ");
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "gui/console.gui"));
    EXPECT_EQ((TNames{"outer", "inner", "outer.inner", "deep", "outer.deep", "second"}),
              Complete("GUI.CreateWidget gui/console.gui "));

    Run({"GUI.CreateWidget", "gui/console.gui", "second"});
    EXPECT_EQ(TNames{"second"}, Complete("GUI.ClearWidgets "));
    EXPECT_EQ(TNames{}, Complete("GUI.ClearWidgets second "));
}

TEST_F(CGuiConsoleTest, CommandsAreReleasedAndDescribed)
{
    const CConsoleCommandRegistry& registry = *CConsoleCommandRegistry::GetGlobal();
    const SConsoleCommand* create = registry.FindCommand("gui_test");
    ASSERT_NE(nullptr, create);
    EXPECT_STREQ("GUI.CreateWidget", create->m_Name);
    EXPECT_TRUE(create->m_Released);
    EXPECT_EQ(2, create->m_ArgumentCount);
    EXPECT_STREQ("File name", create->m_Usages[0]);
    EXPECT_STREQ("Widget name", create->m_Usages[1]);
    const SConsoleCommand* clear = registry.FindCommand("gui.clearwidgets");
    ASSERT_NE(nullptr, clear);
    EXPECT_TRUE(clear->m_Released);
    EXPECT_EQ(0, clear->m_AliasCount);
    EXPECT_EQ(nullptr, clear->m_Usages[0]);
    EXPECT_STREQ("Clear dummy widget", clear->m_Help);
}

// The teardown destroys the dummies while the context lives and leaves commands that no longer reach it.
TEST_F(CGuiConsoleTest, TeardownDestroysDummiesAndUnbindsTheContext)
{
    Run({"GUI.CreateWidget", "gui/console.gui", "outer"});
    ASSERT_EQ(1, m_Context.GetDefaultLayer()->GetChildren().GetSize());
    RunConsoleTeardownCallbacks();
    EXPECT_EQ(TNames{}, QelGui::GetDummyWidgetNames());
    EXPECT_EQ(0, m_Context.GetDefaultLayer()->GetChildren().GetSize());
    SConsoleCommandResult late = Run({"GUI.CreateWidget", "gui/console.gui", "outer"});
    EXPECT_FALSE(late.m_Success);
    EXPECT_EQ(TNames{}, QelGui::GetDummyWidgetNames());
    EXPECT_EQ(TNames{}, Complete("GUI.CreateWidget "));
}

TEST(GuiConsoleVariables, SetScaleReadsClampsAndNotifies)
{
    CQelValueSetting<float>& setting = QelGui::GetGuiScaleSetting();
    int32_t notified = 0;
    const int key = 0;
    setting.GetChangedCallbacks().Add(&key, [&notified](CQelSetting*) { ++notified; });
    CTweakable* variable = FindTweakable("GUI.SetScale");
    ASSERT_NE(nullptr, variable);

    struct SCase
    {
        std::vector<std::string> m_Arguments;
        float m_Scale;
    };
    const SCase kCases[] = {
        {{"3"}, 2.0f},      {{"abc"}, 0.5f},        {{"1.5"}, 1.5f}, {{"nan"}, 0.5f},
        {{"1.25x"}, 1.25f}, {{"0.75", "2"}, 0.75f}, {{}, 0.75f},     {{"1"}, 1.0f},
    };
    for (const SCase& c : kCases)
    {
        SConsoleCommandResult result;
        variable->OnConsoleCommand(result, c.m_Arguments);
        EXPECT_FLOAT_EQ(c.m_Scale, setting.GetValue()) << c.m_Arguments.size();
        EXPECT_FLOAT_EQ(c.m_Scale, QelGui::GetGuiScale());
    }
    // Without an argument and with an unchanged value no observer is told.
    EXPECT_EQ(7, notified);
    setting.GetChangedCallbacks().RemoveByKey(&key);

    EXPECT_EQ("scale", setting.GetName());
    EXPECT_EQ("SETTING_GUI_SCALING", setting.GetLocalisationKey());
    EXPECT_FLOAT_EQ(0.1f, setting.GetStep());
    bool listed = false;
    for (const SQelSettingRegistration& registration : GetStaticSettingRegistrations())
        listed = listed || (registration.m_Category == "GUI" && registration.m_Setting.Get() == &setting);
    EXPECT_TRUE(listed);
}

TEST(GuiConsoleVariables, SwitchesAndConstantBuffersAreRegistered)
{
    struct SCase
    {
        const char* m_Name;
        bool m_Default;
    };
    const SCase kCases[] = {
        {"GUI.Debug", false},
        {"GUI.Debug.DrawAll", true},
        {"GUI.Debug.DrawUnderMouse", true},
        {"GUI.DebugRenderOutsideParent", true},
        {"GUI.Draw", true},
        {"GUI.OptimizedReload", true},
        {"GUI.UseRingbuffer", true},
    };
    for (const SCase& c : kCases)
    {
        auto* variable = dynamic_cast<CTweakableBool*>(FindTweakable(c.m_Name));
        ASSERT_NE(nullptr, variable) << c.m_Name;
        EXPECT_EQ(c.m_Default, variable->Get()) << c.m_Name;
    }
    for (const char* name : {"QelGuiConstants", "QelGuiWidgetConstants", "QelGuiSpriteConstants"})
        EXPECT_LE(0, FindNamedConstantBufferIndex(name)) << name;
    EXPECT_EQ(QelGui::g_GuiWidgetConstantsIndex.Get(), FindNamedConstantBufferIndex("QelGuiWidgetConstants"));
}

int32_t CountOf(const SQelGuiDataModelCreation& creation)
{
    return *static_cast<const int32_t*>(creation.m_Object);
}

// The context's data functions, called as the data system calls them.
TEST(GuiConsoleDataFunctions, ContextAndDataModelFunctions)
{
    // Other tests of this program use the same factory: it is started, never stopped here.
    CQelDataFactory* factory = &StartDataSystem();

    CQelGuiContext context;
    context.SetScreenSize({1280.0f, 720.0f});
    const SQelDataFunctionDesc* resolution = FindFunctionOfType(*factory, "GuiContext", "GetScreenResolution");
    ASSERT_NE(nullptr, resolution);
    CQelArray<CQelDataValue> values;
    SQelDataCallArgs args{&values, 0, resolution};
    CQelDataValue value;
    ASSERT_TRUE(resolution->m_ConstFunction(&context, &value, args));
    ASSERT_NE(nullptr, value.GetAs<CVector2f>());
    EXPECT_EQ(1280.0f, value.GetAs<CVector2f>()->x);
    EXPECT_FALSE(resolution->m_ConstFunction(nullptr, &value, args));

    const int32_t three = 3;
    const int32_t zero = 0;
    struct SCase
    {
        SQelGuiDataModelCreation m_Creation;
        int32_t m_Size;
        bool m_Empty;
    };
    const SCase kCases[] = {
        {{.m_Count = &CountOf, .m_Object = const_cast<int32_t*>(&three)}, 3, false},
        {{.m_Count = &CountOf, .m_Object = const_cast<int32_t*>(&zero)}, 0, true},
        {{}, 0, true},  // no count function
    };
    for (const SCase& c : kCases)
    {
        values.Clear();
        values.Add(CQelDataValue(c.m_Creation));
        for (const char* name : {"GetDataModelSize", "IsDataModelEmpty", "DataModelHasItems"})
        {
            const SQelDataFunctionDesc* function = factory->FindGlobalFunction(name);
            ASSERT_NE(nullptr, function) << name;
            ASSERT_TRUE(function->m_ConstFunction(nullptr, &value, SQelDataCallArgs{&values, 0, function})) << name;
        }
        args.m_Description = nullptr;
        CQelDataValue size, empty, hasItems;
        factory->FindGlobalFunction("GetDataModelSize")->m_ConstFunction(nullptr, &size, args);
        factory->FindGlobalFunction("IsDataModelEmpty")->m_ConstFunction(nullptr, &empty, args);
        factory->FindGlobalFunction("DataModelHasItems")->m_ConstFunction(nullptr, &hasItems, args);
        EXPECT_TRUE(size.EqualsValue(c.m_Size));
        EXPECT_TRUE(empty.EqualsValue(c.m_Empty));
        EXPECT_TRUE(hasItems.EqualsValue(!c.m_Empty));
    }
    // An argument of another type fails the statement.
    values.Clear();
    values.Add(CQelDataValue(int32_t{4}));
    EXPECT_FALSE(factory->FindGlobalFunction("IsDataModelEmpty")->m_ConstFunction(nullptr, &value, args));
}
}  // namespace

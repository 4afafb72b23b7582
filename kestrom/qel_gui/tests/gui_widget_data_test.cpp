// The widget as a data type: its functions and promotes called as the data system calls them, with missing
// widgets and arguments of the wrong type.
#include "gui_test_support.h"
#include "qel_data_factory.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_widget.h"

using namespace guitest;

namespace
{
// The function of the named data type, or null.
const SQelDataFunctionDesc* FindFunctionOfType(const CQelDataFactory& factory, const char* typeName, const char* name)
{
    const CQelDataFactory::SDataType* type = factory.GetType(factory.FindTypeByName(typeName));
    return type ? factory.FindTypeFunction(*type, name) : nullptr;
}

class CGuiWidgetDataTest : public CGuiTest
{
protected:
    CGuiWidgetDataTest()
    {
        // Other tests of this program use the same factory: it is started, never stopped here.
        m_Factory = &StartDataSystem();
        m_Context.SetScreenSize({800.0f, 600.0f});
        Load("window = {\n\tname = \"w\"\n\twidget = {\n\t\tname = \"a\"\n\t\twidget = { name = \"deep\" }\n\t}\n"
             "\twidget = { name = \"b\" }\n}\n");
        m_Window = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    }

    const SQelDataFunctionDesc& Function(const char* name)
    {
        const SQelDataFunctionDesc* desc = FindFunctionOfType(*m_Factory, "QelGuiWidget", name);
        EXPECT_NE(nullptr, desc) << name;
        static const SQelDataFunctionDesc s_Missing;
        return desc ? *desc : s_Missing;
    }

    // Calls the function with the arguments; the result lands in m_Value.
    bool Call(const char* name, CQelGuiWidget* widget, std::vector<CQelDataValue> arguments = {})
    {
        const SQelDataFunctionDesc& desc = Function(name);
        m_Arguments.Clear();
        for (CQelDataValue& argument : arguments)
            m_Arguments.Add(argument);
        const SQelDataCallArgs args{&m_Arguments, 0, &desc};
        m_Value.Reset();
        if (desc.m_Function)
            return desc.m_Function(widget, &m_Value, args);
        if (desc.m_ConstFunction)
            return desc.m_ConstFunction(widget, &m_Value, args);
        ADD_FAILURE() << name << " has no function";
        return false;
    }

    static CQelDataValue Text(const char* text) { return CQelDataValue(std::string(text)); }

    CQelDataFactory* m_Factory = nullptr;
    CQelGuiWidget* m_Window = nullptr;
    CQelArray<CQelDataValue> m_Arguments;
    CQelDataValue m_Value;
};

TEST_F(CGuiWidgetDataTest, TheTypeAndItsNamesAreRegistered)
{
    EXPECT_EQ(GetGuiWidgetDataTypeId(), m_Factory->FindTypeByName("QelGuiWidget"));
    for (const char* name :
         {"Self", "AccessSelf", "AccessParent", "TriggerAnimation", "InterruptAnimation",
          "InterruptThenTriggerAnimation", "Hide", "Show", "GetRawShortcut", "GetShortcut", "StackTop", "StackBottom"})
        EXPECT_NE(nullptr, FindFunctionOfType(*m_Factory, "QelGuiWidget", name)) << name;
    EXPECT_NE(nullptr, m_Factory->FindGlobalFunction("QelGuiDestroyWidget"));
}

// Every function but the self functions fails without a widget, and those that read a text fail on another type.
TEST_F(CGuiWidgetDataTest, MissingWidgetsAndWrongArgumentsFail)
{
    struct SCase
    {
        const char* m_Name;
        std::vector<CQelDataValue> m_Arguments;
    };
    const SCase kCases[] = {
        {"AccessParent", {}},
        {"TriggerAnimation", {Text("x")}},
        {"InterruptAnimation", {Text("x")}},
        {"InterruptThenTriggerAnimation", {Text("x"), Text("y")}},
        {"Hide", {}},
        {"Show", {}},
        {"GetRawShortcut", {}},
        {"GetShortcut", {}},
        {"StackTop", {}},
        {"StackBottom", {}},
    };
    for (const SCase& c : kCases)
        EXPECT_FALSE(Call(c.m_Name, nullptr, c.m_Arguments)) << c.m_Name;

    ASSERT_NE(nullptr, m_Window);
    EXPECT_FALSE(Call("TriggerAnimation", m_Window, {CQelDataValue(int32_t{1})}));
    EXPECT_FALSE(Call("InterruptThenTriggerAnimation", m_Window, {Text("x"), CQelDataValue(1.0f)}));
    // Names of states the widget does not have still succeed: nothing plays.
    EXPECT_TRUE(Call("TriggerAnimation", m_Window, {Text("no_state")}));
    EXPECT_TRUE(Call("InterruptThenTriggerAnimation", m_Window, {Text("a"), Text("b")}));
}

TEST_F(CGuiWidgetDataTest, ParentChildrenVisibilityAndStacking)
{
    ASSERT_NE(nullptr, m_Window);
    CQelGuiWidget* a = m_Window->FindChildByPath("a");
    CQelGuiWidget* b = m_Window->FindChildByPath("b");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);

    ASSERT_TRUE(Call("AccessParent", a));
    EXPECT_TRUE(m_Value.EqualsValue(m_Window));
    // A root's parent is null, and the call still succeeds.
    CQelGuiWidget* root = m_Context.GetDefaultLayer();
    while (root->GetParent())
        root = root->GetParent();
    ASSERT_TRUE(Call("AccessParent", root));
    EXPECT_TRUE(m_Value.EqualsValue(static_cast<CQelGuiWidget*>(nullptr)));

    const CQelGuiWidget* const* self = nullptr;
    ASSERT_TRUE(Call("Self", a));
    self = m_Value.GetAs<const CQelGuiWidget*>();
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(a, *self);

    EXPECT_TRUE(Call("Hide", a));
    EXPECT_TRUE(a->IsHidden());
    EXPECT_TRUE(Call("Show", a));
    EXPECT_FALSE(a->IsHidden());

    EXPECT_TRUE(Call("StackTop", a));
    EXPECT_EQ(a, m_Window->GetChildren()[m_Window->GetChildren().GetSize() - 1]);
    EXPECT_TRUE(Call("StackBottom", a));
    EXPECT_EQ(a, m_Window->GetChildren()[0]);

    // The promotes: a child by dotted path, and the parent.
    const SQelDataPromoteDesc* child =
        m_Factory->FindTypePromote(*m_Factory->GetType(GetGuiWidgetDataTypeId()), "AccessChild");
    ASSERT_NE(nullptr, child);
    m_Arguments.Clear();
    m_Arguments.Add(Text("a.deep"));
    const SQelDataCallArgs args{&m_Arguments, 0, child};
    EXPECT_EQ(a->FindChildByPath("deep"), child->m_Promote(m_Window, args));
    m_Arguments[0] = Text("a.none");
    EXPECT_EQ(nullptr, child->m_Promote(m_Window, args));
    m_Arguments[0] = CQelDataValue(int32_t{3});
    EXPECT_EQ(nullptr, child->m_Promote(m_Window, args));
    const SQelDataPromoteDesc* parent =
        m_Factory->FindTypePromote(*m_Factory->GetType(GetGuiWidgetDataTypeId()), "AccessParent");
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(m_Window, parent->m_Promote(b, args));
}

TEST_F(CGuiWidgetDataTest, ShortcutOfAWidgetWithoutOneIsEmpty)
{
    ASSERT_NE(nullptr, m_Window);
    for (const char* name : {"GetRawShortcut", "GetShortcut"})
    {
        ASSERT_TRUE(Call(name, m_Window)) << name;
        EXPECT_TRUE(m_Value.EqualsValue(std::string())) << name;
    }
}

TEST_F(CGuiWidgetDataTest, DestroyWidgetTakesOnlyAWidget)
{
    ASSERT_NE(nullptr, m_Window);
    const SQelDataFunctionDesc* destroy = m_Factory->FindGlobalFunction("QelGuiDestroyWidget");
    ASSERT_NE(nullptr, destroy);
    m_Arguments.Clear();
    m_Arguments.Add(Text("w"));
    const SQelDataCallArgs args{&m_Arguments, 0, destroy};
    EXPECT_FALSE(destroy->m_ConstFunction(nullptr, &m_Value, args));
    EXPECT_EQ(1, m_Context.GetDefaultLayer()->GetChildren().GetSize());
    m_Arguments[0] = CQelDataValue(m_Window->FindChildByPath("b"));
    EXPECT_TRUE(destroy->m_ConstFunction(nullptr, &m_Value, args));
    m_Context.Update();
    EXPECT_EQ(nullptr, m_Window->FindChildByPath("b"));
}
}  // namespace

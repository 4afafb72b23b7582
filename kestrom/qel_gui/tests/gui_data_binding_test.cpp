// Data binding of widgets built from files: bound properties follow their statements each update pass while the
// widget is visible, data contexts come from the nearest ancestor that holds one explicitly, and the changes a pass
// asks for wait for the end of the widget's evaluation.
#include "gui_test_data.h"
#include "gui_test_support.h"
#include "gui_widget_test_support.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_data_handler.h"
#include "qel_gui_widgets.h"

#include <functional>
#include <map>
#include <utility>

using namespace guitest;

namespace
{
class CGuiDataBindingTest : public CGuiTest
{
protected:
    CGuiDataBindingTest() { m_Context.SetScreenSize({800.0f, 600.0f}); }

    // Builds the definition on the default layer, which holds the test data as its explicit context.
    CQelGuiWidget* Build(const std::string& text, const char* name)
    {
        Load(text);
        SetDataContext(m_Context.GetDefaultLayer(), TestContext(&m_Data), GetDataTypeId<STestData>(), true);
        return Factory().CreateWidgetFromFile("gui/test.gui", name, m_Context.GetDefaultLayer());
    }

    STestData m_Data;
};

TEST_F(CGuiDataBindingTest, BoundVisibleHidesTheSubtreeAndStopsItsUpdates)
{
    CQelGuiWidget* panel = Build("widget = {\n\tname = \"panel\"\n\tvisible = \"[TestData.IsVisible]\"\n"
                                 "\twidget = {\n\t\tname = \"inner\"\n\t\talpha = \"[TestData.GetAlpha]\"\n\t}\n}\n",
                                 "panel");
    ASSERT_NE(nullptr, panel);
    CQelGuiWidget* inner = panel->FindChildByPath("inner");
    m_Data.m_Alpha = 0.25f;
    m_Context.Update();
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_EQ(0.25f, inner->GetAlpha());

    m_Data.m_Visible = false;
    m_Data.m_Alpha = 0.75f;
    m_Data.m_Evaluations = 0;
    m_Context.Update();
    EXPECT_TRUE(panel->IsHidden());
    EXPECT_TRUE(inner->IsHidden());
    // Only the visibility was asked for: the hidden child neither evaluated nor changed.
    EXPECT_EQ(1, m_Data.m_Evaluations);
    EXPECT_EQ(0.25f, inner->GetAlpha());

    m_Data.m_Visible = true;
    m_Context.Update();
    EXPECT_TRUE(inner->IsVisible());
    EXPECT_EQ(0.75f, inner->GetAlpha());
}

// Unchanged values are not applied again.
TEST_F(CGuiDataBindingTest, OnlyChangedValuesAreApplied)
{
    CQelGuiWidget* widget = Build("widget = {\n\tname = \"w\"\n\talpha = \"[TestData.GetAlpha]\"\n}\n", "w");
    ASSERT_NE(nullptr, widget);
    m_Context.Update();
    EXPECT_EQ(1.0f, widget->GetAlpha());
    widget->SetAlpha(0.5f);
    m_Context.Update();
    EXPECT_EQ(0.5f, widget->GetAlpha());
    m_Data.m_Alpha = 0.125f;
    m_Context.Update();
    EXPECT_EQ(0.125f, widget->GetAlpha());
}

// The statement of "alpha" reads the context that the bound "datacontext" after it in the file makes.
TEST_F(CGuiDataBindingTest, BoundDataContextIsAppliedFirst)
{
    STestData child;
    child.m_Alpha = 0.5f;
    STestHolder holder{&child};
    Load(
        "widget = {\n\tname = \"w\"\n\talpha = \"[TestData.GetAlpha]\"\n\tdatacontext = \"[TestHolder.GetData]\"\n}\n");
    SetDataContext(m_Context.GetDefaultLayer(), TestContext(&holder), GetDataTypeId<STestHolder>(), true);
    CQelGuiWidget* widget = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, widget);
    m_Context.Update();
    EXPECT_EQ(0.5f, widget->GetAlpha());
}

// A "datacontext" that reads the type it makes is reported and still works.
TEST_F(CGuiDataBindingTest, DataContextReadingItsOwnTypeIsReported)
{
    STestData child;
    child.m_Alpha = 0.5f;
    m_Data.m_Child = &child;
    CQelGuiWidget* widget = Build("widget = {\n\tname = \"w\"\n\tdatacontext = \"[TestData.GetChild]\"\n\twidget = {\n"
                                  "\t\tname = \"inner\"\n\t\talpha = \"[TestData.GetAlpha]\"\n\t}\n}\n",
                                  "w");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "datacontext statement 'TestData.GetChild' is reading and writing "
                                                "the same context (Unavailable) this is not allowed - gui/test.gui:3"));
    ASSERT_NE(nullptr, widget);
    m_Context.Update();
    EXPECT_EQ(0.5f, widget->FindChildByPath("inner")->GetAlpha());
}

TEST_F(CGuiDataBindingTest, NearestExplicitContextWins)
{
    STestData outer;
    outer.m_Alpha = 0.25f;
    STestData nearer;
    nearer.m_Alpha = 0.5f;
    Load("widget = {\n\tname = \"a\"\n\twidget = {\n\t\tname = \"b\"\n\t\twidget = {\n\t\t\tname = \"c\"\n"
         "\t\t\talpha = \"[TestData.GetAlpha]\"\n\t\t\tscale = \"[TestData.GetScale]\"\n\t\t}\n\t}\n}\n");
    CQelGuiWidget* a = Factory().CreateWidgetFromFile("gui/test.gui", "a", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, a);
    CQelGuiWidget* b = a->FindChildByPath("b");
    CQelGuiWidget* c = a->FindChildByPath("b.c");
    SetDataContext(a, TestContext(&outer), GetDataTypeId<STestData>(), true);
    SetDataContext(b, TestContext(&nearer), GetDataTypeId<STestData>(), true);
    m_Context.Update();
    EXPECT_EQ(0.5f, c->GetAlpha());
    // The widget's own context of the type, not explicit, gives way to the ancestors' explicit one.
    STestData own;
    own.m_Alpha = 0.125f;
    SetDataContext(c, TestContext(&own), GetDataTypeId<STestData>(), false);
    nearer.m_Scale = 2.0f;
    m_Context.Update();
    EXPECT_EQ(0.5f, c->GetAlpha());
    EXPECT_EQ(2.0f, c->GetScale());
    // Made explicit, it wins.
    SetDataContext(c, TestContext(&own), GetDataTypeId<STestData>(), true);
    m_Context.Update();
    EXPECT_EQ(0.125f, c->GetAlpha());
}

// Without explicit, a key the widget does not hold is not added, yet the widget hears of the change.
TEST_F(CGuiDataBindingTest, ContextChangesAreAnnounced)
{
    guiwidgettest::SEventLog events;
    events.m_Kinds = {EQelGuiEventKind::DataContextChanged};
    guiwidgettest::CProbeWidget probe(&m_Context, "probe", &events);
    SetDataContext(&probe, TestContext(&m_Data), GetDataTypeId<STestData>(), false);
    EXPECT_EQ(nullptr, probe.GetDataProperties());
    EXPECT_EQ(1u, events.Take().size());
    SetDataContext(&probe, TestContext(&m_Data), GetDataTypeId<STestData>(), true);
    ASSERT_NE(nullptr, probe.GetDataProperties());
    EXPECT_EQ(1, probe.GetDataProperties()->m_DataContexts.GetSize());
    EXPECT_EQ(1u, events.Take().size());
}

// Removes bound properties from inside the update pass, as a kind that rebuilds its bindings would.
class CRebindingWidget : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    bool SetProperty(const SQelGuiProperty& property) override
    {
        static const int32_t s_Alpha = LookupKeywordToken("alpha");
        static const int32_t s_Scale = LookupKeywordToken("scale");
        if (property.m_Token == s_Alpha)
        {
            CQelArray<int32_t> tokens;
            tokens.Add(s_Alpha);
            tokens.Add(s_Scale);
            RemoveDataProperties(this, tokens);
            m_SeenDuringPass = GetDataProperties()->m_Bound.GetSize();
        }
        else if (property.m_Token == s_Scale)
        {
            ++m_ScaleApplied;
        }
        return CQelGuiWidget::SetProperty(property);
    }

    int32_t m_SeenDuringPass = -1;
    int32_t m_ScaleApplied = 0;
};

TEST_F(CGuiDataBindingTest, RemovalsDuringAnUpdateWaitForItsEnd)
{
    // Freed by the context once destroyed.
    CRebindingWidget& widget = *new CRebindingWidget(&m_Context, nullptr);
    CQelArray<SQelGuiOptimizedDesc::SBoundProperty> bound;
    bound.Add({LookupKeywordToken("alpha"), CompileTestStatement("TestData.GetAlpha"), nullptr, nullptr});
    bound.Add({LookupKeywordToken("scale"), CompileTestStatement("TestData.GetScale"), nullptr, nullptr});
    BindDataProperties(&widget, bound);
    SetDataContext(&widget, TestContext(&m_Data), GetDataTypeId<STestData>(), true);
    m_Data.m_Alpha = 0.5f;
    UpdateWidgetData(&widget);
    // Both stayed bound through the pass; the scale, waiting for removal, was skipped.
    EXPECT_EQ(2, widget.m_SeenDuringPass);
    EXPECT_EQ(0, widget.m_ScaleApplied);
    EXPECT_TRUE(widget.GetDataProperties()->m_Bound.IsEmpty());
    EXPECT_TRUE(widget.GetDataProperties()->m_PendingRemovals.IsEmpty());
    // Bindings added while a pass runs wait for its end the same way.
    widget.GetDataProperties()->m_Busy = true;
    BindDataProperties(&widget, bound);
    EXPECT_TRUE(widget.GetDataProperties()->m_Bound.IsEmpty());
    widget.GetDataProperties()->m_Busy = false;
    DestroyWidgetTree(&widget);
}

// A list shows an item widget per row of its model, each bound to its row; while the list is hidden the model is
// not asked again.
TEST_F(CGuiDataBindingTest, ListItemsFollowTheModelWhileVisible)
{
    m_Data.m_Rows = 3;
    CQelGuiWidget* list = Build("listbox = {\n\tname = \"list\"\n\tdatamodel = \"[TestData.GetModel]\"\n"
                                "\titem = {\n\t\ttextbox = {\n\t\t\tname = \"row\"\n"
                                "\t\t\ttext = \"[TestRow.GetName]\"\n\t\t}\n\t}\n}\n",
                                "list");
    ASSERT_NE(nullptr, list);
    m_Context.Update();
    ASSERT_EQ(3, list->GetChildren().GetSize());
    m_Context.Update();
    const auto* handler = dynamic_cast<CQelGuiListbox*>(list)->GetDataHandler();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ("row 2", dynamic_cast<CQelGuiTextWidget*>(list->GetChildren()[2])->GetText());
    const int32_t refreshes = handler->m_RefreshCount;
    m_Context.Update();
    EXPECT_EQ(refreshes + 1, handler->m_RefreshCount);

    list->Hide();
    m_Context.Update();
    m_Context.Update();
    EXPECT_EQ(refreshes + 1, handler->m_RefreshCount);
    list->Show();
    m_Context.Update();
    EXPECT_EQ(refreshes + 2, handler->m_RefreshCount);
}

TEST_F(CGuiDataBindingTest, ClickRunsTheCallbacksOfTheButton)
{
    guiwidgettest::CTestKeyboard keyboard;
    CQelGuiWidget* button = Build("button = {\n\tname = \"b\"\n\tsize = { 40 20 }\n\tposition = { 10 10 }\n"
                                  "\tonclick = \"[TestData.Click]\"\n\tonclick = \"[TestData.Click]\"\n}\n",
                                  "b");
    ASSERT_NE(nullptr, button);
    CQelArray<SQelInputEvent> records;
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_PRESSED, 20, 20, QEL_MOUSE_BUTTON_LEFT));
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_RELEASED, 20, 20, QEL_MOUSE_BUTTON_LEFT));
    m_Context.HandleInput(records);
    EXPECT_EQ(2, m_Data.m_Clicks);
    // A release away from the button is no click.
    records.Clear();
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_PRESSED, 20, 20, QEL_MOUSE_BUTTON_LEFT));
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_RELEASED, 200, 200, QEL_MOUSE_BUTTON_LEFT));
    m_Context.HandleInput(records);
    EXPECT_EQ(2, m_Data.m_Clicks);
    // Callbacks of disabled records do not run.
    SetDataCallbacksEnabled(button, false, true);
    records.Clear();
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_PRESSED, 20, 20, QEL_MOUSE_BUTTON_LEFT));
    records.Add(guiwidgettest::MouseRecord(QEL_MOUSE_ACTION_RELEASED, 20, 20, QEL_MOUSE_BUTTON_LEFT));
    m_Context.HandleInput(records);
    EXPECT_EQ(2, m_Data.m_Clicks);
}

// Tooltip texts are asked for only when a tooltip is wanted; the tooltip widget sees the widget's contexts.
TEST_F(CGuiDataBindingTest, TooltipPropertiesWaitForTheTooltip)
{
    m_Data.m_Name = "Orvane";
    CQelGuiWidget* widget = Build("widget = {\n\tname = \"w\"\n\ttooltip = \"[TestData.GetName]\"\n"
                                  "\ttooltipwidget = {\n\t\ttextbox = {\n\t\t\tname = \"tip\"\n"
                                  "\t\t\ttext = \"[TestData.GetName]\"\n\t\t}\n\t}\n}\n",
                                  "w");
    ASSERT_NE(nullptr, widget);
    m_Context.Update();
    EXPECT_EQ(nullptr, widget->GetTooltipTexts());
    SQelGuiTooltipRequest request;
    CQelGuiTooltipEvent event({0.0f, 0.0f}, &request);
    m_Context.SendEvent(widget, event);
    EXPECT_EQ("Orvane", request.m_Tooltip);
    ASSERT_NE(nullptr, request.m_CustomWidget);
    CQelGuiWidget* tip = request.m_CustomWidget;
    EXPECT_TRUE(tip->IsHidden());
    EXPECT_EQ(widget, tip->GetDataProperties()->m_DataParent);
    // The hidden tooltip widget updates its own bindings once shown.
    tip->Show();
    UpdateWidgetData(tip);
    EXPECT_EQ("Orvane", dynamic_cast<CQelGuiTextWidget*>(tip)->GetText());
}

// Bound properties remember where they found their inherited contexts; every change that moves the nearest explicit
// context must show in the next pass. The tree: layer (holds "layer") > a > b > c (binds alpha), and a second root d.
TEST_F(CGuiDataBindingTest, InheritedContextsFollowEveryChange)
{
    struct SCase
    {
        const char* m_Name;
        // Done before the first pass, with the objects by name.
        std::function<void(std::map<std::string, CQelGuiWidget*>&, std::map<std::string, STestData*>&)> m_Prepare;
        std::function<void(std::map<std::string, CQelGuiWidget*>&, std::map<std::string, STestData*>&)> m_Change;
        float m_Before;
        float m_After;
    };
    const int32_t type = GetDataTypeId<STestData>();
    auto set = [type](CQelGuiWidget* widget, STestData* data, bool isExplicit) {
        SetDataContext(widget, TestContext(data), type, isExplicit);
    };
    using TWidgets = std::map<std::string, CQelGuiWidget*>;
    using TData = std::map<std::string, STestData*>;
    const std::vector<SCase> cases = {
        {"context set on an ancestor", [](TWidgets&, TData&) {},
         [&set](TWidgets& w, TData& d) { set(w["b"], d["x"], true); }, 0.25f, 0.5f},
        {"context replaced on an ancestor", [&set](TWidgets& w, TData& d) { set(w["b"], d["x"], true); },
         [&set](TWidgets& w, TData& d) { set(w["b"], d["y"], true); }, 0.5f, 0.75f},
        {"ancestor's context made not explicit", [&set](TWidgets& w, TData& d) { set(w["b"], d["x"], true); },
         [&set](TWidgets& w, TData& d) { set(w["b"], d["x"], false); }, 0.5f, 0.25f},
        {"context key added to an ancestor and set", [](TWidgets&, TData&) {},
         [&set, type](TWidgets& w, TData& d) {
             AddDataContextKeys(GetOrCreateDataProperties(w["a"]), &type, 1);
             set(w["a"], d["x"], true);
         },
         0.25f, 0.5f},
        {"re-parented", [&set](TWidgets& w, TData& d) { set(w["d"], d["y"], true); },
         [](TWidgets& w, TData&) { w["c"]->SetParent(w["d"]); }, 0.25f, 0.75f},
        {"detached, then attached elsewhere", [&set](TWidgets& w, TData& d) { set(w["d"], d["y"], true); },
         [](TWidgets& w, TData& d) {
             w["c"]->SetParent(nullptr);
             // Detached, it finds no context: the statement fails and the value stays.
             d["layer"]->m_Alpha = 0.125f;
             UpdateWidgetData(w["c"]);
             EXPECT_EQ(0.25f, w["c"]->GetAlpha());
             w["c"]->SetParent(w["d"]);
         },
         0.25f, 0.75f},
        {"data parent set", [&set](TWidgets& w, TData& d) { set(w["d"], d["y"], true); },
         [](TWidgets& w, TData&) { SetDataParent(w["c"], w["d"]); }, 0.25f, 0.75f},
        {"data parent cleared",
         [&set](TWidgets& w, TData& d) {
             set(w["d"], d["y"], true);
             SetDataParent(w["c"], w["d"]);
         },
         [](TWidgets& w, TData&) { SetDataParent(w["c"], nullptr); }, 0.75f, 0.25f},
    };
    ASSERT_TRUE(Load("widget = {\n\tname = \"a\"\n\twidget = {\n\t\tname = \"b\"\n"
                     "\t\twidget = {\n\t\t\tname = \"c\"\n\t\t\talpha = \"[TestData.GetAlpha]\"\n\t\t}\n\t}\n}\n"
                     "widget = { name = \"d\" }\n"));
    for (const SCase& item : cases)
    {
        SCOPED_TRACE(item.m_Name);
        STestData layer;
        layer.m_Alpha = 0.25f;
        STestData x;
        x.m_Alpha = 0.5f;
        STestData y;
        y.m_Alpha = 0.75f;
        TData data{{"layer", &layer}, {"x", &x}, {"y", &y}};
        set(m_Context.GetDefaultLayer(), &layer, true);
        CQelGuiWidget* a = Factory().CreateWidgetFromFile("gui/test.gui", "a", m_Context.GetDefaultLayer());
        CQelGuiWidget* d = Factory().CreateWidgetFromFile("gui/test.gui", "d", m_Context.GetDefaultLayer());
        ASSERT_TRUE(a && d);
        TWidgets widgets{{"a", a}, {"b", a->FindChildByPath("b")}, {"c", a->FindChildByPath("b.c")}, {"d", d}};
        item.m_Prepare(widgets, data);
        m_Context.Update();
        EXPECT_EQ(item.m_Before, widgets["c"]->GetAlpha());
        item.m_Change(widgets, data);
        m_Context.Update();
        EXPECT_EQ(item.m_After, widgets["c"]->GetAlpha());
        CQelGuiWidget* c = widgets["c"];
        DestroyWidgetTree(a);
        DestroyWidgetTree(d);
        DestroyWidgetTree(c);
        m_Context.ProcessPendingDeletions();
    }
}

// A context that a function produces is asked for on every pass, not only when the tree changes.
TEST_F(CGuiDataBindingTest, InheritedContextFunctionsRunEveryPass)
{
    STestData first;
    first.m_Alpha = 0.25f;
    STestData second;
    second.m_Alpha = 0.5f;
    STestData* current = &first;
    // When set, the function also gives this widget an explicit context of its own, once.
    CQelGuiWidget* setOn = nullptr;
    STestData nearer;
    nearer.m_Alpha = 0.75f;
    Load("widget = {\n\tname = \"a\"\n\twidget = {\n\t\tname = \"c\"\n\t\talpha = \"[TestData.GetAlpha]\"\n"
         "\t}\n}\n");
    const int32_t type = GetDataTypeId<STestData>();
    SetDataContext(m_Context.GetDefaultLayer(),
                   SQelGuiDataContextValue::FromFunction(
                       [&current, &setOn, &nearer, type](SQelDataContext& context) {
                           if (CQelGuiWidget* holder = std::exchange(setOn, nullptr))
                               SetDataContext(holder, TestContext(&nearer), type, true);
                           context.m_Object = current;
                           context.m_TypeId = type;
                           return current != nullptr;
                       },
                       true),
                   type, true);
    CQelGuiWidget* a = Factory().CreateWidgetFromFile("gui/test.gui", "a", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, a);
    CQelGuiWidget* c = a->FindChildByPath("c");
    struct SStep
    {
        const char* m_Why;
        STestData* m_Current;
        CQelGuiWidget* m_SetOn;
        float m_Alpha;
    };
    const SStep steps[] = {
        {"first pass", &first, nullptr, 0.25f},
        {"the function answers another object", &second, nullptr, 0.5f},
        {"a failing function skips the property; the last value stays", nullptr, nullptr, 0.5f},
        {"the function answers again", &first, nullptr, 0.25f},
        {"the function sets a nearer context while it runs: that pass keeps what it produced", &first, a, 0.25f},
        {"the next pass finds the nearer context", &first, nullptr, 0.75f},
    };
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.m_Why);
        current = step.m_Current;
        setOn = step.m_SetOn;
        m_Context.Update();
        EXPECT_EQ(step.m_Alpha, c->GetAlpha());
    }
}
}  // namespace

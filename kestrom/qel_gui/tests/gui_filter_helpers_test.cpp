// Percent geometry, resize-parent, attach-to and margin placement.
#include "gui_widget_test_support.h"
#include "qel_gui_filter_helpers.h"
#include "qel_gui_margin.h"

using namespace guiwidgettest;

namespace
{
CQelGuiPercentValue<2, float> Percent(float x, bool xPercent, float y, bool yPercent)
{
    CQelGuiPercentValue<2, float> value;
    value.m_Values[0] = x;
    value.m_Values[1] = y;
    value.m_Percent[0] = xPercent;
    value.m_Percent[1] = yPercent;
    return value;
}
}  // namespace

class GuiHelpers : public CGuiFixture
{
};

TEST_F(GuiHelpers, PercentSizesFollowTheParentUntilAPlainSizeIsGiven)
{
    struct SStep
    {
        CVector2f m_ParentSize;
        CVector2f m_Expected;
    };
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    parent->Resize({200, 80}, 0x11, false, false);
    CQelGuiWidget* widget = MakePlain(m_Context, parent);
    SetPercentSize(widget, Percent(0.5f, true, 100, false));
    const SStep kSteps[] = {{{200, 80}, {100, 100}}, {{300, 80}, {150, 100}}, {{40, 10}, {20, 100}}};
    for (const SStep& step : kSteps)
    {
        parent->Resize(step.m_ParentSize, 0x11, false, false);
        EXPECT_EQ(widget->GetSize(), step.m_Expected) << step.m_ParentSize.x;
    }
    widget->Resize({10, 10}, 0x11, true, true);
    parent->Resize({500, 80}, 0x11, false, false);
    EXPECT_EQ(widget->GetSize(), (CVector2f{10, 10}));
    EXPECT_FALSE(widget->HasPercentSize());
}

TEST_F(GuiHelpers, PercentSizeSurvivesReparentingAndPercentPositionEndsThere)
{
    CQelGuiWidget* first = MakePlain(m_Context, Layer());
    first->Resize({100, 100}, 0x11, false, false);
    CQelGuiWidget* second = MakePlain(m_Context, Layer());
    second->Resize({400, 40}, 0x11, false, false);
    CQelGuiWidget* sized = MakePlain(m_Context, first);
    SetPercentSize(sized, Percent(0.5f, true, 0.5f, true));
    sized->SetParent(second);
    EXPECT_EQ(sized->GetSize(), (CVector2f{200, 20}));
    second->Resize({100, 40}, 0x11, false, false);
    EXPECT_EQ(sized->GetSize(), (CVector2f{50, 20}));

    CQelGuiWidget* placed = MakePlain(m_Context, first);
    SetPercentPosition(placed, Percent(0.25f, true, 10, false));
    EXPECT_EQ(placed->GetPosition(), (CVector2f{25, 10}));
    first->Resize({200, 100}, 0x11, false, false);
    EXPECT_EQ(placed->GetPosition(), (CVector2f{50, 10}));
    placed->SetParent(second);
    EXPECT_FALSE(placed->HasPercentPosition());
    EXPECT_EQ(placed->GetPosition(), (CVector2f{50, 10})) << "keeps its anchor-relative offset";
}

TEST_F(GuiHelpers, PercentPositionWithAFarAnchorKeepsFollowingTheParent)
{
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    parent->Resize({200, 100}, 0x11, false, false);
    CQelGuiWidget* widget = MakePlain(m_Context, parent);
    widget->Resize({10, 10}, 0x11, false, false);
    widget->SetParentAnchor(0x12);
    SetPercentPosition(widget, Percent(-0.1f, true, 0, false));
    EXPECT_EQ(widget->GetPosition(), (CVector2f{180, 0}));
    parent->Resize({400, 100}, 0x11, false, false);
    EXPECT_TRUE(widget->HasPercentPosition());
    EXPECT_EQ(widget->GetPosition(), (CVector2f{360, 0})) << "10% from the right edge of the new size";
}

TEST_F(GuiHelpers, ResizeParentUndoesLayoutsThatResizeTheParent)
{
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    CQelGuiWidget* content = MakePlain(m_Context, parent);
    content->Resize({120, 30}, 0x11, false, false);
    SetResizeParent(content, true);
    EXPECT_EQ(parent->GetSize(), (CVector2f{120, 30}));
    parent->Resize({500, 500}, 0x11, false, false);
    EXPECT_EQ(parent->GetSize(), (CVector2f{120, 30}));
    content->Resize({60, 60}, 0x11, false, false);
    EXPECT_EQ(parent->GetSize(), (CVector2f{60, 60}));
    SetResizeParent(content, false);
    parent->Resize({500, 500}, 0x11, false, false);
    EXPECT_EQ(parent->GetSize(), (CVector2f{500, 500}));
}

TEST_F(GuiHelpers, AttachToPlacesTheWidgetAndReattachesWhenTheIdRegistersAgain)
{
    struct SCase
    {
        int32_t m_TargetAnchor;
        int32_t m_WidgetAnchor;
        CVector2f m_Offset;
        CVector2f m_Expected;
    };
    // Target at 100,50 of size 40 x 20; widget 10 x 10.
    const SCase kCases[] = {
        {0x11, 0x11, {0, 0}, {100, 50}},
        {0x22, 0x11, {0, 0}, {140, 70}},
        {0x21, 0x11, {5, 2}, {105, 72}},
        {0x44, 0x44, {0, 0}, {115, 55}},
    };
    for (const SCase& c : kCases)
    {
        CQelGuiWidget* target = MakePlain(m_Context, Layer());
        target->Resize({40, 20}, 0x11, false, false);
        target->SetPosition({100, 50});
        CQelGuiWidget* attached = MakePlain(m_Context, Layer());
        attached->Resize({10, 10}, 0x11, false, false);
        attached->SetPosition(c.m_Offset);
        QelGui::SAttachToWidget settings;
        settings.m_TargetId = "anchor";
        settings.m_ParentAnchor = c.m_TargetAnchor;
        settings.m_WidgetAnchor = c.m_WidgetAnchor;
        SetAttachTo(attached, settings);
        EXPECT_EQ(attached->GetPosition(), (CVector2f{0, 0}) + c.m_Offset) << "no target yet";
        target->SetWidgetId("anchor");
        EXPECT_EQ(attached->GetPosition(), c.m_Expected) << c.m_TargetAnchor;
        target->SetPosition({200, 50});
        EXPECT_EQ(attached->GetPosition(), (c.m_Expected + CVector2f{100, 0})) << "follows its target";
        DestroyWidgetTree(target);
        DestroyWidgetTree(attached);
        Feed({});
    }

    // The target goes and comes back twice: each registration attaches, each unregistration detaches.
    CQelGuiWidget* attached = MakePlain(m_Context, Layer());
    attached->Resize({10, 10}, 0x11, false, false);
    QelGui::SAttachToWidget settings;
    settings.m_TargetId = "anchor";
    settings.m_InheritVisibility = QelGui::INHERIT_VISIBILITY_HIDE;
    SetAttachTo(attached, settings);
    for (int round = 0; round < 3; ++round)
    {
        CQelGuiWidget* target = MakePlain(m_Context, Layer());
        target->SetPosition({static_cast<float>(10 * round), 0});
        target->SetWidgetId("anchor");
        EXPECT_EQ(attached->GetPosition(), (CVector2f{static_cast<float>(10 * round), 0}));
        target->Hide();
        EXPECT_TRUE(attached->IsHidden()) << "hides with its target";
        target->Show();
        EXPECT_TRUE(attached->IsHidden()) << "mode 2 is not shown with it";
        attached->Show();
        DestroyWidgetTree(target);
        Feed({});
        EXPECT_EQ(FindExtraValue<QelGui::SAttachToWidget>(attached->GetExtraValues())->m_Target, nullptr);
    }
    // Destroying the attached widget after its targets went must not touch them.
    DestroyWidgetTree(attached);
    Feed({});
}

TEST_F(GuiHelpers, AttachStackModesPlaceTheWidgetNextToItsTarget)
{
    struct SCase
    {
        QelGui::EStackMode m_Mode;
        std::vector<std::string> m_Order;
    };
    const SCase kCases[] = {
        {QelGui::EStackMode::Top, {"a", "target", "b", "w"}},
        {QelGui::EStackMode::Bottom, {"w", "a", "target", "b"}},
        {QelGui::EStackMode::Front, {"a", "target", "w", "b"}},
        {QelGui::EStackMode::Behind, {"a", "w", "target", "b"}},
    };
    for (const SCase& c : kCases)
    {
        CQelGuiWidget* parent = MakePlain(m_Context, Layer());
        CQelGuiWidget* widget = MakePlain(m_Context, parent, "w");
        MakePlain(m_Context, parent, "a");
        CQelGuiWidget* target = MakePlain(m_Context, parent, "target");
        MakePlain(m_Context, parent, "b");
        QelGui::SAttachToWidget settings;
        settings.m_TargetId = "stack";
        settings.m_StackMode = c.m_Mode;
        SetAttachTo(widget, settings);
        target->SetWidgetId("stack");
        std::vector<std::string> order;
        for (CQelGuiWidget* child : parent->GetChildren())
            order.push_back(child->GetName());
        EXPECT_EQ(order, c.m_Order) << static_cast<int>(c.m_Mode);
        DestroyWidgetTree(parent);
        Feed({});
    }
}

TEST_F(GuiHelpers, MarginsShiftAnchoredChildrenAndClampPercentSizedOnes)
{
    CQelGuiWidget* margin = MakePlain(m_Context, Layer());
    margin->Resize({100, 100}, 0x11, false, false);
    CQelGuiWidget* left = MakePlain(m_Context, margin);
    left->SetPosition({5, 5});
    CQelGuiWidget* right = MakePlain(m_Context, margin);
    right->Resize({10, 10}, 0x11, false, false);
    right->SetParentAnchor(0x12);
    right->SetWidgetAnchor(0x12);
    ShiftChildrenForMargins(margin->GetChildren(), {10, 0}, {0, 0});
    EXPECT_EQ(left->GetPosition(), (CVector2f{15, 5}));
    EXPECT_EQ(right->GetPosition(), (CVector2f{90, 0}));
    ShiftChildrenForMargins(margin->GetChildren(), {0, 0}, {4, 0});
    EXPECT_EQ(right->GetPosition(), (CVector2f{86, 0}));

    CQelGuiWidget* fixed = MakePlain(m_Context, margin);
    fixed->Resize({500, 500}, 0x11, false, false);
    CQelGuiWidget* fits = MakePlain(m_Context, margin);
    SetPercentSize(fits, Percent(0.5f, true, 0.5f, true));
    CQelGuiWidget* wide = MakePlain(m_Context, margin);
    SetPercentSize(wide, Percent(1.0f, true, 0.2f, true));
    const SQelGuiMargins margins{.m_Left = 10, .m_Right = 10, .m_Top = 0, .m_Bottom = 0};
    ClampChildrenToMargins(margin->GetChildren(), margin->GetSize(), margins);
    EXPECT_EQ(fixed->GetSize(), (CVector2f{500, 500})) << "only percent-sized children are clamped";
    EXPECT_EQ(fits->GetSize(), (CVector2f{50, 50}));
    EXPECT_EQ(wide->GetSize(), (CVector2f{80, 20})) << "overflows in width only";
}

// The widget base: geometry, visibility and enabling, the tab ring and the dismantling of trees.
#include "gui_widget_test_support.h"

using namespace guiwidgettest;

namespace
{
struct SVec
{
    float x;
    float y;
};

void ExpectAt(const CVector2f& actual, SVec expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}
}  // namespace

class GuiWidget : public CGuiFixture
{
};

TEST_F(GuiWidget, AnchorOffsetsRoundTheCentreAwayFromZero)
{
    struct SCase
    {
        int32_t m_ParentAnchor;
        int32_t m_WidgetAnchor;
        SVec m_Offset;
        SVec m_Expected;
    };
    // Parent 100 x 100, widget 11 x 11.
    const SCase kCases[] = {
        {0x11, 0x11, {5, 7}, {5, 7}},  {0x44, 0x44, {0, 0}, {44, 44}}, {0x22, 0x22, {-5, -5}, {84, 84}},
        {0x12, 0x12, {0, 0}, {89, 0}}, {0x41, 0x41, {0, 0}, {0, 44}},  {0x24, 0x14, {0, 0}, {44, 100}},
        {0x33, 0x11, {1, 1}, {1, 1}},  {0x14, 0x11, {0, 0}, {50, 0}},
    };
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    parent->Resize({100, 100}, 0x11, false, false);
    for (const SCase& c : kCases)
    {
        CQelGuiWidget* child = MakePlain(m_Context, parent);
        child->Resize({11, 11}, 0x11, false, false);
        child->SetParentAnchor(c.m_ParentAnchor);
        child->SetWidgetAnchor(c.m_WidgetAnchor);
        child->SetAnchoredPosition({c.m_Offset.x, c.m_Offset.y}, c.m_WidgetAnchor, true);
        ExpectAt(child->GetPosition(), c.m_Expected,
                 "anchors " + std::to_string(c.m_ParentAnchor) + "/" + std::to_string(c.m_WidgetAnchor));
        ExpectAt(child->GetAnchorRelativePosition(), c.m_Offset, "relative");
    }
}

TEST_F(GuiWidget, ResizingTheParentMovesAnchoredChildrenSilently)
{
    m_Events.m_Kinds = {EQelGuiEventKind::Move};
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    parent->Resize({100, 100}, 0x11, false, false);
    CProbeWidget* right = MakeProbe(m_Context, parent, "right", {0, 0, 10, 10}, &m_Events);
    right->SetParentAnchor(0x12);
    CProbeWidget* left = MakeProbe(m_Context, parent, "left", {20, 30, 10, 10}, &m_Events);
    const CVector2f before = right->GetPosition();
    m_Events.Take();
    parent->Resize({200, 100}, 0x11, false, false);
    EXPECT_FLOAT_EQ(right->GetPosition().x, before.x + 100);
    ExpectAt(left->GetPosition(), {20, 30}, "top-left child stays");
    EXPECT_TRUE(m_Events.Take().empty());
}

TEST_F(GuiWidget, SizeLimitsClampAndTheMinimumWins)
{
    struct SCase
    {
        SVec m_Minimum;
        SVec m_Maximum;
        SVec m_Requested;
        SVec m_Expected;
    };
    const SCase kCases[] = {
        {{20, 20}, {15, 15}, {10, 10}, {20, 20}},
        {{0, 0}, {50, 50}, {100, 10}, {50, 10}},
        {{5, 5}, {65536, 65536}, {1, 100}, {5, 100}},
    };
    for (const SCase& c : kCases)
    {
        CQelGuiWidget* widget = MakePlain(m_Context, Layer());
        widget->SetMinimumSize({c.m_Minimum.x, c.m_Minimum.y});
        widget->SetMaximumSize({c.m_Maximum.x, c.m_Maximum.y});
        widget->Resize({c.m_Requested.x, c.m_Requested.y}, 0x11, false, true);
        ExpectAt(widget->GetSize(), c.m_Expected, "clamped");
    }

    CQelGuiWidget* widget = MakePlain(m_Context, Layer());
    widget->Resize({100, 100}, 0x11, false, false);
    widget->SetMaximumSize({-1, 50});
    ExpectAt(widget->GetMaximumSize(), {65536, 50}, "negative maximum");
    ExpectAt(widget->GetSize(), {100, 50}, "shrunk to the maximum");
    widget->SetMinimumSize({0, -5});
    ExpectAt(widget->GetMinimumSize(), {0, 0}, "negative minimum");
}

TEST_F(GuiWidget, ScaleGrowsAroundTheWidgetAnchorAndMapsToTheScreen)
{
    CQelGuiWidget* parent = MakePlain(m_Context, Layer());
    parent->Resize({400, 400}, 0x11, false, false);
    parent->SetPosition({100, 50});
    CQelGuiWidget* widget = MakePlain(m_Context, parent);
    widget->Resize({50, 20}, 0x11, false, false);
    widget->SetPosition({10, 10});
    widget->SetScale(2.0f);
    const SRectf rect = widget->GetScreenRect();
    EXPECT_FLOAT_EQ(rect.x, 110);
    EXPECT_FLOAT_EQ(rect.y, 60);
    EXPECT_FLOAT_EQ(rect.width, 100);
    EXPECT_FLOAT_EQ(rect.height, 40);
    ExpectAt(widget->MapFromScreen({130, 80}), {10, 10}, "from screen");

    CQelGuiWidget* child = MakePlain(m_Context, widget);
    EXPECT_FLOAT_EQ(child->GetInheritedScale(), 2.0f);
    widget->SetScale(3.0f);
    EXPECT_FLOAT_EQ(child->GetEffectiveScale(), 3.0f);

    widget->SetScale(1.0f);
    widget->SetWidgetAnchor(0x44);
    const CVector2f centre = widget->MapToScreen({25, 10});
    widget->SetScale(2.0f);
    // The centre stays where it was; the widget grows around it.
    ExpectAt(widget->MapToScreen({25, 10}), {centre.x, centre.y}, "centre");
}

TEST_F(GuiWidget, ReparentingKeepsTheAnchorRelativeOffset)
{
    CQelGuiWidget* first = MakePlain(m_Context, Layer());
    first->Resize({100, 100}, 0x11, false, false);
    CQelGuiWidget* second = MakePlain(m_Context, Layer());
    second->Resize({300, 200}, 0x11, false, false);
    CQelGuiWidget* widget = MakePlain(m_Context, first);
    widget->Resize({10, 10}, 0x11, false, false);
    widget->SetParentAnchor(0x22);
    widget->SetWidgetAnchor(0x22);
    widget->SetAnchoredPosition({-5, -5}, 0x22, true);
    ExpectAt(widget->GetPosition(), {85, 85}, "in the first parent");
    widget->SetParent(second);
    ExpectAt(widget->GetPosition(), {285, 185}, "in the second parent");
}

TEST_F(GuiWidget, EnablingAChildOfADisabledParentLeavesItDisabled)
{
    CQelGuiWidget* panel = MakePlain(m_Context, Layer());
    CQelGuiWidget* button = MakePlain(m_Context, panel);
    panel->SetEnabled(false);
    EXPECT_TRUE(button->IsDisabled());
    button->SetEnabled(true);
    EXPECT_TRUE(button->IsDisabled()) << "a button in a disabled panel must not become clickable";
    panel->SetEnabled(true);
    EXPECT_TRUE(button->IsEnabled());
    button->SetEnabled(false);
    panel->SetEnabled(false);
    panel->SetEnabled(true);
    EXPECT_TRUE(button->IsDisabled()) << "its own flag still counts";
}

TEST_F(GuiWidget, HidingPropagatesWithEventsAndCallbacks)
{
    m_Events.m_Kinds = {EQelGuiEventKind::Show, EQelGuiEventKind::Hide};
    CProbeWidget* window = MakeProbe(m_Context, Layer(), "window", {0, 0, 10, 10}, &m_Events);
    CProbeWidget* child = MakeProbe(m_Context, window, "child", {0, 0, 5, 5}, &m_Events);
    int visibilityCalls = 0;
    child->GetVisibilityCallbacks().Add(this, [&](CQelGuiWidget*) { ++visibilityCalls; });
    window->Hide();
    EXPECT_TRUE(child->IsHidden());
    EXPECT_FALSE(child->IsOwnHidden());
    window->Show();
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"window:Hide", "child:Hide", "window:Show", "child:Show"}));
    EXPECT_EQ(visibilityCalls, 2);

    // A widget moved into a hidden parent is hidden with it.
    window->Hide();
    CProbeWidget* late = MakeProbe(m_Context, Layer(), "late", {0, 0, 5, 5}, nullptr);
    late->SetParent(window);
    EXPECT_TRUE(late->IsHidden());
    late->SetParent(Layer());
    EXPECT_TRUE(late->IsVisible());
}

TEST_F(GuiWidget, HideStateHidesWhenItFinishes)
{
    CQelGuiWidget* widget = MakePlain(m_Context, Layer());
    int hideStarts = 0;
    SQelGuiWidgetState hide;
    hide.m_Kind = EQelGuiWidgetStateKind::Hide;
    hide.m_OnStart.push_back([&](CQelGuiWidget*) { ++hideStarts; });
    widget->AddState(hide);
    widget->Hide();
    EXPECT_EQ(hideStarts, 1);
    EXPECT_TRUE(widget->IsHidden());
    EXPECT_TRUE(widget->IsOwnHidden());
}

TEST_F(GuiWidget, PathsFindDirectChildrenAndDeeperOnes)
{
    CQelGuiWidget* root = MakePlain(m_Context, Layer(), "root");
    CQelGuiWidget* a = MakePlain(m_Context, root, "a");
    CQelGuiWidget* b = MakePlain(m_Context, a, "b");
    CQelGuiWidget* deep = MakePlain(m_Context, b, "a");
    CQelGuiWidget* deeper = MakePlain(m_Context, deep, "b");
    EXPECT_EQ(root->FindChildByPath("a.b"), b);
    EXPECT_EQ(root->FindChildByPath("b"), nullptr);
    EXPECT_EQ(root->FindChildByPath(""), nullptr);
    EXPECT_EQ(b->FindWidgetRecursive("a.b"), deeper);
    EXPECT_EQ(root->CountWidgets(), 5);
}

TEST_F(GuiWidget, HitTestsSkipTransparentWidgetsAndRespectAllowOutside)
{
    CQelGuiWidget* panel = MakePlain(m_Context, Layer());
    panel->Resize({100, 100}, 0x11, false, false);
    CProbeWidget* inside = MakeProbe(m_Context, panel, "inside", {10, 10, 20, 20}, nullptr);
    CProbeWidget* outside = MakeProbe(m_Context, panel, "outside", {150, 10, 20, 20}, nullptr);
    EXPECT_EQ(panel->FindWidgetAt({15, 15}, false, false), inside);
    EXPECT_EQ(panel->FindWidgetAt({50, 50}, false, false), nullptr) << "a plain widget is never hit itself";
    EXPECT_EQ(panel->FindWidgetAt({50, 50}, true, false), panel);
    EXPECT_EQ(panel->FindWidgetAt({155, 15}, false, false), nullptr);
    EXPECT_EQ(panel->FindWidgetAt({155, 15}, false, true), outside);
    panel->SetAllowOutside(true);
    EXPECT_EQ(panel->FindWidgetAt({155, 15}, false, false), outside);
    outside->Hide();
    EXPECT_EQ(panel->FindWidgetAt({155, 15}, false, false), nullptr);

    CProbeWidget* top = MakeProbe(m_Context, inside, "top", {0, 0, 5, 5}, nullptr);
    CQelArray<CQelGuiWidget*> hits;
    panel->CollectWidgetsAt(hits, {12, 12}, false, false);
    ASSERT_EQ(hits.GetSize(), 2);
    EXPECT_EQ(hits[0], top);
    EXPECT_EQ(hits[1], inside);
}

TEST_F(GuiWidget, TabRingsStayWithinTheirFocusRoots)
{
    CQelGuiWidget* dialog = MakePlain(m_Context, Layer(), "dialog");
    CQelGuiWidget* a = MakePlain(m_Context, dialog, "a");
    CQelGuiWidget* b = MakePlain(m_Context, dialog, "b");
    CQelGuiWidget* outsider = MakePlain(m_Context, Layer(), "outsider");
    EXPECT_EQ(a->GetFocusRoot(), Layer());
    dialog->SetTabFocusRoot(true);
    EXPECT_EQ(a->GetFocusRoot(), dialog);
    // The dialog's ring holds the dialog and its children only; the layer keeps the rest.
    std::set<CQelGuiWidget*> ring;
    CQelGuiWidget* member = dialog;
    do
    {
        ring.insert(member);
        member = member->GetNextTabTarget();
    } while (member != dialog);
    EXPECT_EQ(ring, (std::set<CQelGuiWidget*>{dialog, a, b}));

    const CQelGuiWidget* before = outsider->GetNextTabTarget();
    a->SetTabTarget(outsider);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Setting tab target in different focus roots is not allowed"), 1);
    EXPECT_EQ(outsider->GetNextTabTarget(), before);

    b->SetTabTarget(a);
    EXPECT_EQ(b->GetNextTabTarget(), a);
    EXPECT_EQ(a->GetPreviousTabTarget(), b);

    // Focus moves along the ring, skipping widgets that cannot take it.
    a->SetFocusPolicy(QelGui::FOCUS_TAB);
    b->SetFocusPolicy(QelGui::FOCUS_TAB);
    ASSERT_TRUE(m_Context.SetFocus(a, 0, EQelGuiFocusReason::ClickOrCode));
    EXPECT_TRUE(a->FocusNextTabTarget(true));
    EXPECT_EQ(m_Context.GetFocusWidget(), b) << "the dialog itself does not take tab focus";
    b->Hide();
    m_Context.SetFocus(a, 0, EQelGuiFocusReason::ClickOrCode);
    EXPECT_FALSE(a->FocusNextTabTarget(true)) << "the only other candidate is hidden";

    dialog->SetTabFocusRoot(false);
    EXPECT_EQ(a->GetFocusRoot(), Layer());
    DestroyWidgetTree(dialog);
    DestroyWidgetTree(outsider);
    m_Context.ProcessPendingDeletions();
    // The layer's ring is whole after its members went.
    EXPECT_EQ(Layer()->GetNextTabTarget(), Layer());
}

TEST_F(GuiWidget, DestroyingATreeWhoseChildRemovesASiblingVisitsEachChildOnce)
{
    CQelGuiWidget* parent = MakePlain(m_Context, Layer(), "parent");
    std::vector<std::string> destroyed;
    CQelGuiWidget* children[4];
    for (int index = 0; index < 4; ++index)
    {
        children[index] = MakePlain(m_Context, parent, "c" + std::to_string(index));
        children[index]->GetDestroyCallbacks().Add(
            this, [&destroyed](CQelGuiWidget* widget) { destroyed.push_back(widget->GetName()); });
    }
    // The last child takes its neighbour down with it.
    CQelGuiWidget* neighbour = children[2];
    children[3]->GetDestroyCallbacks().Add(nullptr, [neighbour](CQelGuiWidget*) { DestroyWidgetTree(neighbour); });
    DestroyWidgetTree(parent);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"c3", "c2", "c1", "c0"}));
    EXPECT_TRUE(parent->IsDestroyed());
    EXPECT_EQ(m_Context.GetPendingDeletionCount(), 5);
    m_Context.ProcessPendingDeletions();
    EXPECT_EQ(m_Context.GetPendingDeletionCount(), 0);
}

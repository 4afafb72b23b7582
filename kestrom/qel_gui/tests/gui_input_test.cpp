// Input dispatch through recorded input records: hover, capture, focus and tab, modality, drag and drop.
#include "gui_widget_test_support.h"
#include "qel_gui_enums.h"
#include "qel_gui_filter_helpers.h"

#include <SDL_keycode.h>

using namespace guiwidgettest;

namespace
{
const std::set<EQelGuiEventKind> kHoverKinds = {EQelGuiEventKind::MouseEnter, EQelGuiEventKind::MouseLeave,
                                                EQelGuiEventKind::MouseHierarchyEnter,
                                                EQelGuiEventKind::MouseHierarchyLeave};

SQelInputEvent Move(int32_t x, int32_t y)
{
    return MouseRecord(QEL_MOUSE_ACTION_MOVED, x, y);
}

SQelInputEvent Press(int32_t x, int32_t y, int32_t button = QEL_MOUSE_BUTTON_LEFT)
{
    return MouseRecord(QEL_MOUSE_ACTION_PRESSED, x, y, button);
}

SQelInputEvent Release(int32_t x, int32_t y, int32_t button = QEL_MOUSE_BUTTON_LEFT)
{
    return MouseRecord(QEL_MOUSE_ACTION_RELEASED, x, y, button);
}
}  // namespace

class GuiInput : public CGuiFixture
{
};

TEST_F(GuiInput, HoverSendsEnterLeaveAndHierarchyEventsInOrder)
{
    m_Events.m_Kinds = kHoverKinds;
    CProbeWidget* panel = MakeProbe(m_Context, Layer(), "panel", {0, 0, 200, 200}, &m_Events);
    CProbeWidget* child = MakeProbe(m_Context, panel, "child", {10, 10, 50, 50}, &m_Events);
    CProbeWidget* other = MakeProbe(m_Context, Layer(), "other", {300, 0, 50, 50}, &m_Events);

    Feed({Move(100, 100)});
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"panel:MouseEnter", "panel:HierarchyEnter"}));
    Feed({Move(20, 20)});
    // The parent is a common ancestor: it hears only the plain leave.
    EXPECT_EQ(m_Events.Take(),
              (std::vector<std::string>{"panel:MouseLeave", "child:MouseEnter", "child:HierarchyEnter"}));
    Feed({Move(310, 10)});
    EXPECT_EQ(m_Events.Take(),
              (std::vector<std::string>{"child:MouseLeave", "child:HierarchyLeave", "panel:HierarchyLeave",
                                        "other:MouseEnter", "other:HierarchyEnter"}));
    Feed({Move(700, 500)});
    EXPECT_EQ(m_Context.GetHoveredWidget(), nullptr) << "the root is never hovered";
    m_Events.Take();

    // A widget that moves under a still pointer is hovered by the replayed move.
    other->SetPosition({690, 490});
    Feed({});
    EXPECT_EQ(m_Context.GetHoveredWidget(), other);
    (void)child;
}

TEST_F(GuiInput, DestroyingTheHoveredWidgetLeavesItsWholeChain)
{
    m_Events.m_Kinds = kHoverKinds;
    CProbeWidget* panel = MakeProbe(m_Context, Layer(), "panel", {0, 0, 200, 200}, &m_Events);
    CProbeWidget* child = MakeProbe(m_Context, panel, "child", {10, 10, 50, 50}, &m_Events);
    Feed({Move(20, 20)});
    m_Events.Take();
    DestroyWidgetTree(child);
    EXPECT_EQ(m_Events.Take(),
              (std::vector<std::string>{"child:MouseLeave", "child:HierarchyLeave", "panel:HierarchyLeave"}));
    EXPECT_EQ(m_Context.GetHoveredWidget(), nullptr);
    Feed({});
}

TEST_F(GuiInput, APressCapturesTheMouseUnlessTheWidgetDeclines)
{
    m_Events.m_Kinds = {EQelGuiEventKind::MouseRelease, EQelGuiEventKind::MouseMove};
    CProbeWidget* button = MakeProbe(m_Context, Layer(), "button", {0, 0, 50, 50}, &m_Events);
    CProbeWidget* other = MakeProbe(m_Context, Layer(), "other", {100, 0, 50, 50}, &m_Events);
    button->m_TakePress = true;
    other->m_TakePress = true;

    std::vector<SQelInputEvent> left = Feed({Press(10, 10), Move(110, 10), Release(110, 10)});
    ASSERT_EQ(left.size(), 1u) << "handled records leave the list; the move nobody took stays";
    EXPECT_EQ(left[0].m_MouseAction, QEL_MOUSE_ACTION_MOVED);
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"button:MouseMove", "button:MouseRelease"}));
    EXPECT_EQ(m_Context.GetCaptureWidget(), nullptr);

    button->m_Grabs = false;
    Feed({Press(10, 10), Move(110, 10), Release(110, 10)});
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"other:MouseMove", "other:MouseRelease"}));
}

TEST_F(GuiInput, APressThatNobodyTakesClearsTheFocusAndUnhandledRecordsStay)
{
    CProbeWidget* field = MakeProbe(m_Context, Layer(), "field", {0, 0, 50, 50}, &m_Events);
    field->m_TakePress = true;
    field->SetFocusPolicy(QelGui::FOCUS_CLICK);
    Feed({Press(10, 10), Release(10, 10)});
    EXPECT_EQ(m_Context.GetFocusWidget(), field);
    const std::vector<SQelInputEvent> left = Feed({Press(300, 300), Release(300, 300)});
    EXPECT_EQ(m_Context.GetFocusWidget(), nullptr);
    EXPECT_EQ(left.size(), 2u) << "the game gets what the GUI did not handle";
}

TEST_F(GuiInput, KeysAndTextGoToTheFocusAndTabWalksTheRing)
{
    std::vector<CProbeWidget*> fields;
    for (int index = 0; index < 3; ++index)
    {
        CProbeWidget* field = MakeProbe(m_Context, Layer(), "f" + std::to_string(index),
                                        {static_cast<float>(index * 60), 0, 50, 20}, &m_Events);
        field->SetFocusPolicy(QelGui::FOCUS_CLICK | QelGui::FOCUS_TAB);
        field->m_TakePress = true;
        fields.push_back(field);
    }
    Feed({Press(10, 10), Release(10, 10)});
    ASSERT_EQ(m_Context.GetFocusWidget(), fields[0]);
    fields[0]->m_TakeKeys = true;
    Feed({TextRecord("hi"), KeyRecord(SDLK_a)});
    EXPECT_EQ(fields[0]->m_Text, "hi");
    EXPECT_EQ(fields[0]->m_Keys, std::vector<int32_t>{SDLK_a});

    Feed({KeyRecord(SDLK_TAB)});
    EXPECT_EQ(m_Context.GetFocusWidget(), fields[1]);
    Feed({KeyRecord(SDLK_TAB)});
    EXPECT_EQ(m_Context.GetFocusWidget(), fields[2]);
    Feed({KeyRecord(SDLK_TAB, QEL_MODIFIER_SHIFT)});
    EXPECT_EQ(m_Context.GetFocusWidget(), fields[1]);
    Feed({KeyRecord(SDLK_TAB, QEL_MODIFIER_CTRL)});
    EXPECT_EQ(m_Context.GetFocusWidget(), fields[1]) << "ctrl+Tab is the widget's own key";
    EXPECT_EQ(fields[1]->m_Keys, std::vector<int32_t>{SDLK_TAB});

    // A disabled widget gets no keys.
    fields[1]->SetEnabled(false);
    Feed({KeyRecord(SDLK_b)});
    EXPECT_EQ(fields[1]->m_Keys, std::vector<int32_t>{SDLK_TAB});
}

TEST_F(GuiInput, TabWithoutFocusWalksTheRootRing)
{
    CProbeWidget* first = MakeProbe(m_Context, m_Context.GetRoot(), "first", {0, 0, 10, 10}, nullptr);
    CProbeWidget* second = MakeProbe(m_Context, m_Context.GetRoot(), "second", {20, 0, 10, 10}, nullptr);
    first->SetFocusPolicy(QelGui::FOCUS_TAB);
    second->SetFocusPolicy(QelGui::FOCUS_TAB);
    EXPECT_TRUE(Feed({KeyRecord(SDLK_TAB, QEL_MODIFIER_ALT)}).size() == 1u) << "alt+Tab is left alone";
    EXPECT_EQ(m_Context.GetFocusWidget(), nullptr);
    EXPECT_TRUE(Feed({KeyRecord(SDLK_TAB)}).empty());
    EXPECT_EQ(m_Context.GetFocusWidget(), first);
    m_Context.SetFocus(nullptr, 0, EQelGuiFocusReason::ClickOrCode);
    Feed({KeyRecord(SDLK_TAB, QEL_MODIFIER_SHIFT)});
    EXPECT_EQ(m_Context.GetFocusWidget(), second);
}

TEST_F(GuiInput, ModalityAllBlocksEveryRecordAndGuiOnlyHandledOnes)
{
    CProbeWidget* dialog = MakeProbe(m_Context, Layer(), "dialog", {100, 100, 200, 200}, &m_Events);
    CProbeWidget* behind = MakeProbe(m_Context, Layer(), "behind", {0, 0, 50, 50}, &m_Events);
    behind->m_TakePress = true;
    // Behind sits on top in drawing order, yet the modal dialog is the event root.
    behind->BringToFront();
    dialog->SetModality(static_cast<int32_t>(QelGui::EModality::Gui));
    dialog->SetModal(true);
    m_Events.Take();
    m_Events.m_Kinds = {EQelGuiEventKind::MousePress};
    std::vector<SQelInputEvent> left = Feed({Press(10, 10), Release(10, 10), KeyRecord(SDLK_a)});
    EXPECT_EQ(left.size(), 3u);
    EXPECT_EQ(m_Events.Take(), std::vector<std::string>{"dialog:MousePress"})
        << "the modal dialog is the event root: nothing outside it hears the press";

    dialog->SetModality(static_cast<int32_t>(QelGui::EModality::All));
    left = Feed({Press(10, 10), Release(10, 10), KeyRecord(SDLK_a)});
    EXPECT_TRUE(left.empty());
    m_Events.Take();

    dialog->Hide();
    left = Feed({Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(m_Events.Take(), std::vector<std::string>{"behind:MousePress"});
}

TEST_F(GuiInput, AModalWidgetThatAppearsTakesFocusHoverAndCaptureFromOthers)
{
    CProbeWidget* field = MakeProbe(m_Context, Layer(), "field", {0, 0, 50, 50}, &m_Events);
    field->SetFocusPolicy(QelGui::FOCUS_CLICK);
    field->m_TakePress = true;
    CProbeWidget* dialog = MakeProbe(m_Context, Layer(), "dialog", {100, 100, 50, 50}, &m_Events);
    dialog->Hide();
    dialog->SetModal(true);
    Feed({Move(10, 10), Press(10, 10)});
    ASSERT_EQ(m_Context.GetFocusWidget(), field);
    ASSERT_EQ(m_Context.GetCaptureWidget(), field);
    m_Events.Take();
    m_Events.m_Kinds = {EQelGuiEventKind::FocusOut};
    dialog->Show();
    EXPECT_EQ(m_Context.GetFocusWidget(), nullptr);
    EXPECT_EQ(m_Context.GetCaptureWidget(), nullptr);
    EXPECT_EQ(m_Context.GetHoveredWidget(), nullptr);
    EXPECT_EQ(m_Events.Take(), std::vector<std::string>{"field:FocusOut"});
}

namespace
{
// Carries a text from the source and takes it at the target; the log names each step.
class CTextDragProxy : public CQelGuiDragDropProxy
{
public:
    CTextDragProxy(std::vector<std::string>& steps, bool acceptDrop) : m_Steps(steps), m_AcceptDrop(acceptDrop) {}

    void OnDragStart(CQelGuiWidget* widget, CQelGuiDragStartEvent& event) override
    {
        m_Steps.push_back(widget->GetName() + ":start");
        event.m_Data->m_Payload.Emplace().Set(std::string("cargo"));
    }
    void OnDragEnter(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) override
    {
        m_Steps.push_back(widget->GetName() + ":enter");
    }
    void OnDragLeave(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) override
    {
        m_Steps.push_back(widget->GetName() + ":leave");
    }
    void OnDrop(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) override
    {
        const std::string* cargo =
            event.m_Data->m_Payload.IsEmpty() ? nullptr : event.m_Data->m_Payload[0].GetAs<std::string>();
        m_Steps.push_back(widget->GetName() + ":drop " + (cargo ? *cargo : "nothing"));
        event.SetAccepted(m_AcceptDrop);
    }
    void OnDragCompleted(CQelGuiWidget* widget, CQelGuiDragDropCompletedEvent& event) override
    {
        m_Steps.push_back(widget->GetName() + ":completed " + (event.m_Dropped ? "dropped" : "not dropped"));
    }

    std::vector<std::string>& m_Steps;
    bool m_AcceptDrop;
};
}  // namespace

TEST_F(GuiInput, DragStartsEntersDropsAndCompletes)
{
    for (const bool acceptDrop : {true, false})
    {
        std::vector<std::string> steps;
        CProbeWidget* source = MakeProbe(m_Context, Layer(), "source", {0, 0, 50, 50}, nullptr);
        CProbeWidget* target = MakeProbe(m_Context, Layer(), "target", {200, 0, 50, 50}, nullptr);
        CProbeWidget* plain = MakeProbe(m_Context, Layer(), "plain", {400, 0, 50, 50}, nullptr);
        source->AddDragDropProxy(new CTextDragProxy(steps, true));
        target->AddDragDropProxy(new CTextDragProxy(steps, acceptDrop));
        target->SetDropTarget(true);

        Feed({Press(10, 10)});
        // The clock moved on: any movement starts the drag.
        Feed({Move(11, 10)});
        EXPECT_EQ(m_Context.GetDragSource(), source);
        EXPECT_EQ(m_Mouse.GetCursor(), 1) << "dragging";
        Feed({Move(210, 10)});
        EXPECT_EQ(m_Mouse.GetCursor(), 2) << "over a target that accepts";
        Feed({Move(410, 10)});
        Feed({Move(220, 10)});
        Feed({Release(220, 10)});
        EXPECT_EQ(m_Mouse.GetCursor(), 0);
        const std::string dropLine = std::string("completed ") + (acceptDrop ? "dropped" : "not dropped");
        EXPECT_EQ(steps, (std::vector<std::string>{"source:start", "target:enter", "target:leave", "target:enter",
                                                   "target:drop cargo", "source:" + dropLine}));
        EXPECT_EQ(m_Context.GetDragSource(), nullptr);
        EXPECT_TRUE(m_Context.GetDragData().m_Payload.IsEmpty());
        DestroyWidgetTree(source);
        DestroyWidgetTree(target);
        DestroyWidgetTree(plain);
        Feed({});
    }
}

TEST_F(GuiInput, AnOwnedDragVisualFollowsThePointerAndGoesWithTheDrag)
{
    class CVisualProxy : public CQelGuiDragDropProxy
    {
    public:
        void OnDragStart(CQelGuiWidget* widget, CQelGuiDragStartEvent& event) override
        {
            CQelGuiWidget* visual = new CQelGuiWidget(widget->GetContext(), nullptr);
            visual->Resize({10, 10}, 0x11, false, false);
            event.m_Data->m_Visual = visual;
            event.m_Data->m_VisualOffset = {5, 5};
            event.m_Data->m_VisualOwned = true;
            m_Visual = visual;
        }
        CQelGuiWidget* m_Visual = nullptr;
    };
    CProbeWidget* source = MakeProbe(m_Context, Layer(), "source", {0, 0, 50, 50}, nullptr);
    auto* proxy = new CVisualProxy;
    source->AddDragDropProxy(proxy);
    Feed({Press(10, 10)});
    Feed({Move(30, 40)});
    ASSERT_NE(proxy->m_Visual, nullptr);
    EXPECT_EQ(proxy->m_Visual->GetParent(), m_Context.GetRoot());
    EXPECT_EQ(proxy->m_Visual->GetPosition(), (CVector2f{35, 45}));
    Feed({Move(60, 70)});
    EXPECT_EQ(proxy->m_Visual->GetPosition(), (CVector2f{65, 75}));
    Feed({Release(60, 70)});
    EXPECT_EQ(m_Context.GetDragData().m_Visual, nullptr);
    EXPECT_EQ(m_Context.GetRoot()->GetChildren().GetSize(), 1) << "the owned visual was destroyed";
}

TEST_F(GuiInput, SignalsForwardEventsToTheirTargetUntilItGoes)
{
    m_Events.m_Kinds = {EQelGuiEventKind::MousePress};
    CProbeWidget* button = MakeProbe(m_Context, Layer(), "button", {0, 0, 50, 50}, &m_Events);
    button->m_TakePress = true;
    AddEventSignal(button, "listener", EQelGuiEventKind::MousePress);
    CProbeWidget* listener = MakeProbe(m_Context, Layer(), "listener", {300, 300, 5, 5}, &m_Events);
    listener->SetWidgetId("listener");
    Feed({Press(10, 10), Release(10, 10)});
    EXPECT_EQ(m_Events.Take(), (std::vector<std::string>{"listener:MousePress", "button:MousePress"}));
    DestroyWidgetTree(listener);
    Feed({Press(10, 10), Release(10, 10)});
    EXPECT_EQ(m_Events.Take(), std::vector<std::string>{"button:MousePress"});
}

TEST_F(GuiInput, DebugInputTakesAltClicksWhenSwitchedOn)
{
    CProbeWidget* button = MakeProbe(m_Context, Layer(), "button", {0, 0, 50, 50}, &m_Events);
    button->m_TakePress = true;
    m_Keyboard.m_Alt = true;
    QelGui::g_DebugEnabled = true;
    std::vector<SQelInputEvent> left = Feed({Press(10, 10), Release(10, 10)});
    QelGui::g_DebugEnabled = false;
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(m_Context.TakeDebugCycleRequest());
    EXPECT_FALSE(m_Context.TakeDebugCycleRequest());
}

// Named shortcuts: shortcuts files in a mounted folder, bindings of functions and widgets, and key presses that
// reach them through the context.
#include "gui_widget_test_support.h"
#include "qel_gui_enums.h"
#include "qel_gui_shortcut_manager.h"

#include <SDL_keycode.h>

#include <memory>

using namespace guiwidgettest;

namespace
{
// Reacts to shortcut events through a filter, as widgets do.
class CShortcutTaker : public CQelGuiEventFilter
{
public:
    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t) override
    {
        if (event.GetKind() != EQelGuiEventKind::Shortcut)
            return false;
        m_Taken.push_back(widget->GetName());
        return true;
    }

    std::vector<std::string> m_Taken;
};
}  // namespace

class GuiShortcuts : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        m_Dir.WriteFile("gui/shortcuts.shortcuts", "\xEF\xBB\xBF"
                                                   "shortcutbindings = {\n"
                                                   "\tsave = \"ctrl+shift+a, f5\"\n"
                                                   "\tclose = \"escape\"\n"
                                                   "\tshortcutbindings = { nested = \"control+n\" }\n"
                                                   "\tbroken = \"ctrl+nosuchkey\"\n"
                                                   "}\n");
        m_Dir.WriteFile("gui/tool.shortcuts", "\xEF\xBB\xBF"
                                              "shortcutbindings = { close = \"alt+q\" }\n");
        m_Context = std::make_unique<CQelGuiContext>(&m_Mouse, &m_Keyboard);
        m_Context->SetScreenSize({800, 600});
    }
    void TearDown() override
    {
        m_Context.reset();
        CMountedFolderTest::TearDown();
    }

    CQelGuiShortcutManager& Manager() { return m_Context->GetShortcutManager(); }

    // One pass with the key press; true when the GUI took it.
    bool Press(int32_t keyCode, int32_t recordModifiers)
    {
        CQelArray<SQelInputEvent> records;
        records.Add(KeyRecord(keyCode, recordModifiers));
        m_Context->HandleInput(records);
        return records.IsEmpty();
    }

    // Outlives the context, whose teardown still delivers events through it.
    CShortcutTaker m_Taker;
    CTestMouse m_Mouse;
    CTestKeyboard m_Keyboard;
    std::unique_ptr<CQelGuiContext> m_Context;
};

TEST_F(GuiShortcuts, FilesGiveEachNameItsCombinations)
{
    EXPECT_TRUE(Manager().HasKeyBinding("save", SDLK_a, QelGui::MODIFIER_CTRL | QelGui::MODIFIER_SHIFT));
    EXPECT_TRUE(Manager().HasKeyBinding("save", SDLK_F5, 0));
    EXPECT_EQ(Manager().FindShortcut("save")->m_Bindings.GetSize(), 2);
    EXPECT_TRUE(Manager().HasKeyBinding("nested", SDLK_n, QelGui::MODIFIER_CTRL));
    EXPECT_TRUE(Manager().HasKeyBinding("broken", 0, 0));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find matching key for name: \"ctrl+nosuchkey\""), 1);

    // A later file replaces the name's combinations.
    Manager().LoadShortcutsFile("gui/tool.shortcuts");
    Manager().ApplyShortcutFiles(false);
    Manager().RebuildKeyIndex();
    EXPECT_FALSE(Manager().HasKeyBinding("close", SDLK_ESCAPE, 0));
    EXPECT_TRUE(Manager().HasKeyBinding("close", SDLK_q, QelGui::MODIFIER_ALT));

    Manager().LoadShortcutsFile("gui/missing.shortcuts");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find shortcuts file 'gui/missing.shortcuts'"), 1);
    Manager().AddKeyBinding("unknown", "f1", false, false, false);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Shortcut name 'unknown' does not exist"), 1);
    EXPECT_EQ(
        Manager().AddShortcutCallback("unknown", [](uint32_t, const std::string&, int32_t, uint32_t) { return true; }),
        0u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed finding shortcutname 'unknown'"), 1);
}

TEST_F(GuiShortcuts, FunctionHandlesAreReusedAndCalledInThePlainPhase)
{
    int calls = 0;
    const auto function = [&calls](uint32_t, const std::string&, int32_t keyCode, uint32_t modifiers) {
        ++calls;
        return keyCode == SDLK_F5 && modifiers == 0;
    };
    const uint32_t handle = Manager().AddShortcutCallback("save", function);
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(Press(SDLK_F5, 0));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Press(SDLK_F6, 0));
    Manager().RemoveShortcutCallback(handle);
    EXPECT_FALSE(Press(SDLK_F5, 0));
    EXPECT_EQ(Manager().AddShortcutCallback("save", function), handle);
}

TEST_F(GuiShortcuts, WidgetBindingsRespectVisibilityEnablingModalityAndTyping)
{
    CShortcutTaker& taker = m_Taker;
    CProbeWidget* first = MakeProbe(*m_Context, m_Context->GetDefaultLayer(), "first", {0, 0, 10, 10}, nullptr);
    CProbeWidget* second = MakeProbe(*m_Context, m_Context->GetDefaultLayer(), "second", {0, 0, 10, 10}, nullptr);
    first->AddEventFilter(&taker);
    second->AddEventFilter(&taker);
    first->SetShortcut("close");
    second->SetShortcut("close");
    EXPECT_NE(first->GetShortcutHandle(), 0u);

    // Without focus the frontmost binding wins: second was added last.
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    EXPECT_EQ(taker.m_Taken, std::vector<std::string>{"second"});
    second->Hide();
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    second->Show();
    second->SetEnabled(false);
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    EXPECT_EQ(taker.m_Taken, (std::vector<std::string>{"second", "first", "first"}));
    second->SetEnabled(true);

    // A modal dialog: only bindings inside it; functions still run.
    CProbeWidget* dialog = MakeProbe(*m_Context, m_Context->GetDefaultLayer(), "dialog", {0, 0, 10, 10}, nullptr);
    CProbeWidget* inside = MakeProbe(*m_Context, dialog, "inside", {0, 0, 5, 5}, nullptr);
    inside->AddEventFilter(&taker);
    dialog->SetModality(static_cast<int32_t>(QelGui::EModality::Gui));
    dialog->SetModal(true);
    taker.m_Taken.clear();
    EXPECT_FALSE(Press(SDLK_ESCAPE, 0));
    EXPECT_TRUE(taker.m_Taken.empty());
    inside->SetShortcut("close");
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    EXPECT_EQ(taker.m_Taken, std::vector<std::string>{"inside"});
    int functionCalls = 0;
    Manager().AddShortcutCallback("save", [&](uint32_t, const std::string&, int32_t, uint32_t) {
        ++functionCalls;
        return true;
    });
    EXPECT_TRUE(Press(SDLK_F5, 0));
    EXPECT_EQ(functionCalls, 1);
    dialog->SetModal(false);

    // Typing into a text field: letters are not shortcuts, function keys are.
    m_Keyboard.m_TextInput = true;
    Manager().AddKeyBinding("letter", "n", true, false, true);
    Manager().RebuildKeyIndex();
    bool letterCalled = false;
    Manager().AddShortcutCallback("letter", [&](uint32_t, const std::string&, int32_t, uint32_t) {
        letterCalled = true;
        return true;
    });
    EXPECT_FALSE(Press(SDLK_n, QEL_MODIFIER_SHIFT));
    EXPECT_FALSE(letterCalled);
    EXPECT_TRUE(Press(SDLK_F5, 0));
    EXPECT_EQ(functionCalls, 2);
    m_Keyboard.m_TextInput = false;

    // A destroyed widget's binding goes with it.
    taker.m_Taken.clear();
    DestroyWidgetTree(dialog);
    DestroyWidgetTree(second);
    CQelArray<SQelInputEvent> none;
    m_Context->HandleInput(none);
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    EXPECT_EQ(taker.m_Taken, std::vector<std::string>{"first"});
}

TEST_F(GuiShortcuts, TheFocusedWidgetsChainIsAskedFirst)
{
    CShortcutTaker& taker = m_Taker;
    CProbeWidget* panel = MakeProbe(*m_Context, m_Context->GetDefaultLayer(), "panel", {0, 0, 50, 50}, nullptr);
    CProbeWidget* field = MakeProbe(*m_Context, panel, "field", {0, 0, 10, 10}, nullptr);
    CProbeWidget* inPanel = MakeProbe(*m_Context, panel, "inPanel", {20, 0, 10, 10}, nullptr);
    CProbeWidget* front = MakeProbe(*m_Context, m_Context->GetDefaultLayer(), "front", {100, 0, 10, 10}, nullptr);
    for (CProbeWidget* widget : {inPanel, front})
    {
        widget->AddEventFilter(&taker);
        widget->SetShortcut("close");
    }
    field->SetFocusPolicy(QelGui::FOCUS_CLICK);
    ASSERT_TRUE(m_Context->SetFocus(field, 0, EQelGuiFocusReason::ClickOrCode));
    EXPECT_TRUE(Press(SDLK_ESCAPE, 0));
    EXPECT_EQ(taker.m_Taken, std::vector<std::string>{"inPanel"}) << "nearer the focus than the front widget";
}

// Shared set-up of the widget, context and input tests: widgets that record the events they receive, input
// records as the event pump makes them, a keyboard whose modifiers a test sets, and a clock a test advances.
#pragma once

#include "qel_gui_context.h"
#include "qel_gui_event.h"
#include "qel_gui_widget.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace guiwidgettest
{
// What widgets received, as "name:Kind" lines in order.
struct SEventLog
{
    std::vector<std::string> m_Lines;
    // Kinds recorded; empty records every kind.
    std::set<EQelGuiEventKind> m_Kinds;

    void Add(const std::string& name, EQelGuiEventKind kind)
    {
        if (m_Kinds.empty() || m_Kinds.count(kind))
            m_Lines.push_back(name + ":" + GetGuiEventKindName(kind));
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        lines.swap(m_Lines);
        return lines;
    }
};

// A widget that records its events and takes the kinds a test asks it to.
class CProbeWidget : public CQelGuiWidget
{
public:
    CProbeWidget(CQelGuiContext* context, const std::string& name, SEventLog* log)
        : CQelGuiWidget(context, nullptr), m_Log(log)
    {
        SetName(name);
    }

    bool HandleEvent(CQelGuiEvent& event) override
    {
        if (m_Log)
            m_Log->Add(GetName(), event.GetKind());
        return CQelGuiWidget::HandleEvent(event);
    }
    void OnMousePress(CQelGuiMouseEvent& event) override { event.SetAccepted(m_TakePress); }
    void OnMouseRelease(CQelGuiMouseEvent& event) override { event.SetAccepted(m_TakePress); }
    void OnMouseMove(CQelGuiMouseEvent& event) override { event.SetAccepted(m_TakeMove); }
    void OnKeyPress(CQelGuiKeyEvent& event) override
    {
        m_Keys.push_back(event.m_KeyCode);
        event.SetAccepted(m_TakeKeys);
    }
    void OnTextInput(CQelGuiTextInputEvent& event) override
    {
        m_Text += event.m_Text;
        event.SetAccepted(m_TakeKeys);
    }
    bool GrabsMouse() override { return m_Grabs; }

    SEventLog* m_Log;
    bool m_TakePress = false;
    bool m_TakeMove = false;
    bool m_TakeKeys = false;
    bool m_Grabs = true;
    std::vector<int32_t> m_Keys;
    std::string m_Text;
};

// A hit-testable probe at a place of its parent.
inline CProbeWidget* MakeProbe(CQelGuiContext& context, CQelGuiWidget* parent, const std::string& name,
                               const SRectf& rect, SEventLog* log)
{
    CProbeWidget* widget = new CProbeWidget(&context, name, log);
    widget->SetAlwaysTransparent(false);
    widget->Resize({rect.width, rect.height}, QelGui::ANCHOR_TOP_LEFT, false, false);
    widget->SetParent(parent);
    widget->SetPosition({rect.x, rect.y});
    return widget;
}

// A plain widget of the context, for tree and geometry tests.
inline CQelGuiWidget* MakePlain(CQelGuiContext& context, CQelGuiWidget* parent, const std::string& name = "")
{
    CQelGuiWidget* widget = new CQelGuiWidget(&context, nullptr);
    widget->SetName(name);
    if (parent)
        widget->SetParent(parent);
    return widget;
}

inline SQelInputEvent MouseRecord(int32_t action, int32_t x, int32_t y, int32_t button = 0)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_MOUSE;
    record.m_MouseAction = action;
    record.m_MouseButton = button;
    record.m_X = x;
    record.m_Y = y;
    return record;
}

inline SQelInputEvent KeyRecord(int32_t keyCode, int32_t modifiers = 0, bool released = false)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_KEY;
    record.m_KeyCode = keyCode;
    record.m_Modifiers = modifiers;
    record.m_Released = released;
    return record;
}

inline SQelInputEvent TextRecord(const std::string& text)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_TEXT;
    record.m_Text = text;
    return record;
}

// Keeps the cursor it is asked for.
class CTestMouse : public CNullMouse
{
public:
    void SetCursor(int32_t index) override { m_CurrentCursor = index; }
};

class CTestKeyboard : public CNullKeyBoard
{
public:
    bool IsShiftDown() override { return m_Shift; }
    bool IsAltDown() override { return m_Alt; }
    bool IsCtrlDown() override { return m_Ctrl; }
    bool IsTextInputActive() override { return m_TextInput; }

    bool m_Shift = false;
    bool m_Alt = false;
    bool m_Ctrl = false;
    bool m_TextInput = false;
};

// Nanoseconds the tests advance by hand.
inline int64_t& TestNanoseconds()
{
    static int64_t s_Now = 0;
    return s_Now;
}

inline void AdvanceSeconds(double seconds)
{
    TestNanoseconds() += static_cast<int64_t>(seconds * 1e9);
}

// A context with a test keyboard, a null mouse and a hand-driven clock.
class CGuiFixture : public CRecordingLoggerTest
{
protected:
    CGuiFixture() : m_Context(&m_Mouse, &m_Keyboard)
    {
        m_Context.SetTimeSource([] { return TestNanoseconds(); });
        m_Context.SetScreenSize({800.0f, 600.0f});
        // The last pointer move is process-wide; each test starts without one.
        GetLastGuiMouseMove() = SQelGuiLastMouseMove();
    }

    // Runs one input pass over the records; returns those the GUI left.
    std::vector<SQelInputEvent> Feed(std::vector<SQelInputEvent> records)
    {
        CQelArray<SQelInputEvent> list;
        for (SQelInputEvent& record : records)
            list.Add(std::move(record));
        AdvanceSeconds(0.01);
        m_Context.HandleInput(list);
        return std::vector<SQelInputEvent>(list.begin(), list.end());
    }

    CQelGuiWidget* Layer() { return m_Context.GetDefaultLayer(); }

    // Before the context: its teardown still sends events to the widgets.
    SEventLog m_Events;
    CTestMouse m_Mouse;
    CTestKeyboard m_Keyboard;
    CQelGuiContext m_Context;
};
}  // namespace guiwidgettest

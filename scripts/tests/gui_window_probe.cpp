// A real window with a GUI widget tree made in code. The engine's event pump turns the window system's input into
// records that the GUI context dispatches; every event the widgets receive is printed as "name:Kind" on its own
// line, so that a script driving the pointer and the keyboard (xdotool) can check what arrived where.
// Prints "ready" once the window is up and ends on an Escape that no widget took, or after 60 seconds.
#include "gfx_backend.h"
#include "gfx_master_context.h"
#include "gfx_null_master_context.h"
#include "qel_event_handler.h"
#include "qel_events.h"
#include "qel_gui_context.h"
#include "qel_gui_drawer.h"
#include "qel_gui_enums.h"
#include "qel_gui_widget.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "qel_window.h"
#include "system/qel_system_utils.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace
{
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The kinds worth a line: input, hover, focus and drag.
bool IsPrinted(EQelGuiEventKind kind)
{
    static const std::set<EQelGuiEventKind> s_Kinds = {
        EQelGuiEventKind::MousePress,
        EQelGuiEventKind::MouseRelease,
        EQelGuiEventKind::MouseEnter,
        EQelGuiEventKind::MouseLeave,
        EQelGuiEventKind::MouseHierarchyEnter,
        EQelGuiEventKind::MouseHierarchyLeave,
        EQelGuiEventKind::FocusIn,
        EQelGuiEventKind::FocusOut,
        EQelGuiEventKind::KeyPress,
        EQelGuiEventKind::TextInput,
        EQelGuiEventKind::DragStart,
        EQelGuiEventKind::DragEnter,
        EQelGuiEventKind::DragLeave,
        EQelGuiEventKind::Drop,
        EQelGuiEventKind::DragCompleted,
    };
    return s_Kinds.count(kind) != 0;
}

class CProbe : public CQelGuiWidget
{
public:
    CProbe(CQelGuiContext* context, const char* name, const SRectf& rect, CQelGuiWidget* parent)
        : CQelGuiWidget(context, nullptr)
    {
        SetName(name);
        SetAlwaysTransparent(false);
        Resize({rect.width, rect.height}, QelGui::ANCHOR_TOP_LEFT, false, false);
        SetParent(parent);
        SetPosition({rect.x, rect.y});
        SetFocusPolicy(QelGui::FOCUS_CLICK | QelGui::FOCUS_TAB);
    }

    bool HandleEvent(CQelGuiEvent& event) override
    {
        if (IsPrinted(event.GetKind()))
        {
            std::string line = GetName() + ":" + GetGuiEventKindName(event.GetKind());
            if (event.GetKind() == EQelGuiEventKind::TextInput)
                line += " " + static_cast<CQelGuiTextInputEvent&>(event).m_Text;
            if (event.GetKind() == EQelGuiEventKind::DragCompleted)
                line += static_cast<CQelGuiDragDropCompletedEvent&>(event).m_Dropped ? " dropped" : " not dropped";
            Print(line);
        }
        return CQelGuiWidget::HandleEvent(event);
    }
    void OnMousePress(CQelGuiMouseEvent& event) override { event.Accept(); }
    void OnMouseRelease(CQelGuiMouseEvent& event) override { event.Accept(); }
    void OnTextInput(CQelGuiTextInputEvent& event) override { event.SetAccepted(m_TakesText); }
    void OnKeyPress(CQelGuiKeyEvent& event) override
    {
        event.SetAccepted(m_TakesText && event.m_KeyCode != SDLK_ESCAPE);
    }
    void Draw(const SRectf& rect) override
    {
        if (CQelGuiDrawer* drawer = GetContext()->GetDrawer())
            drawer->FillRect(rect, {0.2f, 0.4f, 0.8f, 1.0f});
    }

    bool m_TakesText = false;
};

// Starts drags from its widget and takes every drag event at its target.
class CProbeProxy : public CQelGuiDragDropProxy
{
public:
    void OnDragStart(CQelGuiWidget*, CQelGuiDragStartEvent&) override {}
    void OnDragEnter(CQelGuiWidget*, CQelGuiDragDropEvent&) override {}
    void OnDragLeave(CQelGuiWidget*, CQelGuiDragDropEvent&) override {}
    void OnDragMove(CQelGuiWidget*, CQelGuiDragDropEvent&) override {}
    void OnDrop(CQelGuiWidget*, CQelGuiDragDropEvent&) override {}
    void OnDragCompleted(CQelGuiWidget*, CQelGuiDragDropCompletedEvent&) override {}
};

// The probe's own keys, taken before the GUI sees the records: F2 shows the modal dialog with modality "gui",
// F3 switches it to "all", F4 hides it.
bool HandleProbeKey(const SQelInputEvent& record, CQelGuiWidget* dialog)
{
    if (record.m_Kind != QEL_INPUT_KEY || record.m_Released)
        return false;
    switch (record.m_KeyCode)
    {
    case SDLK_F2:
        dialog->SetModality(static_cast<int32_t>(QelGui::EModality::Gui));
        dialog->Show();
        Print("modal gui");
        return true;
    case SDLK_F3:
        dialog->SetModality(static_cast<int32_t>(QelGui::EModality::All));
        Print("modal all");
        return true;
    case SDLK_F4:
        dialog->Hide();
        Print("modal off");
        return true;
    default: return false;
    }
}

class CRecordingHandler : public CIdler
{
public:
    void OnInputEvent(const SQelInputEvent& event) override { m_Records.Add(event); }
    void OnQuit() override { m_Quit = true; }

    CQelArray<SQelInputEvent> m_Records;
    bool m_Quit = false;
};
}  // namespace

int main()
{
    // The event pump serves the main thread only.
    EnableThreadInfo(true);
    SetCurrentThreadIsMain(true);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        std::fprintf(stderr, "SDL could not start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("GuiProbe", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
    if (!window)
    {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    int exitCode = 0;
    {
        CQelMouse mouse;
        mouse.SetBounds(kWidth, kHeight);
        CQelKeyBoard keyboard;
        CSdlEvents pump;
        pump.StartTextInput(0, 0, kWidth, kHeight);
        CRecordingHandler handler;

        // The draw pass runs on the null back end's render thread.
        auto device = std::make_unique<CGfxMasterContext>(new CGfxNullMasterContext, GFX_RENDER_TYPE_NULL);
        SGfxDeviceSetup setup;
        if (!device->Init(setup))
        {
            std::fprintf(stderr, "no graphics device\n");
            exitCode = 1;
        }
        auto gui = std::make_unique<CQelGuiContext>(&mouse, &keyboard);
        gui->SetScreenSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
        gui->AttachDrawer(std::make_unique<CQelGuiDrawer>());
        CQelGuiWidget* layer = gui->GetDefaultLayer();
        CProbe* panel = new CProbe(gui.get(), "panel", {20, 20, 300, 200}, layer);
        panel->SetFocusPolicy(0);
        new CProbe(gui.get(), "button", {40, 40, 100, 60}, panel);
        CProbe* field = new CProbe(gui.get(), "field", {160, 40, 100, 60}, panel);
        field->m_TakesText = true;
        CProbe* source = new CProbe(gui.get(), "source", {40, 300, 100, 60}, layer);
        source->AddDragDropProxy(new CProbeProxy);
        CProbe* target = new CProbe(gui.get(), "target", {400, 300, 100, 60}, layer);
        target->AddDragDropProxy(new CProbeProxy);
        target->SetDropTarget(true);
        CProbe* dialog = new CProbe(gui.get(), "dialog", {400, 40, 150, 100}, layer);
        new CProbe(gui.get(), "ok", {10, 10, 50, 30}, dialog);
        dialog->Hide();
        dialog->SetModal(true);

        Print("ready");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool done = exitCode != 0;
        while (!done)
        {
            if (pump.PumpEvents(&handler, &mouse, &keyboard, nullptr, nullptr) || handler.m_Quit)
                break;
            mouse.UpdatePosition();
            CQelArray<SQelInputEvent> records;
            for (const SQelInputEvent& record : handler.m_Records)
            {
                if (!HandleProbeKey(record, dialog))
                    records.Add(record);
            }
            gui->HandleInput(records);
            // What the GUI left goes to the game.
            for (const SQelInputEvent& record : records)
            {
                if (record.m_Kind != QEL_INPUT_KEY || record.m_Released)
                    continue;
                if (record.m_KeyCode == SDLK_ESCAPE)
                    done = true;
                else if (record.m_KeyCode > 0 && record.m_KeyCode < 128)
                    Print(std::string("game:") + static_cast<char>(record.m_KeyCode));
            }
            handler.m_Records.Clear();
            gui->Update();
            gui->Render();
            if (std::chrono::steady_clock::now() > deadline)
            {
                Print("timeout");
                exitCode = 2;
                break;
            }
            SDL_Delay(5);
        }
        Print("end");
        gui.reset();
        device->Shutdown();
        device.reset();
    }
    SDL_DestroyWindow(window);
    CQelWindow::DestroyGlobal();
    SDL_Quit();
    return exitCode;
}

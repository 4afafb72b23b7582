#include "qel_event_handler.h"
#include "qel_events.h"
#include "qel_game_controller.h"
#include "qel_input_event.h"
#include "qel_mouse.h"
#include "qel_window.h"
#include "sdl_session.h"
#include "system/qel_system_utils.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
uint64_t g_TestTicks = 0;

uint64_t TestTicks()
{
    return g_TestTicks;
}

// Writes every call as one line, in order.
class CRecordingHandler : public CQelEventHandler
{
public:
    void OnQuit() override { m_Calls.push_back("quit"); }
    void OnInputEvent(const SQelInputEvent& event) override
    {
        m_Events.push_back(event);
        m_Calls.push_back(Describe(event));
    }
    void OnAltTab(int32_t modifiers, int32_t keyCode, int32_t eventKind) override
    {
        m_Calls.push_back("alttab " + std::to_string(modifiers) + (eventKind == SDL_KEYUP ? " up" : " down"));
    }
    void OnMinimizeShortcut(int32_t modifiers, int32_t keyCode, int32_t eventKind) override
    {
        m_Calls.push_back("minimize" + std::string(eventKind == SDL_KEYUP ? " up" : " down"));
    }
    void OnWindowResized(int32_t width, int32_t height) override
    {
        m_Calls.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnToggleFullscreen(int32_t modifiers, int32_t keyCode, int32_t eventKind) override
    {
        m_Calls.push_back("fullscreen " + std::to_string(keyCode));
    }
    void OnFocusChanged(bool gained) override { m_Calls.push_back(gained ? "focus gained" : "focus lost"); }
    void OnWindowClose() override { m_Calls.push_back("close"); }

    static std::string Describe(const SQelInputEvent& event)
    {
        char text[160];
        switch (event.m_Kind)
        {
        case QEL_INPUT_KEY:
            snprintf(text, sizeof(text), "key %d mods %d%s", event.m_KeyCode, event.m_Modifiers,
                     event.m_Released ? " up" : "");
            break;
        case QEL_INPUT_MOUSE:
            snprintf(text, sizeof(text), "mouse action %d button %d at %d,%d step %d delta %d,%d", event.m_MouseAction,
                     event.m_MouseButton, event.m_X, event.m_Y, event.m_WheelStep, event.m_DeltaX, event.m_DeltaY);
            break;
        case QEL_INPUT_TEXT: snprintf(text, sizeof(text), "text %s", event.m_Text.c_str()); break;
        case QEL_INPUT_TEXT_EDITING:
            snprintf(text, sizeof(text), "editing %s %d %d", event.m_Text.c_str(), event.m_EditStart,
                     event.m_EditLength);
            break;
        case QEL_INPUT_CONTROLLER:
            snprintf(text, sizeof(text), "controller %d slot %d button %d axis %d %.2f,%.2f value %.2f",
                     event.m_ControllerType, event.m_ControllerSlot, event.m_ControllerButton, event.m_ControllerAxis,
                     event.m_ControllerX, event.m_ControllerY, event.m_ControllerValue);
            break;
        default: snprintf(text, sizeof(text), "kind %d", event.m_Kind); break;
        }
        return text;
    }

    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_Calls);
        return calls;
    }

    std::vector<std::string> m_Calls;
    std::vector<SQelInputEvent> m_Events;
};

class EventPump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnableThreadInfo(true);
        InitCurrentThreadInfo();
        SetCurrentThreadIsMain(true);
        g_TestTicks = 1000;
        SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "500");
        SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
        m_Sdl = std::make_unique<CScopedDummySdl>(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        m_Pump = std::make_unique<CSdlEvents>(TestTicks);
        m_Pump->DrainEvents();
    }
    void TearDown() override
    {
        SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
        m_Pump.reset();
        m_Sdl.reset();
        CQelWindow::DestroyGlobal();
        SetCurrentThreadIsMain(false);
        EnableThreadInfo(false);
    }

    static void PushKey(Uint32 type, SDL_Keycode key, Uint16 modifiers)
    {
        SDL_Event event = {};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushButton(Uint32 type, Uint8 button, int x, int y)
    {
        SDL_Event event = {};
        event.type = type;
        event.button.button = button;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushMotion(int x, int y, int dx, int dy)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushWindowEvent(Uint8 id, int data1 = 0, int data2 = 0)
    {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.event = id;
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static void PushType(Uint32 type)
    {
        SDL_Event event = {};
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    bool Pump(CMouse* mouse = nullptr, CQelGameControllerGroup* controllers = nullptr)
    {
        return m_Pump->PumpEvents(&m_Handler, mouse, nullptr, nullptr, controllers);
    }

    std::unique_ptr<CScopedDummySdl> m_Sdl;
    std::unique_ptr<CSdlEvents> m_Pump;
    CRecordingHandler m_Handler;
};
}  // namespace

TEST_F(EventPump, QuitInTheMiddleLeavesTheRestForTheNextPump)
{
    PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    PushType(SDL_QUIT);
    PushKey(SDL_KEYDOWN, SDLK_b, KMOD_LSHIFT);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(m_Handler.TakeCalls(), std::vector<std::string>{"key 97 mods 0"});
    EXPECT_FALSE(Pump());
    EXPECT_EQ(m_Handler.TakeCalls(), std::vector<std::string>{"key 98 mods 4"});

    m_Pump->PushQuitEvent();
    EXPECT_TRUE(Pump());
}

TEST_F(EventPump, KeyShortcutsAndRecords)
{
    struct SCase
    {
        Uint32 m_Type;
        SDL_Keycode m_Key;
        Uint16 m_Modifiers;
        std::vector<std::string> m_Calls;
    };
    const SCase cases[] = {
        {SDL_KEYDOWN, SDLK_TAB, KMOD_LALT, {"alttab 2 down", "key 9 mods 2"}},
        {SDL_KEYUP, SDLK_TAB, KMOD_RALT, {"alttab 2 up", "key 9 mods 2 up"}},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT, {"fullscreen 13", "key 13 mods 2"}},
        {SDL_KEYUP, SDLK_RETURN, KMOD_LALT, {"key 13 mods 2 up"}},
        {SDL_KEYDOWN, SDLK_KP_ENTER, KMOD_RALT, {"fullscreen 13", "key 13 mods 2"}},
        {SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, {"key 13 mods 3"}},
        {SDL_KEYDOWN, SDLK_TAB, KMOD_LALT | KMOD_LSHIFT, {"key 9 mods 6"}},
        {SDL_KEYDOWN, SDLK_DOWN, KMOD_LGUI, {"minimize down", "key 1073741905 mods 8"}},
        {SDL_KEYUP, SDLK_DOWN, KMOD_RGUI, {"minimize up", "key 1073741905 mods 8 up"}},
        {SDL_KEYDOWN, SDLK_z, KMOD_RCTRL | KMOD_RSHIFT | KMOD_LGUI, {"key 122 mods 13"}},
        {SDL_KEYDOWN, 0, KMOD_LALT, {"key 0 mods 2"}},
    };
    for (const SCase& c : cases)
    {
        PushKey(c.m_Type, c.m_Key, c.m_Modifiers);
        EXPECT_FALSE(Pump());
        EXPECT_EQ(m_Handler.TakeCalls(), c.m_Calls) << c.m_Key << " " << c.m_Modifiers;
    }
}

TEST_F(EventPump, DoubleClicksNeedTheSameButtonInTimeWithoutMotion)
{
    CQelMouse mouse;
    const std::string press = "mouse action 3 button 1 at 5,6 step 0 delta 0,0";
    const std::string twice = "mouse action 5 button 1 at 5,6 step 0 delta 0,0";

    // 300 ms apart: a press, then a double click, then a press again.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    g_TestTicks += 300;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    g_TestTicks += 100;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(), (std::vector<std::string>{press, twice, press}));

    // Too late: the arm expires at the start of the pump.
    g_TestTicks += 501;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(), std::vector<std::string>{press});

    // Motion between the presses disarms.
    g_TestTicks += 1000;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    PushMotion(6, 6, 1, 0);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(),
              (std::vector<std::string>{press, "mouse action 1 button 0 at 6,6 step 0 delta 1,0", press}));

    // Another button between disarms the first.
    g_TestTicks += 1000;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(),
              (std::vector<std::string>{press, "mouse action 3 button 2 at 5,6 step 0 delta 0,0", press}));
}

TEST_F(EventPump, MouseEventsReachTheMouseAndTheHandler)
{
    CQelMouse mouse;
    mouse.OnMouseEvent(MOUSE_EVENT_RELATIVE_MOTION, 9, 9);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 3, 4);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 3, 4);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 3;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = 0;
    wheel.wheel.x = 2;
    SDL_PushEvent(&wheel);
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(), (std::vector<std::string>{
                                         "mouse action 3 button 3 at 1,2 step 0 delta 0,0",
                                         "mouse action 4 button 3 at 3,4 step 0 delta 0,0",
                                         "mouse action 3 button 2 at 1,2 step 0 delta 0,0",
                                         "mouse action 3 button 4 at 0,0 step 1 delta 0,0",
                                         "mouse action 3 button 4 at 0,0 step -1 delta 0,0",
                                     }));
    EXPECT_FALSE(mouse.IsMiddleDown());
    EXPECT_TRUE(mouse.IsRightDown());
    EXPECT_EQ(mouse.GetWheelTotal(), 0);
    EXPECT_EQ(mouse.GetWheelStep(), -1);
    // The pump starts by clearing the relative motion.
    EXPECT_EQ(mouse.GetRelativeMotion(), (CVector2i{0, 0}));
    PushMotion(10, 20, 3, -4);
    Pump(&mouse);
    EXPECT_EQ(mouse.GetRelativeMotion(), (CVector2i{3, -4}));
}

TEST_F(EventPump, TextInputAndDroppedFiles)
{
    EXPECT_FALSE(m_Pump->IsTextInputActive());
    m_Pump->StartTextInput(1, 2, 30, 40);
    EXPECT_TRUE(m_Pump->IsTextInputActive());
    m_Pump->StopTextInput();
    EXPECT_FALSE(m_Pump->IsTextInputActive());

    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "\xC3\xA9t\xC3\xA9", sizeof(text.text.text));
    SDL_PushEvent(&text);
    SDL_Event editing = {};
    editing.type = SDL_TEXTEDITING;
    SDL_strlcpy(editing.edit.text, "ka", sizeof(editing.edit.text));
    editing.edit.start = 1;
    editing.edit.length = 2;
    SDL_PushEvent(&editing);

    std::vector<std::string> dropped;
    m_Pump->SetDropFileCallback(&dropped, [](void* userData, const char* path) {
        static_cast<std::vector<std::string>*>(userData)->push_back(path);
    });
    SDL_Event drop = {};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/some file.txt");
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
    Pump();
    EXPECT_EQ(m_Handler.TakeCalls(), (std::vector<std::string>{"text \xC3\xA9t\xC3\xA9", "editing ka 1 2"}));
    EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/some file.txt"});
}

TEST_F(EventPump, WindowEventsMoveTheActiveFlagAndReachTheHandler)
{
    CQelMouse mouse;
    CQelWindow* window = CQelWindow::GetOrCreate();
    struct SCase
    {
        Uint8 m_Id;
        bool m_Active;
        std::vector<std::string> m_Calls;
    };
    const SCase cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, false, {}},
        {SDL_WINDOWEVENT_RESTORED, true, {}},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"focus lost"}},
        {SDL_WINDOWEVENT_SHOWN, true, {}},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"focus lost"}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, true, {"focus gained"}},
        {SDL_WINDOWEVENT_MINIMIZED, false, {}},
        {SDL_WINDOWEVENT_RESIZED, true, {"resized 800x600"}},
        {SDL_WINDOWEVENT_MINIMIZED, false, {}},
        {SDL_WINDOWEVENT_MAXIMIZED, true, {}},
        {SDL_WINDOWEVENT_MINIMIZED, false, {}},
        {SDL_WINDOWEVENT_MOVED, true, {}},
        {SDL_WINDOWEVENT_CLOSE, true, {"close"}},
        {SDL_WINDOWEVENT_EXPOSED, true, {}},
    };
    for (const SCase& c : cases)
    {
        PushWindowEvent(c.m_Id, 800, 600);
        Pump(&mouse);
        EXPECT_EQ(window->IsActive(), c.m_Active) << int(c.m_Id);
        EXPECT_EQ(m_Handler.TakeCalls(), c.m_Calls) << int(c.m_Id);
    }
    PushWindowEvent(SDL_WINDOWEVENT_ENTER);
    Pump(&mouse);
    EXPECT_TRUE(mouse.IsInsideWindow());
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    Pump(&mouse);
    EXPECT_FALSE(mouse.IsInsideWindow());

    // A button press makes the program active again.
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0);
    Pump(&mouse);
    EXPECT_TRUE(window->IsActive());
}

TEST_F(EventPump, StaleModifiersAreRepairedWhenThePointerComesBack)
{
    SDL_SetModState(static_cast<SDL_Keymod>(KMOD_LALT | KMOD_NUM));
    PushWindowEvent(SDL_WINDOWEVENT_ENTER);
    Pump();
    // No key is down, so Alt goes; Num Lock is no key of the repair and stays.
    EXPECT_EQ(SDL_GetModState(), KMOD_NUM);
}

TEST_F(EventPump, GamepadModeDropsKeysAndPointerButKeepsText)
{
    SetQelInputMode(QEL_INPUT_MODE_GAMEPAD);
    CQelMouse mouse;
    PushKey(SDL_KEYDOWN, SDLK_TAB, KMOD_LALT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    PushMotion(1, 1, 1, 1);
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "x", sizeof(text.text.text));
    SDL_PushEvent(&text);
    Pump(&mouse);
    EXPECT_EQ(m_Handler.TakeCalls(), std::vector<std::string>{"text x"});
    EXPECT_FALSE(mouse.IsLeftDown());
}

TEST_F(EventPump, RefusesWithoutHandlerOrOffTheMainThread)
{
    PushKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    EXPECT_FALSE(m_Pump->PumpEvents(nullptr, nullptr, nullptr, nullptr, nullptr));
    bool answered = true;
    std::thread other([&] { answered = m_Pump->PumpEvents(&m_Handler, nullptr, nullptr, nullptr, nullptr); });
    other.join();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(m_Handler.TakeCalls().empty());
    SetCurrentThreadIsMain(false);
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(m_Handler.TakeCalls().empty());
    SetCurrentThreadIsMain(true);
    Pump();
    EXPECT_EQ(m_Handler.TakeCalls(), std::vector<std::string>{"key 97 mods 0"});
}

TEST_F(EventPump, ControllersConnectSendStatesAndDisconnect)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    CQelGameControllerGroup group;
    m_Pump->DrainEvents();

    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual Pad";
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    Pump(nullptr, &group);
    EXPECT_EQ(m_Handler.TakeCalls(),
              std::vector<std::string>{"controller 1 slot 0 button 15 axis 7 0.00,0.00 value 0.00"});
    ASSERT_TRUE(group.GetSlot(0).m_Connected);

    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(group.GetSlot(0).m_InstanceId);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    group.UpdateControllerStates();
    group.GetController(0)->Update(0.016);

    // Mouse-and-keyboard mode does not poll.
    Pump(nullptr, &group);
    EXPECT_TRUE(m_Handler.TakeCalls().empty());

    SetQelInputMode(QEL_INPUT_MODE_GAMEPAD);
    Pump(nullptr, &group);
    // The first state after connecting: every stick and trigger has just settled, so each is sent once.
    EXPECT_EQ(m_Handler.TakeCalls(), (std::vector<std::string>{
                                         "controller 4 slot 0 button 0 axis 7 0.00,0.00 value 0.00",
                                         "controller 32 slot 0 button 15 axis 8 1.00,0.00 value 0.00",
                                         "controller 32 slot 0 button 15 axis 9 0.00,0.00 value 0.00",
                                         "controller 32 slot 0 button 15 axis 4 0.00,0.00 value 0.00",
                                         "controller 32 slot 0 button 15 axis 5 0.00,0.00 value 0.00",
                                     }));
    group.UpdateControllerStates();
    group.GetController(0)->Update(0.016);
    Pump(nullptr, &group);
    EXPECT_EQ(m_Handler.TakeCalls(), (std::vector<std::string>{
                                         "controller 16 slot 0 button 0 axis 7 0.00,0.00 value 0.00",
                                         "controller 32 slot 0 button 15 axis 8 1.00,0.00 value 0.00",
                                     }));
    for (const SQelInputEvent& event : m_Handler.m_Events)
        EXPECT_EQ(event.m_Kind, QEL_INPUT_CONTROLLER);

    // A slot that is not the selected one is not polled.
    group.SetSelectedSlot(1);
    Pump(nullptr, &group);
    EXPECT_TRUE(m_Handler.TakeCalls().empty());
    group.SetSelectedSlot(-1);

    ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0) << SDL_GetError();
    SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
    Pump(nullptr, &group);
    EXPECT_EQ(m_Handler.TakeCalls(),
              std::vector<std::string>{"controller 2 slot 0 button 15 axis 7 0.00,0.00 value 0.00"});
    EXPECT_FALSE(group.GetSlot(0).m_Connected);
}

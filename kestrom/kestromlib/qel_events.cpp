#include "qel_events.h"

#include "qel_event_handler.h"
#include "qel_game_controller.h"
#include "qel_input_event.h"
#include "qel_mouse.h"
#include "qel_window.h"
#include "thread/qel_task.h"

#include <SDL.h>

#include <cstdlib>

namespace
{
int32_t g_InputMode = QEL_INPUT_MODE_MOUSE_AND_KEYBOARD;
CQelEvents* g_EventPump = nullptr;

// The double-click time of Windows' default settings.
constexpr uint32_t DEFAULT_DOUBLE_CLICK_MILLISECONDS = 500;

uint64_t SdlTicks()
{
    return SDL_GetTicks64();
}

int32_t ModifierBits(Uint16 sdlModifiers)
{
    int32_t bits = 0;
    if (sdlModifiers & KMOD_SHIFT)
        bits |= QEL_MODIFIER_SHIFT;
    if (sdlModifiers & KMOD_CTRL)
        bits |= QEL_MODIFIER_CTRL;
    if (sdlModifiers & KMOD_ALT)
        bits |= QEL_MODIFIER_ALT;
    if (sdlModifiers & KMOD_GUI)
        bits |= QEL_MODIFIER_GUI;
    return bits;
}

SQelInputEvent MouseRecord(int32_t action, int32_t button, int32_t x, int32_t y)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_MOUSE;
    record.m_MouseAction = action;
    record.m_MouseButton = button;
    record.m_X = x;
    record.m_Y = y;
    return record;
}

SQelInputEvent ControllerRecord(int32_t type, int32_t slot)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_CONTROLLER;
    record.m_ControllerType = type;
    record.m_ControllerSlot = slot;
    return record;
}

// Modifiers that stayed set while the window had no focus are cleared against the keys really down.
void RepairModifiers()
{
    SDL_Keymod state = SDL_GetModState();
    if (state == KMOD_NONE)
        return;
    struct SModifierKey
    {
        SDL_Keymod m_Bit;
        SDL_Scancode m_Key;
    };
    static const SModifierKey kKeys[] = {
        {KMOD_LSHIFT, SDL_SCANCODE_LSHIFT}, {KMOD_RSHIFT, SDL_SCANCODE_RSHIFT}, {KMOD_LCTRL, SDL_SCANCODE_LCTRL},
        {KMOD_RCTRL, SDL_SCANCODE_RCTRL},   {KMOD_LALT, SDL_SCANCODE_LALT},     {KMOD_RALT, SDL_SCANCODE_RALT},
        {KMOD_LGUI, SDL_SCANCODE_LGUI},     {KMOD_RGUI, SDL_SCANCODE_RGUI},
    };
    int keyCount = 0;
    const Uint8* keys = SDL_GetKeyboardState(&keyCount);
    int bits = state;
    for (const SModifierKey& key : kKeys)
    {
        const bool down = keys && key.m_Key < keyCount && keys[key.m_Key] != 0;
        if (down)
            bits |= key.m_Bit;
        else
            bits &= ~key.m_Bit;
    }
    SDL_SetModState(static_cast<SDL_Keymod>(bits));
}

void HandleWindowEvent(const SDL_WindowEvent& event, CQelEventHandler* handler, CMouse* mouse)
{
    CQelWindow* window = CQelWindow::GetOrCreate();
    switch (event.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESTORED: window->SetActive(true); break;
    case SDL_WINDOWEVENT_RESIZED:
        window->SetActive(true);
        handler->OnWindowResized(event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED: window->SetActive(false); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        window->SetActive(true);
        // The window is never kept maximized.
        if (SDL_Window* native = window->GetNativeWindow())
            SDL_RestoreWindow(native);
        break;
    case SDL_WINDOWEVENT_ENTER:
        RepairModifiers();
        if (mouse)
            mouse->SetInsideWindow(true);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (mouse)
            mouse->SetInsideWindow(false);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        window->SetActive(true);
        handler->OnFocusChanged(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        window->SetActive(false);
        handler->OnFocusChanged(false);
        break;
    case SDL_WINDOWEVENT_CLOSE: handler->OnWindowClose(); break;
    default: break;
    }
}

void HandleKeyEvent(const SDL_KeyboardEvent& event, CQelEventHandler* handler)
{
    int32_t keyCode = event.keysym.sym;
    if (keyCode == SDLK_KP_ENTER)
        keyCode = SDLK_RETURN;
    const int32_t modifiers = ModifierBits(event.keysym.mod);
    const bool released = event.type == SDL_KEYUP;
    const int32_t eventKind = static_cast<int32_t>(event.type);
    if (keyCode != 0)
    {
        if (modifiers == QEL_MODIFIER_ALT && keyCode == SDLK_TAB)
            handler->OnAltTab(modifiers, keyCode, eventKind);
        else if (modifiers == QEL_MODIFIER_ALT && keyCode == SDLK_RETURN && !released)
            handler->OnToggleFullscreen(modifiers, keyCode, eventKind);
        else if (modifiers == QEL_MODIFIER_GUI && keyCode == SDLK_DOWN)
            handler->OnMinimizeShortcut(modifiers, keyCode, eventKind);
    }
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_KEY;
    record.m_KeyCode = keyCode;
    record.m_Modifiers = modifiers;
    record.m_Released = released;
    handler->OnInputEvent(record);
}
}  // namespace

int32_t GetQelInputMode()
{
    return g_InputMode;
}

void SetQelInputMode(int32_t mode)
{
    g_InputMode = mode;
}

uint32_t GetDoubleClickTimeMilliseconds()
{
    const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    if (hint && hint[0] != '\0')
    {
        char* end = nullptr;
        const unsigned long value = std::strtoul(hint, &end, 10);
        if (end && *end == '\0')
            return static_cast<uint32_t>(value);
    }
    return DEFAULT_DOUBLE_CLICK_MILLISECONDS;
}

CQelEvents::~CQelEvents() = default;

CSdlEvents::CSdlEvents(TTickSource tickSource) : m_TickSource(tickSource ? tickSource : SdlTicks)
{
    SDL_StopTextInput();
}

void CSdlEvents::ExpireDoubleClicks()
{
    const uint64_t limit = GetDoubleClickTimeMilliseconds();
    for (SDoubleClickArm& arm : m_DoubleClick)
    {
        if (!arm.m_Armed)
            continue;
        if (m_TickSource() - arm.m_ArmedAt > limit)
            arm.m_Armed = false;
        // Only one button is armed at a time.
        break;
    }
}

void CSdlEvents::DisarmAll()
{
    for (SDoubleClickArm& arm : m_DoubleClick)
        arm.m_Armed = false;
}

void CSdlEvents::HandleMouseButtonDown(CQelEventHandler* handler, CMouse* mouse, int32_t sdlButton, int32_t x,
                                       int32_t y)
{
    int32_t button = 0;
    if (sdlButton == SDL_BUTTON_LEFT)
        button = QEL_MOUSE_BUTTON_LEFT;
    else if (sdlButton == SDL_BUTTON_RIGHT)
        button = QEL_MOUSE_BUTTON_RIGHT;
    else if (sdlButton == SDL_BUTTON_MIDDLE)
        button = QEL_MOUSE_BUTTON_MIDDLE;
    else
        return;
    SDoubleClickArm& arm = m_DoubleClick[button - 1];
    if (arm.m_Armed)
    {
        if (mouse)
            mouse->OnMouseEvent(MOUSE_EVENT_DOUBLE_CLICK_LEFT + button - 1, x, y);
        handler->OnInputEvent(MouseRecord(QEL_MOUSE_ACTION_DOUBLE_CLICKED, button, x, y));
        arm.m_Armed = false;
        return;
    }
    if (mouse)
        mouse->OnMouseEvent(MOUSE_EVENT_PRESS_LEFT + button - 1, x, y);
    handler->OnInputEvent(MouseRecord(QEL_MOUSE_ACTION_PRESSED, button, x, y));
    DisarmAll();
    arm.m_Armed = true;
    arm.m_ArmedAt = m_TickSource();
}

bool CSdlEvents::PumpEvents(CQelEventHandler* handler, CMouse* mouse, CKeyBoard* keyboard, CTouchDevice* touchDevice,
                            CQelGameControllerGroup* controllers)
{
    if (!handler || !IsMainThread())
        return false;
    ExpireDoubleClicks();
    if (mouse)
        mouse->OnMouseEvent(MOUSE_EVENT_RELATIVE_MOTION, 0, 0);

    const bool pointerAndKeys = GetQelInputMode() == QEL_INPUT_MODE_MOUSE_AND_KEYBOARD;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        switch (event.type)
        {
        case SDL_QUIT: return true;
        case SDL_WINDOWEVENT: HandleWindowEvent(event.window, handler, mouse); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (pointerAndKeys)
                HandleKeyEvent(event.key, handler);
            break;
        case SDL_TEXTEDITING:
        {
            SQelInputEvent record;
            record.m_Kind = QEL_INPUT_TEXT_EDITING;
            record.m_Text = event.edit.text;
            record.m_EditStart = event.edit.start;
            record.m_EditLength = event.edit.length;
            handler->OnInputEvent(record);
            break;
        }
        case SDL_TEXTEDITING_EXT:
            // Only asked for by a hint the engine does not set; its text is ours to free.
            SDL_free(event.editExt.text);
            break;
        case SDL_TEXTINPUT:
        {
            SQelInputEvent record;
            record.m_Kind = QEL_INPUT_TEXT;
            record.m_Text = event.text.text;
            handler->OnInputEvent(record);
            break;
        }
        case SDL_MOUSEMOTION:
            if (pointerAndKeys)
            {
                DisarmAll();
                if (mouse)
                    mouse->OnMouseEvent(MOUSE_EVENT_RELATIVE_MOTION, event.motion.xrel, event.motion.yrel);
                SQelInputEvent record = MouseRecord(QEL_MOUSE_ACTION_MOVED, 0, event.motion.x, event.motion.y);
                record.m_DeltaX = event.motion.xrel;
                record.m_DeltaY = event.motion.yrel;
                handler->OnInputEvent(record);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (pointerAndKeys)
            {
                CQelWindow::GetOrCreate()->SetActive(true);
                HandleMouseButtonDown(handler, mouse, event.button.button, event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (pointerAndKeys)
            {
                int32_t releaseKind = -1;
                int32_t button = 0;
                if (event.button.button == SDL_BUTTON_LEFT)
                {
                    releaseKind = MOUSE_EVENT_RELEASE_LEFT;
                    button = QEL_MOUSE_BUTTON_LEFT;
                }
                else if (event.button.button == SDL_BUTTON_MIDDLE)
                {
                    releaseKind = MOUSE_EVENT_RELEASE_MIDDLE;
                    button = QEL_MOUSE_BUTTON_MIDDLE;
                }
                else if (event.button.button == SDL_BUTTON_RIGHT)
                {
                    releaseKind = MOUSE_EVENT_RELEASE_RIGHT;
                    button = QEL_MOUSE_BUTTON_RIGHT;
                }
                if (releaseKind < 0)
                    break;
                if (mouse)
                    mouse->OnMouseEvent(releaseKind, event.button.x, event.button.y);
                handler->OnInputEvent(MouseRecord(QEL_MOUSE_ACTION_RELEASED, button, event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEWHEEL:
            if (pointerAndKeys && event.wheel.y != 0)
            {
                const int32_t step = event.wheel.y > 0 ? 1 : -1;
                if (mouse)
                    mouse->OnMouseEvent(MOUSE_EVENT_WHEEL, 0, step);
                int x = 0;
                int y = 0;
                SDL_GetMouseState(&x, &y);
                SQelInputEvent record = MouseRecord(QEL_MOUSE_ACTION_PRESSED, QEL_MOUSE_BUTTON_WHEEL, x, y);
                record.m_WheelStep = step;
                handler->OnInputEvent(record);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (controllers)
            {
                const int32_t slot = controllers->OpenController(event.cdevice.which);
                if (slot >= 0)
                    handler->OnInputEvent(ControllerRecord(QEL_CONTROLLER_CONNECTED, slot));
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controllers)
            {
                const int32_t slot = controllers->FindSlotByInstanceId(event.cdevice.which);
                if (slot >= 0)
                {
                    controllers->CloseController(slot);
                    handler->OnInputEvent(ControllerRecord(QEL_CONTROLLER_DISCONNECTED, slot));
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMAPPED:
            if (controllers)
                controllers->UpdateControllerStates();
            break;
        case SDL_DROPFILE:
            if (m_DropFileCallback)
                m_DropFileCallback(m_DropFileUserData, event.drop.file);
            SDL_free(event.drop.file);
            break;
        case SDL_DROPTEXT:
            // Not used, but SDL leaves the text to be freed.
            SDL_free(event.drop.file);
            break;
        default: break;
        }
    }

    if (!pointerAndKeys && controllers)
        PollControllers(handler, controllers);
    return false;
}

void CSdlEvents::PollControllers(CQelEventHandler* handler, CQelGameControllerGroup* controllers)
{
    const int32_t selected = controllers->GetSelectedSlot();
    for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
    {
        const CQelGameController* controller = controllers->GetController(slot);
        const SQelControllerState* state = controller ? controller->GetState() : nullptr;
        if (!state || !state->m_Valid || (selected != -1 && selected != slot))
            continue;
        for (int32_t button = 0; button < QEL_CONTROLLER_BUTTON_COUNT; ++button)
        {
            int32_t type = 0;
            if (state->m_ButtonChanged[button])
                type = state->m_ButtonDown[button] ? QEL_CONTROLLER_BUTTON_PRESSED : QEL_CONTROLLER_BUTTON_RELEASED;
            else if (state->m_ButtonDown[button])
                type = QEL_CONTROLLER_BUTTON_HELD;
            if (type == 0)
                continue;
            SQelInputEvent record = ControllerRecord(type, slot);
            record.m_ControllerButton = button;
            handler->OnInputEvent(record);
        }
        struct SStick
        {
            int32_t m_Axis;
            int32_t m_FirstFlag;
            float m_X;
            float m_Y;
        };
        const SStick sticks[] = {
            {QEL_CONTROLLER_AXIS_LEFT_STICK, 0, state->m_LeftX, state->m_LeftY},
            {QEL_CONTROLLER_AXIS_RIGHT_STICK, 2, state->m_RightX, state->m_RightY},
        };
        for (const SStick& stick : sticks)
        {
            const int32_t flagX = stick.m_FirstFlag;
            const int32_t flagY = stick.m_FirstFlag + 1;
            if (state->m_InsideDeadZone[flagX] && state->m_InsideDeadZone[flagY] && !state->m_DeadZoneChanged[flagX] &&
                !state->m_DeadZoneChanged[flagY])
                continue;
            SQelInputEvent record = ControllerRecord(QEL_CONTROLLER_AXIS, slot);
            record.m_ControllerAxis = stick.m_Axis;
            record.m_ControllerX = stick.m_X;
            record.m_ControllerY = stick.m_Y;
            handler->OnInputEvent(record);
        }
        struct STrigger
        {
            int32_t m_Axis;
            int32_t m_Flag;
            float m_Value;
        };
        const STrigger triggers[] = {
            {QEL_CONTROLLER_AXIS_LEFT_TRIGGER, 4, state->m_LeftTrigger},
            {QEL_CONTROLLER_AXIS_RIGHT_TRIGGER, 5, state->m_RightTrigger},
        };
        for (const STrigger& trigger : triggers)
        {
            if (state->m_InsideDeadZone[trigger.m_Flag] && !state->m_DeadZoneChanged[trigger.m_Flag])
                continue;
            SQelInputEvent record = ControllerRecord(QEL_CONTROLLER_AXIS, slot);
            record.m_ControllerAxis = trigger.m_Axis;
            record.m_ControllerValue = trigger.m_Value;
            handler->OnInputEvent(record);
        }
    }
}

void CSdlEvents::DrainEvents()
{
    DrainSdlEventQueue();
}

void DrainSdlEventQueue()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
        else if (event.type == SDL_TEXTEDITING_EXT)
            SDL_free(event.editExt.text);
    }
}

void CSdlEvents::SetDropFileCallback(void* userData, TDropFileCallback callback)
{
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    m_DropFileUserData = userData;
    m_DropFileCallback = callback;
}

void CSdlEvents::PushQuitEvent()
{
    SDL_Event event = {};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void CSdlEvents::StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_StartTextInput();
    SetTextInputRect(x, y, width, height);
}

void CSdlEvents::StopTextInput()
{
    SDL_StopTextInput();
}

bool CSdlEvents::IsTextInputActive()
{
    return SDL_IsTextInputActive() == SDL_TRUE;
}

void CSdlEvents::SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SDL_Rect rectangle = {x, y, width, height};
    SDL_SetTextInputRect(&rectangle);
}

CQelEvents* CreateEventPump()
{
    if (!g_EventPump)
        g_EventPump = new CSdlEvents();
    return g_EventPump;
}

CQelEvents* GetEventPump()
{
    return g_EventPump;
}

void DestroyEventPump()
{
    delete g_EventPump;
    g_EventPump = nullptr;
}

// The event pump: once per frame it drains SDL's event queue into the current event handler, the mouse, the
// window state and the game controllers. Main thread only.
#pragma once

#include <cstdint>

class CQelEventHandler;
class CMouse;
class CKeyBoard;
class CTouchDevice;
class CQelGameControllerGroup;

// The engine's input modes, copied by the application from the input-device setting.
constexpr int32_t QEL_INPUT_MODE_MOUSE_AND_KEYBOARD = 0;
constexpr int32_t QEL_INPUT_MODE_GAMEPAD = 1;

int32_t GetQelInputMode();
void SetQelInputMode(int32_t mode);

// The double-click time: SDL's double-click hint when it holds a number, else 500 ms.
uint32_t GetDoubleClickTimeMilliseconds();

class CQelEvents
{
public:
    // Called with the user data and the path of a file dropped on the window.
    using TDropFileCallback = void (*)(void* userData, const char* path);

    CQelEvents() = default;
    CQelEvents(const CQelEvents&) = delete;
    CQelEvents& operator=(const CQelEvents&) = delete;
    virtual ~CQelEvents();

    // True when the operating system asked to quit; events after the quit stay queued for the next pump.
    virtual bool PumpEvents(CQelEventHandler* handler, CMouse* mouse, CKeyBoard* keyboard, CTouchDevice* touchDevice,
                            CQelGameControllerGroup* controllers) = 0;
    virtual void DrainEvents() = 0;
    virtual void SetDropFileCallback(void* userData, TDropFileCallback callback) = 0;
    virtual void PushQuitEvent() = 0;
    virtual void StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void StopTextInput() = 0;
    virtual bool IsTextInputActive() = 0;
    virtual void SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

class CSdlEvents : public CQelEvents
{
public:
    // Milliseconds of a monotonic clock; SDL's ticks unless a caller replays time.
    using TTickSource = uint64_t (*)();

    // Turns SDL's text input off until a text field turns it on.
    explicit CSdlEvents(TTickSource tickSource = nullptr);

    bool PumpEvents(CQelEventHandler* handler, CMouse* mouse, CKeyBoard* keyboard, CTouchDevice* touchDevice,
                    CQelGameControllerGroup* controllers) override;
    void DrainEvents() override;
    void SetDropFileCallback(void* userData, TDropFileCallback callback) override;
    void PushQuitEvent() override;
    void StartTextInput(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void StopTextInput() override;
    bool IsTextInputActive() override;
    void SetTextInputRect(int32_t x, int32_t y, int32_t width, int32_t height) override;

private:
    // Left, right, middle.
    struct SDoubleClickArm
    {
        bool m_Armed = false;
        uint64_t m_ArmedAt = 0;
    };

    void ExpireDoubleClicks();
    void DisarmAll();
    void HandleMouseButtonDown(CQelEventHandler* handler, CMouse* mouse, int32_t sdlButton, int32_t x, int32_t y);
    void PollControllers(CQelEventHandler* handler, CQelGameControllerGroup* controllers);

    SDoubleClickArm m_DoubleClick[3];
    TDropFileCallback m_DropFileCallback = nullptr;
    void* m_DropFileUserData = nullptr;
    TTickSource m_TickSource;
};

// Polls SDL's queue until it is empty and drops the events (freeing the texts SDL leaves to the receiver).
void DrainSdlEventQueue();

// The process's one pump: made by the start-up, kept in a global.
CQelEvents* CreateEventPump();
// Null before CreateEventPump.
CQelEvents* GetEventPump();
void DestroyEventPump();

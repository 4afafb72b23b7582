// The interface through which the engine hands window and input events to whatever owns the screen (the current
// idler, the application window), and the idler base with the bodies all idlers share.
#pragma once

#include <cstdint>

struct SQelInputEvent;
class CMouse;
class CKeyBoard;
class CQelGameControllerGroup;

// The shortcut calls get the modifier bits, the key code and the SDL event type of the key event (key down or key
// up).
class CQelEventHandler
{
public:
    CQelEventHandler() = default;
    CQelEventHandler(const CQelEventHandler&) = delete;
    CQelEventHandler& operator=(const CQelEventHandler&) = delete;
    virtual ~CQelEventHandler();

    // The operating system's quit request was confirmed by the quit handshake.
    virtual void OnQuit() = 0;
    // Every input record, also those of key events that triggered one of the shortcut calls.
    virtual void OnInputEvent(const SQelInputEvent& event) = 0;
    // Alt+Tab, on press and on release.
    virtual void OnAltTab(int32_t modifiers, int32_t keyCode, int32_t eventKind) = 0;
    // The system key with Down, on press and on release.
    virtual void OnMinimizeShortcut(int32_t modifiers, int32_t keyCode, int32_t eventKind) = 0;
    virtual void OnWindowResized(int32_t width, int32_t height) = 0;
    // Alt+Return or Alt+keypad Enter, on press only.
    virtual void OnToggleFullscreen(int32_t modifiers, int32_t keyCode, int32_t eventKind) = 0;
    virtual void OnFocusChanged(bool gained) = 0;
    virtual void OnWindowClose() {}
};

// What the window code and the idlers ask of the application object, which registers itself while it exists.
class IQelApplicationWindowHooks
{
public:
    virtual ~IQelApplicationWindowHooks() = default;
    virtual void OnResize(int32_t width, int32_t height) = 0;
    virtual void ToggleFullscreen() = 0;
    virtual void SetResizeEnabled(bool enabled) = 0;
};

// Null while no application object exists.
IQelApplicationWindowHooks* GetApplicationWindowHooks();
void SetApplicationWindowHooks(IQelApplicationWindowHooks* hooks);

// The resize reaction of every idler: to the application when one exists, else dropped.
void ForwardWindowResized(int32_t width, int32_t height);
// The fullscreen toggle of every idler: to the application when one exists, else dropped.
void ForwardToggleFullscreen();

// The engine's idler base: empty reactions except resizing and fullscreen toggling, which go to the application.
class CIdler : public CQelEventHandler
{
public:
    void OnQuit() override {}
    void OnAltTab(int32_t modifiers, int32_t keyCode, int32_t eventKind) override {}
    void OnMinimizeShortcut(int32_t modifiers, int32_t keyCode, int32_t eventKind) override {}
    void OnWindowResized(int32_t width, int32_t height) override { ForwardWindowResized(width, height); }
    void OnToggleFullscreen(int32_t modifiers, int32_t keyCode, int32_t eventKind) override
    {
        ForwardToggleFullscreen();
    }
    void OnFocusChanged(bool gained) override {}
    void OnWindowClose() override {}

    // What the application's frame step calls on its idlers. One frame; the application passes true.
    virtual void Update(bool applicationFrame) {}
    // The input devices the idler reads; they stay the program's.
    virtual void SetContext(CMouse* mouse, CKeyBoard* keyboard, CQelGameControllerGroup* controllers) {}
    virtual void OnEnter() {}
    virtual void OnExit() {}
    // Called last when the idler has become the current one, after OnEnter.
    virtual void OnEntered() {}
    virtual void Activate() {}
    virtual void Deactivate() {}
};

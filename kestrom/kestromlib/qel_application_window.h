// The program's application window: an SDL window with an OpenGL 4 core context, made from the window settings,
// with its icon, size, mode and swap interval; it is also an event handler that passes window events on to its
// listeners.
#pragma once

#include "qel_event_handler.h"
#include "qel_input_event.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct SDL_Window;

class IQelApplicationWindowListener
{
public:
    virtual ~IQelApplicationWindowListener() = default;
    virtual void OnWindowClosed() = 0;
    virtual void OnQuit() = 0;
    virtual void OnAltTab() = 0;
    virtual void OnMinimizeShortcut() = 0;
    virtual void OnResized(int32_t width, int32_t height) = 0;
    virtual void OnToggleFullscreen() = 0;
    virtual void OnFocusChanged(bool gained) = 0;
};

// Display-mode values.
constexpr uint32_t QEL_DISPLAY_MODE_FULLSCREEN = 0;
constexpr uint32_t QEL_DISPLAY_MODE_WINDOWED = 1;
constexpr uint32_t QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN = 2;

// The graphics settings the window reads, passed in until the settings objects exist: the value of the display
// mode, the display index, the window resolution (what the settings answer for the window size) and vsync.
struct SQelWindowSettings
{
    uint32_t m_DisplayMode = QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN;
    int32_t m_DisplayIndex = 0;
    int32_t m_WindowWidth = 1280;
    int32_t m_WindowHeight = 720;
    bool m_Vsync = true;
};

struct SQelWindowDescription
{
    std::string m_Title;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Display = 0;
    bool m_Fullscreen = false;
    bool m_Borderless = false;
};

// The description CreateWindows builds for the program's window.
SQelWindowDescription BuildWindowDescription(const char* title, const SQelWindowSettings& settings);

class CQelApplicationWindow : public CQelEventHandler
{
public:
    explicit CQelApplicationWindow(const SQelWindowDescription& description);
    ~CQelApplicationWindow() override;

    void OnQuit() override;
    // Queues a copy; listeners are not called.
    void OnInputEvent(const SQelInputEvent& event) override;
    void OnAltTab(int32_t modifiers, int32_t keyCode, int32_t eventKind) override;
    void OnMinimizeShortcut(int32_t modifiers, int32_t keyCode, int32_t eventKind) override;
    // Keeps the size and tells the listeners.
    void OnWindowResized(int32_t width, int32_t height) override;
    void OnToggleFullscreen(int32_t modifiers, int32_t keyCode, int32_t eventKind) override;
    void OnFocusChanged(bool gained) override;
    // Destroys the native window, then tells the listeners.
    void OnWindowClose() override;

    // False when no native window was made.
    virtual bool CreateNativeWindow() = 0;
    virtual void DestroyNativeWindow() = 0;

    // Listeners stay their owners'; they are called in the order added.
    void AddListener(IQelApplicationWindowListener* listener);
    void RemoveListener(IQelApplicationWindowListener* listener);

    // The input records queued since the last take, oldest first.
    std::list<SQelInputEvent> TakeQueuedEvents();
    size_t GetQueuedEventCount() const { return m_QueuedEvents.size(); }

    const std::string& GetTitle() const { return m_Title; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetDisplay() const { return m_Display; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsBorderless() const { return m_Borderless; }

protected:
    std::string m_Title;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Display;
    bool m_Fullscreen;
    bool m_Borderless;
    std::list<SQelInputEvent> m_QueuedEvents;
    std::vector<IQelApplicationWindowListener*> m_Listeners;
};

// The window over SDL, with the OpenGL context the graphics layer draws into.
class CQelApplicationWindowSDL : public CQelApplicationWindow
{
public:
    using CQelApplicationWindow::CQelApplicationWindow;
    ~CQelApplicationWindowSDL() override;

    // Nothing without graphics. Otherwise replaces an earlier native window: the SDL window centred on its
    // display, an OpenGL 4 core context made current with GLEW set up over it, swap interval 1.
    bool CreateNativeWindow() override;
    void DestroyNativeWindow() override;

    SDL_Window* GetNativeWindow() const { return m_NativeWindow; }
    void* GetGLContext() const { return m_GLContext; }
    // Shows the back buffer.
    void SwapBuffers();
    // 1 waits for the vertical blank, 0 does not; false when the driver refused.
    bool SetSwapInterval(int32_t interval);

private:
    SDL_Window* m_NativeWindow = nullptr;
    void* m_GLContext = nullptr;
};

// Makes the native window of every window in order. For the first: its client size becomes the mouse's bounds,
// it becomes CQelWindow's native window and gets the icon "gfx/exe_icon.bmp".
void CreateNativeWindows(CQelApplicationWindow* const* windows, int32_t count);
// Each window's swap interval follows the vsync value.
void InitWindowGraphics(CQelApplicationWindowSDL* const* windows, int32_t count, const SQelWindowSettings& settings);

// Sets the icon of CQelWindow's native window from a BMP file of the virtual file system; only with graphics, a
// native window and an existing file. False when the icon stayed as it was.
bool SetWindowIconFromFile(const char* path);

// Reactions to changes of the display mode and of the fullscreen resolution (nothing unless the setup allows
// window-mode changes), and the placement both end in: size and centre on the display, then tell the
// application the client size.
void OnDisplayModeChanged(const SQelWindowSettings& settings, bool allowsWindowModeChange);
void OnFullscreenResolutionChanged(const SQelWindowSettings& settings, bool allowsWindowModeChange);
void ApplyWindowPlacement(const SQelWindowSettings& settings);

// The text on the system clipboard (empty when there is none).
std::string GetClipboardText();

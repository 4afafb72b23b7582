#include "qel_application_window.h"

#include "OpenGL4/sdl/gfx_gl4_sdl_platform.h"
#include "containers/qel_array.h"
#include "files/bitmap.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "qel_events.h"
#include "qel_mouse.h"
#include "qel_program.h"
#include "qel_window.h"

#include <GL/glew.h>
#include <SDL.h>

#include <algorithm>

namespace
{
constexpr const char* WINDOW_ICON_PATH = "gfx/exe_icon.bmp";

// The oldest OpenGL the renderer is written for; drivers give their newest compatible core version.
constexpr int GL_CONTEXT_MAJOR = 4;
constexpr int GL_CONTEXT_MINOR = 0;

bool ProgramHasGraphics()
{
    const CQelProgram* program = GetProgram();
    return program && program->HasGraphics();
}

SDL_Window* GetGlobalNativeWindow()
{
    CQelWindow* window = CQelWindow::Get();
    return window ? window->GetNativeWindow() : nullptr;
}

// The colour of a colour-table entry (0xRRGGBBAA) as opaque red, green, blue, alpha.
void PutPaletteColour(const CBitmap& bitmap, uint32_t index, uint8_t* out, bool& inRange)
{
    if (index >= static_cast<uint32_t>(bitmap.m_Palette.GetSize()))
    {
        inRange = false;
        return;
    }
    const uint32_t entry = bitmap.m_Palette[static_cast<int32_t>(index)];
    out[0] = static_cast<uint8_t>(entry >> 24);
    out[1] = static_cast<uint8_t>(entry >> 16);
    out[2] = static_cast<uint8_t>(entry >> 8);
    out[3] = 255;
}

// The loaded picture as rows of red, green, blue, alpha, top row first; false for a picture it cannot show.
bool BitmapToRgba(const CBitmap& bitmap, std::vector<uint8_t>& rgba)
{
    const int32_t width = bitmap.m_Width;
    const int32_t height = bitmap.m_Height;
    if (!bitmap.m_Pixels || width <= 0 || height <= 0)
        return false;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    bool inRange = true;
    for (int32_t storedRow = 0; storedRow < height; ++storedRow)
    {
        const uint8_t* row = bitmap.m_Pixels + static_cast<int64_t>(storedRow) * bitmap.m_RowStride;
        const int32_t pictureRow = bitmap.m_StoredTopRowFirst ? storedRow : height - 1 - storedRow;
        uint8_t* out = rgba.data() + static_cast<size_t>(pictureRow) * width * 4;
        for (int32_t x = 0; x < width; ++x, out += 4)
        {
            switch (bitmap.m_BitDepth)
            {
            case 1: PutPaletteColour(bitmap, (row[x / 8] >> (7 - x % 8)) & 1, out, inRange); break;
            case 8: PutPaletteColour(bitmap, row[x], out, inRange); break;
            case 16:
            {
                // Five bits each of red, green and blue.
                const uint32_t value = row[x * 2] | (row[x * 2 + 1] << 8);
                out[0] = static_cast<uint8_t>(((value >> 10) & 31) * 255 / 31);
                out[1] = static_cast<uint8_t>(((value >> 5) & 31) * 255 / 31);
                out[2] = static_cast<uint8_t>((value & 31) * 255 / 31);
                out[3] = 255;
                break;
            }
            case 24:
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
                out[3] = 255;
                break;
            default: return false;
            }
        }
    }
    return inRange;
}
// Listeners may add or remove listeners (themselves too) while they are called: a copy is walked, and one removed
// meanwhile is not called any more; one added meanwhile is called from the next notification on.
template <typename TCall>
void NotifyListeners(const std::vector<IQelApplicationWindowListener*>& listeners, TCall call)
{
    const std::vector<IQelApplicationWindowListener*> snapshot = listeners;
    for (IQelApplicationWindowListener* listener : snapshot)
    {
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            call(listener);
    }
}
}  // namespace

SQelWindowDescription BuildWindowDescription(const char* title, const SQelWindowSettings& settings)
{
    SQelWindowDescription description;
    description.m_Title = title ? title : "";
    description.m_Width = settings.m_WindowWidth;
    description.m_Height = settings.m_WindowHeight;
    description.m_Display = settings.m_DisplayIndex;
    description.m_Fullscreen = settings.m_DisplayMode == QEL_DISPLAY_MODE_FULLSCREEN;
    description.m_Borderless = settings.m_DisplayMode == QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN;
    return description;
}

// CQelApplicationWindow --------------------------------------------------------------------------------------------

CQelApplicationWindow::CQelApplicationWindow(const SQelWindowDescription& description)
    : m_Title(description.m_Title), m_Width(description.m_Width), m_Height(description.m_Height),
      m_Display(description.m_Display), m_Fullscreen(description.m_Fullscreen), m_Borderless(description.m_Borderless)
{
}

CQelApplicationWindow::~CQelApplicationWindow() = default;

void CQelApplicationWindow::OnQuit()
{
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnQuit(); });
}

void CQelApplicationWindow::OnInputEvent(const SQelInputEvent& event)
{
    m_QueuedEvents.push_back(event);
}

void CQelApplicationWindow::OnAltTab(int32_t modifiers, int32_t keyCode, int32_t eventKind)
{
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnAltTab(); });
}

void CQelApplicationWindow::OnMinimizeShortcut(int32_t modifiers, int32_t keyCode, int32_t eventKind)
{
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnMinimizeShortcut(); });
}

void CQelApplicationWindow::OnWindowResized(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnResized(width, height); });
}

void CQelApplicationWindow::OnToggleFullscreen(int32_t modifiers, int32_t keyCode, int32_t eventKind)
{
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnToggleFullscreen(); });
}

void CQelApplicationWindow::OnFocusChanged(bool gained)
{
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnFocusChanged(gained); });
}

void CQelApplicationWindow::OnWindowClose()
{
    DestroyNativeWindow();
    NotifyListeners(m_Listeners, [&](IQelApplicationWindowListener* listener) { listener->OnWindowClosed(); });
}

void CQelApplicationWindow::AddListener(IQelApplicationWindowListener* listener)
{
    m_Listeners.push_back(listener);
}

void CQelApplicationWindow::RemoveListener(IQelApplicationWindowListener* listener)
{
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

std::list<SQelInputEvent> CQelApplicationWindow::TakeQueuedEvents()
{
    std::list<SQelInputEvent> events;
    events.swap(m_QueuedEvents);
    return events;
}

// CQelApplicationWindowSDL -----------------------------------------------------------------------------------------

CQelApplicationWindowSDL::~CQelApplicationWindowSDL()
{
    DestroyNativeWindow();
}

bool CQelApplicationWindowSDL::CreateNativeWindow()
{
    if (!ProgramHasGraphics())
        return false;
    if (m_NativeWindow)
    {
        DestroyNativeWindow();
        CQelWindow::GetOrCreate()->SetNativeWindow(nullptr);
    }
    DrainSdlEventQueue();

    int32_t width = m_Width;
    int32_t height = m_Height;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (m_Fullscreen)
    {
        flags |= SDL_WINDOW_FULLSCREEN;
    }
    else
    {
        SDL_DisplayMode desktop;
        if (m_Borderless && SDL_GetDesktopDisplayMode(m_Display, &desktop) == 0)
        {
            width = desktop.w;
            height = desktop.h;
            flags |= SDL_WINDOW_BORDERLESS;
        }
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, GL_CONTEXT_MAJOR);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, GL_CONTEXT_MINOR);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(m_Display));
    m_NativeWindow = SDL_CreateWindow(m_Title.c_str(), position, position, width, height, flags);
    if (!m_NativeWindow)
    {
        QEL_LOG_ERROR("Could not create the window: %s", SDL_GetError());
        return false;
    }
    m_GLContext = SDL_GL_CreateContext(m_NativeWindow);
    if (!m_GLContext)
    {
        QEL_LOG_ERROR("Could not create an OpenGL %d.%d core context: %s", GL_CONTEXT_MAJOR, GL_CONTEXT_MINOR,
                      SDL_GetError());
        DestroyNativeWindow();
        return false;
    }
    // Core contexts list their extensions differently; GLEW has to ask for every entry point itself.
    glewExperimental = GL_TRUE;
    const GLenum glewResult = glewInit();
    if (glewResult != GLEW_OK)
    {
        QEL_LOG_ERROR("Could not load the OpenGL functions: %s",
                      reinterpret_cast<const char*>(glewGetErrorString(glewResult)));
        DestroyNativeWindow();
        return false;
    }
    // GLEW's probing may leave an error behind that the renderer would otherwise find as its own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    KeepGLDriversLoaded();
    SDL_GL_SetSwapInterval(1);
    return true;
}

void CQelApplicationWindowSDL::DestroyNativeWindow()
{
    if (m_GLContext)
    {
        SDL_GL_DeleteContext(m_GLContext);
        m_GLContext = nullptr;
    }
    if (m_NativeWindow)
    {
        // Nobody may keep using a window that is gone.
        CQelWindow* window = CQelWindow::Get();
        if (window && window->GetNativeWindow() == m_NativeWindow)
            window->SetNativeWindow(nullptr);
        SDL_DestroyWindow(m_NativeWindow);
        m_NativeWindow = nullptr;
    }
}

void CQelApplicationWindowSDL::SwapBuffers()
{
    if (m_NativeWindow && m_GLContext)
        SDL_GL_SwapWindow(m_NativeWindow);
}

bool CQelApplicationWindowSDL::SetSwapInterval(int32_t interval)
{
    const bool wasCurrent = m_GLContext && SDL_GL_GetCurrentContext() == m_GLContext;
    if (!m_GLContext || SDL_GL_MakeCurrent(m_NativeWindow, m_GLContext) != 0)
        return false;
    const bool set = SDL_GL_SetSwapInterval(interval) == 0;
    // The render thread takes the window's context for its frames; a context is current on one thread at a time.
    if (!wasCurrent)
        SDL_GL_MakeCurrent(m_NativeWindow, nullptr);
    return set;
}

// Set-up operations ------------------------------------------------------------------------------------------------

void CreateNativeWindows(CQelApplicationWindow* const* windows, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
        windows[index]->CreateNativeWindow();
    if (count <= 0)
        return;
    CQelApplicationWindowSDL* first = dynamic_cast<CQelApplicationWindowSDL*>(windows[0]);
    SDL_Window* native = first ? first->GetNativeWindow() : nullptr;
    if (native)
    {
        CVector2i size;
        SDL_GetWindowSize(native, &size.x, &size.y);
        if (CQelProgram* program = GetProgram())
            program->GetMouse()->SetBounds(size.x, size.y);
    }
    CQelWindow::GetOrCreate()->SetNativeWindow(native);
    SetWindowIconFromFile(WINDOW_ICON_PATH);
}

void InitWindowGraphics(CQelApplicationWindowSDL* const* windows, int32_t count, const SQelWindowSettings& settings)
{
    for (int32_t index = 0; index < count; ++index)
        windows[index]->SetSwapInterval(settings.m_Vsync ? 1 : 0);
}

bool SetWindowIconFromFile(const char* path)
{
    SDL_Window* native = GetGlobalNativeWindow();
    if (!ProgramHasGraphics() || !native || !path || path[0] == '\0' || !VfsExists(path))
        return false;
    ScopedVfsFile file(path, VFS_MODE_READ);
    CQelArray<uint8_t> bytes;
    // Files of 2 GiB or more are not read.
    if (!file.IsOpen() || !file.ReadAll(bytes) || bytes.IsEmpty())
    {
        QEL_LOG_ERROR("Could not read the window icon %s", path);
        return false;
    }
    // Decoded by the engine's own BMP reader; its pixels are turned into a surface SDL can take.
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    bool decoded = false;
    try
    {
        CMemoryFile memory(bytes.GetData(), bytes.GetSize());
        CBitmap bitmap(memory);
        // The constructor does not say whether the picture loaded; loading again from the start does.
        memory.SetPosition(0);
        decoded = bitmap.Reload(memory) && BitmapToRgba(bitmap, rgba);
        width = bitmap.m_Width;
        height = bitmap.m_Height;
    }
    catch (const CFileException&)
    {
        decoded = false;
    }
    if (!decoded)
    {
        QEL_LOG_ERROR("The window icon %s is not a usable BMP picture", path);
        return false;
    }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon)
    {
        QEL_LOG_ERROR("Could not make the window icon %s: %s", path, SDL_GetError());
        return false;
    }
    SDL_SetWindowIcon(native, icon);
    SDL_FreeSurface(icon);
    return true;
}

void ApplyWindowPlacement(const SQelWindowSettings& settings)
{
    SDL_Window* native = GetGlobalNativeWindow();
    if (!native)
        return;
    int32_t width = settings.m_WindowWidth;
    int32_t height = settings.m_WindowHeight;
    SDL_DisplayMode desktop;
    if (settings.m_DisplayMode == QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN &&
        SDL_GetDesktopDisplayMode(settings.m_DisplayIndex, &desktop) == 0)
    {
        width = desktop.w;
        height = desktop.h;
    }
    SDL_SetWindowSize(native, width, height);
    const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(settings.m_DisplayIndex));
    SDL_SetWindowPosition(native, position, position);
    int clientWidth = 0;
    int clientHeight = 0;
    SDL_GetWindowSize(native, &clientWidth, &clientHeight);
    if (IQelApplicationWindowHooks* application = GetApplicationWindowHooks())
        application->OnResize(clientWidth, clientHeight);
}

void OnDisplayModeChanged(const SQelWindowSettings& settings, bool allowsWindowModeChange)
{
    if (!allowsWindowModeChange)
        return;
    if (IQelApplicationWindowHooks* application = GetApplicationWindowHooks())
        application->SetResizeEnabled(allowsWindowModeChange);
    SDL_Window* native = GetGlobalNativeWindow();
    if (!native)
        return;
    SDL_SetWindowSize(native, settings.m_WindowWidth, settings.m_WindowHeight);
    switch (settings.m_DisplayMode)
    {
    case QEL_DISPLAY_MODE_FULLSCREEN: SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN); break;
    case QEL_DISPLAY_MODE_WINDOWED:
        SDL_SetWindowFullscreen(native, 0);
        SDL_SetWindowBordered(native, SDL_TRUE);
        break;
    case QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN:
        SDL_SetWindowFullscreen(native, 0);
        SDL_SetWindowBordered(native, SDL_FALSE);
        break;
    default: break;
    }
    ApplyWindowPlacement(settings);
}

void OnFullscreenResolutionChanged(const SQelWindowSettings& settings, bool allowsWindowModeChange)
{
    if (!allowsWindowModeChange)
        return;
    if (IQelApplicationWindowHooks* application = GetApplicationWindowHooks())
        application->SetResizeEnabled(allowsWindowModeChange);
    ApplyWindowPlacement(settings);
}

std::string GetClipboardText()
{
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::string();
    std::string copy = text;
    SDL_free(text);
    return copy;
}

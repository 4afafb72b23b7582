#include "files/virtualfilesystem.h"
#include "qel_application.h"
#include "qel_application_window.h"
#include "qel_event_handler.h"
#include "qel_mouse.h"
#include "qel_program.h"
#include "qel_testing.h"
#include "qel_window.h"
#include "sdl_session.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace
{
class CRecordingListener : public IQelApplicationWindowListener
{
public:
    void OnWindowClosed() override { m_Calls.push_back("closed"); }
    void OnQuit() override { m_Calls.push_back("quit"); }
    void OnAltTab() override { m_Calls.push_back("alttab"); }
    void OnMinimizeShortcut() override { m_Calls.push_back("minimize"); }
    void OnResized(int32_t width, int32_t height) override
    {
        m_Calls.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OnToggleFullscreen() override { m_Calls.push_back("fullscreen"); }
    void OnFocusChanged(bool gained) override { m_Calls.push_back(gained ? "focus" : "blur"); }

    std::vector<std::string> m_Calls;
};

// Runs an action when told of a resize, after recording it.
class CActingListener : public CRecordingListener
{
public:
    void OnResized(int32_t width, int32_t height) override
    {
        CRecordingListener::OnResized(width, height);
        if (m_Action)
            m_Action();
    }

    std::function<void()> m_Action;
};

class CRecordingApplication : public IQelApplicationWindowHooks
{
public:
    void OnResize(int32_t width, int32_t height) override
    {
        m_Calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    void ToggleFullscreen() override { m_Calls.push_back("toggle"); }
    void SetResizeEnabled(bool enabled) override { m_Calls.push_back(enabled ? "resizable" : "fixed"); }

    std::vector<std::string> m_Calls;
};

class CWindowlessWindow : public CQelApplicationWindow
{
public:
    using CQelApplicationWindow::CQelApplicationWindow;
    bool CreateNativeWindow() override { return false; }
    void DestroyNativeWindow() override { ++m_Destroyed; }
    int m_Destroyed = 0;
};

class CIdlerUnderTest : public CIdler
{
public:
    void OnInputEvent(const SQelInputEvent& event) override {}
};

// Program, file system with the icon and the window settings of one window test.
class WindowTest : public ::testing::Test
{
protected:
    void StartProgram(bool graphics)
    {
        CQelProgram* program = CreateProgram(nullptr);
        SInputDeviceSettings devices;
        devices.m_NoGraphicsFlag = !graphics;
        CreateInputDevices(program, SInputDeviceChoice{}, devices);
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        m_VfsStarted = true;
        const std::string root = m_Folder.GetPath().string();
        const char* mounts[] = {root.c_str()};
        MountArchives(mounts, 1);
    }

    // The 16x16 test icon (24-bit BMP) as a file of the virtual file system.
    void WriteIcon(const char* name)
    {
        const fs::path path = m_Folder.GetPath() / name;
        fs::create_directories(path.parent_path());
        fs::copy_file(fs::path(DRAVIK_TEST_DATA_DIR) / "gfx" / "exe_icon.bmp", path);
    }

    void TearDown() override
    {
        SetApplicationWindowHooks(nullptr);
        DestroyProgram();
        CQelWindow::DestroyGlobal();
        if (m_VfsStarted)
            VfsShutdown();
    }

    static SQelWindowSettings Windowed(int32_t width, int32_t height)
    {
        SQelWindowSettings settings;
        settings.m_DisplayMode = QEL_DISPLAY_MODE_WINDOWED;
        settings.m_WindowWidth = width;
        settings.m_WindowHeight = height;
        return settings;
    }

    static SDL_Window* NativeWindow() { return CQelWindow::GetOrCreate()->GetNativeWindow(); }

    CScopedTempDir m_Folder;
    bool m_VfsStarted = false;
};

// The window's _NET_WM_ICON property: width, height, then one 0xAARRGGBB value a pixel, top row first.
std::vector<unsigned long> IconProperty(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {};
    Display* display = info.info.x11.display;
    const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XSync(display, False);
    if (XGetWindowProperty(display, info.info.x11.window, iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) != Success)
        return {};
    // Xlib hands 32-bit properties back as longs, sign-extended.
    std::vector<unsigned long> values;
    if (data)
    {
        const unsigned long* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long index = 0; index < items; ++index)
            values.push_back(longs[index] & 0xFFFFFFFFul);
        XFree(data);
    }
    return values;
}

// What SDL's own BMP loader makes of a file, as the same property values, for comparison.
std::vector<unsigned long> SdlIconValues(const fs::path& file)
{
    SDL_Surface* loaded = SDL_LoadBMP(file.string().c_str());
    if (!loaded)
        return {};
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    std::vector<unsigned long> values = {static_cast<unsigned long>(argb->w), static_cast<unsigned long>(argb->h)};
    for (int y = 0; y < argb->h; ++y)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch;
        const Uint32* row = reinterpret_cast<const Uint32*>(bytes);
        for (int x = 0; x < argb->w; ++x)
            values.push_back(row[x] | 0xFF000000u);
    }
    SDL_FreeSurface(argb);
    return values;
}
}  // namespace

TEST(ApplicationWindow, DescriptionFollowsTheDisplayMode)
{
    struct SCase
    {
        uint32_t m_Mode;
        bool m_Fullscreen;
        bool m_Borderless;
    };
    const SCase cases[] = {{QEL_DISPLAY_MODE_FULLSCREEN, true, false},
                           {QEL_DISPLAY_MODE_WINDOWED, false, false},
                           {QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN, false, true}};
    for (const SCase& c : cases)
    {
        SQelWindowSettings settings;
        settings.m_DisplayMode = c.m_Mode;
        settings.m_DisplayIndex = 1;
        settings.m_WindowWidth = 1024;
        settings.m_WindowHeight = 768;
        const SQelWindowDescription description = BuildWindowDescription("Dravik", settings);
        EXPECT_EQ(description.m_Title, "Dravik");
        EXPECT_EQ(description.m_Width, 1024);
        EXPECT_EQ(description.m_Height, 768);
        EXPECT_EQ(description.m_Display, 1);
        EXPECT_EQ(description.m_Fullscreen, c.m_Fullscreen) << c.m_Mode;
        EXPECT_EQ(description.m_Borderless, c.m_Borderless) << c.m_Mode;
    }
    // The defaults stand for the graphics settings' own: borderless fullscreen, vsync on.
    EXPECT_TRUE(BuildWindowDescription("x", SQelWindowSettings{}).m_Borderless);
    EXPECT_TRUE(SQelWindowSettings{}.m_Vsync);
}

TEST(ApplicationWindow, ListenersChangingTheListWhileCalledSkipNobodyAndCallNobodyTwice)
{
    CWindowlessWindow window(BuildWindowDescription("w", SQelWindowSettings{}));
    CActingListener first;
    CActingListener second;
    CActingListener third;
    CActingListener added;
    window.AddListener(&first);
    window.AddListener(&second);
    window.AddListener(&third);
    first.m_Action = [&] {
        window.RemoveListener(&first);
        window.AddListener(&added);
    };
    second.m_Action = [&] { window.RemoveListener(&third); };

    window.OnWindowResized(640, 480);
    // The one removed before its turn is not called; the one added is called from the next event on.
    EXPECT_EQ(first.m_Calls.size(), 1u);
    EXPECT_EQ(second.m_Calls.size(), 1u);
    EXPECT_TRUE(third.m_Calls.empty());
    EXPECT_TRUE(added.m_Calls.empty());

    second.m_Action = nullptr;
    window.OnWindowResized(800, 600);
    EXPECT_EQ(first.m_Calls.size(), 1u);
    EXPECT_EQ(second.m_Calls, (std::vector<std::string>{"resized 640x480", "resized 800x600"}));
    EXPECT_EQ(added.m_Calls, (std::vector<std::string>{"resized 800x600"}));
}

TEST_F(WindowTest, AResizeCallbackAddingCallbacksRunsEachOnceAndTheNewOnesFromTheNextResize)
{
    StartProgram(true);
    CApplication application("Test", SApplicationModeFlags{});
    application.SetResizeEnabled(true);
    std::vector<std::string> calls;
    application.AddResizeCallback([&](int32_t width, int32_t) {
        calls.push_back("first " + std::to_string(width));
        // Enough to make the array move.
        for (int more = 0; more < 64; ++more)
            application.AddResizeCallback([&, more](int32_t, int32_t) {
                if (more == 0)
                    calls.push_back("added");
            });
    });
    application.AddResizeCallback([&](int32_t width, int32_t) { calls.push_back("second " + std::to_string(width)); });
    application.OnResize(640, 480);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 640", "second 640"}));
    calls.clear();
    application.OnResize(800, 600);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 800", "second 800", "added"}));
}

TEST(ApplicationWindow, PassesWindowEventsToItsListenersAndQueuesInput)
{
    CWindowlessWindow window(BuildWindowDescription("w", SQelWindowSettings{}));
    CRecordingListener first;
    CRecordingListener second;
    window.AddListener(&first);
    window.AddListener(&second);
    window.OnQuit();
    window.OnAltTab(2, 9, SDL_KEYDOWN);
    window.OnMinimizeShortcut(8, SDLK_DOWN, SDL_KEYDOWN);
    window.OnWindowResized(640, 480);
    window.OnToggleFullscreen(2, 13, SDL_KEYDOWN);
    window.OnFocusChanged(false);
    window.OnWindowClose();
    const std::vector<std::string> expected = {"quit",       "alttab", "minimize", "resized 640x480",
                                               "fullscreen", "blur",   "closed"};
    EXPECT_EQ(first.m_Calls, expected);
    EXPECT_EQ(second.m_Calls, expected);
    EXPECT_EQ(window.GetWidth(), 640);
    EXPECT_EQ(window.GetHeight(), 480);
    EXPECT_EQ(window.m_Destroyed, 1);

    SQelInputEvent event;
    event.m_Kind = QEL_INPUT_TEXT;
    event.m_Text = "a";
    window.OnInputEvent(event);
    event.m_Text = "b";
    window.OnInputEvent(event);
    EXPECT_EQ(first.m_Calls.size(), expected.size());
    std::list<SQelInputEvent> queued = window.TakeQueuedEvents();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued.front().m_Text, "a");
    EXPECT_EQ(queued.back().m_Text, "b");
    EXPECT_EQ(window.GetQueuedEventCount(), 0u);

    window.RemoveListener(&first);
    window.OnFocusChanged(true);
    EXPECT_EQ(first.m_Calls.size(), expected.size());
    EXPECT_EQ(second.m_Calls.back(), "focus");
}

TEST(ApplicationWindow, IdlersForwardResizeAndFullscreenToTheApplication)
{
    CIdlerUnderTest idler;
    // Without an application both are dropped.
    idler.OnWindowResized(800, 600);
    idler.OnToggleFullscreen(2, 13, SDL_KEYDOWN);
    CRecordingApplication application;
    SetApplicationWindowHooks(&application);
    idler.OnWindowResized(800, 600);
    idler.OnToggleFullscreen(2, 13, SDL_KEYDOWN);
    idler.OnAltTab(2, 9, SDL_KEYDOWN);
    idler.OnQuit();
    idler.OnWindowClose();
    SetApplicationWindowHooks(nullptr);
    EXPECT_EQ(application.m_Calls, (std::vector<std::string>{"resize 800x600", "toggle"}));
}

TEST_F(WindowTest, HeadlessMakesNoNativeWindow)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    StartProgram(false);
    WriteIcon("gfx/exe_icon.bmp");
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", Windowed(640, 480)));
    CQelApplicationWindow* windows[] = {&window};
    CreateNativeWindows(windows, 1);
    EXPECT_EQ(window.GetNativeWindow(), nullptr);
    EXPECT_EQ(NativeWindow(), nullptr);
    EXPECT_FALSE(SetWindowIconFromFile("gfx/exe_icon.bmp"));

    CRecordingApplication application;
    SetApplicationWindowHooks(&application);
    ApplyWindowPlacement(Windowed(800, 600));
    OnDisplayModeChanged(Windowed(800, 600), true);
    EXPECT_EQ(application.m_Calls, std::vector<std::string>{"resizable"});
    window.SwapBuffers();
    EXPECT_FALSE(window.SetSwapInterval(0));
}

TEST_F(WindowTest, DummyDriverWithGraphicsReportsTheMissingContext)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    StartProgram(true);
    CScopedRecordingLogger log;
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", Windowed(640, 480)));
    EXPECT_FALSE(window.CreateNativeWindow());
    EXPECT_EQ(window.GetNativeWindow(), nullptr);
    EXPECT_TRUE(log.Contains("Could not create the window")) << log.GetText();
}

TEST_F(WindowTest, OpensUnderXvfbWithIconSizeAndAnOpenGl4CoreContext)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    StartProgram(true);
    WriteIcon("gfx/exe_icon.bmp");

    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik window test", Windowed(800, 600)));
    CQelApplicationWindow* windows[] = {&window};
    CreateNativeWindows(windows, 1);
    SDL_Window* native = window.GetNativeWindow();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(NativeWindow(), native);
    EXPECT_EQ(CQelWindow::GetOrCreate()->GetSize(), (CVector2i{800, 600}));
    EXPECT_STREQ(SDL_GetWindowTitle(native), "Dravik window test");
    EXPECT_EQ(GetProgram()->GetMouse()->GetBounds(), (CVector2i{800, 600}));
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_BORDERLESS, 0u);
    const std::vector<unsigned long> icon = IconProperty(native);
    ASSERT_EQ(icon.size(), 2u + 16u * 16u);
    EXPECT_EQ(icon[0], 16u);
    // The picture's top-left square is red, its bottom-left one white.
    EXPECT_EQ(icon[2], 0xFFC81E28u);
    EXPECT_EQ(icon[2 + 15 * 16], 0xFFFFFFFFu);

    GLint major = 0;
    GLint profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major, 4) << glGetString(GL_VERSION);
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0);
    EXPECT_NE(glGenVertexArrays, nullptr);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    window.SwapBuffers();

    // Xvfb's software GLX has no swap control; where a driver has it, the swap interval follows vsync.
    CQelApplicationWindowSDL* sdlWindows[] = {&window};
    SQelWindowSettings noVsync = Windowed(800, 600);
    noVsync.m_Vsync = false;
    if (window.SetSwapInterval(1))
    {
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
        InitWindowGraphics(sdlWindows, 1, noVsync);
        EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    }
    else
    {
        InitWindowGraphics(sdlWindows, 1, noVsync);
    }
}

TEST_F(WindowTest, BorderlessTakesTheDesktopSizeAndModeChangesPlaceTheWindow)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    StartProgram(true);
    SQelWindowSettings settings = Windowed(640, 480);
    settings.m_DisplayMode = QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN;
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", settings));
    CQelApplicationWindow* windows[] = {&window};
    CreateNativeWindows(windows, 1);
    ASSERT_NE(window.GetNativeWindow(), nullptr);
    EXPECT_EQ(CQelWindow::GetOrCreate()->GetSize(), (CVector2i{1280, 1024}));
    EXPECT_NE(SDL_GetWindowFlags(window.GetNativeWindow()) & SDL_WINDOW_BORDERLESS, 0u);

    CRecordingApplication application;
    SetApplicationWindowHooks(&application);
    // Not allowed: nothing happens.
    OnDisplayModeChanged(Windowed(640, 480), false);
    OnFullscreenResolutionChanged(Windowed(640, 480), false);
    EXPECT_TRUE(application.m_Calls.empty());

    OnDisplayModeChanged(Windowed(640, 480), true);
    EXPECT_EQ(application.m_Calls, (std::vector<std::string>{"resizable", "resize 640x480"}));
    EXPECT_EQ(SDL_GetWindowFlags(window.GetNativeWindow()) & SDL_WINDOW_BORDERLESS, 0u);

    application.m_Calls.clear();
    OnDisplayModeChanged(settings, true);
    EXPECT_EQ(application.m_Calls, (std::vector<std::string>{"resizable", "resize 1280x1024"}));
    EXPECT_NE(SDL_GetWindowFlags(window.GetNativeWindow()) & SDL_WINDOW_BORDERLESS, 0u);

    application.m_Calls.clear();
    OnFullscreenResolutionChanged(Windowed(1024, 768), true);
    EXPECT_EQ(application.m_Calls, (std::vector<std::string>{"resizable", "resize 1024x768"}));
}

TEST_F(WindowTest, RecreatingAndClosingLeaveNoDanglingWindow)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    StartProgram(true);
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", Windowed(320, 200)));
    CQelApplicationWindow* windows[] = {&window};
    CreateNativeWindows(windows, 1);
    ASSERT_NE(NativeWindow(), nullptr);

    ASSERT_TRUE(window.CreateNativeWindow());
    EXPECT_EQ(NativeWindow(), nullptr);
    CreateNativeWindows(windows, 1);
    EXPECT_EQ(NativeWindow(), window.GetNativeWindow());

    CRecordingListener listener;
    window.AddListener(&listener);
    window.OnWindowClose();
    EXPECT_EQ(window.GetNativeWindow(), nullptr);
    EXPECT_EQ(NativeWindow(), nullptr);
    EXPECT_EQ(listener.m_Calls, std::vector<std::string>{"closed"});
}

TEST_F(WindowTest, IconThatIsMissingOrNoBitmapLeavesTheDefault)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    StartProgram(true);
    m_Folder.WriteFile("gfx/not_a_bitmap.bmp", "BM this is text");
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", Windowed(320, 200)));
    CQelApplicationWindow* windows[] = {&window};
    CScopedRecordingLogger log;
    CreateNativeWindows(windows, 1);
    ASSERT_NE(window.GetNativeWindow(), nullptr);
    EXPECT_FALSE(SetWindowIconFromFile("gfx/exe_icon.bmp"));
    EXPECT_FALSE(SetWindowIconFromFile(""));
    EXPECT_FALSE(SetWindowIconFromFile(nullptr));
    EXPECT_FALSE(SetWindowIconFromFile("gfx/not_a_bitmap.bmp"));
    EXPECT_TRUE(log.Contains("not a usable BMP picture")) << log.GetText();
    EXPECT_TRUE(IconProperty(window.GetNativeWindow()).empty());
}

TEST_F(WindowTest, IconPicturesOfEveryDepthTheReaderTakesLookAsSdlShowsThem)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    // The BMP reader's fixtures; kestrom/kestromlib/tests/data leads back to kestrom.
    const fs::path fixtures =
        fs::path(DRAVIK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "qel_core/tests/data/bmp";
    struct SCase
    {
        const char* m_File;
        bool m_Readable;
    };
    const SCase cases[] = {{"rgb24_5x3.bmp", true},  {"rgb16_5x3.bmp", true}, {"pal8_5x4.bmp", true},
                           {"bits1_11x3.bmp", true}, {"rle8_18x3.bmp", true}, {"pal4_5x3.bmp", false},
                           {"argb32_5x3.bmp", false}};
    for (const SCase& c : cases)
        fs::copy_file(fixtures / c.m_File, m_Folder.GetPath() / c.m_File);
    StartProgram(true);
    CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", Windowed(320, 200)));
    CQelApplicationWindow* windows[] = {&window};
    CreateNativeWindows(windows, 1);
    ASSERT_NE(window.GetNativeWindow(), nullptr);
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        EXPECT_EQ(SetWindowIconFromFile(c.m_File), c.m_Readable) << c.m_File;
        if (c.m_Readable)
            EXPECT_EQ(IconProperty(window.GetNativeWindow()), SdlIconValues(fixtures / c.m_File)) << c.m_File;
        else
            EXPECT_TRUE(log.Contains("not a usable BMP picture")) << c.m_File;
    }
}

TEST_F(WindowTest, CursorFilesBecomeSystemCursors)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    // The input module's cursor fixtures; kestrom/kestromlib/tests/data leads back to kestrom.
    const fs::path fixtures =
        fs::path(DRAVIK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "qel_input/tests/data/cursors";
    fs::create_directories(m_Folder.GetPath() / "cursors");
    fs::copy_file(fixtures / "mono32.cur", m_Folder.GetPath() / "cursors" / "normal.cur");
    fs::copy_file(fixtures / "spinner.ani", m_Folder.GetPath() / "cursors" / "busy.ani");
    const std::string whole = ReadRealFile(fixtures / "mono32.cur");
    m_Folder.WriteFile("cursors/broken.cur", whole.substr(0, whole.size() - 10));
    StartProgram(true);

    CQelMouse* mouse = dynamic_cast<CQelMouse*>(GetProgram()->GetMouse());
    ASSERT_NE(mouse, nullptr);
    CScopedRecordingLogger log;
    mouse->LoadCursors({"cursors/normal.cur", "cursors/busy.ani", "cursors/broken.cur", "", "cursors/missing.cur"});
    const std::string brokenPath = (fs::canonical(m_Folder.GetPath()) / "cursors" / "broken.cur").string();
    EXPECT_TRUE(log.Contains("Error loading cursor: " + brokenPath)) << log.GetText();

    const SQelCursor* normal = mouse->GetCursorHandle(0);
    const SQelCursor* busy = mouse->GetCursorHandle(1);
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(normal->m_IsArrow);
    ASSERT_EQ(normal->m_Frames.size(), 1u);
    EXPECT_NE(normal->m_Frames[0], nullptr);
    ASSERT_EQ(busy->m_Frames.size(), 2u);
    for (int32_t index = 2; index < MOUSE_CURSOR_COUNT; ++index)
    {
        ASSERT_NE(mouse->GetCursorHandle(index), nullptr) << index;
        EXPECT_TRUE(mouse->GetCursorHandle(index)->m_IsArrow) << index;
    }

    // Steps of 100, 200 and 50 ms showing frames 0, 1, 0.
    struct SCase
    {
        uint64_t m_Milliseconds;
        int m_Frame;
    };
    const SCase steps[] = {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 0}, {349, 0}, {350, 0}, {450, 1}};
    for (const SCase& c : steps)
        EXPECT_EQ(busy->GetFrameAt(c.m_Milliseconds), busy->m_Frames[c.m_Frame]) << c.m_Milliseconds;

    // Cursor 0 is the current one from the start, so choosing it changes nothing.
    mouse->SetCursor(0);
    EXPECT_EQ(GetRequestedCursor(), nullptr);
    mouse->SetCursor(1);
    EXPECT_EQ(mouse->GetCursor(), 1);
    EXPECT_EQ(GetRequestedCursor(), busy);
    const SDL_Cursor* shown = SDL_GetCursor();
    EXPECT_TRUE(shown == busy->m_Frames[0] || shown == busy->m_Frames[1]);
    mouse->SetCursor(0);
    EXPECT_EQ(SDL_GetCursor(), normal->m_Frames[0]);
    ApplyRequestedCursor();
    EXPECT_EQ(SDL_GetCursor(), normal->m_Frames[0]);

    // Loading again frees the old cursors and forgets the requested one.
    mouse->LoadCursors({});
    EXPECT_EQ(GetRequestedCursor(), nullptr);
    EXPECT_TRUE(mouse->GetCursorHandle(0)->m_IsArrow);
}

TEST_F(WindowTest, EachFrameShowsTheCursorTheMouseChoseWhateverWasSetBetween)
{
    CScopedXvfbSdl display;
    SKIP_WITHOUT_DISPLAY(display);
    const fs::path fixtures =
        fs::path(DRAVIK_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "qel_input/tests/data/cursors";
    fs::create_directories(m_Folder.GetPath() / "cursors");
    fs::copy_file(fixtures / "mono32.cur", m_Folder.GetPath() / "cursors" / "normal.cur");
    fs::copy_file(fixtures / "spinner.ani", m_Folder.GetPath() / "cursors" / "busy.ani");
    StartProgram(true);
    CQelMouse* mouse = dynamic_cast<CQelMouse*>(GetProgram()->GetMouse());
    ASSERT_NE(mouse, nullptr);
    mouse->LoadCursors({"cursors/normal.cur", "cursors/busy.ani"});
    const SQelCursor* normal = mouse->GetCursorHandle(0);
    const SQelCursor* busy = mouse->GetCursorHandle(1);
    ASSERT_TRUE(normal && !normal->m_Frames.empty() && busy && busy->m_Frames.size() == 2u);

    CApplication application("Test", SApplicationModeFlags{});
    mouse->SetCursor(1);
    SDL_SetCursor(normal->m_Frames[0]);
    application.Update();
    const SDL_Cursor* shown = SDL_GetCursor();
    EXPECT_TRUE(shown == busy->m_Frames[0] || shown == busy->m_Frames[1]);

    // A quitting application runs no frame and leaves the cursor alone.
    application.RequestQuit();
    SDL_SetCursor(normal->m_Frames[0]);
    application.Update();
    EXPECT_EQ(SDL_GetCursor(), normal->m_Frames[0]);
    mouse->LoadCursors({});
}

#include "files/virtualfilesystem.h"
#include "qel_application_window.h"
#include "qel_event_handler.h"
#include "qel_events.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "qel_program.h"
#include "qel_testing.h"
#include "qel_touch.h"
#include "qel_window.h"
#include "sdl_session.h"
#include "system/qel_clock.h"
#include "system/qel_system_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
class Program : public ::testing::Test
{
protected:
    void TearDown() override { DestroyProgram(); }
};
}  // namespace

TEST_F(Program, StartsWithNullDevices)
{
    CQelProgram* program = CreateProgram(nullptr);
    ASSERT_EQ(program, GetProgram());
    EXPECT_NE(dynamic_cast<CNullMouse*>(program->GetMouse()), nullptr);
    EXPECT_NE(dynamic_cast<CNullKeyBoard*>(program->GetKeyboard()), nullptr);
    EXPECT_NE(dynamic_cast<CNullTouchDevice*>(program->GetTouchDevice()), nullptr);
    EXPECT_EQ(program->GetControllerGroup(), nullptr);
    EXPECT_EQ(program->GetSystemSettings(), nullptr);
    EXPECT_FALSE(program->HasGraphics());
    // Early callers find a touch device that answers "no touch".
    EXPECT_EQ(program->GetTouchDevice()->GetTouchById(0).m_Id, -1);
}

TEST_F(Program, HeadlessKeepsTheNullMouse)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    CQelProgram* program = CreateProgram(nullptr);
    SInputDeviceSettings settings;
    settings.m_NoGraphicsFlag = true;
    CreateInputDevices(program, SInputDeviceChoice{}, settings);
    EXPECT_FALSE(program->HasGraphics());
    EXPECT_NE(dynamic_cast<CNullMouse*>(program->GetMouse()), nullptr);
    EXPECT_NE(dynamic_cast<CQelKeyBoard*>(program->GetKeyboard()), nullptr);
    EXPECT_NE(dynamic_cast<CQelTouchDevice*>(program->GetTouchDevice()), nullptr);
}

TEST_F(Program, GraphicsGiveThePlatformMouseBoundedByTheResolution)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    CQelProgram* program = CreateProgram(nullptr);
    SInputDeviceSettings settings;
    settings.m_ResolutionWidth = 1600;
    settings.m_ResolutionHeight = 900;
    CreateInputDevices(program, SInputDeviceChoice{}, settings);
    EXPECT_TRUE(program->HasGraphics());
    CQelMouse* mouse = dynamic_cast<CQelMouse*>(program->GetMouse());
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->GetBounds(), (CVector2i{1600, 900}));
}

TEST_F(Program, AnOverrideWinsOverTheLaunchFlag)
{
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    struct SCase
    {
        bool m_HasOverride;
        bool m_Override;
        bool m_NoGraphicsFlag;
        bool m_Graphics;
    };
    const SCase cases[] = {
        {false, false, false, true}, {false, true, true, false}, {true, false, false, false}, {true, true, true, true}};
    for (const SCase& c : cases)
    {
        CQelProgram* program = CreateProgram(nullptr);
        SInputDeviceChoice choice;
        choice.m_HasOverride = c.m_HasOverride;
        choice.m_GraphicsOverride = c.m_Override;
        SInputDeviceSettings settings;
        settings.m_NoGraphicsFlag = c.m_NoGraphicsFlag;
        CreateInputDevices(program, choice, settings);
        EXPECT_EQ(program->HasGraphics(), c.m_Graphics);
        EXPECT_EQ(dynamic_cast<CQelMouse*>(program->GetMouse()) != nullptr, c.m_Graphics);
    }
}

TEST(SystemObject, CreatedOnceWithARunningClock)
{
    CreateSystemAndClock();
    CQelSystem* system = GetSystem();
    CHighPerformanceClock* clock = GetGlobalClock();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->IsRunning());
    CreateSystemAndClock();
    EXPECT_EQ(GetSystem(), system);
    EXPECT_EQ(GetGlobalClock(), clock);

    CClock* own = system->CreateClock();
    ASSERT_NE(dynamic_cast<CHighPerformanceClock*>(own), nullptr);
    delete own;
    CKeyBoard* keyboard = system->CreateKeyboard();
    EXPECT_NE(dynamic_cast<CQelKeyBoard*>(keyboard), nullptr);
    EXPECT_EQ(keyboard->GetKeyReleasedObservable().GetObserverCount(), 0);
    delete keyboard;
    CTouchDevice* touch = system->CreateTouchDevice();
    EXPECT_EQ(touch->GetTouchCount(), 0);
    delete touch;
    CMouse* mouse = system->CreateMouse();
    EXPECT_NE(dynamic_cast<CQelMouse*>(mouse), nullptr);
    delete mouse;
}

TEST(SystemObject, FileOperations)
{
    CQelSystem system;
    CScopedTempDir folder;
    folder.WriteFile("data/present.txt", "x");
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    const std::string data = (folder.GetPath() / "data").string();
    const char* mounts[] = {data.c_str()};
    MountArchives(mounts, 1);
    EXPECT_TRUE(system.FileExists("present.txt"));
    EXPECT_FALSE(system.FileExists("absent.txt"));
    EXPECT_FALSE(system.FileExists(""));
    EXPECT_FALSE(system.FileExists(nullptr));
    VfsShutdown();

    const fs::path readOnly = folder.WriteFile("locked.txt", "x");
    fs::permissions(readOnly, fs::perms::owner_read);
    EXPECT_TRUE(system.MakeFileWritable(readOnly.string().c_str()));
    EXPECT_NE(fs::status(readOnly).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_FALSE(system.MakeFileWritable((folder.GetPath() / "missing.txt").string().c_str()));

    const fs::path nested = folder.GetPath() / "a" / "b";
    EXPECT_FALSE(system.CreateFolder(nested.string().c_str()));
    EXPECT_FALSE(fs::exists(folder.GetPath() / "a"));
    EXPECT_TRUE(system.CreateFolder((folder.GetPath() / "a").string().c_str()));
    EXPECT_TRUE(fs::is_directory(folder.GetPath() / "a"));
}

namespace
{
class CCountingIdler : public CIdler
{
public:
    void OnInputEvent(const SQelInputEvent& event) override { ++m_Inputs; }
    int m_Inputs = 0;
};
}  // namespace

TEST(HeadlessRun, StartsPumpsAndQuitsOnTheDummyDriver)
{
    EnableThreadInfo(true);
    InitCurrentThreadInfo();
    SetCurrentThreadIsMain(true);
    {
        CScopedDummySdl sdl(SDL_INIT_EVENTS | SDL_INIT_VIDEO);
        CreateSystemAndClock();
        CQelProgram* program = CreateProgram(nullptr);
        SInputDeviceSettings settings;
        settings.m_NoGraphicsFlag = true;
        CreateInputDevices(program, SInputDeviceChoice{}, settings);
        CQelEvents* pump = CreateEventPump();
        ASSERT_EQ(pump, GetEventPump());
        EXPECT_FALSE(pump->IsTextInputActive());

        CQelApplicationWindowSDL window(BuildWindowDescription("Dravik", SQelWindowSettings{}));
        CQelApplicationWindow* windows[] = {&window};
        CreateNativeWindows(windows, 1);
        EXPECT_EQ(CQelWindow::GetOrCreate()->GetNativeWindow(), nullptr);

        SDL_Event key = {};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_SPACE;
        SDL_PushEvent(&key);
        SDL_PushEvent(&key);
        pump->PushQuitEvent();
        CCountingIdler idler;
        int frames = 0;
        bool quit = false;
        while (!quit && frames < 100)
        {
            quit = pump->PumpEvents(&idler, program->GetMouse(), program->GetKeyboard(), program->GetTouchDevice(),
                                    program->GetControllerGroup());
            program->GetMouse()->ClearPolledFlag();
            program->GetMouse()->UpdatePosition();
            ++frames;
        }
        EXPECT_TRUE(quit);
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(idler.m_Inputs, 2);
        EXPECT_GT(GetGlobalClock()->GetElapsed(), 0.0);

        DestroyEventPump();
        DestroyProgram();
        CQelWindow::DestroyGlobal();
    }
    SetCurrentThreadIsMain(false);
    EnableThreadInfo(false);
}

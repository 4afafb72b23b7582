#include "platform_thread.h"
#include "qel_application.h"
#include "qel_application_window.h"
#include "qel_audio2.h"
#include "qel_build_revision.h"
#include "qel_context_owner.h"
#include "qel_events.h"
#include "qel_game_setup.h"
#include "qel_graphics_settings.h"
#include "qel_launch_flags.h"
#include "qel_mouse.h"
#include "qel_program.h"
#include "qel_system_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

namespace
{
class CBareSetup : public CQelGameSetup
{
public:
    const char* GetName() const override { return "Bare"; }
    const char* GetArchiveName() const override { return "bare.qel"; }
    void ChooseContent() override {}
    void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const override {}
};

// One display with two modes and two adapters, in place of SDL and the graphics layer.
class CFixedQueries : public IQelGraphicsQueries
{
public:
    int32_t GetDisplayCount() override { return 1; }
    std::string GetDisplayName(int32_t display) override { return "Main"; }
    void GetDisplayModes(int32_t display, std::vector<SQelDisplayMode>& modes) override
    {
        modes = {{1920, 1080, 60}, {1600, 900, 60}};
    }
    bool GetDesktopMode(int32_t display, int32_t& width, int32_t& height) override
    {
        width = 1920;
        height = 1080;
        return true;
    }
    void ListGraphicsAdapters(CQelArray<SGfxDevice>& adapters) override
    {
        adapters.Clear();
        adapters.Add(SGfxDevice{"First", GFX_VENDOR_INTEL, 1});
        adapters.Add(SGfxDevice{"Second", GFX_VENDOR_NVIDIA, 2});
    }
};

const char* const STORED_SETTINGS = "System={\n"
                                    "\teditor={ version=0 value=\"/usr/bin/ed\" }\n"
                                    "\teditor_postfix={ version=0 value=\"+$\" }\n"
                                    "\teditor_open_file_format={ version=0 value=\"ed {FILE}:{LINE}\" }\n"
                                    "}\n"
                                    "Graphics={\n"
                                    "\tdisplay_mode={ version=0 value=\"windowed\" }\n"
                                    "\tfullscreen_resolution={ version=0 value=\"1600x900\" }\n"
                                    "\twindowed_resolution={ version=0 value=\"1024x768\" }\n"
                                    "\tdevice={ version=0 value=\"First\" }\n"
                                    "\tanisotropic_filtering={ version=0 value=\"DISABLED\" }\n"
                                    "}\n";

const char* const COMPOUND_SETTINGS = "setting = {\n"
                                      "\tname = \"graphics_preset\"\n"
                                      "\tgui_name = \"SETTING_GRAPHICS_PRESET\"\n"
                                      "\tcategory = \"Graphics\"\n"
                                      "\tenum_entry = { name = \"smooth\" gui_name = \"OPTION_SMOOTH\" }\n"
                                      "\tsetting = {\n"
                                      "\t\tname = \"vsync\"\n"
                                      "\t\tcategory = \"Graphics\"\n"
                                      "\t\tversion = 0\n"
                                      "\t\tsmooth = { enabled = yes }\n"
                                      "\t}\n"
                                      "}\n";

// The start-up as far as the program object: the settings manager of the start-up objects, then SDL and the
// program through the setup.
class SdlAndProgram : public CSettingsFileTest
{
protected:
    void SetUp() override
    {
        CSettingsFileTest::SetUp();
        SetGraphicsQueries(&m_Queries);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    }
    void TearDown() override
    {
        DestroyProgram();
        m_Setup.reset();
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        g_NoGraphics = false;
        SetGraphicsQueries(nullptr);
        CSettingsFileTest::TearDown();
    }

    // The settings file, the settings manager, then SDL and the program.
    bool Start(const char* settingsFile)
    {
        if (settingsFile)
            m_Folder.WriteFile("qel_settings.txt", settingsFile);
        CreateSettingsManager();
        m_Setup = std::make_unique<CBareSetup>();
        return m_Setup->InitSdlAndProgram();
    }

    CFixedQueries m_Queries;
    std::unique_ptr<CBareSetup> m_Setup;
};
}  // namespace

TEST_F(SdlAndProgram, TheProgramHoldsTheSetupsStartedSystemSettingsWithTheStoredChoicesApplied)
{
    ASSERT_TRUE(Start(STORED_SETTINGS));
    CQelProgram* program = GetProgram();
    ASSERT_NE(program, nullptr);
    CSystemSettings* systemSettings = m_Setup->GetSystemSettings();
    EXPECT_EQ(program->GetSystemSettings(), systemSettings);
    EXPECT_TRUE(systemSettings->m_Started);
    // The same object on every request.
    EXPECT_EQ(m_Setup->GetSystemSettings(), systemSettings);

    // The displays were listed before the file was read, the resolutions after it.
    CGraphicsSettings& graphics = systemSettings->GetGraphicsSettings();
    EXPECT_TRUE(graphics.IsLoaded());
    EXPECT_TRUE(graphics.AreResolutionsListed());
    EXPECT_EQ(g_DisplayIndexSetting->GetOptionLocalisationKeys()[0], "(0) Main");
    EXPECT_EQ(g_FullscreenResolutionSetting->GetValue().GetName(), "1600x900");
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1024x768");

    // The input devices follow the settings: the mouse is bounded by the stored window size.
    ASSERT_TRUE(program->HasGraphics());
    EXPECT_EQ(program->GetMouse()->GetBounds(), (CVector2i{1024, 768}));
    // So does the window the setup describes.
    m_Setup->CreateWindows();
    ASSERT_EQ(m_Setup->GetWindows().GetSize(), 1);
    const CQelApplicationWindow& window = *m_Setup->GetWindows()[0];
    EXPECT_EQ(window.GetWidth(), 1024);
    EXPECT_EQ(window.GetHeight(), 768);
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_FALSE(window.IsBorderless());

    CLogger* logger = GetGlobalLogger();
    EXPECT_EQ(logger->GetEditor(), "/usr/bin/ed");
    ASSERT_NE(logger->GetEditorPostfix(), nullptr);
    EXPECT_EQ(*logger->GetEditorPostfix(), "+$");
    ASSERT_NE(logger->GetEditorOpenFileFormat(), nullptr);
    EXPECT_EQ(*logger->GetEditorOpenFileFormat(), "ed {FILE}:{LINE}");
}

TEST_F(SdlAndProgram, APostfixWithoutAnEditorStaysAwayFromTheLogger)
{
    ASSERT_TRUE(Start("System={\n\teditor_postfix={ version=0 value=\"+$\" }\n}\n"));
    EXPECT_EQ(GetGlobalLogger()->GetEditorPostfix(), nullptr);
    EXPECT_EQ(GetGlobalLogger()->GetEditorOpenFileFormat(), nullptr);
}

TEST_F(SdlAndProgram, ContextsListAdaptersAndDeviceOptionsAndTheSettingsFileKeepsEveryStoredChoice)
{
    g_NoGraphics = true;
    ASSERT_TRUE(Start(STORED_SETTINGS));
    EXPECT_FALSE(GetProgram()->HasGraphics());
    ASSERT_TRUE(m_Setup->GetContextOwner().InitContexts());
    CGraphicsSettings& graphics = m_Setup->GetSystemSettings()->GetGraphicsSettings();
    EXPECT_TRUE(graphics.AreDevicesListed());
    EXPECT_TRUE(graphics.IsMultisamplingListed());
    // The stored adapter wins over the default (the NVIDIA one).
    EXPECT_EQ(g_DeviceSetting->GetValue(), 0);
    CQelSettingsManager& manager = *GetSettingsManager();
    for (const char* name :
         {"device", "multi_sampling", "anisotropic_filtering", "fullscreen_resolution", "windowed_resolution"})
        EXPECT_NE(manager.FindSetting("Graphics", name), nullptr) << name;

    const std::string text = SaveAndRead();
    for (const char* part : {"\"/usr/bin/ed\"", "\"+$\"", "\"ed {FILE}:{LINE}\"", "\"windowed\"", "\"1600x900\"",
                             "\"1024x768\"", "\"First\"", "anisotropic_filtering", "multi_sampling"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    m_Setup->GetContextOwner().ShutdownContexts();
}

TEST_F(SdlAndProgram, AFailedVideoStartStopsOnlyAProgramWithGraphics)
{
    struct SCase
    {
        bool m_NoGraphics;
        bool m_Started;
    };
    for (const SCase& c : {SCase{true, true}, SCase{false, false}})
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "no_such_driver", SDL_HINT_OVERRIDE);
        g_NoGraphics = c.m_NoGraphics;
        m_Log.TakeLines();
        EXPECT_EQ(Start(nullptr), c.m_Started) << c.m_NoGraphics;
        EXPECT_EQ(m_Log.Contains("SDL_InitSubsystem( SDL_INIT_VIDEO ) failed."), !c.m_Started) << m_Log.GetText();
        // Made anyway: the settings are read whatever the video part did.
        EXPECT_TRUE(m_Setup->GetSystemSettings()->GetGraphicsSettings().IsLoaded());
        DestroyProgram();
        m_Setup.reset();
        DestroySettingsManager();
        SDL_Quit();
    }
}

TEST_F(SdlAndProgram, TheSetupReleasesItsSettingsFromAProgramThatOutlivesIt)
{
    ASSERT_TRUE(Start(nullptr));
    m_Setup.reset();
    EXPECT_EQ(GetProgram()->GetSystemSettings(), nullptr);
}

TEST(MainThreadPinning, TakesTheProcessorPastTheMiddleOfTheUsableOnes)
{
    struct SCase
    {
        uint64_t m_Mask;
        int32_t m_Processor;
    };
    const SCase cases[] = {
        {0, -1},
        {0b1, -1},
        {0b1000, -1},
        {0b11, 1},
        {0b111, 1},
        {0b1111, 2},
        {0xFF, 4},
        // Only usable processors count: the third of 1, 3, 5 and 7.
        {0b10101010, 5},
        {~uint64_t{0}, 32},
        {uint64_t{1} << 63 | 1, 63},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ChooseMainThreadProcessor(c.m_Mask), c.m_Processor) << c.m_Mask;
}

namespace
{
// Init ties the calling thread to one processor; the test program's own thread gets all of them back.
class CScopedThreadAffinity
{
public:
    CScopedThreadAffinity() { m_Valid = PlatformGetCurrentThreadAffinityMask(m_Mask); }
    ~CScopedThreadAffinity()
    {
        if (m_Valid)
            PlatformSetCurrentThreadAffinityMask(m_Mask);
    }
    uint64_t GetMask() const { return m_Mask; }

private:
    uint64_t m_Mask = 0;
    bool m_Valid = false;
};

void ExpectPinnedAfterInit(const CScopedThreadAffinity& before)
{
    const int32_t processor = ChooseMainThreadProcessor(before.GetMask());
    uint64_t now = 0;
    ASSERT_TRUE(PlatformGetCurrentThreadAffinityMask(now));
    EXPECT_EQ(now, processor < 0 ? before.GetMask() : uint64_t{1} << processor);
}
}  // namespace

TEST_F(SdlAndProgram, HeadlessInitTakesTheInputModeAndTheContextOwnersControllersButNoCompoundSettings)
{
    g_NoGraphics = true;
    m_Folder.WriteFile("compound_settings.txt", COMPOUND_SETTINGS);
    g_InputTypeSetting->SetIndex(1);
    ASSERT_TRUE(Start(nullptr));
    CContextOwner& owner = m_Setup->GetContextOwner();
    ASSERT_TRUE(owner.InitContexts());
    ASSERT_NE(owner.GetControllerGroup(), nullptr);
    GetProgram()->SetControllerGroup(nullptr);
    {
        CScopedThreadAffinity affinity;
        CApplication application("Test", SApplicationModeFlags{});
        EXPECT_EQ(application.GetContextOwner(), &owner);
        application.Init();
        EXPECT_EQ(GetQelInputMode(), QEL_INPUT_MODE_GAMEPAD);
        EXPECT_EQ(GetProgram()->GetControllerGroup(), owner.GetControllerGroup());
        ExpectPinnedAfterInit(affinity);
    }
    SetQelInputMode(QEL_INPUT_MODE_MOUSE_AND_KEYBOARD);
    EXPECT_EQ(GetSettingsManager()->FindSetting("Graphics", "graphics_preset"), nullptr);
    EXPECT_NE(ReadRealFile(m_Folder.GetPath() / "qel_settings.txt").find("input_type"), std::string::npos);
    owner.ShutdownContexts();
}

TEST_F(SdlAndProgram, InitWithGraphicsReadsTheCompoundSettingsAfterWritingTheSettingsFile)
{
    m_Folder.WriteFile("compound_settings.txt", COMPOUND_SETTINGS);
    ASSERT_TRUE(Start(nullptr));
    ASSERT_TRUE(GetProgram()->HasGraphics());
    {
        CScopedThreadAffinity affinity;
        CApplication application("Test", SApplicationModeFlags{});
        application.Init();
        ExpectPinnedAfterInit(affinity);
    }
    EXPECT_NE(GetSettingsManager()->FindSetting("Graphics", "graphics_preset"), nullptr);
    // Written before the compound settings existed; they are not stored anyway.
    const std::string text = ReadRealFile(m_Folder.GetPath() / "qel_settings.txt");
    EXPECT_NE(text.find("fullscreen_resolution"), std::string::npos) << text;
    EXPECT_EQ(text.find("graphics_preset"), std::string::npos) << text;
}

#include "files/assetfactory_common.h"
#include "qel_application_window.h"
#include "qel_graphics_settings.h"
#include "qel_program.h"
#include "sdl_session.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Fixed displays and adapters in place of SDL and the graphics layer.
class CFakeQueries : public IQelGraphicsQueries
{
public:
    int32_t GetDisplayCount() override { return static_cast<int32_t>(m_DisplayNames.size()); }
    std::string GetDisplayName(int32_t display) override { return m_DisplayNames.at(display); }
    void GetDisplayModes(int32_t display, std::vector<SQelDisplayMode>& modes) override { modes = m_Modes[display]; }
    bool GetDesktopMode(int32_t display, int32_t& width, int32_t& height) override
    {
        if (!m_HasDesktop)
            return false;
        width = m_DesktopWidth;
        height = m_DesktopHeight;
        return true;
    }
    void ListGraphicsAdapters(CQelArray<SGfxDevice>& adapters) override
    {
        adapters.Clear();
        for (const SGfxDevice& adapter : m_Adapters)
            adapters.Add(adapter);
    }

    std::vector<std::string> m_DisplayNames{"Main"};
    std::map<int32_t, std::vector<SQelDisplayMode>> m_Modes{
        {0, {{1920, 1080, 144}, {1920, 1080, 60}, {1280, 720, 60}, {1920, 1080, 120}, {1600, 900, 60}}}};
    bool m_HasDesktop = true;
    int32_t m_DesktopWidth = 1920;
    int32_t m_DesktopHeight = 1080;
    std::vector<SGfxDevice> m_Adapters;
};

class CFakeDevice : public IQelGraphicsDevice
{
public:
    void GetSampleCounts(CQelArray<uint32_t>& counts) override
    {
        for (uint32_t count : m_SampleCounts)
            counts.Add(count);
    }
    uint32_t GetMaxAnisotropy() override { return m_MaxAnisotropy; }
    void SetAnisotropy(uint32_t level) override { m_Anisotropy.push_back(level); }
    void SetVsync(bool enabled) override { m_Vsync.push_back(enabled); }

    std::vector<uint32_t> m_SampleCounts{1, 2, 4, 8};
    uint32_t m_MaxAnisotropy = 16;
    std::vector<uint32_t> m_Anisotropy;
    std::vector<bool> m_Vsync;
};

std::vector<std::string> Names(const CQelEnumSetting& setting)
{
    std::vector<std::string> names;
    for (const std::string& name : setting.GetOptionNames())
        names.push_back(name);
    return names;
}

std::string Selected(const CQelEnumSetting& setting)
{
    return setting.GetOptionNames()[setting.GetIndex()];
}

class CGraphicsSettingsFile : public CSettingsFileTest
{
protected:
    void SetUp() override
    {
        CSettingsFileTest::SetUp();
        SetGraphicsQueries(&m_Queries);
    }
    void TearDown() override
    {
        SetGraphicsDevice(nullptr);
        m_Graphics.reset();
        SetGraphicsQueries(nullptr);
        CSettingsFileTest::TearDown();
    }

    // The manager first, then the object (it registers its load callback), then the load.
    CQelSettingsManager& LoadWithGraphics(const char* content)
    {
        if (content)
            m_Folder.WriteFile("qel_settings.txt", content);
        CreateSettingsManager();
        m_Graphics = std::make_unique<CGraphicsSettings>();
        GetSettingsManager()->LoadSettingsFile();
        return *GetSettingsManager();
    }

    CFakeQueries m_Queries;
    CFakeDevice m_Device;
    std::unique_ptr<CGraphicsSettings> m_Graphics;
};

TEST(GraphicsSettings, PlaceholderDefaultsMatchWhatTheWindowAndDevicesAssume)
{
    RestoreEngineSettings();
    EXPECT_EQ(Names(*g_RendererSetting), (std::vector<std::string>{"DX11", "OpenGL"}));
    EXPECT_EQ(g_RendererSetting->GetValue(), GFX_RENDER_TYPE_DX11);
    EXPECT_EQ(Names(*g_DisplayModeSetting),
              (std::vector<std::string>{"fullscreen", "borderless_fullscreen", "windowed"}));
    EXPECT_EQ(g_DisplayModeSetting->GetOptionValues()[2], QEL_DISPLAY_MODE_WINDOWED);
    EXPECT_EQ(g_DisplayModeSetting->GetValue(), QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN);
    EXPECT_TRUE(g_RendererSetting->IsRestartRequired());
    EXPECT_FALSE(g_VsyncSetting->IsRestartRequired());

    const SQelWindowSettings fromSettings = MakeWindowSettings();
    const SQelWindowSettings standIn;
    EXPECT_EQ(fromSettings.m_DisplayMode, standIn.m_DisplayMode);
    EXPECT_EQ(fromSettings.m_DisplayIndex, standIn.m_DisplayIndex);
    EXPECT_EQ(fromSettings.m_WindowWidth, standIn.m_WindowWidth);
    EXPECT_EQ(fromSettings.m_WindowHeight, standIn.m_WindowHeight);
    EXPECT_EQ(fromSettings.m_Vsync, standIn.m_Vsync);
    const SInputDeviceSettings devices = MakeInputDeviceSettings(false);
    const SInputDeviceSettings deviceStandIn;
    EXPECT_EQ(devices.m_NoGraphicsFlag, deviceStandIn.m_NoGraphicsFlag);
    EXPECT_EQ(devices.m_ResolutionWidth, deviceStandIn.m_ResolutionWidth);
    EXPECT_EQ(devices.m_ResolutionHeight, deviceStandIn.m_ResolutionHeight);
    EXPECT_TRUE(MakeInputDeviceSettings(true).m_NoGraphicsFlag);
}

TEST_F(CGraphicsSettingsFile, DefaultsAndTheirStoredForms)
{
    CQelSettingsManager& manager = LoadWithGraphics(nullptr);
    // Listed displays, resolutions with their rates, the desktop one selected.
    EXPECT_EQ(Names(*g_DisplayIndexSetting), (std::vector<std::string>{"0"}));
    EXPECT_EQ(g_DisplayIndexSetting->GetOptionLocalisationKeys()[0], "(0) Main");
    EXPECT_EQ(Names(*g_FullscreenResolutionSetting), (std::vector<std::string>{"1920x1080", "1280x720", "1600x900"}));
    EXPECT_EQ(g_FullscreenResolutionSetting->GetOptionLocalisationKeys()[0], "1920\xC3\x97"
                                                                             "1080");
    const SResolution selected = g_FullscreenResolutionSetting->GetValue();
    EXPECT_EQ(selected.GetName(), "1920x1080");
    EXPECT_EQ(std::vector<int32_t>(selected.m_RefreshRates.begin(), selected.m_RefreshRates.end()),
              (std::vector<int32_t>{144, 120, 60}));
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1920x1080");
    EXPECT_FALSE(g_WindowedResolutionSetting->m_Editable);
    EXPECT_TRUE(m_Graphics->IsLoaded());
    EXPECT_TRUE(m_Graphics->AreResolutionsListed());
    EXPECT_NE(manager.FindSetting("Graphics", "fullscreen_resolution"), nullptr);
    EXPECT_NE(manager.FindSetting("Graphics", "windowed_resolution"), nullptr);
    EXPECT_EQ(manager.FindSetting("Graphics", "device"), nullptr);

    const std::string text = SaveAndRead();
    for (const char* part : {"renderer", "\"DX11\"", "\"borderless_fullscreen\"", "vsync", "\"1920x1080\"",
                             "display_index", "windowed_resolution"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // Read back over the placeholders of a fresh start.
    m_Graphics.reset();
    DestroySettingsManager();
    RestoreEngineSettings();
    LoadWithGraphics(nullptr);
    EXPECT_EQ(g_RendererSetting->GetValue(), GFX_RENDER_TYPE_DX11);
    EXPECT_EQ(g_DisplayModeSetting->GetValue(), QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN);
    EXPECT_TRUE(g_VsyncSetting->GetValue());
    EXPECT_EQ(Selected(*g_FullscreenResolutionSetting), "1920x1080");
}

TEST_F(CGraphicsSettingsFile, StoredChoicesAppliedToTheRealOptions)
{
    LoadWithGraphics("Graphics={\n"
                     "\trenderer={ version=0 value=\"OpenGL\" }\n"
                     "\tdisplay_mode={ version=0 value=\"windowed\" }\n"
                     "\tvsync={ version=0 enabled=no }\n"
                     "\tfullscreen_resolution={ version=0 value=\"1600x900\" }\n"
                     "\twindowed_resolution={ version=0 value=\"1024x768\" }\n"
                     "\tdevice={ version=0 value=\"Second\" }\n"
                     "\tmulti_sampling={ version=0 value=\"x8\" }\n"
                     "\tanisotropic_filtering={ version=0 value=\"x2\" }\n"
                     "}\n");
    EXPECT_EQ(g_RendererSetting->GetValue(), GFX_RENDER_TYPE_OPENGL);
    EXPECT_EQ(g_DisplayModeSetting->GetValue(), QEL_DISPLAY_MODE_WINDOWED);
    EXPECT_FALSE(g_VsyncSetting->GetValue());
    EXPECT_EQ(Selected(*g_FullscreenResolutionSetting), "1600x900");
    // Loading does not copy the fullscreen choice over the stored windowed size.
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1024x768");
    int32_t width = 0;
    int32_t height = 0;
    GetWindowResolution(width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    const SQelWindowSettings window = MakeWindowSettings();
    EXPECT_EQ(window.m_DisplayMode, QEL_DISPLAY_MODE_WINDOWED);
    EXPECT_EQ(window.m_WindowWidth, 1024);
    EXPECT_FALSE(window.m_Vsync);

    // Later choices of the fullscreen resolution carry over to the windowed one.
    g_FullscreenResolutionSetting->SetIndex(1);
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1280x720");

    // The device and its capabilities come after the load; the stored choices still apply.
    m_Queries.m_Adapters = {{"First", GFX_VENDOR_INTEL, 1}, {"Second", GFX_VENDOR_NVIDIA, 2}};
    m_Graphics->EnumerateGraphicsDevices();
    // The OpenGL choice lists no adapters.
    EXPECT_EQ(Names(*g_DeviceSetting), (std::vector<std::string>{"default"}));
    EXPECT_TRUE(m_Log.Contains("Could not find enum 'Second' for 'device', will use default 'default'"));

    SetGraphicsDevice(&m_Device);
    m_Graphics->EnumerateMultisampling();
    EXPECT_EQ(Names(*g_MultiSamplingSetting), (std::vector<std::string>{"DISABLED", "x2", "x4", "x8"}));
    EXPECT_EQ(g_MultiSamplingSetting->GetValue(), 8u);
    m_Graphics->EnumerateAnisotropicFiltering();
    EXPECT_EQ(g_AnisotropicFilteringSetting->GetValue(), 2u);
    EXPECT_EQ(m_Device.m_Anisotropy, (std::vector<uint32_t>{2}));
    g_AnisotropicFilteringSetting->SetIndex(4);
    EXPECT_EQ(m_Device.m_Anisotropy, (std::vector<uint32_t>{2, 16}));
    // Listing again neither adds a second observer nor drops the choice.
    m_Graphics->EnumerateAnisotropicFiltering();
    EXPECT_EQ(g_AnisotropicFilteringSetting->GetValue(), 16u);
    g_AnisotropicFilteringSetting->SetIndex(1);
    EXPECT_EQ(m_Device.m_Anisotropy, (std::vector<uint32_t>{2, 16, 16, 2}));

    g_VsyncSetting->SetValue(true);
    EXPECT_EQ(m_Device.m_Vsync, (std::vector<bool>{true}));
}

TEST_F(CGraphicsSettingsFile, StoredResolutionTheDisplayLacksKeepsTheDesktopOne)
{
    LoadWithGraphics("Graphics={ fullscreen_resolution={ version=0 value=\"800x600\" } }\n");
    EXPECT_EQ(Selected(*g_FullscreenResolutionSetting), "1920x1080");
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1920x1080");
    EXPECT_TRUE(m_Log.Contains("Could not find enum '800x600'"));
}

TEST_F(CGraphicsSettingsFile, WithoutDisplaysThePlaceholdersStay)
{
    m_Queries.m_DisplayNames.clear();
    m_Queries.m_Modes.clear();
    m_Queries.m_HasDesktop = false;
    LoadWithGraphics(nullptr);
    EXPECT_EQ(Names(*g_DisplayIndexSetting), (std::vector<std::string>{"dummy"}));
    EXPECT_EQ(Names(*g_FullscreenResolutionSetting), (std::vector<std::string>{"1280x720"}));
    EXPECT_EQ(g_WindowedResolutionSetting->GetValue(), "1280x720");
    m_Graphics->EnumerateMultisampling();
    m_Graphics->EnumerateAnisotropicFiltering();
    EXPECT_EQ(Names(*g_MultiSamplingSetting), (std::vector<std::string>{"DISABLED"}));
    EXPECT_EQ(Names(*g_AnisotropicFilteringSetting), (std::vector<std::string>{"DISABLED"}));
}

TEST_F(CGraphicsSettingsFile, AdapterChoiceOfTheDirect3DRenderer)
{
    struct SCase
    {
        std::vector<SGfxDevice> m_Adapters;
        int32_t m_Expected;
    };
    const SCase cases[] = {
        {{{"Intel", GFX_VENDOR_INTEL, 1}, {"NVIDIA", GFX_VENDOR_NVIDIA, 2}}, 1},
        {{{"Intel A", GFX_VENDOR_INTEL, 1}, {"Intel B", GFX_VENDOR_INTEL, 2}}, 0},
        {{{"Soft", GFX_VENDOR_MICROSOFT, 1}, {"Intel", GFX_VENDOR_INTEL, 2}, {"AMD", GFX_VENDOR_AMD, 3}}, 2},
        {{{"Odd", GFX_VENDOR_UNKNOWN, 1}}, 0},
    };
    LoadWithGraphics(nullptr);
    for (const SCase& test : cases)
    {
        m_Queries.m_Adapters = test.m_Adapters;
        m_Graphics->EnumerateGraphicsDevices();
        EXPECT_EQ(g_DeviceSetting->GetIndex(), test.m_Expected);
        EXPECT_EQ(GetCurrentGraphicsDevice().m_Name, test.m_Adapters[test.m_Expected].m_Name);
        g_DeviceSetting->SetIndex(0);
        // The next list must not keep this choice.
        GetSettingsManager()->UnregisterSetting("Graphics", g_DeviceSetting.Get());
    }
    m_Queries.m_Adapters.clear();
    m_Graphics->EnumerateGraphicsDevices();
    EXPECT_EQ(Names(*g_DeviceSetting), (std::vector<std::string>{"default"}));
    EXPECT_EQ(GetCurrentGraphicsDevice().m_Name, "Unknown");
}

TEST(GraphicsSettings, Direct3DFallsBackToOpenGL)
{
    CScopedRecordingLogger log;
    EXPECT_EQ(GetRendererForDisplay(GFX_RENDER_TYPE_DX11), GFX_RENDER_TYPE_OPENGL);
    EXPECT_EQ(GetRendererForDisplay(GFX_RENDER_TYPE_DX11), GFX_RENDER_TYPE_OPENGL);
    EXPECT_LE(log.Count(LOG_KESTROM_ERROR, "Direct3D 11 is not available"), 1);
    for (EGfxRenderType kept :
         {GFX_RENDER_TYPE_OPENGL, GFX_RENDER_TYPE_TEST, GFX_RENDER_TYPE_RANDOM, GFX_RENDER_TYPE_NULL})
        EXPECT_EQ(GetRendererForDisplay(kept), kept);
}

TEST(GraphicsSettings, OptionLists)
{
    RestoreEngineSettings();
    CFakeDevice device;
    SetGraphicsDevice(&device);
    CScopedRecordingLogger log;
    CGraphicsSettings graphics;
    struct SSamples
    {
        std::vector<uint32_t> m_Counts;
        std::vector<std::string> m_Names;
        uint32_t m_Default;
    };
    const SSamples samples[] = {
        {{1, 2, 4, 8}, {"DISABLED", "x2", "x4", "x8"}, 4},
        {{1}, {"DISABLED"}, 1},
        {{1, 2}, {"DISABLED", "x2"}, 2},
    };
    for (const SSamples& test : samples)
    {
        device.m_SampleCounts = test.m_Counts;
        graphics.EnumerateMultisampling();
        EXPECT_EQ(Names(*g_MultiSamplingSetting), test.m_Names);
        EXPECT_EQ(g_MultiSamplingSetting->GetValue(), test.m_Default);
    }
    EXPECT_EQ(g_MultiSamplingSetting->GetOptionLocalisationKeys()[1], "\xC3\x97"
                                                                      "2");
    struct SAnisotropy
    {
        uint32_t m_Maximum;
        std::vector<std::string> m_Names;
    };
    const SAnisotropy levels[] = {
        {16, {"DISABLED", "x2", "x4", "x8", "x16"}},
        {1, {"DISABLED"}},
        {0xFFFFFFFFu, {"DISABLED",   "x2",         "x4",          "x8",         "x16",       "x32",       "x64",
                       "x128",       "x256",       "x512",        "x1024",      "x2048",     "x4096",     "x8192",
                       "x16384",     "x32768",     "x65536",      "x131072",    "x262144",   "x524288",   "x1048576",
                       "x2097152",   "x4194304",   "x8388608",    "x16777216",  "x33554432", "x67108864", "x134217728",
                       "x268435456", "x536870912", "x1073741824", "x2147483648"}},
    };
    for (const SAnisotropy& test : levels)
    {
        device.m_MaxAnisotropy = test.m_Maximum;
        graphics.EnumerateAnisotropicFiltering();
        EXPECT_EQ(Names(*g_AnisotropicFilteringSetting), test.m_Names);
    }
    device.m_MaxAnisotropy = 16;
    graphics.EnumerateAnisotropicFiltering();
    EXPECT_EQ(g_AnisotropicFilteringSetting->GetValue(), 4u);
    SetGraphicsDevice(nullptr);
    RestoreEngineSettings();
}

TEST(GraphicsSettings, ResolutionListsAndWindowedText)
{
    CQelArray<SResolution> resolutions;
    AddDisplayMode(resolutions, 1920, 1080, 60);
    AddDisplayMode(resolutions, 1280, 720, 60);
    AddDisplayMode(resolutions, 1920, 1080, 144);
    AddDisplayMode(resolutions, 1920, 1080, 60);
    AddDisplayMode(resolutions, 1920, 1080, 120);
    ASSERT_EQ(resolutions.GetSize(), 2);
    EXPECT_EQ(std::vector<int32_t>(resolutions[0].m_RefreshRates.begin(), resolutions[0].m_RefreshRates.end()),
              (std::vector<int32_t>{144, 120, 60}));

    struct SCase
    {
        const char* m_Text;
        bool m_Valid;
        int32_t m_Width;
        int32_t m_Height;
    };
    const SCase cases[] = {
        {"1024x768", true, 1024, 768},
        {"1024x768x32", true, 1024, 768},
        {" 800x 600", true, 800, 600},
        {"8192x8192", true, 8192, 8192},
        {"1024X768", false, 0, 0},
        {"0x768", false, 0, 0},
        {"9000x768", false, 0, 0},
        {"", false, 0, 0},
        {"1024", false, 0, 0},
        {"x768", false, 0, 0},
        {"99999999999x768", false, 0, 0},
        {"-5x768", false, 0, 0},
    };
    for (const SCase& test : cases)
    {
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(ParseWindowedResolution(test.m_Text, width, height), test.m_Valid) << test.m_Text;
        if (test.m_Valid)
        {
            EXPECT_EQ(width, test.m_Width) << test.m_Text;
            EXPECT_EQ(height, test.m_Height) << test.m_Text;
        }
    }

    RestoreEngineSettings();
    CScopedRecordingLogger log;
    g_DisplayModeSetting->SetIndex(2);
    g_WindowedResolutionSetting->SetValue("1024X768");
    int32_t width = 0;
    int32_t height = 0;
    GetWindowResolution(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_TRUE(log.Contains("1024X768 is not a valid resolution, will use fullscreen_resolution instead"));
    RestoreEngineSettings();
}

TEST(GraphicsSettings, SdlDisplaysWithoutAWindow)
{
    RestoreEngineSettings();
    CScopedDummySdl sdl(SDL_INIT_VIDEO);
    ASSERT_TRUE(sdl.IsStarted());
    std::vector<SQelDisplayMode> modes;
    GetGraphicsQueries()->GetDisplayModes(0, modes);
    CScopedRecordingLogger log;
    CGraphicsSettings graphics;
    EXPECT_EQ(g_DisplayIndexSetting->GetOptionCount(), GetGraphicsQueries()->GetDisplayCount());
    // No OpenGL context: no adapter to list.
    CQelArray<SGfxDevice> adapters;
    GetGraphicsQueries()->ListGraphicsAdapters(adapters);
    EXPECT_TRUE(adapters.IsEmpty());
    RestoreEngineSettings();
}

class CCountingHooks : public IQelApplicationWindowHooks
{
public:
    void OnResize(int32_t width, int32_t height) override {}
    void ToggleFullscreen() override {}
    void SetResizeEnabled(bool enabled) override { ++m_ResizeEnabledCalls; }
    int m_ResizeEnabledCalls = 0;
};

TEST(GraphicsSettings, WindowFollowsTheSettings)
{
    RestoreEngineSettings();
    CCountingHooks hooks;
    SetApplicationWindowHooks(&hooks);
    int owner = 0;
    ConnectWindowToGraphicsSettings(&owner, true);
    // Without a native window only the application hears of it.
    g_DisplayModeSetting->SetIndex(2);
    EXPECT_EQ(hooks.m_ResizeEnabledCalls, 1);
    SResolution other;
    other.m_Width = 800;
    other.m_Height = 600;
    const SQelEnumOption<SResolution> options[] = {{"1280x720", SResolution(), "1280x720"},
                                                   {"800x600", other, "800x600"}};
    g_FullscreenResolutionSetting->SetOptions(1, options, 2);
    EXPECT_EQ(hooks.m_ResizeEnabledCalls, 2);
    DisconnectWindowFromGraphicsSettings(&owner);
    g_DisplayModeSetting->SetIndex(1);
    EXPECT_EQ(hooks.m_ResizeEnabledCalls, 2);
    SetApplicationWindowHooks(nullptr);
    RestoreEngineSettings();
}

TEST(AssetReloadDispatcher, BaseReloadsNothing)
{
    CQelPtr<CAssetReloadDispatcher> dispatcher(new CAssetReloadDispatcher("gfx"));
    EXPECT_EQ(dispatcher->GetFolder(), "gfx");
    EXPECT_FALSE(dispatcher->ReloadWithArguments({"gfx/a.dds"}));
    EXPECT_FALSE(dispatcher->ReloadAll());
    EXPECT_EQ(dispatcher->GetRefCount(), 1);
}
}  // namespace

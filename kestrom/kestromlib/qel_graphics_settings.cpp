#include "qel_graphics_settings.h"

#include "log/qel_log.h"
#include "qel_application_window.h"
#include "qel_program.h"
#include "settings/qel_settings.h"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace
{
const char* const GRAPHICS_CATEGORY = "Graphics";
// The multiplication sign, U+00D7.
const char* const TIMES_SIGN = "\xC3\x97";

template <typename TSetting>
CQelPtr<TSetting> Keep(TSetting* setting, bool queue)
{
    CQelPtr<TSetting> reference(setting);
    if (queue)
        GetStaticSettingRegistrations().Add(
            SQelSettingRegistration{GRAPHICS_CATEGORY, CQelPtr<CQelSetting>(reference), 0});
    return reference;
}

template <typename T>
CQelEnumValueSetting<T>* MakeChoice(const char* name, const char* localisationKey, bool restartRequired,
                                    std::initializer_list<SQelEnumOption<T>> options, int32_t index)
{
    CQelEnumValueSetting<T>* setting = new CQelEnumValueSetting<T>(name, localisationKey, restartRequired);
    setting->SetOptions(index, options.begin(), static_cast<int32_t>(options.size()));
    return setting;
}

CQelEnumValueSetting<SResolution>* MakeFullscreenResolution()
{
    SResolution placeholder;
    placeholder.m_Width = 1280;
    placeholder.m_Height = 720;
    return MakeChoice<SResolution>("fullscreen_resolution", "SETTING_FULLSCREEN_RESOLUTION", true,
                                   {{"1280x720", placeholder, "1280x720"}}, 0);
}

CQelStringSetting* MakeWindowedResolution()
{
    return new CQelStringSetting("windowed_resolution", "SETTING_WINDOWED_RESOLUTION", std::string(), false);
}

int32_t VendorKindFromText(const char* vendor)
{
    std::string text = vendor ? vendor : "";
    for (char& character : text)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    if (text.find("nvidia") != std::string::npos)
        return GFX_VENDOR_NVIDIA;
    if (text.find("amd") != std::string::npos || text.find("ati technologies") != std::string::npos)
        return GFX_VENDOR_AMD;
    if (text.find("intel") != std::string::npos)
        return GFX_VENDOR_INTEL;
    if (text.find("microsoft") != std::string::npos)
        return GFX_VENDOR_MICROSOFT;
    return GFX_VENDOR_UNKNOWN;
}

class CSdlGraphicsQueries : public IQelGraphicsQueries
{
public:
    int32_t GetDisplayCount() override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return 0;
        return std::max(SDL_GetNumVideoDisplays(), 0);
    }

    std::string GetDisplayName(int32_t display) override
    {
        const char* name = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetDisplayName(display) : nullptr;
        return name ? name : "";
    }

    void GetDisplayModes(int32_t display, std::vector<SQelDisplayMode>& modes) override
    {
        modes.clear();
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return;
        const int count = SDL_GetNumDisplayModes(display);
        for (int index = 0; index < count; ++index)
        {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(display, index, &mode) == 0)
                modes.push_back(SQelDisplayMode{mode.w, mode.h, mode.refresh_rate});
        }
    }

    bool GetDesktopMode(int32_t display, int32_t& width, int32_t& height) override
    {
        SDL_DisplayMode mode;
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0)
            return false;
        width = mode.w;
        height = mode.h;
        return true;
    }

    // The OpenGL renderer of the current context; none without a context.
    void ListGraphicsAdapters(CQelArray<SGfxDevice>& adapters) override
    {
        adapters.Clear();
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !SDL_GL_GetCurrentContext())
            return;
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (!renderer)
            return;
        SGfxDevice device;
        device.m_Name = std::string(renderer).substr(0, 127);
        device.m_VendorKind = VendorKindFromText(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
        adapters.Add(device);
    }
};

CSdlGraphicsQueries s_SdlQueries;
IQelGraphicsQueries* s_Queries = nullptr;
IQelGraphicsDevice* s_Device = nullptr;
std::atomic<bool> s_FallbackLogged{false};

bool IsInGraphicsCategory(CQelSetting* setting)
{
    CQelSettingsManager* manager = GetSettingsManager();
    return manager && manager->FindSetting(GRAPHICS_CATEGORY, setting->GetName()) == setting;
}

// Adding it applies the stored choice, since the file has been read by then.
void EnsureInGraphicsCategory(CQelSetting* setting)
{
    CQelSettingsManager* manager = GetSettingsManager();
    if (manager && manager->FindSetting(GRAPHICS_CATEGORY, setting->GetName()) != setting)
        manager->RegisterSetting(GRAPHICS_CATEGORY, setting, 0);
}

// Listing again replaces the options; a choice the setting already held (it is in the category) stays selected when
// the new options still offer it, without passing through the default on the way.
template <typename T>
int32_t KeptOrDefaultIndex(CQelEnumValueSetting<T>& setting, const CQelArray<SQelEnumOption<T>>& options,
                           int32_t defaultIndex)
{
    if (!IsInGraphicsCategory(&setting))
        return defaultIndex;
    const int32_t selected = setting.GetIndex();
    if (selected < 0 || selected >= setting.GetOptionCount())
        return defaultIndex;
    const std::string& name = setting.GetOptionNames()[selected];
    for (int32_t index = 0; index < options.GetSize(); ++index)
    {
        if (options[index].m_Name == name)
            return index;
    }
    return defaultIndex;
}

std::string SelectedName(const CQelEnumSetting& setting)
{
    const int32_t index = setting.GetIndex();
    if (index < 0 || index >= setting.GetOptionCount())
        return std::string();
    return setting.GetOptionNames()[index];
}

void ListAdapters(CQelArray<SGfxDevice>& adapters)
{
    adapters.Clear();
    if (g_RendererSetting->GetValue() == GFX_RENDER_TYPE_DX11)
        GetGraphicsQueries()->ListGraphicsAdapters(adapters);
}

template <typename T>
void SetOptionsWithDefault(CQelEnumValueSetting<T>& setting, const CQelArray<SQelEnumOption<T>>& options)
{
    const int32_t index = KeptOrDefaultIndex(setting, options, std::min(2, options.GetSize() - 1));
    setting.SetOptions(index, options.GetData(), options.GetSize());
}

SQelEnumOption<uint32_t> TimesOption(uint32_t value)
{
    return SQelEnumOption<uint32_t>{"x" + std::to_string(value), value,
                                    std::string(TIMES_SIGN) + std::to_string(value)};
}
}  // namespace

// Settings -----------------------------------------------------------------------------------------------------------

CQelPtr<CQelEnumValueSetting<EGfxRenderType>> g_RendererSetting =
    Keep(MakeChoice<EGfxRenderType>(
             "renderer", "SETTING_RENDERER", true,
             {{"DX11", GFX_RENDER_TYPE_DX11, "DX11"}, {"OpenGL", GFX_RENDER_TYPE_OPENGL, "OpenGL"}}, 0),
         true);
CQelPtr<CQelEnumValueSetting<uint32_t>> g_DisplayModeSetting =
    Keep(MakeChoice<uint32_t>(
             "display_mode", "SETTING_DISPLAY_MODE", true,
             {{"fullscreen", QEL_DISPLAY_MODE_FULLSCREEN, "OPTION_FULLSCREEN"},
              {"borderless_fullscreen", QEL_DISPLAY_MODE_BORDERLESS_FULLSCREEN, "OPTION_BORDERLESS_FULLSCREEN"},
              {"windowed", QEL_DISPLAY_MODE_WINDOWED, "OPTION_WINDOWED"}},
             1),
         true);
CQelPtr<CQelBoolSetting> g_VsyncSetting = Keep(new CQelBoolSetting("vsync", "SETTING_VSYNC", true, false), true);
CQelPtr<CQelEnumValueSetting<uint32_t>> g_MultiSamplingSetting =
    Keep(MakeChoice<uint32_t>("multi_sampling", "SETTING_MULTI_SAMPLING", false,
                              {{"DISABLED", 1, "SETTING_MULTISAMPLING_DISABLED"}}, 0),
         false);
CQelPtr<CQelEnumValueSetting<uint32_t>> g_AnisotropicFilteringSetting =
    Keep(MakeChoice<uint32_t>("anisotropic_filtering", "SETTING_ANISOTROPIC_FILTERING", false,
                              {{"DISABLED", 0, "SETTING_ANISOTROPIC_FILTERING_DISABLED"}}, 0),
         false);
CQelPtr<CQelEnumValueSetting<SResolution>> g_FullscreenResolutionSetting = Keep(MakeFullscreenResolution(), false);
CQelPtr<CQelStringSetting> g_WindowedResolutionSetting = Keep(MakeWindowedResolution(), false);
CQelPtr<CQelEnumValueSetting<int32_t>> g_DisplayIndexSetting =
    Keep(MakeChoice<int32_t>("display_index", "SETTING_DISPLAY", true, {{"dummy", 0, "dummy"}}, 0), true);
CQelPtr<CQelEnumValueSetting<int32_t>> g_DeviceSetting =
    Keep(MakeChoice<int32_t>("device", "SETTING_GRAPHICS_DEVICE", true, {{"default", 0, "OPTION_DEFAULT"}}, 0), false);

// Resolutions --------------------------------------------------------------------------------------------------------

std::string SResolution::GetName() const
{
    return std::to_string(m_Width) + "x" + std::to_string(m_Height);
}

std::string SResolution::GetLocalisationKey() const
{
    return std::to_string(m_Width) + TIMES_SIGN + std::to_string(m_Height);
}

void SResolution::AddRefreshRate(int32_t rate)
{
    int32_t index = 0;
    while (index < m_RefreshRates.GetSize() && m_RefreshRates[index] > rate)
        ++index;
    if (index < m_RefreshRates.GetSize() && m_RefreshRates[index] == rate)
        return;
    m_RefreshRates.Insert(index, rate);
}

void AddDisplayMode(CQelArray<SResolution>& resolutions, int32_t width, int32_t height, int32_t refreshRate)
{
    for (SResolution& resolution : resolutions)
    {
        if (resolution.m_Width == width && resolution.m_Height == height)
        {
            resolution.AddRefreshRate(refreshRate);
            return;
        }
    }
    SResolution resolution;
    resolution.m_Width = width;
    resolution.m_Height = height;
    resolution.m_RefreshRates.Add(refreshRate);
    resolutions.Add(resolution);
}

namespace
{
CQelArray<SQelEnumOption<SResolution>> MakeResolutionOptions(const CQelArray<SResolution>& resolutions)
{
    CQelArray<SQelEnumOption<SResolution>> options;
    for (const SResolution& resolution : resolutions)
        options.Add(SQelEnumOption<SResolution>{resolution.GetName(), resolution, resolution.GetLocalisationKey()});
    return options;
}
}  // namespace

void SetResolutionOptions(const CQelArray<SResolution>& resolutions)
{
    const CQelArray<SQelEnumOption<SResolution>> options = MakeResolutionOptions(resolutions);
    g_FullscreenResolutionSetting->SetOptions(0, options.GetData(), options.GetSize());
}

void SelectResolution(int32_t width, int32_t height)
{
    const CQelArray<SResolution>& values = g_FullscreenResolutionSetting->GetOptionValues();
    for (int32_t index = 0; index < values.GetSize(); ++index)
    {
        if (values[index].m_Width == width && values[index].m_Height == height)
        {
            g_FullscreenResolutionSetting->SetIndex(index);
            return;
        }
    }
}

bool ParseWindowedResolution(const std::string& text, int32_t& width, int32_t& height)
{
    if (text.empty())
        return false;
    const size_t separator = text.find('x');
    if (separator == std::string::npos)
        return false;
    const size_t end = text.find('x', separator + 1);
    const std::string first = text.substr(0, separator);
    const std::string second = text.substr(separator + 1, end == std::string::npos ? end : end - separator - 1);
    // strtol rather than atoi: an overlong number must not overflow into the range.
    const long parsedWidth = std::strtol(first.c_str(), nullptr, 10);
    const long parsedHeight = std::strtol(second.c_str(), nullptr, 10);
    if (parsedWidth < 1 || parsedWidth > 8192 || parsedHeight < 1 || parsedHeight > 8192)
        return false;
    width = static_cast<int32_t>(parsedWidth);
    height = static_cast<int32_t>(parsedHeight);
    return true;
}

int32_t ChooseDefaultGraphicsDevice(const CQelArray<SGfxDevice>& adapters)
{
    for (int32_t index = 0; index < adapters.GetSize(); ++index)
    {
        if (adapters[index].m_VendorKind == GFX_VENDOR_NVIDIA || adapters[index].m_VendorKind == GFX_VENDOR_AMD)
            return index;
    }
    for (int32_t index = 0; index < adapters.GetSize(); ++index)
    {
        if (adapters[index].m_VendorKind == GFX_VENDOR_INTEL)
            return index;
    }
    return 0;
}

// Queries and device -------------------------------------------------------------------------------------------------

void SetGraphicsQueries(IQelGraphicsQueries* queries)
{
    s_Queries = queries;
}

IQelGraphicsQueries* GetGraphicsQueries()
{
    return s_Queries ? s_Queries : &s_SdlQueries;
}

void SetGraphicsDevice(IQelGraphicsDevice* device)
{
    s_Device = device;
}

IQelGraphicsDevice* GetGraphicsDevice()
{
    return s_Device;
}

// CGraphicsSettings --------------------------------------------------------------------------------------------------

CGraphicsSettings::CGraphicsSettings()
    : m_Loaded(false), m_ResolutionsListed(false), m_DevicesListed(false), m_MultisamplingListed(false)
{
    g_WindowedResolutionSetting->m_Editable = false;
    if (CQelSettingsManager* manager = GetSettingsManager())
        manager->GetAfterLoadCallbacks().Add(this, [this]() { OnSettingsLoaded(); });
    else
        QEL_LOG_ERROR("The graphics settings were made before the settings manager; their options follow no load");
    EnumerateDisplays();
    g_VsyncSetting->GetChangedCallbacks().Add(this, [](CQelSetting* setting) {
        if (IQelGraphicsDevice* device = GetGraphicsDevice())
            device->SetVsync(static_cast<CQelBoolSetting*>(setting)->GetValue());
    });
}

CGraphicsSettings::~CGraphicsSettings()
{
    // The settings outlive this object; callbacks bound to it must go with it.
    if (CQelSettingsManager* manager = GetSettingsManager())
        manager->GetAfterLoadCallbacks().RemoveByKey(this);
    g_VsyncSetting->GetChangedCallbacks().RemoveByKey(this);
    g_FullscreenResolutionSetting->GetChangedCallbacks().RemoveByKey(this);
    g_AnisotropicFilteringSetting->GetChangedCallbacks().RemoveByKey(this);
}

void CGraphicsSettings::OnSettingsLoaded()
{
    m_Loaded = true;
    // Not while the options are listed again: the windowed resolution is the user's until the user changes the
    // fullscreen one.
    g_FullscreenResolutionSetting->GetChangedCallbacks().RemoveByKey(this);
    EnumerateResolutions();
    int32_t width = 0;
    int32_t height = 0;
    if (!ParseWindowedResolution(g_WindowedResolutionSetting->GetValue(), width, height))
        g_WindowedResolutionSetting->SetValue(SelectedName(*g_FullscreenResolutionSetting));
    g_FullscreenResolutionSetting->GetChangedCallbacks().Add(this, [](CQelSetting* setting) {
        g_WindowedResolutionSetting->SetValue(SelectedName(*static_cast<CQelEnumSetting*>(setting)));
    });
}

void CGraphicsSettings::EnumerateDisplays()
{
    IQelGraphicsQueries* queries = GetGraphicsQueries();
    const int32_t count = queries->GetDisplayCount();
    if (count <= 0)
        return;
    CQelArray<SQelEnumOption<int32_t>> options;
    for (int32_t display = 0; display < count; ++display)
    {
        const std::string number = std::to_string(display);
        options.Add(SQelEnumOption<int32_t>{number, display, "(" + number + ") " + queries->GetDisplayName(display)});
    }
    g_DisplayIndexSetting->SetOptions(0, options.GetData(), options.GetSize());
}

void CGraphicsSettings::EnumerateResolutions()
{
    m_ResolutionsListed = true;
    IQelGraphicsQueries* queries = GetGraphicsQueries();
    const int32_t display = g_DisplayIndexSetting->GetValue();
    std::vector<SQelDisplayMode> modes;
    queries->GetDisplayModes(display, modes);
    CQelArray<SResolution> resolutions;
    for (const SQelDisplayMode& mode : modes)
        AddDisplayMode(resolutions, mode.m_Width, mode.m_Height, mode.m_RefreshRate);
    if (!resolutions.IsEmpty())
    {
        int32_t desktopIndex = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (queries->GetDesktopMode(display, width, height))
        {
            for (int32_t index = 0; index < resolutions.GetSize(); ++index)
            {
                if (resolutions[index].m_Width == width && resolutions[index].m_Height == height)
                {
                    desktopIndex = index;
                    break;
                }
            }
        }
        const CQelArray<SQelEnumOption<SResolution>> options = MakeResolutionOptions(resolutions);
        g_FullscreenResolutionSetting->SetOptions(
            KeptOrDefaultIndex(*g_FullscreenResolutionSetting, options, desktopIndex), options.GetData(),
            options.GetSize());
    }
    EnsureInGraphicsCategory(g_FullscreenResolutionSetting.Get());
    EnsureInGraphicsCategory(g_WindowedResolutionSetting.Get());
}

void CGraphicsSettings::EnumerateGraphicsDevices()
{
    m_DevicesListed = true;
    TGfxDeviceList adapters;
    ListAdapters(adapters);
    CQelArray<SQelEnumOption<int32_t>> options;
    for (int32_t index = 0; index < adapters.GetSize(); ++index)
        options.Add(SQelEnumOption<int32_t>{adapters[index].m_Name, index, adapters[index].m_Name});
    if (options.IsEmpty())
        options.Add(SQelEnumOption<int32_t>{"default", 0, "OPTION_DEFAULT"});
    const int32_t index = KeptOrDefaultIndex(*g_DeviceSetting, options, ChooseDefaultGraphicsDevice(adapters));
    g_DeviceSetting->SetOptions(index, options.GetData(), options.GetSize());
    EnsureInGraphicsCategory(g_DeviceSetting.Get());
}

void CGraphicsSettings::EnumerateMultisampling()
{
    m_MultisamplingListed = true;
    CQelArray<uint32_t> counts;
    if (IQelGraphicsDevice* device = GetGraphicsDevice())
        device->GetSampleCounts(counts);
    CQelArray<SQelEnumOption<uint32_t>> options;
    options.Add(SQelEnumOption<uint32_t>{"DISABLED", 1, "SETTING_MULTISAMPLING_DISABLED"});
    for (uint32_t count : counts)
    {
        if (count != 1)
            options.Add(TimesOption(count));
    }
    SetOptionsWithDefault(*g_MultiSamplingSetting, options);
    EnsureInGraphicsCategory(g_MultiSamplingSetting.Get());
}

void CGraphicsSettings::EnumerateAnisotropicFiltering()
{
    IQelGraphicsDevice* device = GetGraphicsDevice();
    const uint32_t maximum = device ? device->GetMaxAnisotropy() : 0;
    CQelArray<SQelEnumOption<uint32_t>> options;
    options.Add(SQelEnumOption<uint32_t>{"DISABLED", 0, "SETTING_ANISOTROPIC_FILTERING_DISABLED"});
    // Doubling stops before it would pass the top of the type, where it would wrap to 0 and never end.
    for (uint32_t level = 2; level <= maximum; level *= 2)
    {
        options.Add(TimesOption(level));
        if (level > UINT32_MAX / 2)
            break;
    }
    const bool wasListed = IsInGraphicsCategory(g_AnisotropicFilteringSetting.Get());
    SetOptionsWithDefault(*g_AnisotropicFilteringSetting, options);
    if (!wasListed)
    {
        EnsureInGraphicsCategory(g_AnisotropicFilteringSetting.Get());
        g_AnisotropicFilteringSetting->GetChangedCallbacks().Add(this, [](CQelSetting* setting) {
            if (IQelGraphicsDevice* current = GetGraphicsDevice())
                current->SetAnisotropy(static_cast<CQelEnumValueSetting<uint32_t>*>(setting)->GetValue());
        });
    }
    if (device)
        device->SetAnisotropy(g_AnisotropicFilteringSetting->GetValue());
}

// Answers ------------------------------------------------------------------------------------------------------------

void GetWindowResolution(int32_t& width, int32_t& height)
{
    if (g_DisplayModeSetting->GetValue() == QEL_DISPLAY_MODE_WINDOWED)
    {
        const std::string& text = g_WindowedResolutionSetting->GetValue();
        if (ParseWindowedResolution(text, width, height))
            return;
        QEL_LOG_ERROR("%s is not a valid resolution, will use fullscreen_resolution instead", text.c_str());
    }
    const SResolution resolution = g_FullscreenResolutionSetting->GetValue();
    width = resolution.m_Width;
    height = resolution.m_Height;
}

SGfxDevice GetCurrentGraphicsDevice()
{
    TGfxDeviceList adapters;
    ListAdapters(adapters);
    const int32_t selected = g_DeviceSetting->GetValue();
    if (selected >= 0 && selected < adapters.GetSize())
        return adapters[selected];
    if (!adapters.IsEmpty())
        return adapters[0];
    SGfxDevice unknown;
    unknown.m_Name = "Unknown";
    return unknown;
}

EGfxRenderType GetRendererForDisplay(EGfxRenderType renderer)
{
    if (renderer != GFX_RENDER_TYPE_DX11)
        return renderer;
    if (!s_FallbackLogged.exchange(true))
        QEL_LOG_ERROR("Direct3D 11 is not available on this system; drawing with OpenGL instead");
    return GFX_RENDER_TYPE_OPENGL;
}

SQelWindowSettings MakeWindowSettings()
{
    SQelWindowSettings settings;
    settings.m_DisplayMode = g_DisplayModeSetting->GetValue();
    settings.m_DisplayIndex = g_DisplayIndexSetting->GetValue();
    GetWindowResolution(settings.m_WindowWidth, settings.m_WindowHeight);
    settings.m_Vsync = g_VsyncSetting->GetValue();
    return settings;
}

SInputDeviceSettings MakeInputDeviceSettings(bool noGraphicsFlag)
{
    SInputDeviceSettings settings;
    settings.m_NoGraphicsFlag = noGraphicsFlag;
    GetWindowResolution(settings.m_ResolutionWidth, settings.m_ResolutionHeight);
    return settings;
}

void ConnectWindowToGraphicsSettings(const void* owner, bool allowsWindowModeChange)
{
    g_DisplayModeSetting->GetChangedCallbacks().Add(owner, [allowsWindowModeChange](CQelSetting*) {
        OnDisplayModeChanged(MakeWindowSettings(), allowsWindowModeChange);
    });
    g_FullscreenResolutionSetting->GetChangedCallbacks().Add(owner, [allowsWindowModeChange](CQelSetting*) {
        OnFullscreenResolutionChanged(MakeWindowSettings(), allowsWindowModeChange);
    });
}

void DisconnectWindowFromGraphicsSettings(const void* owner)
{
    g_DisplayModeSetting->GetChangedCallbacks().RemoveByKey(owner);
    g_FullscreenResolutionSetting->GetChangedCallbacks().RemoveByKey(owner);
}

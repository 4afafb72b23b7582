// The user's choices on how the game is drawn (category "Graphics"): renderer, display, display mode, fullscreen
// and windowed resolution, adapter, vsync, multisampling and anisotropy. The settings start with placeholder
// options; CGraphicsSettings fills the real ones from the displays, the adapters and the created graphics device.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "gfx_render_type.h"

#include <cstdint>
#include <string>
#include <vector>

class CQelBoolSetting;
class CQelStringSetting;
template <typename T>
class CQelEnumValueSetting;
struct SInputDeviceSettings;
struct SQelWindowSettings;

// A display resolution with its refresh rates, each once, highest first.
struct SResolution
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    CQelArray<int32_t> m_RefreshRates;

    // "1920x1080".
    std::string GetName() const;
    // The name with the multiplication sign in place of the x.
    std::string GetLocalisationKey() const;
    // Keeps the order, highest first; a rate already listed is not added again.
    void AddRefreshRate(int32_t rate);
};

constexpr int32_t GFX_VENDOR_UNKNOWN = 0;
constexpr int32_t GFX_VENDOR_NVIDIA = 1;
constexpr int32_t GFX_VENDOR_AMD = 2;
constexpr int32_t GFX_VENDOR_INTEL = 3;
constexpr int32_t GFX_VENDOR_MICROSOFT = 4;

// One graphics adapter.
struct SGfxDevice
{
    std::string m_Name;  // at most 127 bytes
    int32_t m_VendorKind = GFX_VENDOR_UNKNOWN;
    uint64_t m_DeviceId = 0;
};

// Room for 16 adapters in place.
using TGfxDeviceList = CQelInlineBufArray<SGfxDevice, 16>;

struct SQelDisplayMode
{
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RefreshRate = 0;
};

// What the machine offers: displays and their modes from SDL's video part (none while it is not started), and the
// adapters of the Direct3D 11 choice, for which the OpenGL renderer of the current context stands in here.
class IQelGraphicsQueries
{
public:
    virtual ~IQelGraphicsQueries() = default;
    virtual int32_t GetDisplayCount() = 0;
    virtual std::string GetDisplayName(int32_t display) = 0;
    // In the library's order.
    virtual void GetDisplayModes(int32_t display, std::vector<SQelDisplayMode>& modes) = 0;
    virtual bool GetDesktopMode(int32_t display, int32_t& width, int32_t& height) = 0;
    virtual void ListGraphicsAdapters(CQelArray<SGfxDevice>& adapters) = 0;
};

// The installed queries stay the caller's; null restores the SDL and OpenGL ones.
void SetGraphicsQueries(IQelGraphicsQueries* queries);
IQelGraphicsQueries* GetGraphicsQueries();

// What the settings need of the graphics device once it exists.
class IQelGraphicsDevice
{
public:
    virtual ~IQelGraphicsDevice() = default;
    // The supported sample counts, in the device's order.
    virtual void GetSampleCounts(CQelArray<uint32_t>& counts) = 0;
    virtual uint32_t GetMaxAnisotropy() = 0;
    virtual void SetAnisotropy(uint32_t level) = 0;
    virtual void SetVsync(bool enabled) = 0;
};

// Set by the render back end while its device exists; null before (and without graphics).
void SetGraphicsDevice(IQelGraphicsDevice* device);
IQelGraphicsDevice* GetGraphicsDevice();

// Valid from static initialisation to process exit.
extern CQelPtr<CQelEnumValueSetting<EGfxRenderType>> g_RendererSetting;
extern CQelPtr<CQelEnumValueSetting<uint32_t>> g_DisplayModeSetting;  // the QEL_DISPLAY_MODE_ values
extern CQelPtr<CQelBoolSetting> g_VsyncSetting;
extern CQelPtr<CQelEnumValueSetting<uint32_t>> g_MultiSamplingSetting;         // sample count
extern CQelPtr<CQelEnumValueSetting<uint32_t>> g_AnisotropicFilteringSetting;  // level
extern CQelPtr<CQelEnumValueSetting<SResolution>> g_FullscreenResolutionSetting;
extern CQelPtr<CQelStringSetting> g_WindowedResolutionSetting;
extern CQelPtr<CQelEnumValueSetting<int32_t>> g_DisplayIndexSetting;
extern CQelPtr<CQelEnumValueSetting<int32_t>> g_DeviceSetting;

// Fills the real options of the graphics settings; made by the system settings object after SDL's video part
// started, and owned by it.
class CGraphicsSettings
{
public:
    // Lists the displays and registers OnSettingsLoaded with the settings manager.
    CGraphicsSettings();
    // Removes its callbacks from the settings and the manager.
    ~CGraphicsSettings();
    CGraphicsSettings(const CGraphicsSettings&) = delete;
    CGraphicsSettings& operator=(const CGraphicsSettings&) = delete;

    // After every load of the settings file: lists the resolutions and repairs the windowed resolution.
    void OnSettingsLoaded();
    void EnumerateDisplays();
    void EnumerateResolutions();
    // Before the render back end is made.
    void EnumerateGraphicsDevices();
    // After the graphics device was made.
    void EnumerateMultisampling();
    void EnumerateAnisotropicFiltering();

    bool IsLoaded() const { return m_Loaded; }
    bool AreResolutionsListed() const { return m_ResolutionsListed; }
    bool AreDevicesListed() const { return m_DevicesListed; }
    bool IsMultisamplingListed() const { return m_MultisamplingListed; }

private:
    bool m_Loaded;
    bool m_ResolutionsListed;
    bool m_DevicesListed;
    bool m_MultisamplingListed;
};

// Adds a mode to the resolution list: its rate to a listed width and height, else a new resolution at the end.
void AddDisplayMode(CQelArray<SResolution>& resolutions, int32_t width, int32_t height, int32_t refreshRate);
// One fullscreen option per resolution, in order, the first selected.
void SetResolutionOptions(const CQelArray<SResolution>& resolutions);
// Selects the fullscreen option of that size; nothing when none matches.
void SelectResolution(int32_t width, int32_t height);
// "1024x768" (further x-parts ignored); false unless both numbers lie in 1..8192.
bool ParseWindowedResolution(const std::string& text, int32_t& width, int32_t& height);
// The first NVIDIA or AMD adapter, else the first Intel one, else 0.
int32_t ChooseDefaultGraphicsDevice(const CQelArray<SGfxDevice>& adapters);

// The size the window uses: the windowed resolution in windowed mode when it is valid, else the fullscreen one.
void GetWindowResolution(int32_t& width, int32_t& height);
// The selected adapter, else the first, else {"Unknown", 0, 0}.
SGfxDevice GetCurrentGraphicsDevice();
// The renderer that draws for a renderer choice: Direct3D 11 does not exist here, so it draws with OpenGL (said
// once in the log).
EGfxRenderType GetRendererForDisplay(EGfxRenderType renderer);

// What the window and the input devices read of the settings.
SQelWindowSettings MakeWindowSettings();
SInputDeviceSettings MakeInputDeviceSettings(bool noGraphicsFlag);
// Re-places the window whenever the display mode or the fullscreen resolution changes (through
// OnDisplayModeChanged and OnFullscreenResolutionChanged); disconnect with the same owner.
void ConnectWindowToGraphicsSettings(const void* owner, bool allowsWindowModeChange);
void DisconnectWindowFromGraphicsSettings(const void* owner);

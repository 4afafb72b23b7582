#include "audio2_fmod.h"
#include "log/qel_log.h"
#include "settings/qel_settings.h"

#include <algorithm>

namespace NAudio2Fmod
{
namespace
{
const char* const kAudioCategory = "Audio";
constexpr size_t kMaxKeyLength = 99;

std::string MakeKey(const std::string& path)
{
    std::string key = "volume." + path;
    if (key.size() > kMaxKeyLength)
        key.resize(kMaxKeyLength);
    return key;
}

CQelFloatSetting* FindFloatSetting(CQelSettingsManager& manager, const std::string& key)
{
    CQelSetting* setting = manager.FindSetting(kAudioCategory, key);
    if (!setting || setting->GetKindId() != GetSettingKindId<CQelFloatSetting>())
        return nullptr;
    return static_cast<CQelFloatSetting*>(setting);
}

template <typename THandle>
void LinkHandle(THandle* handle, CQelPtr<CQelSetting>& linked)
{
    CQelSettingsManager* manager = GetSettingsManager();
    if (!manager)
        return;
    const std::string path = handle->GetPath();
    if (path.empty())
        return;
    // The master bus first takes the value saved under the older key, which then leaves the settings.
    bool legacy = path == "bus:/";
    std::string localisationKey = "SETTING_" + GetVolumeSettingLabel(path);
    std::replace(localisationKey.begin(), localisationKey.end(), ' ', '_');
    for (;;)
    {
        const std::string key = legacy ? std::string("volume.vca:/Master") : MakeKey(path);
        CQelPtr<CQelFloatSetting> setting(FindFloatSetting(*manager, key));
        if (!setting)
        {
            const float volume = std::clamp(handle->GetVolume(), 0.0f, 1.0f);
            setting =
                CQelPtr<CQelFloatSetting>(new CQelFloatSetting(key, localisationKey, volume, 0.1f, 0.0f, 1.0f, false));
            setting->SetValue(volume);
            manager->RegisterSetting(kAudioCategory, setting.Get(), 0);
        }
        if (linked && linked.Get() != setting.Get())
            linked->GetChangedCallbacks().RemoveByKey(handle);
        setting->GetChangedCallbacks().RemoveByKey(handle);
        setting->GetChangedCallbacks().Add(handle, [handle](CQelSetting* changed) {
            handle->SetVolume(static_cast<CQelFloatSetting*>(changed)->GetValue());
        });
        linked = CQelPtr<CQelSetting>(setting.Get());
        setting->GetChangedCallbacks().InvokeAll(setting.Get());
        if (!legacy)
            return;
        setting->GetChangedCallbacks().RemoveByKey(handle);
        linked = CQelPtr<CQelSetting>();
        manager->UnregisterSetting(kAudioCategory, setting.Get());
        legacy = false;
    }
}
}  // namespace

std::string GetVolumeSettingLabel(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    if (slash + 1 == path.size())
        return "Master";
    return path.substr(slash + 1);
}

void LinkVolumeSetting(CQelAudio2Bus* bus, CQelPtr<CQelSetting>& linked)
{
    LinkHandle(bus, linked);
}

void LinkVolumeSetting(CQelAudio2Vca* vca, CQelPtr<CQelSetting>& linked)
{
    LinkHandle(vca, linked);
}

// The handle remembers the setting it is linked to, so unlinking needs neither its path (which may no longer
// be readable) nor the settings manager.
void UnlinkVolumeSetting(const void* handle, CQelPtr<CQelSetting>& linked)
{
    if (!linked)
        return;
    linked->GetChangedCallbacks().RemoveByKey(handle);
    linked = CQelPtr<CQelSetting>();
}

// ---------------------------------------------------------------------------------------------------------------
// Buses and VCAs

namespace
{
std::string QueryPath(const NFmodStandIn::SBus* bus, const NFmodStandIn::SVca* vca)
{
    std::string buffer(2048, '\0');
    int32_t length = 0;
    auto ask = [&] {
        return bus ? bus->GetPath(buffer.data(), static_cast<int32_t>(buffer.size()), &length)
                   : vca->GetPath(buffer.data(), static_cast<int32_t>(buffer.size()), &length);
    };
    int32_t result = ask();
    if (result == NFmodStandIn::RESULT_TRUNCATED && length > static_cast<int32_t>(buffer.size()))
    {
        buffer.assign(static_cast<size_t>(length), '\0');
        result = ask();
    }
    if (result != NFmodStandIn::RESULT_OK || length < 1)
    {
        QEL_LOG_ERROR("QelAudio2: couldn't get path (%s).", GetFmodErrorText(result));
        return std::string();
    }
    buffer.resize(static_cast<size_t>(length - 1));
    return buffer;
}
}  // namespace

SBus::SBus(NFmodStandIn::SBus* bus) : m_Bus(bus)
{
}

SBus::~SBus()
{
    UnlinkVolumeSetting(static_cast<CQelAudio2Bus*>(this), m_LinkedSetting);
}

bool SBus::IsPaused()
{
    bool paused = false;
    const int32_t result = m_Bus->GetPaused(&paused);
    if (result != NFmodStandIn::RESULT_OK)
    {
        QEL_LOG_ERROR("QelAudio2: couldn't get bus paused state (%s).", GetFmodErrorText(result));
        return false;
    }
    return paused;
}

void SBus::SetPaused(bool paused)
{
    const int32_t result = m_Bus->SetPaused(paused);
    if (result != NFmodStandIn::RESULT_OK)
        QEL_LOG_ERROR("QelAudio2: couldn't set bus paused state (%s).", GetFmodErrorText(result));
}

bool SBus::IsMuted()
{
    bool muted = false;
    const int32_t result = m_Bus->GetMute(&muted);
    if (result != NFmodStandIn::RESULT_OK)
    {
        QEL_LOG_ERROR("QelAudio2: couldn't get bus muted state (%s).", GetFmodErrorText(result));
        return false;
    }
    return muted;
}

void SBus::SetMuted(bool muted)
{
    const int32_t result = m_Bus->SetMute(muted);
    if (result != NFmodStandIn::RESULT_OK)
        QEL_LOG_ERROR("QelAudio2: couldn't set bus muted state (%s).", GetFmodErrorText(result));
}

float SBus::GetVolume()
{
    float volume = 0.0f;
    const int32_t result = m_Bus->GetVolume(&volume);
    if (result != NFmodStandIn::RESULT_OK)
    {
        QEL_LOG_ERROR("QelAudio2: couldn't get bus volume (%s).", GetFmodErrorText(result));
        return 0.0f;
    }
    return volume;
}

void SBus::SetVolume(float volume)
{
    const int32_t result = m_Bus->SetVolume(volume);
    if (result != NFmodStandIn::RESULT_OK)
        QEL_LOG_ERROR("QelAudio2: couldn't set bus volume (%s).", GetFmodErrorText(result));
}

void SBus::StopAllEvents(int32_t stopMode)
{
    const int32_t result = m_Bus->StopAllEvents(stopMode);
    if (result != NFmodStandIn::RESULT_OK)
        QEL_LOG_ERROR("QelAudio2: couldn't stop all bus events (%s).", GetFmodErrorText(result));
}

std::string SBus::GetPath()
{
    return QueryPath(m_Bus, nullptr);
}

SVca::SVca(NFmodStandIn::SVca* vca) : m_Vca(vca)
{
}

SVca::~SVca()
{
    UnlinkVolumeSetting(static_cast<CQelAudio2Vca*>(this), m_LinkedSetting);
}

float SVca::GetVolume()
{
    float volume = 0.0f;
    const int32_t result = m_Vca->GetVolume(&volume);
    if (result != NFmodStandIn::RESULT_OK)
    {
        QEL_LOG_ERROR("QelAudio2: couldn't get vca volume (%s).", GetFmodErrorText(result));
        return 0.0f;
    }
    return volume;
}

void SVca::SetVolume(float volume)
{
    const int32_t result = m_Vca->SetVolume(volume);
    if (result != NFmodStandIn::RESULT_OK)
        QEL_LOG_ERROR("QelAudio2: couldn't set vca volume (%s).", GetFmodErrorText(result));
}

std::string SVca::GetPath()
{
    return QueryPath(nullptr, m_Vca);
}
}  // namespace NAudio2Fmod

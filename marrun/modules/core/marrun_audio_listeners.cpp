#include "marrun_audio_listeners.h"

#include "marrun_camera.h"
#include "marrun_core_registrations.h"
#include "qel_audio2.h"

#include <algorithm>

void AddAudioListener(TAudioListenerList& list, int32_t position, const SAudioListenerEntry& entry)
{
    list.Insert(std::clamp(position, 0, list.GetSize()), entry);
}

void UpdateAudioListeners(const TAudioListenerList& list)
{
    CQelAudio2* audio = GetAudio2Instance();
    if (!audio)
        return;
    for (const SAudioListenerEntry& entry : list)
    {
        if (entry.m_Camera)
            PlaceListenerFromCamera(*audio, entry);
        else if (entry.m_Function)
        {
            SAudio2PositionInfo info;
            entry.m_Function(info);
            audio->SetListenerPosition(entry.m_ListenerIndex, info);
        }
    }
}

void PlaceListenerFromCamera(CQelAudio2& audio, const SAudioListenerEntry& entry)
{
    const CMarrunCamera& camera = *entry.m_Camera;
    const CCamera& main = camera.GetMainCamera();
    const auto& view = main.m_View.m;
    SAudio2PositionInfo info;
    info.m_Position = main.m_Target;
    info.m_Forward = {view[0][2], view[1][2], view[2][2]};
    info.m_Up = {view[0][1], view[1][1], view[2][1]};

    const CQelArray<float>& steps = camera.GetSettings().m_ZoomSteps;
    const float first = steps[0];
    const float last = steps[steps.GetSize() - 1];
    // With a single zoom step (or steps that do not rise) the camera is always at its nearest: RANGE_MIN.
    float fraction = 0.0f;
    if (last > first)
    {
        const float distance = std::clamp((main.m_Position - main.m_Target).Length(), first, last);
        fraction = (distance - first) / (last - first);
    }
    info.m_Position.y += fraction * (NMarrunEars::RANGE_MAX - NMarrunEars::RANGE_MIN) + NMarrunEars::RANGE_MIN;
    audio.SetListenerPosition(entry.m_ListenerIndex, info);

    // Both copies start from the unshifted x.
    const float wrapWidth = camera.GetSettings().m_WrapWidth;
    const float x = info.m_Position.x;
    if (entry.m_MinusWrapListenerIndex >= 0)
    {
        info.m_Position.x = x - wrapWidth;
        audio.SetListenerPosition(entry.m_MinusWrapListenerIndex, info);
    }
    if (entry.m_PlusWrapListenerIndex >= 0)
    {
        info.m_Position.x = x + wrapWidth;
        audio.SetListenerPosition(entry.m_PlusWrapListenerIndex, info);
    }
}

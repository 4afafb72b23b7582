// Audio listeners placed every frame from map cameras (or filled by a function): the graphics parts of the
// in-game and map-editor idlers keep a list of entries and refresh it each frame.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <functional>

class CMarrunCamera;
class CQelAudio2;
struct SAudio2PositionInfo;

struct SAudioListenerEntry
{
    // Fills the listener's record when there is no camera.
    std::function<void(SAudio2PositionInfo&)> m_Function;
    CMarrunCamera* m_Camera = nullptr;  // not owned
    int32_t m_ListenerIndex = 0;
    // Listeners one wrap width toward negative and positive x; negative: none.
    int32_t m_MinusWrapListenerIndex = -1;
    int32_t m_PlusWrapListenerIndex = -1;
};

using TAudioListenerList = CQelArray<SAudioListenerEntry>;

// Inserts the entry in front of the position; a position past the end appends.
void AddAudioListener(TAudioListenerList& list, int32_t position, const SAudioListenerEntry& entry);
// Sets every entry's listeners on the process's audio instance; nothing without one.
void UpdateAudioListeners(const TAudioListenerList& list);
// The camera's look-at, raised by a height that grows with the zoom from RANGE_MIN at the first step to RANGE_MAX
// at the last, facing along the view.
void PlaceListenerFromCamera(CQelAudio2& audio, const SAudioListenerEntry& entry);

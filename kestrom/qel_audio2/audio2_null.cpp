#include "audio2_null.h"

namespace NAudio2Null
{
namespace
{
// Shared for the whole process and never freed; no handle is ever allocated.
CNullEvent s_Event;
CNullEventInfo s_EventInfo;
CNullBus s_Bus;
CNullVca s_Vca;
CNullBank s_Bank;
}  // namespace

CQelAudio2Bank* CNullContext::GetBank(const char*)
{
    return &s_Bank;
}
CQelAudio2Bus* CNullContext::GetBus(const char*)
{
    return &s_Bus;
}
CQelAudio2Vca* CNullContext::GetVca(const char*)
{
    return &s_Vca;
}
CQelAudio2EventInfo* CNullContext::GetEventInfo(const char*, bool)
{
    return &s_EventInfo;
}
CQelAudio2EventInfo* CNullEvent::GetEventInfo()
{
    return &s_EventInfo;
}
CQelAudio2Event* CNullEventInfo::CreateEvent()
{
    return &s_Event;
}
}  // namespace NAudio2Null

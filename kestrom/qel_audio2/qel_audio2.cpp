#include "qel_audio2.h"

namespace
{
CQelAudio2* s_Audio2Instance = nullptr;
}

void PlayOneShot(CQelAudio2EventInfo* info)
{
    CQelAudio2Event* event = info->CreateEvent();
    if (!event)
        return;
    event->Play();
    event->Release();
}

CQelAudio2* GetAudio2Instance()
{
    return s_Audio2Instance;
}

void SetAudio2Instance(CQelAudio2* instance)
{
    s_Audio2Instance = instance;
}

// Message popups that threads other than the interface's ask for; the interface takes them and shows them.
#pragma once

#include "containers/qel_array.h"

#include <atomic>
#include <cstdint>
#include <string>

struct SMarrunPopup
{
    std::string m_TitleKey;
    std::string m_DescriptionKey;
    std::string m_AcceptText;
    std::string m_DeclineText;
};

class CMarrunPopupQueue
{
public:
    void Push(const SMarrunPopup& popup);
    // Every waiting popup, oldest first; the queue is left empty.
    CQelArray<SMarrunPopup> TakeAll();
    int32_t GetSize();

private:
    std::atomic<uint32_t> m_Lock{0};
    CQelArray<SMarrunPopup> m_Popups;
};

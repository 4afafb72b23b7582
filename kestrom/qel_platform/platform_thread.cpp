#include "platform_thread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
// The processors of the process as the first pinned thread had them; 0 before any pin.
std::atomic<uint64_t> s_ProcessProcessors{0};
} // namespace

bool PlatformSetCurrentThreadName(const char* name)
{
    char shortName[PLATFORM_THREAD_NAME_MAX_BYTES + 1] = {};
    if (name)
    {
        size_t length = std::strlen(name);
        if (length > PLATFORM_THREAD_NAME_MAX_BYTES)
        {
            length = PLATFORM_THREAD_NAME_MAX_BYTES;
            // Back off over UTF-8 continuation bytes so the cut never splits a character.
            while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
                --length;
        }
        std::memcpy(shortName, name, length);
        shortName[length] = '\0';
    }
    return ::pthread_setname_np(::pthread_self(), shortName) == 0;
}

std::string PlatformGetCurrentThreadName()
{
    // The system's limit plus the zero; larger than needed costs nothing.
    char name[64] = {};
    if (::pthread_getname_np(::pthread_self(), name, sizeof(name)) != 0)
        return std::string();
    return std::string(name);
}

void PlatformSleepMilliseconds(int32_t milliseconds)
{
    if (milliseconds <= 0)
    {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool PlatformGetCurrentThreadAffinityMask(uint64_t& mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::pthread_getaffinity_np(::pthread_self(), sizeof(set), &set) != 0)
        return false;
    mask = 0;
    for (int processor = 0; processor < 64 && processor < CPU_SETSIZE; ++processor)
    {
        if (CPU_ISSET(processor, &set))
            mask |= uint64_t{1} << processor;
    }
    return true;
}

bool PlatformSetCurrentThreadAffinityMask(uint64_t mask)
{
    if (mask == 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int processor = 0; processor < 64; ++processor)
    {
        if ((mask >> processor) & 1)
            CPU_SET(processor, &set);
    }
    return ::pthread_setaffinity_np(::pthread_self(), sizeof(set), &set) == 0;
}

bool PlatformPinCurrentThread(uint64_t mask)
{
    uint64_t before = 0;
    if (!PlatformGetCurrentThreadAffinityMask(before))
        return false;
    uint64_t none = 0;
    s_ProcessProcessors.compare_exchange_strong(none, before);
    return PlatformSetCurrentThreadAffinityMask(mask);
}

void PlatformUseProcessProcessors()
{
    const uint64_t processors = s_ProcessProcessors.load();
    if (processors != 0)
        PlatformSetCurrentThreadAffinityMask(processors);
}

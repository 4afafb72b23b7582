#include "platform_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// A processor set sized for the machine: a fixed cpu_set_t only holds the first 1024, and a 64-bit mask only 64.
struct SProcessorSet
{
    cpu_set_t* m_Set = nullptr;
    size_t m_Bytes = 0;
};

// The processors of the process as the first pinned thread had them; null before any pin. Kept to the end of the
// process once published.
std::atomic<SProcessorSet*> s_ProcessProcessors{nullptr};

void FreeProcessorSet(SProcessorSet* set)
{
    if (!set)
        return;
    CPU_FREE(set->m_Set);
    delete set;
}

// The calling thread's processors; null when the system does not say.
SProcessorSet* ReadThreadProcessors()
{
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    int count = std::max<int>(CPU_SETSIZE, configured > 0 ? static_cast<int>(configured) : 0);
    // The kernel refuses a set smaller than its own; grow until it fits.
    for (int attempt = 0; attempt < 8; ++attempt, count *= 2)
    {
        cpu_set_t* set = CPU_ALLOC(count);
        if (!set)
            return nullptr;
        const size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        const int result = ::pthread_getaffinity_np(::pthread_self(), bytes, set);
        if (result == 0)
            return new SProcessorSet{set, bytes};
        CPU_FREE(set);
        if (result != EINVAL)
            return nullptr;
    }
    return nullptr;
}
}  // namespace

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
    if (!s_ProcessProcessors.load())
    {
        SProcessorSet* before = ReadThreadProcessors();
        if (!before)
            return false;
        SProcessorSet* none = nullptr;
        if (!s_ProcessProcessors.compare_exchange_strong(none, before))
            FreeProcessorSet(before);
    }
    return PlatformSetCurrentThreadAffinityMask(mask);
}

void PlatformUseProcessProcessors()
{
    // Only an atomic load and a system call: the crash handler calls this.
    if (const SProcessorSet* processors = s_ProcessProcessors.load())
        ::pthread_setaffinity_np(::pthread_self(), processors->m_Bytes, processors->m_Set);
}

CPlatformSpawnProcessors::CPlatformSpawnProcessors()
{
    if (!s_ProcessProcessors.load())
        return;
    m_Saved = ReadThreadProcessors();
    if (m_Saved)
        PlatformUseProcessProcessors();
}

CPlatformSpawnProcessors::~CPlatformSpawnProcessors()
{
    SProcessorSet* saved = static_cast<SProcessorSet*>(m_Saved);
    if (!saved)
        return;
    ::pthread_setaffinity_np(::pthread_self(), saved->m_Bytes, saved->m_Set);
    FreeProcessorSet(saved);
}

namespace
{
// As large as the installing thread's; a guard page below it turns an overflow of the handler into a plain fault.
constexpr size_t THREAD_CRASH_STACK_SIZE = 256 * 1024;

struct SThreadCrashStack
{
    void* m_Mapping = nullptr;
    size_t m_MappingSize = 0;
    stack_t m_Previous{};
};

thread_local SThreadCrashStack t_CrashStack;
}  // namespace

bool PlatformInstallThreadCrashStack()
{
    if (t_CrashStack.m_Mapping)
        return true;
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t guard = pageSize > 0 ? static_cast<size_t>(pageSize) : 4096;
    const size_t size = guard + THREAD_CRASH_STACK_SIZE;
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    if (mprotect(mapping, guard, PROT_NONE) != 0)
    {
        munmap(mapping, size);
        return false;
    }
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = THREAD_CRASH_STACK_SIZE;
    stack_t previous{};
    if (sigaltstack(&stack, &previous) != 0)
    {
        munmap(mapping, size);
        return false;
    }
    t_CrashStack.m_Mapping = mapping;
    t_CrashStack.m_MappingSize = size;
    t_CrashStack.m_Previous = previous;
    return true;
}

void PlatformReleaseThreadCrashStack()
{
    if (!t_CrashStack.m_Mapping)
        return;
    // The earlier stack (a sanitizer runtime keeps one a thread and frees it itself at thread end) or none.
    stack_t previous = t_CrashStack.m_Previous;
    previous.ss_flags &= ~SS_ONSTACK;
    if (previous.ss_flags & SS_DISABLE)
    {
        previous = stack_t{};
        previous.ss_flags = SS_DISABLE;
    }
    if (sigaltstack(&previous, nullptr) != 0)
        return;  // still in use: keep the mapping rather than free a stack being run on
    munmap(t_CrashStack.m_Mapping, t_CrashStack.m_MappingSize);
    t_CrashStack = SThreadCrashStack{};
}

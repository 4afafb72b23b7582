// Operating-system side of the engine's threads: names as debuggers and tools see them, sleeping.
#pragma once

#include <cstdint>
#include <string>

// The longest thread name the system keeps, in bytes without the terminating zero.
constexpr size_t PLATFORM_THREAD_NAME_MAX_BYTES = 15;

// Gives the calling thread its system name, cut to PLATFORM_THREAD_NAME_MAX_BYTES (never inside a UTF-8
// character). Returns false when the system refused it.
bool PlatformSetCurrentThreadName(const char* name);

// The calling thread's system name (empty when it cannot be read).
std::string PlatformGetCurrentThreadName();

// Suspends the calling thread for about the given time; 0 or less only yields.
void PlatformSleepMilliseconds(int32_t milliseconds);

// The processors the calling thread may run on, one bit each for the first 64; false when the system does not say.
// A new thread starts with its creator's set.
bool PlatformGetCurrentThreadAffinityMask(uint64_t& mask);
// Lets the calling thread run only on the processors of the mask (the first 64); false when the system refused.
bool PlatformSetCurrentThreadAffinityMask(uint64_t mask);

// Ties the calling thread to the processors of the mask. The processors it could use before count as the process's
// from the first pin on: a new thread here inherits its creator's tie, so threads started later take the process's
// processors again with PlatformUseProcessProcessors. False when the system refused.
bool PlatformPinCurrentThread(uint64_t mask);
// Lets the calling thread run on the process's processors (every one of them, also past the first 64); nothing while
// no thread was pinned. Safe in a signal handler.
void PlatformUseProcessProcessors();

// For the lifetime of the object the calling thread runs on the process's processors, then on its own set again:
// a child started meanwhile begins with the process's processors, before it could start threads of its own.
// Nothing while no thread was pinned.
class CPlatformSpawnProcessors
{
public:
    CPlatformSpawnProcessors();
    ~CPlatformSpawnProcessors();
    CPlatformSpawnProcessors(const CPlatformSpawnProcessors&) = delete;
    CPlatformSpawnProcessors& operator=(const CPlatformSpawnProcessors&) = delete;

private:
    void* m_Saved = nullptr;
};

// A guarded alternate signal stack for the calling thread, so that the crash handler can run when this thread
// overflows its own stack (the handler's stack otherwise only exists on the thread that installed it). Called at
// the start of each thread the engine starts; the thread's earlier alternate stack, if any, comes back with
// PlatformReleaseThreadCrashStack, which the thread calls before it ends. False when none could be set.
bool PlatformInstallThreadCrashStack();
void PlatformReleaseThreadCrashStack();

// Installs the calling thread's crash stack for the lifetime of the object.
class CPlatformThreadCrashStack
{
public:
    CPlatformThreadCrashStack() { PlatformInstallThreadCrashStack(); }
    ~CPlatformThreadCrashStack() { PlatformReleaseThreadCrashStack(); }
    CPlatformThreadCrashStack(const CPlatformThreadCrashStack&) = delete;
    CPlatformThreadCrashStack& operator=(const CPlatformThreadCrashStack&) = delete;
};

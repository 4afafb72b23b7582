#include "platform_signals.h"

#include <atomic>
#include <csignal>

namespace
{
// A lock-free atomic is the only kind of state a signal handler may touch.
std::atomic<bool> s_QuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
bool s_Installed = false;

extern "C" void OnQuitSignal(int)
{
    s_QuitRequested.store(true, std::memory_order_relaxed);
}
}  // namespace

void PlatformInstallQuitSignalHandlers()
{
    if (s_Installed)
        return;
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits start again; the frame step sees the flag on its next pass.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    s_Installed = true;
}

void PlatformRemoveQuitSignalHandlers()
{
    if (!s_Installed)
        return;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    s_Installed = false;
}

bool PlatformTakeQuitSignal()
{
    return s_QuitRequested.exchange(false, std::memory_order_relaxed);
}

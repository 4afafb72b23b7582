#include "game_interface_lock.h"

#include <atomic>

namespace
{
std::atomic<bool> s_InterfaceLockRequest{false};
}  // namespace

std::recursive_mutex& GetGameInterfaceMutex()
{
    static std::recursive_mutex* s_Mutex = new std::recursive_mutex;
    return *s_Mutex;
}

void SetInterfaceLockRequest(bool raised)
{
    s_InterfaceLockRequest.store(raised, std::memory_order_release);
}

bool IsInterfaceLockRequested()
{
    return s_InterfaceLockRequest.load(std::memory_order_acquire);
}

CInterfaceAndGameStateLock::CInterfaceAndGameStateLock(int32_t accessKind, const char* site)
    : m_Interface(GetInterfaceMutex()), m_GameState(accessKind, 1, site)
{
}

// The game's interface mutex: one process-wide recursive mutex that main-thread code takes before the game-state
// lock when it changes what the session thread reads under that lock (lock order: interface mutex, then game-state
// lock). The interface raises the lock request while it waits for it, and the daily update gives the mutex up for a
// moment at its yield points while the request is raised.
#pragma once

#include "marrun_gamestate.h"

#include <cstdint>
#include <mutex>

std::recursive_mutex& GetGameInterfaceMutex();

// Raised while a thread waits for the interface mutex to change game state on the interface side.
void SetInterfaceLockRequest(bool raised);
bool IsInterfaceLockRequested();

// Holds the interface mutex, then the game-state lock, and lets go of them in reverse.
class CInterfaceAndGameStateLock
{
public:
    // site: the caller's "file : line", a literal.
    CInterfaceAndGameStateLock(int32_t accessKind, const char* site);
    CInterfaceAndGameStateLock(const CInterfaceAndGameStateLock&) = delete;
    CInterfaceAndGameStateLock& operator=(const CInterfaceAndGameStateLock&) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_Interface;
    CGameStateLockGuard m_GameState;
};

#include "marrun_gamestate.h"

#include "log/qel_log.h"

#include <atomic>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;
constexpr uint32_t kLogDedicatedServer = 0x10008;

CMarrunDate& StartDate()
{
    static CMarrunDate date;
    return date;
}

struct SGameStarted
{
    bool m_Started = false;
    CQelCallbackList<void()> m_StartedCallbacks;
    CQelCallbackList<void()> m_EndedCallbacks;
};

SGameStarted& GameStarted()
{
    static SGameStarted state;
    return state;
}

// Written only by the thread that holds the mutex.
int32_t s_AccessKind = 0;
const char* s_AccessSite = "UNINITIALIZED";
// Written under the mutex but read without it from other threads.
std::atomic<bool> s_SharedHold{false};
int32_t s_AccessState = 0;
const char* s_AccessStateLabel = "";
thread_local int32_t t_ThreadExecutionFlag = 0;
std::atomic<std::recursive_mutex*> s_OwnedMutex{nullptr};
std::atomic<std::recursive_mutex*> s_OwnedInterfaceMutex{nullptr};

// The mutex registered by its owner, else the process-wide one.
std::recursive_mutex& OwnedOr(const std::atomic<std::recursive_mutex*>& owned, std::recursive_mutex& processWide)
{
    std::recursive_mutex* mutex = owned.load(std::memory_order_acquire);
    return mutex ? *mutex : processWide;
}
}

const CMarrunDate& GetGameStartDate()
{
    return StartDate();
}

void SetGameStartDate(const CMarrunDate& date)
{
    StartDate() = date;
}

CMarrunGameStateBase::CMarrunGameStateBase() : m_Date(GetGameStartDate()), m_Flags(0), m_GameSpeed(2)
{
    QEL_LOG(kLogMultiplayer, "[INFO] Creating gamestate");
    boost::uuids::random_generator generator;
    m_PlaythroughId = boost::uuids::to_string(generator());
}

CMarrunGameStateBase::~CMarrunGameStateBase()
{
    SGameStarted& started = GameStarted();
    if (started.m_Started)
    {
        started.m_Started = false;
        started.m_EndedCallbacks.InvokeAll();
    }
    QEL_LOG(kLogMultiplayer, "[INFO] Destroying gamestate");
}

void SetGameSpeed(CMarrunGameStateBase& gameState, int32_t speed)
{
    QEL_LOG(kLogDedicatedServer, "Changing game speed to: %d", speed);
    gameState.m_GameSpeed = speed;
}

void SetGameStarted()
{
    QEL_LOG(kLogDedicatedServer, "Setting game started: %s", "yes");
    SGameStarted& started = GameStarted();
    if (started.m_Started)
        return;
    started.m_Started = true;
    started.m_StartedCallbacks.InvokeAll();
}

bool IsGameStarted()
{
    return GameStarted().m_Started;
}

CQelCallbackList<void()>& GetGameStartedCallbacks()
{
    return GameStarted().m_StartedCallbacks;
}

CQelCallbackList<void()>& GetGameEndedCallbacks()
{
    return GameStarted().m_EndedCallbacks;
}

std::recursive_mutex& GetGameStateMutex()
{
    static std::recursive_mutex mutex;
    return OwnedOr(s_OwnedMutex, mutex);
}

void SetGameStateMutexOwner(std::recursive_mutex* mutex)
{
    s_OwnedMutex.store(mutex, std::memory_order_release);
}

std::recursive_mutex& GetInterfaceMutex()
{
    static std::recursive_mutex mutex;
    return OwnedOr(s_OwnedInterfaceMutex, mutex);
}

void SetInterfaceMutexOwner(std::recursive_mutex* mutex)
{
    s_OwnedInterfaceMutex.store(mutex, std::memory_order_release);
}

int32_t GetGameStateAccessKind()
{
    return s_AccessKind;
}

const char* GetGameStateAccessSite()
{
    return s_AccessSite;
}

bool IsGameStateSharedHold()
{
    return s_SharedHold.load();
}

int32_t GetThreadExecutionFlag()
{
    return t_ThreadExecutionFlag;
}

void SetThreadExecutionFlag(int32_t value)
{
    t_ThreadExecutionFlag = value;
}

void SetGameStateAccessState(int32_t state, const char* label)
{
    s_AccessState = state;
    s_AccessStateLabel = label;
}

int32_t GetGameStateAccessState()
{
    return s_AccessState;
}

CGameStateLockGuard::CGameStateLockGuard(int32_t accessKind, int32_t threadValue, const char* site)
    : m_Mutex(&GetGameStateMutex()), m_Locked(false), m_AccessKind(&s_AccessKind), m_NewKind(accessKind),
      m_SavedKind(0), m_Site(&s_AccessSite), m_NewSite(site), m_SavedSite(nullptr),
      m_ThreadFlag(&t_ThreadExecutionFlag), m_SavedThreadFlag(0), m_ThreadFlagArmed(false), m_SharedHold(&s_SharedHold),
      m_SavedSharedHold(false), m_SharedHoldArmed(false)
{
    m_Mutex->lock();
    m_Locked = true;
    m_SavedKind = *m_AccessKind;
    *m_AccessKind = m_NewKind;
    m_SavedSite = *m_Site;
    *m_Site = m_NewSite;
    m_SavedThreadFlag = *m_ThreadFlag;
    *m_ThreadFlag = threadValue;
    m_ThreadFlagArmed = true;
    m_SavedSharedHold = m_SharedHold->load();
    m_SharedHold->store(m_SavedSharedHold || accessKind == GAME_STATE_ACCESS_INTERFACE);
    m_SharedHoldArmed = true;
}

CGameStateLockGuard::~CGameStateLockGuard()
{
    if (m_SharedHoldArmed)
        m_SharedHold->store(m_SavedSharedHold);
    if (m_ThreadFlagArmed)
        *m_ThreadFlag = m_SavedThreadFlag;
    *m_Site = m_SavedSite;
    *m_AccessKind = m_SavedKind;
    if (m_Locked)
        m_Mutex->unlock();
}

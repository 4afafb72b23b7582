// The part of the game state every game on the shared library has, and the lock through which the interface
// side (kind 1) and the command side (kind 2) take the game state.
#pragma once

#include "containers/qel_callback_list.h"
#include "marrun_date.h"
#include "parser/persistent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

constexpr int32_t GAME_STATE_ACCESS_INTERFACE = 1;
constexpr int32_t GAME_STATE_ACCESS_COMMAND = 2;

// The date every new game state starts from (the define NGame START_DATE once the defines are read).
const CMarrunDate& GetGameStartDate();
void SetGameStartDate(const CMarrunDate& date);

class CMarrunGameStateBase : public CPersistent
{
public:
    CMarrunGameStateBase();
    ~CMarrunGameStateBase() override = 0;

    const CMarrunDate& GetDate() const { return m_Date; }
    CMarrunDate& GetDate() { return m_Date; }
    const std::string& GetPlaythroughId() const { return m_PlaythroughId; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    int32_t GetGameSpeed() const { return m_GameSpeed; }
    // Whether the running game came from a save rather than a new start.
    bool IsLoadedFromSave() const { return m_LoadedFromSave; }
    void SetLoadedFromSave(bool loaded) { m_LoadedFromSave = loaded; }
    // The checksum of the game's modifiers, compared between machines; the game overrides it.
    virtual uint32_t GetModifierChecksum() const { return 0; }

protected:
    friend void SetGameSpeed(CMarrunGameStateBase& gameState, int32_t speed);

    CMarrunDate m_Date;
    std::string m_PlaythroughId;
    uint32_t m_Flags;
    int32_t m_GameSpeed;
    bool m_LoadedFromSave = false;
};

// Logs the change to the dedicated-server output and stores the speed.
void SetGameSpeed(CMarrunGameStateBase& gameState, int32_t speed);
// Every call is logged; the game-started callbacks run once per game.
void SetGameStarted();
bool IsGameStarted();
CQelCallbackList<void()>& GetGameStartedCallbacks();
CQelCallbackList<void()>& GetGameEndedCallbacks();

// The mutex behind the lock: the application's while one is registered, else a process-wide one (tools and tests
// without an application).
std::recursive_mutex& GetGameStateMutex();
// The application registers the mutex it owns for its lifetime; null goes back to the process-wide one.
void SetGameStateMutexOwner(std::recursive_mutex* mutex);
// The interface mutex, taken before the game-state lock by main-thread code that changes what other threads read
// under that lock: the game's while one is registered, else a process-wide one.
std::recursive_mutex& GetInterfaceMutex();
// The game registers its interface mutex for its lifetime; null goes back to the process-wide one.
void SetInterfaceMutexOwner(std::recursive_mutex* mutex);
// Process-wide state of the lock.
int32_t GetGameStateAccessKind();
// "file : line" of the innermost guard's caller, "UNINITIALIZED" before the first.
const char* GetGameStateAccessSite();
// Read by other threads (the player list) without the lock.
bool IsGameStateSharedHold();
// 1 while this thread runs synchronised game logic and may change game objects directly.
int32_t GetThreadExecutionFlag();
void SetThreadExecutionFlag(int32_t value);
// Load stages of the save manager: 0 destroyed, 3 initialised; the label says who set it.
void SetGameStateAccessState(int32_t state, const char* label);
int32_t GetGameStateAccessState();

class CGameStateLockGuard
{
public:
    // site: the caller's "file : line"; must outlive the guard (a literal in practice).
    CGameStateLockGuard(int32_t accessKind, int32_t threadValue, const char* site);
    ~CGameStateLockGuard();
    CGameStateLockGuard(const CGameStateLockGuard&) = delete;
    CGameStateLockGuard& operator=(const CGameStateLockGuard&) = delete;

private:
    std::recursive_mutex* m_Mutex;
    bool m_Locked;
    int32_t* m_AccessKind;
    int32_t m_NewKind;
    int32_t m_SavedKind;
    const char** m_Site;
    const char* m_NewSite;
    const char* m_SavedSite;
    int32_t* m_ThreadFlag;
    int32_t m_SavedThreadFlag;
    bool m_ThreadFlagArmed;
    std::atomic<bool>* m_SharedHold;
    bool m_SavedSharedHold;
    bool m_SharedHoldArmed;
};

#define MARRUN_GAME_STATE_SITE_TEXT2(file, line) file " : " #line
#define MARRUN_GAME_STATE_SITE_TEXT(file, line) MARRUN_GAME_STATE_SITE_TEXT2(file, line)
// The guard's site text of the calling line.
#define MARRUN_GAME_STATE_SITE MARRUN_GAME_STATE_SITE_TEXT(__FILE__, __LINE__)

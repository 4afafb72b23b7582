// The application object every game on the shared library derives from: the kind of the current idler and the
// operations that switch to each kind, the players with the local player id, the game-state mutex, the savegame
// manager, the social object and the developer command "map_editor".
#pragma once

#include "marrun_players.h"
#include "marrun_popup_queue.h"
#include "qel_application.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CFile;
class CMarrunMessageQueue;
class CMarrunSaveGameManagerBase;
class CMarrunSocial;
class CMarrunSocialRequestQueue;
class CMarrunMainView;
class CMarrunMapGraphics;
class CMarrunPlayable;
struct SMarrunHostOptions;
struct SMarrunServerEntry;
class CQelGameSetup;

// Kinds of idler, set by the switching operations before the switch is requested.
constexpr int32_t MARRUN_IDLER_FRONTEND = 0;
constexpr int32_t MARRUN_IDLER_NEW_GAME = 1;
constexpr int32_t MARRUN_IDLER_LOAD_SAVEGAME = 2;
constexpr int32_t MARRUN_IDLER_JOIN_SERVER = 3;
constexpr int32_t MARRUN_IDLER_INGAME = 4;
constexpr int32_t MARRUN_IDLER_NONE = 6;
constexpr int32_t MARRUN_IDLER_MAP_EDITOR = 7;

class CMarrunApplication : public CApplication
{
public:
    CMarrunApplication(const std::string& name, const SApplicationModeFlags& modeFlags,
                       const std::string& versionName = "TestVersion");
    ~CMarrunApplication() override;

    // The engine's Init, then a new social object and, once per process, the "map_editor" command.
    void Init() override;
    // The current idler's logic and graphics updates, then the friends list drops its finished entries.
    void UpdateApplication() override;

    // Called first when the session sets the local machine id.
    virtual void OnLocalMachineChange() {}
    // A machine that lost its session carries on alone: the game rebuilds here what a client does not keep (the
    // computer players' data).
    virtual void TakeOverGame() {}
    virtual void GoToFrontEnd() = 0;
    virtual void StartNewGame(std::unique_ptr<SMarrunHostOptions> options) = 0;
    virtual void LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options) = 0;
    // The password is never printed or logged.
    virtual void JoinServer(const std::string& address, const std::string& password) = 0;
    virtual void JoinServerEntry(const SMarrunServerEntry& entry, const std::string& password) = 0;
    virtual void StartGame(CQelGameSetup* setup) = 0;
    virtual void GoToMapEditor() {}
    virtual CMarrunMapGraphics* GetMapGraphics() = 0;
    // Null unless the kind is in game.
    virtual CMarrunMainView* GetMainView() = 0;

    int32_t GetIdlerKind() const { return m_IdlerKind; }

    // Takes the player; the list is changed under the game-state mutex.
    void AddPlayer(CMarrunPlayer* player, bool makeLocal);
    bool IsControlledByPlayer(const CMarrunPlayable& playable);

    // For reading. Skips the mutex while an interface-side game-state guard is active, because the holder of
    // that guard already holds the mutex and code working for it reads without locking. Pair every call with
    // UnlockPlayerList on the same thread.
    CMarrunPlayers& LockPlayerList();
    // Always locks.
    CMarrunPlayers& LockPlayerListForWrite();
    // Undoes the matching lock call of this thread; an unmatched call is logged and does nothing.
    void UnlockPlayerList();

    std::recursive_mutex& GetGameStateMutex() { return m_GameStateMutex; }
    CMarrunSaveGameManagerBase* GetSaveGameManager() const { return m_SaveGameManager.get(); }
    // Takes the manager, deleting an earlier one.
    void SetSaveGameManager(std::unique_ptr<CMarrunSaveGameManagerBase> manager);
    CMarrunSocial* GetSocial() const { return m_Social.get(); }
    CMarrunSocialRequestQueue& GetSocialRequestQueue() { return *m_SocialRequestQueue; }
    // Popups of the multiplayer code, queued from the session thread for the interface.
    CMarrunPopupQueue& GetMultiplayerPopupQueue() { return m_MultiplayerPopups; }
    // The messages for the player; the front-end and in-game idler logics process it once per frame.
    CMarrunMessageQueue& GetMessageQueue() { return *m_MessageQueue; }

protected:
    void SetIdlerKind(int32_t kind) { m_IdlerKind = kind; }

private:
    std::unique_ptr<CMarrunSaveGameManagerBase> m_SaveGameManager;
    int32_t m_IdlerKind = MARRUN_IDLER_NONE;
    std::unique_ptr<CMarrunSocial> m_Social;
    // Before the players, which keep a pointer to it.
    std::recursive_mutex m_GameStateMutex;
    CMarrunPlayers m_Players;
    std::unique_ptr<CMarrunSocialRequestQueue> m_SocialRequestQueue;
    CMarrunPopupQueue m_MultiplayerPopups;
    std::unique_ptr<CMarrunMessageQueue> m_MessageQueue;
};

// The application object when it is a CMarrunApplication, else null.
CMarrunApplication* GetMarrunApplication();

// Scoped read hold of the player list (LockPlayerList and UnlockPlayerList); holds nothing without an application.
class CMarrunPlayerListReadLock
{
public:
    explicit CMarrunPlayerListReadLock(CMarrunApplication* application);
    ~CMarrunPlayerListReadLock();
    CMarrunPlayerListReadLock(const CMarrunPlayerListReadLock&) = delete;
    CMarrunPlayerListReadLock& operator=(const CMarrunPlayerListReadLock&) = delete;

    // Null without an application.
    CMarrunPlayers* GetPlayers() const { return m_Players; }

private:
    CMarrunApplication* m_Application;
    CMarrunPlayers* m_Players;
};

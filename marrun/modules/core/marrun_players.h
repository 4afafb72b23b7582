// The participants of a game session: the local user and the remote machines, each controlling a playable (the
// object a player plays) and possibly observing another.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <mutex>
#include <string>

// The object a player plays.
class CMarrunPlayable
{
public:
    virtual ~CMarrunPlayable() = default;
    virtual int32_t GetPlayableId() const = 0;
};

// Where a player's playable is looked up by index.
class CMarrunPlayableContainer
{
public:
    virtual ~CMarrunPlayableContainer() = default;
    // Null when the index names no playable.
    virtual const CMarrunPlayable* GetPlayableAt(int32_t index) const = 0;
};

// Stands for "no playable". Its id is -1, which FindByPlayable never matches.
class CMarrunPlayableNullObject : public CMarrunPlayable
{
public:
    int32_t GetPlayableId() const override { return -1; }
};

// The shared null playable, made on first use.
const CMarrunPlayable& GetNullPlayable();

constexpr uint16_t MARRUN_PLAYER_FLAG_PREFERRED = 1u << 0;
constexpr uint16_t MARRUN_PLAYER_FLAG_READY = 1u << 1;
constexpr uint16_t MARRUN_PLAYER_FLAG_HOST = 1u << 4;
constexpr uint16_t MARRUN_PLAYER_FLAG_OBSERVER = 1u << 5;
// The player has arrived in the game.
constexpr uint16_t MARRUN_PLAYER_FLAG_HERE = 1u << 6;
constexpr uint16_t MARRUN_PLAYER_FLAG_DONE_REPLAYING = 1u << 7;

class CMarrunPlayerBase
{
public:
    CMarrunPlayerBase(const std::string& name, int32_t id);
    CMarrunPlayerBase(const CMarrunPlayerBase&) = delete;
    CMarrunPlayerBase& operator=(const CMarrunPlayerBase&) = delete;
    virtual ~CMarrunPlayerBase() = 0;

    std::string m_Name;
    std::string m_SecondName;
    uint16_t m_Flags;
    const CMarrunPlayableContainer* m_PlayableSource;
    int32_t m_PlayableIndex;
    const CMarrunPlayableContainer* m_ObservedSource;
    int32_t m_ObservedIndex;
    // The machine id of the player's machine.
    int32_t m_Id;
    // The game tick the player has reached.
    int32_t m_Tick;
};

class CMarrunPlayer : public CMarrunPlayerBase
{
public:
    using CMarrunPlayerBase::CMarrunPlayerBase;
    ~CMarrunPlayer() override;
};

// The controlled playable, or the null playable when there is none.
const CMarrunPlayable& GetPlayable(const CMarrunPlayerBase& player);
const CMarrunPlayable& GetObservedPlayable(const CMarrunPlayerBase& player);

// The data of the "player_left" idler event; it lives for the duration of the event.
struct SMarrunPlayerLeftData
{
    std::string m_Name;
    int32_t m_PlayableId;
};

// The player list. Readers hold the list's mutex (CMarrunApplication::LockPlayerList); the operations that change
// the list take the mutex themselves, which is recursive, so callers that already hold it may call them too.
class CMarrunPlayers
{
public:
    explicit CMarrunPlayers(std::recursive_mutex& mutex) : m_Mutex(&mutex) {}
    CMarrunPlayers(const CMarrunPlayers&) = delete;
    CMarrunPlayers& operator=(const CMarrunPlayers&) = delete;
    // Deletes the players still held.
    ~CMarrunPlayers();

    // Takes the player; with makeLocal its id becomes the local player id.
    void Add(CMarrunPlayer* player, bool makeLocal);
    // The player preferred (flag bit 0) among those controlling the playable, else the first; null for -1.
    CMarrunPlayer* FindByPlayable(int32_t playableId) const;
    // The first player with that id, or null.
    CMarrunPlayer* FindById(int32_t id) const;
    // Posts "player_left" to the current idler and deletes the player; false when it is not in the list.
    bool RemovePlayer(CMarrunPlayer* player);
    // No "player_left" events.
    void DeleteAllPlayers();
    // Posts "player_left" for each player removed; the local player stays.
    void DeleteAllPlayersExceptLocal();
    void SetLocalPlayerId(int32_t newId);

    int32_t GetLocalPlayerId() const { return m_LocalPlayerId; }
    int32_t GetSize() const { return m_Players.GetSize(); }
    CMarrunPlayer* GetAt(int32_t index) const { return m_Players[index]; }
    const CQelArray<CMarrunPlayer*>& GetPlayers() const { return m_Players; }

private:
    void RemoveAt(int32_t index, bool postEvent);

    CQelArray<CMarrunPlayer*> m_Players;
    int32_t m_LocalPlayerId = 0;
    std::recursive_mutex* m_Mutex;
};

#include "marrun_players.h"

#include "log/qel_log.h"
#include "marrun_idler.h"

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;
}

const CMarrunPlayable& GetNullPlayable()
{
    static const CMarrunPlayableNullObject nullPlayable;
    return nullPlayable;
}

CMarrunPlayerBase::CMarrunPlayerBase(const std::string& name, int32_t id)
    : m_Name(name), m_SecondName(name), m_Flags(MARRUN_PLAYER_FLAG_PREFERRED | (1u << 2)), m_PlayableSource(nullptr),
      m_PlayableIndex(-1), m_ObservedSource(nullptr), m_ObservedIndex(-1), m_Id(id), m_Tick(0)
{
}

CMarrunPlayerBase::~CMarrunPlayerBase() = default;

CMarrunPlayer::~CMarrunPlayer() = default;

namespace
{
// A container that has no playable at the index counts as no playable.
const CMarrunPlayable& PlayableIn(const CMarrunPlayableContainer* source, int32_t index)
{
    if (!source)
        return GetNullPlayable();
    const CMarrunPlayable* playable = source->GetPlayableAt(index);
    return playable ? *playable : GetNullPlayable();
}

int32_t IndexOfPlayer(const CQelArray<CMarrunPlayer*>& players, const CMarrunPlayer* player)
{
    for (int32_t index = 0; index < players.GetSize(); ++index)
    {
        if (players[index] == player)
            return index;
    }
    return -1;
}
}  // namespace

const CMarrunPlayable& GetPlayable(const CMarrunPlayerBase& player)
{
    return PlayableIn(player.m_PlayableSource, player.m_PlayableIndex);
}

const CMarrunPlayable& GetObservedPlayable(const CMarrunPlayerBase& player)
{
    return PlayableIn(player.m_ObservedSource, player.m_ObservedIndex);
}

CMarrunPlayers::~CMarrunPlayers()
{
    for (CMarrunPlayer* player : m_Players)
        delete player;
}

void CMarrunPlayers::Add(CMarrunPlayer* player, bool makeLocal)
{
    if (!player)
    {
        QEL_LOG(kLogMultiplayer, "[ERROR] Tried to add a null player");
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    if (makeLocal)
        m_LocalPlayerId = player->m_Id;
    m_Players.Add(player);
}

CMarrunPlayer* CMarrunPlayers::FindByPlayable(int32_t playableId) const
{
    if (playableId == -1)
        return nullptr;
    CMarrunPlayer* first = nullptr;
    for (CMarrunPlayer* player : m_Players)
    {
        if (GetPlayable(*player).GetPlayableId() != playableId)
            continue;
        if (player->m_Flags & MARRUN_PLAYER_FLAG_PREFERRED)
            return player;
        if (!first)
            first = player;
    }
    return first;
}

CMarrunPlayer* CMarrunPlayers::FindById(int32_t id) const
{
    for (CMarrunPlayer* player : m_Players)
    {
        if (player->m_Id == id)
            return player;
    }
    return nullptr;
}

void CMarrunPlayers::RemoveAt(int32_t index, bool postEvent)
{
    CMarrunPlayer* player = m_Players[index];
    if (postEvent)
    {
        SMarrunPlayerLeftData data{player->m_Name, GetPlayable(*player).GetPlayableId()};
        if (CMarrunIdler* idler = GetCurrentMarrunIdler())
            idler->PostIdlerEvent(MARRUN_EVENT_PLAYER_LEFT, player->m_Id, &data);
    }
    // Found again: a listener of the event may have changed the list.
    const int32_t current = IndexOfPlayer(m_Players, player);
    if (current < 0)
        return;
    m_Players.EraseAt(current);
    delete player;
}

bool CMarrunPlayers::RemovePlayer(CMarrunPlayer* player)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    const int32_t index = IndexOfPlayer(m_Players, player);
    if (index < 0)
        return false;
    const int32_t id = player->m_Id;
    RemoveAt(index, true);
    if (id == m_LocalPlayerId)
        m_LocalPlayerId = 0;
    return true;
}

void CMarrunPlayers::DeleteAllPlayers()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    QEL_LOG_DEBUG("CMarrunPlayers:::DeleteAllPlayers - #%d players", m_Players.GetSize());
    for (CMarrunPlayer* player : m_Players)
        delete player;
    m_Players.Clear();
    m_LocalPlayerId = 0;
}

void CMarrunPlayers::DeleteAllPlayersExceptLocal()
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    QEL_LOG_DEBUG("CMarrunPlayers:::DeleteAllPlayersExceptLocal - #%d players", m_Players.GetSize());
    int32_t index = 0;
    while (index < m_Players.GetSize())
    {
        if (m_Players[index]->m_Id == m_LocalPlayerId)
        {
            ++index;
            continue;
        }
        RemoveAt(index, true);
    }
}

void CMarrunPlayers::SetLocalPlayerId(int32_t newId)
{
    std::lock_guard<std::recursive_mutex> lock(*m_Mutex);
    CMarrunPlayer* local = FindById(m_LocalPlayerId);
    if (!local)
    {
        QEL_LOG(kLogMultiplayer, "[ERROR] Tried to update local player ID for non-existent player: %d", newId);
        return;
    }
    QEL_LOG(kLogMultiplayer, "[INFO] Changing local player ID from: %d to: %d", m_LocalPlayerId, newId);
    local->m_Id = newId;
    m_LocalPlayerId = newId;
}

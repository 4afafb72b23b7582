#include "source/serverbrowser.h"

#include "marrun_application.h"
#include "marrun_idler.h"
#include "marrun_session_log.h"
#include "qel_application.h"
#include "qel_connect_arguments.h"
#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_localize.h"
#include "qel_matchmaking.h"
#include "source/multiplayer.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace
{
// The incoming list of the program: the matchmaking's callbacks fill it, the browsers' updates take it over.
struct SIncomingServers
{
    std::mutex m_Mutex;
    CQelArray<SMarrunServerEntry> m_Entries;
    std::atomic<bool> m_Changed{false};
};

SIncomingServers& GetIncoming()
{
    static SIncomingServers s_Incoming;
    return s_Incoming;
}

// Byte strings: the first differing byte as unsigned, then the shorter first.
int32_t CompareBytes(const std::string& first, const std::string& second)
{
    return first.compare(second);
}

int32_t CompareEntries(const SMarrunServerEntry& first, const SMarrunServerEntry& second, EMarrunServerSortKey key)
{
    switch (key)
    {
    case EMarrunServerSortKey::Name: return CompareBytes(first.m_Name, second.m_Name);
    case EMarrunServerSortKey::Version: return CompareBytes(first.m_Version, second.m_Version);
    case EMarrunServerSortKey::Players:
        return first.m_Players < second.m_Players ? -1 : (first.m_Players > second.m_Players ? 1 : 0);
    case EMarrunServerSortKey::Password:
        return static_cast<int32_t>(first.m_HasPassword) - static_cast<int32_t>(second.m_HasPassword);
    case EMarrunServerSortKey::Status: return CompareBytes(first.m_StatusText, second.m_StatusText);
    }
    return 0;
}

// Drops the entries that fail the test: the last entry takes a dropped one's place and the scan stays there.
template <typename TDrop>
void DropEntries(CQelArray<SMarrunServerEntry>& entries, TDrop drop)
{
    int32_t index = 0;
    while (index < entries.GetSize())
    {
        if (!drop(entries[index]))
        {
            ++index;
            continue;
        }
        entries[index] = entries[entries.GetSize() - 1];
        entries.EraseAt(entries.GetSize() - 1);
    }
}
}  // namespace

bool ContainsIgnoringCase(const char* text, const char* part)
{
    if (!text || !part || !*text)
        return false;
    for (const char* start = text; *start; ++start)
    {
        const char* cursor = start;
        const char* wanted = part;
        while (*wanted)
        {
            // The text ran out: no later start can match either.
            if (!*cursor)
                return false;
            const unsigned char have = static_cast<unsigned char>(*cursor);
            const unsigned char want = static_cast<unsigned char>(*wanted);
            if (have != want && std::tolower(have) != std::tolower(want))
                break;
            ++cursor;
            ++wanted;
        }
        if (!*wanted)
            return true;
    }
    return false;
}

std::string GetServerStatusText(int32_t status)
{
    switch (status)
    {
    case MATCHMAKING_STATUS_LOBBY: return LocalizeKey("MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_LOBBY");
    case MATCHMAKING_STATUS_IN_GAME: return LocalizeKey("MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_IN_GAME");
    case 0:
    case 3: return LocalizeKey("MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_UNKNOWN");
    default: return std::string();
    }
}

int32_t GetIncomingServerCount()
{
    SIncomingServers& incoming = GetIncoming();
    std::lock_guard<std::mutex> lock(incoming.m_Mutex);
    return incoming.m_Entries.GetSize();
}

CMarrunServerBrowser::CMarrunServerBrowser() = default;

CMarrunServerBrowser::~CMarrunServerBrowser()
{
    RemoveCallbacks();
}

void CMarrunServerBrowser::SetCallbacks()
{
    if (!m_CallbacksRemoved)
        return;
    m_CallbacksRemoved = false;
    MARRUN_MP_INFO("Setting callbacks to matchmaking interface");
    IMatchmakingContext* matchmaking = GetPlatformMatchmaking();
    if (!matchmaking)
        return;
    SMatchmakingServerListCallbacks callbacks;
    callbacks.m_UserValue = this;
    callbacks.m_OnServerAdded = &OnServerAdded;
    callbacks.m_OnRefreshDone = &OnRefreshDone;
    callbacks.m_OnLobbyJoinRequested = &OnLobbyJoinRequested;
    matchmaking->SetServerListCallbacks(callbacks);
}

void CMarrunServerBrowser::RemoveCallbacks()
{
    if (m_CallbacksRemoved)
        return;
    m_CallbacksRemoved = true;
    MARRUN_MP_INFO("Removing callbacks to matchmaking interface");
    if (IMatchmakingContext* matchmaking = GetPlatformMatchmaking())
        matchmaking->SetServerListCallbacks(SMatchmakingServerListCallbacks());
    m_ChangeCallback = nullptr;
}

void CMarrunServerBrowser::Refresh()
{
    SetCallbacks();
    SIncomingServers& incoming = GetIncoming();
    {
        std::lock_guard<std::mutex> lock(incoming.m_Mutex);
        incoming.m_Entries.Clear();
        incoming.m_Changed.store(false);
    }
    CApplication* application = GetApplication();
    std::string version;
    if (IsFilterSet(MARRUN_SERVER_FILTER_SAME_VERSION) && application)
        version = application->GetApplicationChecksumText();
    m_Entries.Clear();
    IMatchmakingContext* matchmaking = GetPlatformMatchmaking();
    if (!matchmaking)
        return;
    SMatchmakingServerListRequest request;
    request.m_RequireFreeSlots = !IsFilterSet(MARRUN_SERVER_FILTER_FULL);
    request.m_RequirePlayers = !IsFilterSet(MARRUN_SERVER_FILTER_EMPTY);
    request.m_IncludePasswordProtected = IsFilterSet(MARRUN_SERVER_FILTER_HAS_PASSWORD);
    request.m_Version = version;
    request.m_ApplicationName = application ? application->GetName() : std::string();
    matchmaking->RefreshServers(request);
}

void CMarrunServerBrowser::OnServerAdded(void* browser, const SMatchmakingServerRecord& record)
{
    SMarrunServerEntry entry;
    entry.m_Name = record.m_Name;
    entry.m_Version = record.m_Version;
    entry.m_Players = record.m_Members;
    entry.m_MaxPlayers = static_cast<uint32_t>(record.m_MemberLimit);
    entry.m_HasPassword = record.m_HasPassword;
    entry.m_Address = record.m_Address;
    entry.m_StatusText = GetServerStatusText(record.m_Status);
    SIncomingServers& incoming = GetIncoming();
    std::lock_guard<std::mutex> lock(incoming.m_Mutex);
    MARRUN_MP_INFO("MatchmakingRefreshServersAddCallback: %s", entry.m_Name.c_str());
    incoming.m_Entries.Add(entry);
    incoming.m_Changed.store(true);
}

void CMarrunServerBrowser::OnRefreshDone(void* browser)
{
    MARRUN_MP_INFO("MatchmakingRefreshServersDoneCallback");
}

void CMarrunServerBrowser::OnLobbyJoinRequested(void* browser, uint64_t lobbyId)
{
    SMarrunServerEntry entry;
    entry.m_Address.m_Kind = NET_ADDRESS_LOBBY;
    entry.m_Address.m_Id = lobbyId;
    if (CMarrunApplication* application = GetMarrunApplication())
        application->JoinServerEntry(entry, std::string());
}

void CMarrunServerBrowser::OnConnectRequested(const std::string& connectText)
{
    SQelConnectRequest request;
    ParseConnectArguments(connectText, request);
    SMarrunServerEntry entry;
    entry.m_Address = request.m_Address;
    if (CMarrunApplication* application = GetMarrunApplication())
        application->JoinServerEntry(entry, request.m_Password);
}

void CMarrunServerBrowser::Update()
{
    SIncomingServers& incoming = GetIncoming();
    if (!incoming.m_Changed.load())
        return;
    {
        std::lock_guard<std::mutex> lock(incoming.m_Mutex);
        m_Entries = incoming.m_Entries;
        incoming.m_Changed.store(false);
    }
    if (!IsFilterSet(MARRUN_SERVER_FILTER_EMPTY))
        DropEntries(m_Entries, [](const SMarrunServerEntry& entry) { return entry.m_Players == 0; });
    if (!IsFilterSet(MARRUN_SERVER_FILTER_FULL))
        DropEntries(m_Entries, [](const SMarrunServerEntry& entry) {
            return entry.m_Players >= 0 && static_cast<uint32_t>(entry.m_Players) >= entry.m_MaxPlayers;
        });
    if (!m_FilterText.empty())
        DropEntries(m_Entries, [this](const SMarrunServerEntry& entry) {
            return !ContainsIgnoringCase(entry.m_Name.c_str(), m_FilterText.c_str());
        });
    SortBy(m_SortKey, m_Descending);
    if (m_ChangeCallback)
        m_ChangeCallback();
}

void CMarrunServerBrowser::SortBy(EMarrunServerSortKey key, bool descending)
{
    m_SortKey = key;
    m_Descending = descending;
    std::vector<SMarrunServerEntry> sorted(m_Entries.begin(), m_Entries.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [key, descending](const SMarrunServerEntry& first, const SMarrunServerEntry& second) {
                         const int32_t order = CompareEntries(first, second, key);
                         return descending ? order > 0 : order < 0;
                     });
    m_Entries.Clear();
    for (SMarrunServerEntry& entry : sorted)
        m_Entries.Add(std::move(entry));
}

void CMarrunServerBrowser::Join(const SMarrunServerEntry& entry)
{
    SMarrunServerEntry join;
    join.m_Address = entry.m_Address;
    if (CMarrunIdler* idler = GetCurrentMarrunIdler())
        idler->PostIdlerEvent(MARRUN_EVENT_JOIN_SERVER_MESSAGE, 0, &join);
}

void CMarrunServerBrowser::ToggleFilter(int32_t bit)
{
    m_Filters ^= bit;
    Refresh();
}

void CMarrunServerBrowser::SetFilterText(const std::string& text)
{
    m_FilterText = text;
    Refresh();
}

// Matchmaking: how a host makes its game known and how a joining machine finds the host's transport address. The
// back end of this platform keeps each announced game as a record in a folder the processes of one machine share.
#pragma once

#include "qel_net_address.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQelStringSetting;
template <typename T>
class CQelPtr;

// Status values of an announced game.
constexpr int32_t MATCHMAKING_STATUS_LOBBY = 1;
constexpr int32_t MATCHMAKING_STATUS_IN_GAME = 2;

// What a host tells the matchmaking about its game. The password itself is never part of it: only whether one is
// needed.
struct SMatchmakingAnnouncement
{
    uint32_t m_Address = 0;
    uint16_t m_Port = 0;
    std::string m_ProductKey;
    std::string m_Version;
    std::string m_Product;
    std::string m_ServerName;
    int32_t m_PlayerLimit = -1;
    bool m_PasswordProtected = false;
    bool m_Dedicated = false;
    std::string m_Description;
    std::vector<std::string> m_Tags;
    bool m_Public = true;
    // The machines in the game, the host's own included.
    int32_t m_Members = 1;
};

// One announced game as a refresh of the server list reports it.
struct SMatchmakingServerRecord
{
    // The kind and the lobby id that joining asks for.
    SNetAddress m_Address;
    std::string m_Name;
    std::string m_Description;
    std::string m_Mod;
    std::string m_Tags;
    std::string m_Version;
    // MATCHMAKING_STATUS_LOBBY, MATCHMAKING_STATUS_IN_GAME, or 0 when unknown.
    int32_t m_Status = 0;
    int32_t m_Members = 0;
    int32_t m_MemberLimit = 0;
    bool m_HasPassword = false;
};

// What a refresh of the server list asks for; an empty text asks for nothing.
struct SMatchmakingServerListRequest
{
    std::string m_Mod;
    bool m_RequireFreeSlots = false;
    bool m_RequirePlayers = false;
    bool m_IncludePasswordProtected = true;
    std::string m_FilterA;
    std::string m_FilterB;
    std::string m_Version;
    std::string m_ApplicationName;
};

// The server list's callbacks, all called from ProcessEvents with the user value.
struct SMatchmakingServerListCallbacks
{
    void* m_UserValue = nullptr;
    void (*m_OnServerAdded)(void* userValue, const SMatchmakingServerRecord& record) = nullptr;
    void (*m_OnRefreshDone)(void* userValue) = nullptr;
    // A platform invitation to a lobby was taken up.
    void (*m_OnLobbyJoinRequested)(void* userValue, uint64_t lobbyId) = nullptr;
};

// The matchmaking's announcement of its game's address, from ProcessEvents.
using TServerCreatedCallback = void (*)(void* userData, const SNetAddress& address);

class IMatchmakingContext
{
public:
    virtual ~IMatchmakingContext() = default;
    virtual bool IsReady() = 0;
    virtual bool IsConnected() = 0;
    // Delivers what the matchmaking has to tell (the server-created callback) on the calling thread.
    virtual void ProcessEvents() = 0;

    // The network back end the context serves; 0 when it serves none.
    virtual int32_t GetBackendKind() const { return 0; }
    // Whether games can be hosted and found through this context.
    virtual bool IsAvailable() { return false; }
    // A null callback removes it.
    virtual void SetServerCreatedCallback(TServerCreatedCallback callback, void* userData) {}
    // The address the transport connects to for a server address; false when no live server answers to it.
    virtual bool ResolveServerAddress(const SNetAddress& server, SNetAddress& transport) { return false; }
    // Records (or updates) the host's game; it is listed only after ShowServer.
    virtual bool Announce(const SMatchmakingAnnouncement& announcement) { return false; }
    virtual bool ShowServer() { return false; }
    virtual bool HideServer() { return false; }
    // Gives up the announced game.
    virtual void Leave() {}
    virtual void SetStatus(int32_t status) {}
    virtual std::string GetLocalPlayerName() { return std::string(); }

    // The announced status of a listed game (MATCHMAKING_STATUS_LOBBY or _IN_GAME); 0 when it is not known.
    virtual int32_t GetServerStatus(const SNetAddress& server) { return 0; }

    // The server list: callbacks (empty ones remove them) and a refresh, whose results ProcessEvents delivers.
    virtual void SetServerListCallbacks(const SMatchmakingServerListCallbacks& callbacks) {}
    // False when the list cannot be asked for.
    virtual bool RefreshServers(const SMatchmakingServerListRequest& request) { return false; }
};

// The matchmaking context of a network back end: the lobby folder for back end 2; none for the others (said once in
// the log).
IMatchmakingContext* CreateMatchmakingContext(int32_t kind);

// One announced game as its record holds it.
struct SLobbyRecord
{
    uint64_t m_LobbyId = 0;
    uint32_t m_ProcessId = 0;
    uint8_t m_IPv4[4] = {0, 0, 0, 0};
    uint16_t m_Port = 0;
    std::string m_ServerName;
    std::string m_Description;
    std::string m_Product;
    std::string m_ProductKey;
    std::string m_Version;
    int32_t m_PlayerLimit = -1;
    int32_t m_Status = 0;
    int32_t m_Members = 1;
    bool m_PasswordProtected = false;
    bool m_Dedicated = false;
    bool m_Public = true;

    SNetAddress GetLobbyAddress() const;
};

// Announced games are files "<lobby id>.lobby" in one folder; a record whose host process is gone is skipped (and
// removed).
class CLobbyFolderMatchmakingContext : public IMatchmakingContext
{
public:
    explicit CLobbyFolderMatchmakingContext(const std::string& folder);
    // Removes the record this context announced.
    ~CLobbyFolderMatchmakingContext() override;

    bool IsReady() override;
    bool IsConnected() override { return false; }
    void ProcessEvents() override;
    int32_t GetBackendKind() const override;
    bool IsAvailable() override { return IsReady(); }
    void SetServerCreatedCallback(TServerCreatedCallback callback, void* userData) override;
    bool ResolveServerAddress(const SNetAddress& server, SNetAddress& transport) override;
    bool Announce(const SMatchmakingAnnouncement& announcement) override;
    bool ShowServer() override;
    bool HideServer() override;
    void Leave() override;
    void SetStatus(int32_t status) override;
    std::string GetLocalPlayerName() override;
    int32_t GetServerStatus(const SNetAddress& server) override;
    void SetServerListCallbacks(const SMatchmakingServerListCallbacks& callbacks) override;
    // Takes the live records that fit the request (free slots, password, version) now; ProcessEvents reports them.
    bool RefreshServers(const SMatchmakingServerListRequest& request) override;

    // The live games in the folder, in no particular order.
    std::vector<SLobbyRecord> ListLobbies();
    const std::string& GetFolder() const { return m_Folder; }

private:
    struct SState;
    std::unique_ptr<SState> m_State;
    std::string m_Folder;
};

// The folder CreateMatchmakingContext gives its lobby context: set by SetLobbyFolder, else "dravik_lobbies_" and the
// user's name in the user's runtime folder.
std::string GetLobbyFolder();
void SetLobbyFolder(const std::string& folder);

// The name this machine's player goes by: the setting "player_name", whose default is the system user's name.
std::string GetLocalPlayerName();
extern CQelPtr<CQelStringSetting> g_PlayerNameSetting;

// The record as the folder keeps it, and back.
std::string WriteLobbyRecord(const SLobbyRecord& record);
bool ReadLobbyRecord(const std::string& text, SLobbyRecord& record);

#include "qel_matchmaking.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_socket.h"
#include "qel_net.h"
#include "settings/qel_settings.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kLobbyExtension = ".lobby";
// A record is a few hundred bytes; anything much larger is not one of ours.
constexpr std::uintmax_t kMaxRecordBytes = 65536;

std::atomic<bool> s_NoMatchmakingLogged{false};
std::mutex s_FolderMutex;
std::string s_LobbyFolder;

std::string SystemUserName()
{
    std::string name;
    PlatformGetUserName(name);
    return name;
}

CQelPtr<CQelStringSetting> RegisterPlayerNameSetting()
{
    CQelPtr<CQelStringSetting> setting(
        new CQelStringSetting("player_name", "SETTING_PLAYER_NAME", SystemUserName(), false));
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{"Player", CQelPtr<CQelSetting>(setting), 0});
    return setting;
}

uint64_t MakeLobbyId()
{
    uint64_t id = 0;
    while (id == 0)
    {
        if (!PlatformGetRandomBytes(&id, sizeof(id)))
            id = (static_cast<uint64_t>(PlatformGetProcessId()) << 32) | 1u;
        id &= 0x7FFFFFFFFFFFFFFFull;
    }
    return id;
}

std::string RecordPath(const std::string& folder, uint64_t lobbyId)
{
    return folder + "/" + std::to_string(lobbyId) + kLobbyExtension;
}

// A lobby address, or an id without a kind (the connect argument "+connect_lobby" gives one): on this platform every
// id names a lobby.
bool NamesLobby(const SNetAddress& server)
{
    return server.m_Id != 0 && (server.m_Kind == NET_ADDRESS_LOBBY || (server.m_Kind == 0 && !server.HasEndpoint()));
}

template <typename T>
bool ParseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value, 10);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ReadRecordFile(const fs::path& path, SLobbyRecord& record)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxRecordBytes)
        return false;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return false;
    std::ostringstream text;
    text << stream.rdbuf();
    return ReadLobbyRecord(text.str(), record);
}

// Written whole under a temporary name first, so that a reader never sees half a record.
bool StoreRecordFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << text;
        if (!stream.flush())
        {
            QEL_LOG_ERROR("Cannot write the lobby record \"%s\"", temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
    {
        QEL_LOG_ERROR("Cannot write the lobby record \"%s\"", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

CQelPtr<CQelStringSetting> g_PlayerNameSetting = RegisterPlayerNameSetting();

std::string GetLocalPlayerName()
{
    std::string name = g_PlayerNameSetting ? g_PlayerNameSetting->GetValue() : std::string();
    if (name.empty())
        name = SystemUserName();
    return name.empty() ? std::string("Player") : name;
}

std::string GetLobbyFolder()
{
    std::lock_guard<std::mutex> lock(s_FolderMutex);
    if (!s_LobbyFolder.empty())
        return s_LobbyFolder;
    std::string user = SystemUserName();
    if (user.empty())
        user = std::to_string(PlatformGetProcessId());
    return PlatformGetRuntimeFolder() + "/dravik_lobbies_" + user;
}

void SetLobbyFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_FolderMutex);
    s_LobbyFolder = folder;
}

IMatchmakingContext* CreateMatchmakingContext(int32_t kind)
{
    if (kind == NET_BACKEND_SOCKETS)
        return new CLobbyFolderMatchmakingContext(GetLobbyFolder());
    if (!s_NoMatchmakingLogged.exchange(true))
        QEL_LOG_DEBUG("Matchmaking is not available on this machine (network back end %d)", kind);
    return nullptr;
}

// Records ---------------------------------------------------------------------------------------------------------

SNetAddress SLobbyRecord::GetLobbyAddress() const
{
    SNetAddress address;
    address.m_Kind = NET_ADDRESS_LOBBY;
    address.m_Id = m_LobbyId;
    return address;
}

std::string WriteLobbyRecord(const SLobbyRecord& record)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        CWriter writer(&file);
        auto text = [&](const char* key, const std::string& value) {
            // A record holds one line per value: control characters (line ends in a description) become blanks.
            std::string line = value;
            for (char& character : line)
            {
                if (static_cast<unsigned char>(character) < 0x20)
                    character = ' ';
            }
            writer.WriteKeyString(key);
            writer.WriteString(line);
            writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        };
        auto number = [&](const char* key, int64_t value) { text(key, std::to_string(value)); };
        char address[32];
        std::snprintf(address, sizeof(address), "%u.%u.%u.%u", record.m_IPv4[0], record.m_IPv4[1], record.m_IPv4[2],
                      record.m_IPv4[3]);
        text("lobby", std::to_string(record.m_LobbyId));
        number("process", record.m_ProcessId);
        text("address", address);
        number("port", record.m_Port);
        text("name", record.m_ServerName);
        text("description", record.m_Description);
        text("product", record.m_Product);
        text("product_key", record.m_ProductKey);
        text("version", record.m_Version);
        number("player_limit", record.m_PlayerLimit);
        number("status", record.m_Status);
        number("members", record.m_Members);
        number("password_protected", record.m_PasswordProtected ? 1 : 0);
        number("dedicated", record.m_Dedicated ? 1 : 0);
        number("public", record.m_Public ? 1 : 0);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

bool ReadLobbyRecord(const std::string& text, SLobbyRecord& record)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    file.SetName("lobby record");
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    SLobbyRecord read;
    bool hasLobby = false;
    bool hasEndpoint = false;
    while (reader.PeekType() != SCRIPT_TOKEN_END)
    {
        reader.ReadNext();
        if (!reader.HasOperator())
            return false;
        const std::string key = reader.GetKey().GetText();
        std::string value;
        if (!reader.GetStringValue(value))
            return false;
        int64_t number = 0;
        const bool isNumber = ParseNumber(value, number);
        if (key == "lobby")
            hasLobby = ParseNumber(value, read.m_LobbyId) && read.m_LobbyId != 0;
        else if (key == "process" && isNumber)
            read.m_ProcessId = static_cast<uint32_t>(number);
        else if (key == "address")
        {
            unsigned parts[4] = {};
            char tail = 0;
            hasEndpoint =
                std::sscanf(value.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) == 4 &&
                parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
            for (int32_t i = 0; i < 4; ++i)
                read.m_IPv4[i] = static_cast<uint8_t>(parts[i]);
        }
        else if (key == "port" && isNumber && number > 0 && number <= 65535)
            read.m_Port = static_cast<uint16_t>(number);
        else if (key == "name")
            read.m_ServerName = value;
        else if (key == "description")
            read.m_Description = value;
        else if (key == "product")
            read.m_Product = value;
        else if (key == "product_key")
            read.m_ProductKey = value;
        else if (key == "version")
            read.m_Version = value;
        else if (key == "player_limit" && isNumber)
            read.m_PlayerLimit = static_cast<int32_t>(number);
        else if (key == "status" && isNumber)
            read.m_Status = static_cast<int32_t>(number);
        else if (key == "members" && isNumber && number >= 0 && number <= INT32_MAX)
            read.m_Members = static_cast<int32_t>(number);
        else if (key == "password_protected")
            read.m_PasswordProtected = number != 0;
        else if (key == "dedicated")
            read.m_Dedicated = number != 0;
        else if (key == "public")
            read.m_Public = number != 0;
    }
    if (!hasLobby || !hasEndpoint || read.m_Port == 0 || reader.HasErrorFlag())
        return false;
    record = read;
    return true;
}

// The lobby-folder context -----------------------------------------------------------------------------------------

struct CLobbyFolderMatchmakingContext::SState
{
    std::mutex m_Mutex;
    TServerCreatedCallback m_Callback = nullptr;
    void* m_UserData = nullptr;
    // The game this context announced; 0 while none.
    SLobbyRecord m_Record;
    bool m_Shown = false;
    bool m_CreatedPending = false;
    SMatchmakingServerListCallbacks m_ListCallbacks;
    // The results of the last refresh, until ProcessEvents reports them.
    std::vector<SMatchmakingServerRecord> m_FoundServers;
    bool m_RefreshPending = false;
};

namespace
{
SMatchmakingServerRecord MakeServerRecord(const SLobbyRecord& lobby)
{
    SMatchmakingServerRecord record;
    record.m_Address = lobby.GetLobbyAddress();
    record.m_Name = lobby.m_ServerName;
    record.m_Description = lobby.m_Description;
    record.m_Version = lobby.m_Version;
    record.m_Status = lobby.m_Status;
    record.m_Members = lobby.m_Members;
    record.m_MemberLimit = lobby.m_PlayerLimit;
    record.m_HasPassword = lobby.m_PasswordProtected;
    return record;
}

// The parts of a request that the lobby folder can answer: free slots, password and version.
bool FitsRequest(const SLobbyRecord& lobby, const SMatchmakingServerListRequest& request)
{
    if (request.m_RequireFreeSlots && lobby.m_PlayerLimit >= 0 && lobby.m_Members >= lobby.m_PlayerLimit)
        return false;
    if (!request.m_IncludePasswordProtected && lobby.m_PasswordProtected)
        return false;
    return request.m_Version.empty() || lobby.m_Version == request.m_Version;
}
}  // namespace

CLobbyFolderMatchmakingContext::CLobbyFolderMatchmakingContext(const std::string& folder)
    : m_State(std::make_unique<SState>()), m_Folder(folder)
{
}

CLobbyFolderMatchmakingContext::~CLobbyFolderMatchmakingContext()
{
    Leave();
}

bool CLobbyFolderMatchmakingContext::IsReady()
{
    std::error_code error;
    fs::create_directories(m_Folder, error);
    return fs::is_directory(m_Folder, error);
}

int32_t CLobbyFolderMatchmakingContext::GetBackendKind() const
{
    return NET_BACKEND_SOCKETS;
}

void CLobbyFolderMatchmakingContext::ProcessEvents()
{
    TServerCreatedCallback callback = nullptr;
    void* userData = nullptr;
    SNetAddress address;
    SMatchmakingServerListCallbacks listCallbacks;
    std::vector<SMatchmakingServerRecord> found;
    bool refreshDone = false;
    {
        std::lock_guard<std::mutex> lock(m_State->m_Mutex);
        if (m_State->m_CreatedPending && m_State->m_Callback)
        {
            m_State->m_CreatedPending = false;
            callback = m_State->m_Callback;
            userData = m_State->m_UserData;
            address = m_State->m_Record.GetLobbyAddress();
        }
        if (m_State->m_RefreshPending)
        {
            m_State->m_RefreshPending = false;
            refreshDone = true;
            listCallbacks = m_State->m_ListCallbacks;
            found.swap(m_State->m_FoundServers);
        }
    }
    // Called without the lock: a callback may refresh again or change the callbacks.
    if (callback)
        callback(userData, address);
    if (!refreshDone)
        return;
    for (const SMatchmakingServerRecord& record : found)
    {
        // A game without a name is never reported.
        if (listCallbacks.m_OnServerAdded && !record.m_Name.empty())
            listCallbacks.m_OnServerAdded(listCallbacks.m_UserValue, record);
    }
    if (listCallbacks.m_OnRefreshDone)
        listCallbacks.m_OnRefreshDone(listCallbacks.m_UserValue);
}

int32_t CLobbyFolderMatchmakingContext::GetServerStatus(const SNetAddress& server)
{
    if (!NamesLobby(server))
        return 0;
    SLobbyRecord record;
    if (!ReadRecordFile(RecordPath(m_Folder, server.m_Id), record) || record.m_LobbyId != server.m_Id)
        return 0;
    return record.m_Status;
}

void CLobbyFolderMatchmakingContext::SetServerListCallbacks(const SMatchmakingServerListCallbacks& callbacks)
{
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    m_State->m_ListCallbacks = callbacks;
}

bool CLobbyFolderMatchmakingContext::RefreshServers(const SMatchmakingServerListRequest& request)
{
    std::vector<SMatchmakingServerRecord> found;
    for (const SLobbyRecord& lobby : ListLobbies())
    {
        if (FitsRequest(lobby, request))
            found.push_back(MakeServerRecord(lobby));
    }
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    m_State->m_FoundServers.swap(found);
    m_State->m_RefreshPending = true;
    return true;
}

void CLobbyFolderMatchmakingContext::SetServerCreatedCallback(TServerCreatedCallback callback, void* userData)
{
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    m_State->m_Callback = callback;
    m_State->m_UserData = callback ? userData : nullptr;
}

bool CLobbyFolderMatchmakingContext::ResolveServerAddress(const SNetAddress& server, SNetAddress& transport)
{
    if (server.m_Kind == NET_ADDRESS_IPV4 || (server.m_Kind == 0 && server.HasEndpoint()))
    {
        if (!server.HasEndpoint())
            return false;
        transport = server;
        transport.m_Kind = NET_ADDRESS_IPV4;
        return true;
    }
    if (!NamesLobby(server))
        return false;
    const fs::path path = RecordPath(m_Folder, server.m_Id);
    SLobbyRecord record;
    if (!ReadRecordFile(path, record) || record.m_LobbyId != server.m_Id)
        return false;
    if (!PlatformIsProcessAlive(record.m_ProcessId))
    {
        std::error_code error;
        fs::remove(path, error);
        return false;
    }
    transport = SNetAddress();
    transport.m_Kind = NET_ADDRESS_IPV4;
    transport.m_Id = record.m_LobbyId;
    std::memcpy(transport.m_IPv4, record.m_IPv4, 4);
    transport.m_Port = record.m_Port;
    return true;
}

bool CLobbyFolderMatchmakingContext::Announce(const SMatchmakingAnnouncement& announcement)
{
    if (!IsReady())
    {
        QEL_LOG_ERROR("Cannot make the lobby folder \"%s\"", m_Folder.c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    SLobbyRecord& record = m_State->m_Record;
    if (record.m_LobbyId == 0)
        record.m_LobbyId = MakeLobbyId();
    record.m_ProcessId = PlatformGetProcessId();
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(record.m_IPv4, loopback, 4);
    record.m_Port = announcement.m_Port;
    record.m_ServerName = announcement.m_ServerName;
    record.m_Description = announcement.m_Description;
    record.m_Product = announcement.m_Product;
    record.m_ProductKey = announcement.m_ProductKey;
    record.m_Version = announcement.m_Version;
    record.m_PlayerLimit = announcement.m_PlayerLimit;
    record.m_PasswordProtected = announcement.m_PasswordProtected;
    record.m_Dedicated = announcement.m_Dedicated;
    record.m_Public = announcement.m_Public;
    record.m_Members = announcement.m_Members;
    if (record.m_Port == 0)
    {
        QEL_LOG_ERROR("A game without a port cannot be announced");
        return false;
    }
    if (!m_State->m_Shown)
        return true;
    // A listed game is rewritten at once.
    return StoreRecordFile(RecordPath(m_Folder, record.m_LobbyId), WriteLobbyRecord(record));
}

bool CLobbyFolderMatchmakingContext::ShowServer()
{
    std::string path;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_State->m_Mutex);
        if (m_State->m_Record.m_LobbyId == 0)
            return false;
        path = RecordPath(m_Folder, m_State->m_Record.m_LobbyId);
        text = WriteLobbyRecord(m_State->m_Record);
    }
    if (!StoreRecordFile(path, text))
        return false;
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    if (!m_State->m_Shown)
        m_State->m_CreatedPending = true;
    m_State->m_Shown = true;
    return true;
}

bool CLobbyFolderMatchmakingContext::HideServer()
{
    uint64_t lobbyId = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->m_Mutex);
        lobbyId = m_State->m_Record.m_LobbyId;
        m_State->m_Shown = false;
        m_State->m_CreatedPending = false;
    }
    if (lobbyId == 0)
        return false;
    std::error_code error;
    fs::remove(RecordPath(m_Folder, lobbyId), error);
    return !error;
}

void CLobbyFolderMatchmakingContext::Leave()
{
    HideServer();
    std::lock_guard<std::mutex> lock(m_State->m_Mutex);
    m_State->m_Record = SLobbyRecord();
}

void CLobbyFolderMatchmakingContext::SetStatus(int32_t status)
{
    SMatchmakingAnnouncement announcement;
    {
        std::lock_guard<std::mutex> lock(m_State->m_Mutex);
        m_State->m_Record.m_Status = status;
        if (m_State->m_Record.m_LobbyId == 0 || !m_State->m_Shown)
            return;
        const SLobbyRecord& record = m_State->m_Record;
        announcement.m_Port = record.m_Port;
        announcement.m_ServerName = record.m_ServerName;
        announcement.m_Description = record.m_Description;
        announcement.m_Product = record.m_Product;
        announcement.m_ProductKey = record.m_ProductKey;
        announcement.m_Version = record.m_Version;
        announcement.m_PlayerLimit = record.m_PlayerLimit;
        announcement.m_PasswordProtected = record.m_PasswordProtected;
        announcement.m_Dedicated = record.m_Dedicated;
        announcement.m_Public = record.m_Public;
        announcement.m_Members = record.m_Members;
    }
    Announce(announcement);
}

std::string CLobbyFolderMatchmakingContext::GetLocalPlayerName()
{
    return ::GetLocalPlayerName();
}

std::vector<SLobbyRecord> CLobbyFolderMatchmakingContext::ListLobbies()
{
    std::vector<SLobbyRecord> lobbies;
    std::error_code error;
    for (fs::directory_iterator it(m_Folder, error), end; !error && it != end; it.increment(error))
    {
        const fs::path& path = it->path();
        if (path.extension() != kLobbyExtension)
            continue;
        SLobbyRecord record;
        if (!ReadRecordFile(path, record))
            continue;
        if (!PlatformIsProcessAlive(record.m_ProcessId))
        {
            std::error_code removeError;
            fs::remove(path, removeError);
            continue;
        }
        lobbies.push_back(record);
    }
    return lobbies;
}

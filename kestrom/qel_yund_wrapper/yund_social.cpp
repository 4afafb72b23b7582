#include "yund_social.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace
{
std::atomic<bool> s_LimitsLogged{false};
// The social system the pump serves; main thread only.
CYundSocialInterface* s_Running = nullptr;

std::string Lowered(const std::string& text)
{
    std::string lowered = text;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::string TextOf(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

int32_t NumberOf(const cJSON* object, const char* name, int32_t fallback)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item) || item->valuedouble < -2147483648.0 || item->valuedouble > 2147483647.0)
        return fallback;
    return static_cast<int32_t>(item->valuedouble);
}

ESocialPresence PresenceOf(const cJSON* object)
{
    const int32_t value = NumberOf(object, "presence", 0);
    return value >= 0 && value <= static_cast<int32_t>(ESocialPresence::Unknown) ? static_cast<ESocialPresence>(value)
                                                                                 : ESocialPresence::Offline;
}

// The objects of an array member, each handed on.
template <typename TRead>
void ForEachObject(const cJSON* root, const char* name, TRead read)
{
    const cJSON* array = cJSON_GetObjectItemCaseSensitive(root, name);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, array)
    {
        if (cJSON_IsObject(item))
            read(item);
    }
}
}  // namespace

CYundSocialInterface::CYundSocialInterface() = default;

CYundSocialInterface::~CYundSocialInterface()
{
    if (s_Running == this)
        s_Running = nullptr;
}

void CYundSocialInterface::Start()
{
    if (!s_LimitsLogged.exchange(true))
        QEL_LOG_DEBUG("Social: friends, rooms and presence come from the local store %s; nothing is sent", STORE_PATH);
    LoadStore();
    m_Running = true;
    s_Running = this;
    SetConnectionState(ESocialConnectionState::Connected);
    Queue([](IQelSocialListener& listener) { listener.OnSocialEvent(ESocialEventKind::FriendsChanged); });
    Queue([](IQelSocialListener& listener) { listener.OnSocialEvent(ESocialEventKind::RequestsChanged); });
    if (!m_Store.m_ProfileName.empty())
        Queue([](IQelSocialListener& listener) { listener.OnProfileRetrieved(true); });
    std::vector<SQelSocialMessage> inbox;
    inbox.swap(m_Store.m_Inbox);
    for (const SQelSocialMessage& message : inbox)
        ReceiveMessage(message);
    if (!inbox.empty())
        SaveStore();
}

void CYundSocialInterface::Stop()
{
    m_Running = false;
    m_State = ESocialConnectionState::SignedOut;
    m_Pending.clear();
    if (s_Running == this)
        s_Running = nullptr;
}

void CYundSocialInterface::RunCallbacks()
{
    // Events queued by a listener wait for the next pump.
    std::vector<std::function<void(IQelSocialListener&)>> events;
    events.swap(m_Pending);
    for (const std::function<void(IQelSocialListener&)>& event : events)
        ForEachListener(event);
}

void CYundSocialInterface::Queue(std::function<void(IQelSocialListener&)> event)
{
    m_Pending.push_back(std::move(event));
}

SQelSocialUser CYundSocialInterface::GetCurrentUser() const
{
    if (!m_Running || m_State == ESocialConnectionState::SignedOut)
        return SQelSocialUser();
    return SQelSocialUser{m_Store.m_AccountId, m_Store.m_ProfileName};
}

std::string CYundSocialInterface::GetAccountId() const
{
    return m_Store.m_AccountId;
}

bool CYundSocialInterface::HasSocialProfile() const
{
    return IsConnected() && !m_Store.m_ProfileName.empty();
}

void CYundSocialInterface::SetPresence(ESocialPresence presence)
{
    m_Store.m_Presence = presence;
    SaveStore();
}

ESocialPresence CYundSocialInterface::GetPresence(const std::string& accountId) const
{
    if (accountId == m_Store.m_AccountId)
        return m_Store.m_Presence;
    for (const SYundSocialStore::SFriend& entry : m_Store.m_Friends)
    {
        if (entry.m_AccountId == accountId)
            return entry.m_Presence;
    }
    return ESocialPresence::Unknown;
}

bool CYundSocialInterface::SendToAccount(const std::string& accountId, const std::string& text)
{
    if (!IsConnected())
        return false;
    m_Store.m_Outbox.push_back({ESocialChannel::Private, accountId, text});
    return SaveStore();
}

bool CYundSocialInterface::SendToRoom(const std::string& room, const std::string& text)
{
    if (!IsConnected())
        return false;
    m_Store.m_Outbox.push_back({ESocialChannel::Room, room, text});
    // The service echoes room messages to every member, the sender included.
    SQelSocialMessage echo;
    echo.m_Kind = ESocialChannel::Room;
    echo.m_SenderId = m_Store.m_AccountId;
    echo.m_SenderName = m_Store.m_ProfileName;
    echo.m_Room = room;
    echo.m_Text = text;
    Queue([echo](IQelSocialListener& listener) { listener.OnMessage(echo); });
    return SaveStore();
}

void CYundSocialInterface::QueryProfiles(const std::string& search)
{
    const std::string wanted = Lowered(search);
    std::vector<SQelSocialAccount> found;
    for (const SQelSocialAccount& profile : m_Store.m_Profiles)
    {
        if (Lowered(profile.m_Name).find(wanted) != std::string::npos)
            found.push_back(profile);
    }
    Queue([found](IQelSocialListener& listener) { listener.OnProfileQueryResults(found); });
}

void CYundSocialInterface::CreateProfile(const std::string& name)
{
    std::string error;
    if (name.find_first_not_of(" \t") == std::string::npos)
        error = "name-invalid";
    for (const SQelSocialAccount& profile : m_Store.m_Profiles)
    {
        if (error.empty() && profile.m_AccountId != m_Store.m_AccountId && Lowered(profile.m_Name) == Lowered(name))
            error = "name-taken";
    }
    if (!error.empty())
    {
        Queue([error](IQelSocialListener& listener) { listener.OnProfileResult(false, error); });
        return;
    }
    m_Store.m_ProfileName = name;
    auto own =
        std::find_if(m_Store.m_Profiles.begin(), m_Store.m_Profiles.end(),
                     [this](const SQelSocialAccount& profile) { return profile.m_AccountId == m_Store.m_AccountId; });
    if (own == m_Store.m_Profiles.end())
        m_Store.m_Profiles.push_back(SQelSocialAccount{m_Store.m_AccountId, name});
    else
        own->m_Name = name;
    SaveStore();
    Queue([](IQelSocialListener& listener) { listener.OnProfileResult(true, std::string()); });
    Queue([](IQelSocialListener& listener) { listener.OnProfileRetrieved(true); });
}

std::vector<SQelSocialAccount> CYundSocialInterface::GetFriends() const
{
    std::vector<SQelSocialAccount> friends;
    for (const SYundSocialStore::SFriend& entry : m_Store.m_Friends)
        friends.push_back(SQelSocialAccount{entry.m_AccountId, entry.m_Name});
    return friends;
}

std::vector<SQelSocialAccount> CYundSocialInterface::GetRequests() const
{
    return m_Store.m_Requests;
}

void CYundSocialInterface::ReceiveMessage(const SQelSocialMessage& message)
{
    Queue([message](IQelSocialListener& listener) { listener.OnMessage(message); });
}

void CYundSocialInterface::SetConnectionState(ESocialConnectionState state)
{
    m_State = state;
    Queue([state](IQelSocialListener& listener) { listener.OnConnectionState(state); });
}

void CYundSocialInterface::SetFriend(const std::string& accountId, const std::string& name, ESocialPresence presence)
{
    auto entry =
        std::find_if(m_Store.m_Friends.begin(), m_Store.m_Friends.end(),
                     [&accountId](const SYundSocialStore::SFriend& known) { return known.m_AccountId == accountId; });
    if (entry == m_Store.m_Friends.end())
        m_Store.m_Friends.push_back({accountId, name, presence});
    else
        *entry = {accountId, name, presence};
    SaveStore();
    Queue([](IQelSocialListener& listener) { listener.OnSocialEvent(ESocialEventKind::FriendsChanged); });
}

void CYundSocialInterface::RemoveFriend(const std::string& accountId)
{
    std::erase_if(m_Store.m_Friends,
                  [&accountId](const SYundSocialStore::SFriend& known) { return known.m_AccountId == accountId; });
    SaveStore();
    Queue([](IQelSocialListener& listener) { listener.OnSocialEvent(ESocialEventKind::FriendsChanged); });
}

void CYundSocialInterface::SetRequests(const std::vector<SQelSocialAccount>& requests)
{
    m_Store.m_Requests = requests;
    SaveStore();
    Queue([](IQelSocialListener& listener) { listener.OnSocialEvent(ESocialEventKind::RequestsChanged); });
}

void CYundSocialInterface::AddProfile(const std::string& accountId, const std::string& name)
{
    m_Store.m_Profiles.push_back(SQelSocialAccount{accountId, name});
    SaveStore();
}

void CYundSocialInterface::LoadStore()
{
    if (!VfsExists(STORE_PATH))
        return;
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(STORE_PATH, VFS_MODE_READ);
        if (!file.IsOpen() || !file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("Social: %s cannot be read; starting with an empty store", STORE_PATH);
            return;
        }
    }
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    if (!cJSON_IsObject(root))
    {
        QEL_LOG_ERROR("Social: %s is no JSON object; starting with an empty store", STORE_PATH);
        cJSON_Delete(root);
        return;
    }
    SYundSocialStore store;
    const cJSON* account = cJSON_GetObjectItemCaseSensitive(root, "account");
    if (!TextOf(account, "id").empty())
        store.m_AccountId = TextOf(account, "id");
    store.m_ProfileName = TextOf(account, "profile");
    store.m_Presence = PresenceOf(account);
    ForEachObject(root, "friends", [&store](const cJSON* item) {
        store.m_Friends.push_back({TextOf(item, "id"), TextOf(item, "name"), PresenceOf(item)});
    });
    ForEachObject(root, "requests", [&store](const cJSON* item) {
        const int32_t kind = NumberOf(item, "kind", 0);
        if (kind == static_cast<int32_t>(ESocialRequestKind::Incoming) ||
            kind == static_cast<int32_t>(ESocialRequestKind::Outgoing))
            store.m_Requests.push_back(
                {TextOf(item, "id"), TextOf(item, "name"), static_cast<ESocialRequestKind>(kind)});
    });
    ForEachObject(root, "profiles", [&store](const cJSON* item) {
        store.m_Profiles.push_back({TextOf(item, "id"), TextOf(item, "name")});
    });
    ForEachObject(root, "inbox", [&store](const cJSON* item) {
        SQelSocialMessage message;
        message.m_Kind = NumberOf(item, "kind", 1) == 2 ? ESocialChannel::Room : ESocialChannel::Private;
        message.m_SenderId = TextOf(item, "from");
        message.m_SenderName = TextOf(item, "name");
        message.m_Room = TextOf(item, "room");
        message.m_Text = TextOf(item, "text");
        store.m_Inbox.push_back(message);
    });
    ForEachObject(root, "outbox", [&store](const cJSON* item) {
        const ESocialChannel kind = NumberOf(item, "kind", 1) == 2 ? ESocialChannel::Room : ESocialChannel::Private;
        store.m_Outbox.push_back({kind, TextOf(item, "to"), TextOf(item, "text")});
    });
    cJSON_Delete(root);
    m_Store = std::move(store);
}

bool CYundSocialInterface::SaveStore() const
{
    // Without a user folder (tools, tests) the store lives in memory only.
    if (VfsGetWriteFolder().empty())
        return true;
    cJSON* root = cJSON_CreateObject();
    cJSON* account = cJSON_AddObjectToObject(root, "account");
    cJSON_AddStringToObject(account, "id", m_Store.m_AccountId.c_str());
    cJSON_AddStringToObject(account, "profile", m_Store.m_ProfileName.c_str());
    cJSON_AddNumberToObject(account, "presence", static_cast<int32_t>(m_Store.m_Presence));
    cJSON* friends = cJSON_AddArrayToObject(root, "friends");
    for (const SYundSocialStore::SFriend& entry : m_Store.m_Friends)
    {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "id", entry.m_AccountId.c_str());
        cJSON_AddStringToObject(item, "name", entry.m_Name.c_str());
        cJSON_AddNumberToObject(item, "presence", static_cast<int32_t>(entry.m_Presence));
        cJSON_AddItemToArray(friends, item);
    }
    cJSON* requests = cJSON_AddArrayToObject(root, "requests");
    for (const SQelSocialAccount& entry : m_Store.m_Requests)
    {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "kind", static_cast<int32_t>(entry.m_RequestKind));
        cJSON_AddStringToObject(item, "id", entry.m_AccountId.c_str());
        cJSON_AddStringToObject(item, "name", entry.m_Name.c_str());
        cJSON_AddItemToArray(requests, item);
    }
    cJSON* profiles = cJSON_AddArrayToObject(root, "profiles");
    for (const SQelSocialAccount& entry : m_Store.m_Profiles)
    {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "id", entry.m_AccountId.c_str());
        cJSON_AddStringToObject(item, "name", entry.m_Name.c_str());
        cJSON_AddItemToArray(profiles, item);
    }
    cJSON_AddArrayToObject(root, "inbox");
    cJSON* outbox = cJSON_AddArrayToObject(root, "outbox");
    for (const SYundSocialStore::SSent& entry : m_Store.m_Outbox)
    {
        cJSON* item = cJSON_CreateObject();
        cJSON_AddNumberToObject(item, "kind", static_cast<int32_t>(entry.m_Kind));
        cJSON_AddStringToObject(item, "to", entry.m_To.c_str());
        cJSON_AddStringToObject(item, "text", entry.m_Text.c_str());
        cJSON_AddItemToArray(outbox, item);
    }
    char* printed = cJSON_Print(root);
    const std::string text = printed ? std::string(printed) + "\n" : std::string();
    cJSON_free(printed);
    cJSON_Delete(root);

    const std::string temp = std::string(STORE_PATH) + ".tmp";
    bool written = false;
    {
        ScopedVfsFile file(temp, VFS_MODE_WRITE);
        written = file.IsOpen() && file.WriteText(text) && file.Flush();
    }
    // Replaced in one step, so a failed write keeps the store as it was.
    if (!written || !VfsReplaceFile(temp.c_str(), STORE_PATH))
    {
        QEL_LOG_ERROR("Social: %s cannot be written", STORE_PATH);
        if (VfsExists(temp.c_str()))
            VfsDeleteFile(temp.c_str());
        return false;
    }
    return true;
}

void RunYundSocialCallbacks()
{
    if (s_Running)
        s_Running->RunCallbacks();
}

#include "marrun_social.h"

#include "containers/qel_spin_lock.h"
#include "log/qel_log.h"
#include "marrun_core_registrations.h"
#include "qel_localize.h"
#include "yund_api.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
SMarrunChatMessage ToChatMessage(const SQelSocialMessage& message)
{
    return SMarrunChatMessage{message.m_Text, message.m_SenderName, message.m_SenderId};
}

int32_t IndexOf(const CQelArray<CMarrunChat*>& chats, const CMarrunChat* chat)
{
    for (int32_t index = 0; index < chats.GetSize(); ++index)
    {
        if (chats[index] == chat)
            return index;
    }
    return -1;
}

CMarrunChat* FindChat(const CQelArray<CMarrunChat*>& chats, const std::string& partner)
{
    for (CMarrunChat* chat : chats)
    {
        if (chat->m_Partner == partner)
            return chat;
    }
    return nullptr;
}

// Byte by byte; a text before a longer one that begins with it.
bool NameBefore(const SMarrunFriend* first, const SMarrunFriend* second)
{
    return first->m_Name < second->m_Name;
}

std::string FieldText(const char* field, size_t size)
{
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

// The five texts, localised on first use and again after every reload of the localisation.
struct SPresenceTexts
{
    std::string m_Texts[5];
    bool m_Listening = false;
};

SPresenceTexts& PresenceTexts()
{
    static SPresenceTexts texts;
    return texts;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Friends

SMarrunFriendBase::~SMarrunFriendBase() = default;

void SMarrunFriend::StartChat()
{
    if (!m_Social)
        return;
    m_Chat = m_Social->OpenChat(*this);
    m_Social->m_ChatStarted.InvokeAll(m_Chat);
}

void SMarrunFriend::RemoveWithConfirmation()
{
    if (m_Social)
        m_Social->m_RemoveFriendRequested.InvokeAll(this);
}

CMarrunFriends::CMarrunFriends(CMarrunSocial* owner)
    : m_Owner(owner), m_Sections{{1, this}, {2, this}, {4, this}, {3, this}}
{
    if (CSocialInterface* social = m_Owner->GetSocialInterface())
        social->AddListener(this);
}

CMarrunFriends::~CMarrunFriends()
{
    if (CSocialInterface* social = m_Owner->GetSocialInterface())
        social->RemoveListener(this);
    for (SMarrunFriend* entry : m_Friends)
        delete entry;
}

SMarrunFriend* CMarrunFriends::FindFriend(const std::string& accountId) const
{
    for (SMarrunFriend* entry : m_Friends)
    {
        if (entry->m_AccountId == accountId)
            return entry;
    }
    return nullptr;
}

ESocialPresence CMarrunFriends::GetPresence(const std::string& accountId) const
{
    const CSocialInterface* social = m_Owner->GetSocialInterface();
    return social ? social->GetPresence(accountId) : ESocialPresence::Unknown;
}

void CMarrunFriends::RefreshFriends()
{
    const CSocialInterface* social = m_Owner->GetSocialInterface();
    const std::vector<SQelSocialAccount> records = social ? social->GetFriends() : std::vector<SQelSocialAccount>();
    std::vector<bool> seen(static_cast<size_t>(m_Friends.GetSize()), false);
    for (const SQelSocialAccount& record : records)
    {
        SMarrunFriend* entry = nullptr;
        for (int32_t index = 0; index < m_Friends.GetSize(); ++index)
        {
            if (m_Friends[index]->m_AccountId != record.m_AccountId)
                continue;
            seen[static_cast<size_t>(index)] = true;
            entry = m_Friends[index];
            // Listed again before the purge: it stays.
            entry->m_Stale = false;
        }
        if (!entry)
        {
            entry = new SMarrunFriend();
            entry->m_Social = m_Owner;
            m_Friends.Add(entry);
            seen.push_back(true);
        }
        entry->m_Friends = this;
        entry->m_Name = record.m_Name;
        entry->m_DisplayName = MakeColoredText(NMarrunSocial::SOCIAL_CHAT_FRIEND_COLOR, record.m_Name);
        entry->m_AccountId = record.m_AccountId;
    }
    for (int32_t index = 0; index < m_Friends.GetSize(); ++index)
    {
        if (!seen[static_cast<size_t>(index)])
            m_Friends[index]->m_Stale = true;
    }
    // By presence, and by name within a presence.
    std::vector<SMarrunFriend*> ordered(m_Friends.begin(), m_Friends.end());
    std::stable_sort(ordered.begin(), ordered.end(), &NameBefore);
    std::stable_sort(ordered.begin(), ordered.end(), [this](const SMarrunFriend* first, const SMarrunFriend* second) {
        return GetPresence(first->m_AccountId) < GetPresence(second->m_AccountId);
    });
    for (int32_t index = 0; index < m_Friends.GetSize(); ++index)
        m_Friends[index] = ordered[static_cast<size_t>(index)];
}

void CMarrunFriends::RefreshRequests()
{
    m_Incoming.Clear();
    m_Outgoing.Clear();
    const CSocialInterface* social = m_Owner->GetSocialInterface();
    if (!social)
        return;
    for (const SQelSocialAccount& record : social->GetRequests())
    {
        SMarrunFriendBase* request = nullptr;
        if (record.m_RequestKind == ESocialRequestKind::Incoming)
            request = &m_Incoming.Add(SMarrunFriendRequest());
        else if (record.m_RequestKind == ESocialRequestKind::Outgoing)
            request = &m_Outgoing.Add(SMarrunOutgoingFriendRequest());
        if (!request)
            continue;
        request->m_Name = record.m_Name;
        request->m_AccountId = record.m_AccountId;
    }
}

void CMarrunFriends::PurgeStaleFriends()
{
    for (int32_t index = m_Friends.GetSize() - 1; index >= 0; --index)
    {
        SMarrunFriend* entry = m_Friends[index];
        if (!entry->m_Stale)
            continue;
        // The chat may have been opened by a message rather than by the friend's own button.
        CMarrunChat* chat = entry->m_Chat;
        if (!chat)
        {
            for (CMarrunChat* open : m_Owner->GetPrivateChats())
            {
                if (open->m_Friend == entry)
                    chat = open;
            }
        }
        if (chat)
            m_Owner->CloseChat(chat);
        m_Friends.EraseAt(index);
        delete entry;
    }
}

void CMarrunFriends::SearchProfiles()
{
    if (CSocialInterface* social = m_Owner->GetSocialInterface())
        social->QueryProfiles(m_SearchText);
}

int32_t CMarrunFriends::CountOnlineFriends() const
{
    int32_t online = 0;
    for (const SMarrunFriend* entry : m_Friends)
    {
        const ESocialPresence presence = GetPresence(entry->m_AccountId);
        if (presence != ESocialPresence::Unknown && presence != ESocialPresence::Offline)
            ++online;
    }
    return online;
}

void CMarrunFriends::OnConnectionState(ESocialConnectionState state)
{
    if (state == ESocialConnectionState::Connected)
    {
        if (CSocialInterface* social = m_Owner->GetSocialInterface())
            social->SetPresence(ESocialPresence::Available);
        OnRefresh();
        return;
    }
    if (state != ESocialConnectionState::SignedOut)
        return;
    for (SMarrunFriend* entry : m_Friends)
        entry->m_Stale = true;
    m_Incoming.Clear();
    m_Outgoing.Clear();
    m_SearchResults.Clear();
}

void CMarrunFriends::OnSocialEvent(ESocialEventKind kind)
{
    if (kind == ESocialEventKind::FriendsChanged)
        RefreshFriends();
    else if (kind == ESocialEventKind::RequestsChanged)
        RefreshRequests();
    else
        OnRefresh();
}

void CMarrunFriends::OnProfileRetrieved(bool ok)
{
    const CSocialInterface* social = m_Owner->GetSocialInterface();
    if (ok && social)
        m_OwnProfileName = social->GetCurrentUser().m_ProfileName;
}

void CMarrunFriends::OnProfileResult(bool ok, const std::string& errorCode)
{
    OnRefresh();
}

void CMarrunFriends::OnProfileQueryResults(const std::vector<SQelSocialAccount>& results)
{
    m_SearchResults.Clear();
    const std::string self = m_Owner->GetAccountId();
    for (const SQelSocialAccount& result : results)
    {
        if (result.m_AccountId == self)
            continue;
        SMarrunFriendSearchResult& entry = m_SearchResults.Add(SMarrunFriendSearchResult());
        entry.m_Name = result.m_Name;
        entry.m_AccountId = result.m_AccountId;
    }
}

std::string GetPresenceText(int32_t status)
{
    static const char* const kKeys[] = {"SOCIAL_AVAILABLE", "SOCIAL_AWAY", "SOCIAL_UNAVAILABLE",
                                        "SOCIAL_DO_NOT_DISTURB", "SOCIAL_OFFLINE"};
    SPresenceTexts& texts = PresenceTexts();
    if (!texts.m_Listening)
    {
        texts.m_Listening = true;
        // Another language, or texts that were not loaded yet.
        RegisterLocalizationListener(&texts, []() { PresenceTexts().m_Texts[0].clear(); });
    }
    // Localised again while the first is missing, or is still its own key (no localisation loaded yet).
    if (texts.m_Texts[0].empty() || texts.m_Texts[0] == kKeys[0])
    {
        for (int32_t index = 0; index < 5; ++index)
            texts.m_Texts[index] = LocalizeKey(kKeys[index]);
    }
    return status >= 1 && status <= 4 ? texts.m_Texts[status - 1] : texts.m_Texts[4];
}

// ---------------------------------------------------------------------------------------------------------
// Profile creation

CMarrunCreateSocialProfile::CMarrunCreateSocialProfile(CMarrunSocial* owner) : m_Owner(owner)
{
    if (CSocialInterface* social = m_Owner->GetSocialInterface())
        social->AddListener(this);
}

CMarrunCreateSocialProfile::~CMarrunCreateSocialProfile()
{
    if (CSocialInterface* social = m_Owner->GetSocialInterface())
        social->RemoveListener(this);
}

void CMarrunCreateSocialProfile::Create(const std::string& name)
{
    CSocialInterface* social = m_Owner->GetSocialInterface();
    if (!social)
    {
        QEL_LOG_ERROR("Social: no social system to create the profile %s with", name.c_str());
        return;
    }
    m_Busy = true;
    social->CreateProfile(name);
}

void CMarrunCreateSocialProfile::OnProfileResult(bool ok, const std::string& errorCode)
{
    m_Busy = false;
    if (ok)
    {
        m_ErrorText.clear();
        m_ErrorKey.clear();
        return;
    }
    std::string code = errorCode;
    for (char& c : code)
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    m_ErrorKey = "j_yund_profile_error_" + code;
    m_ErrorText = LocalizeStringKey(m_ErrorKey);
}

// ---------------------------------------------------------------------------------------------------------
// Chats

CMarrunSocial::CMarrunSocial(CSocialInterface* social) : m_SocialInterface(social), m_Profile(this), m_Friends(this)
{
    QEL_LOG_DEBUG("Created Marrun Social");
    if (m_SocialInterface)
    {
        m_SocialInterface->AddListener(this);
        const SQelSocialUser user = m_SocialInterface->GetCurrentUser();
        m_AccountId = user.m_AccountId;
        m_HasProfile = !user.m_ProfileName.empty();
    }
}

CMarrunSocial::~CMarrunSocial()
{
    if (m_SocialInterface)
        m_SocialInterface->RemoveListener(this);
    for (CMarrunChat* chat : m_PrivateChats)
        delete chat;
    for (CMarrunChat* chat : m_RoomChats)
        delete chat;
}

std::string CMarrunSocial::GetAccountId()
{
    if (m_SocialInterface)
        m_AccountId = m_SocialInterface->GetAccountId();
    return m_AccountId;
}

CMarrunChat* CMarrunSocial::OpenChat(SMarrunFriend& friendEntry)
{
    for (CMarrunChat* chat : m_PrivateChats)
    {
        if (chat->m_Kind == ESocialChannel::Private && chat->m_Partner == friendEntry.m_AccountId)
            return chat;
    }
    CMarrunChat* chat = new CMarrunChat();
    chat->m_Kind = ESocialChannel::Private;
    chat->m_Partner = friendEntry.m_AccountId;
    chat->m_Title = friendEntry.m_Name;
    chat->m_Friend = &friendEntry;
    m_PrivateChats.Add(chat);
    m_ChatOpened.InvokeAll(chat);
    return chat;
}

CMarrunChat* CMarrunSocial::OpenChatWithAccount(const std::string& accountId)
{
    SMarrunFriend* friendEntry = m_Friends.FindFriend(accountId);
    return friendEntry ? OpenChat(*friendEntry) : nullptr;
}

CMarrunChat* CMarrunSocial::OpenRoomChat(const std::string& room)
{
    if (CMarrunChat* chat = FindChat(m_RoomChats, room))
        return chat;
    CMarrunChat* chat = new CMarrunChat();
    chat->m_Kind = ESocialChannel::Room;
    chat->m_Partner = room;
    chat->m_Title = room;
    m_RoomChats.Add(chat);
    m_ChatOpened.InvokeAll(chat);
    return chat;
}

void CMarrunSocial::CloseChat(CMarrunChat* chat)
{
    for (CQelArray<CMarrunChat*>* chats : {&m_PrivateChats, &m_RoomChats})
    {
        if (IndexOf(*chats, chat) < 0)
            continue;
        m_ChatClosed.InvokeAll(chat);
        // A listener may have closed it already.
        const int32_t index = IndexOf(*chats, chat);
        if (index < 0)
            return;
        // The last chat takes its place.
        (*chats)[index] = (*chats)[chats->GetSize() - 1];
        chats->EraseAt(chats->GetSize() - 1);
        if (chat->m_Friend && chat->m_Friend->m_Chat == chat)
            chat->m_Friend->m_Chat = nullptr;
        delete chat;
        return;
    }
}

void CMarrunSocial::SendChatMessage(CMarrunChat& chat, const std::string& text)
{
    if (chat.m_Kind != ESocialChannel::Private && chat.m_Kind != ESocialChannel::Room)
        return;
    if (m_SocialInterface)
    {
        if (chat.m_Kind == ESocialChannel::Private)
            m_SocialInterface->SendToAccount(chat.m_Partner, text);
        else
            m_SocialInterface->SendToRoom(chat.m_Partner, text);
    }
    SQelSocialMessage echo;
    echo.m_Kind = chat.m_Kind;
    echo.m_SenderId = GetAccountId();
    const std::string profileName = m_SocialInterface ? m_SocialInterface->GetCurrentUser().m_ProfileName : "";
    echo.m_SenderName = MakeColoredText(NMarrunSocial::SOCIAL_CHAT_LOCAL_PLAYER_COLOR, profileName);
    echo.m_Text = text;
    const SMarrunChatMessage& message = chat.m_Messages.Add(ToChatMessage(echo));
    const SMarrunChatMessage sent = message;
    m_MessageSent.InvokeAll(&chat, sent);
}

void CMarrunSocial::OnMessage(const SQelSocialMessage& message)
{
    SMarrunChatMessage chatMessage = ToChatMessage(message);
    CMarrunChat* chat = nullptr;
    if (message.m_Kind == ESocialChannel::Private)
    {
        // Messages from accounts that are not friends are dropped.
        SMarrunFriend* sender = m_Friends.FindFriend(message.m_SenderId);
        if (!sender)
            return;
        if (chatMessage.m_SenderName.empty())
            chatMessage.m_SenderName = sender->GetDisplayName();
        chat = OpenChat(*sender);
    }
    else if (message.m_Kind == ESocialChannel::Room)
    {
        // The player's own room message came back from the room: it was added when sent.
        if (message.m_SenderId == GetAccountId())
            return;
        chat = FindChat(m_RoomChats, message.m_Room);
        if (!chat)
            return;
    }
    else
    {
        return;
    }
    chat->m_Messages.Add(chatMessage);
    ++chat->m_Unread;
    m_MessageReceived.InvokeAll(chat, chatMessage);
}

void CMarrunSocial::CloseAllChats()
{
    for (CQelArray<CMarrunChat*>* chats : {&m_PrivateChats, &m_RoomChats})
    {
        CQelArray<CMarrunChat*> closing;
        closing.Swap(*chats);
        for (CMarrunChat* chat : closing)
        {
            m_ChatClosed.InvokeAll(chat);
            if (chat->m_Friend && chat->m_Friend->m_Chat == chat)
                chat->m_Friend->m_Chat = nullptr;
            delete chat;
        }
    }
}

void CMarrunSocial::OnConnectionState(ESocialConnectionState state)
{
    if (state == ESocialConnectionState::Connected)
    {
        m_HasProfile = m_SocialInterface && m_SocialInterface->HasSocialProfile();
        if (m_SocialInterface)
            m_AccountId = m_SocialInterface->GetAccountId();
        return;
    }
    CloseAllChats();
    if (state == ESocialConnectionState::SignedOut)
        m_HasProfile = false;
}

void CMarrunSocial::OnProfileResult(bool ok, const std::string& errorCode)
{
    m_HasProfile = ok;
}

// ---------------------------------------------------------------------------------------------------------
// Account forms

std::vector<std::pair<std::string, std::string>> ReadCodeNameRecords(const SYundCodeNameRecord* records, int32_t count)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!records || count <= 0)
        return out;
    out.reserve(static_cast<size_t>(count));
    for (int32_t index = 0; index < count; ++index)
    {
        const SYundCodeNameRecord& record = records[index];
        out.emplace_back(FieldText(record.m_Code, sizeof(record.m_Code)),
                         FieldText(record.m_Name, sizeof(record.m_Name)));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> GetAccountLanguages()
{
    const SYundCodeNameRecord* records = nullptr;
    const int32_t count = YUND_AccountGetLanguages(&records);
    return ReadCodeNameRecords(records, count);
}

std::vector<std::pair<std::string, std::string>> GetAccountCountries()
{
    const SYundCodeNameRecord* records = nullptr;
    const int32_t count = YUND_AccountGetCountries(&records);
    return ReadCodeNameRecords(records, count);
}

// ---------------------------------------------------------------------------------------------------------
// Request queue

CMarrunSocialRequestQueue::~CMarrunSocialRequestQueue()
{
    for (CMarrunSocialRequest* request : m_Queued)
        delete request;
    for (CMarrunSocialRequest* request : m_Running)
        delete request;
}

void CMarrunSocialRequestQueue::Push(CMarrunSocialRequest* request)
{
    if (!request)
        return;
    CQelScopedSpinLock lock(m_Lock);
    m_Queued.Add(request);
}

int32_t CMarrunSocialRequestQueue::GetQueuedCount()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Queued.GetSize();
}

int32_t CMarrunSocialRequestQueue::GetRunningCount()
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Running.GetSize();
}

void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue)
{
    // Requests are started and deleted outside the spin lock: a request that queues a follow-up from Start or from
    // its destructor must not spin on a lock its own thread holds.
    CQelArray<CMarrunSocialRequest*> started;
    {
        CQelScopedSpinLock lock(queue.m_Lock);
        started.Swap(queue.m_Queued);
    }
    for (CMarrunSocialRequest* request : started)
        request->Start();

    CQelArray<CMarrunSocialRequest*> finished;
    {
        CQelScopedSpinLock lock(queue.m_Lock);
        for (CMarrunSocialRequest* request : started)
            queue.m_Running.Add(request);
        for (int32_t index = queue.m_Running.GetSize() - 1; index >= 0; --index)
        {
            if (!queue.m_Running[index]->IsFinished())
                continue;
            finished.Add(queue.m_Running[index]);
            queue.m_Running.EraseAt(index);
        }
    }
    for (CMarrunSocialRequest* request : finished)
        delete request;
}

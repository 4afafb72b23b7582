// The game's model of the social features: open chats with their messages, the friends list with requests and
// profile search, and the state of the form that creates a social profile. It listens to the engine's social system
// and tells the chat and friends windows about changes through callback lists. Main thread only.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "qel_social_interface.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CMarrunChat;
class CMarrunFriends;
class CMarrunSocial;
struct SYundCodeNameRecord;

struct SMarrunFriendBase
{
    virtual ~SMarrunFriendBase();
    virtual const std::string& GetName() const { return m_Name; }

    std::string m_Name;
    std::string m_AccountId;
    // No longer in the social system's list: removed at the next purge.
    bool m_Stale = false;
};

struct SMarrunFriend : public SMarrunFriendBase
{
    // The name in the friend colour of the chats.
    virtual const std::string& GetDisplayName() const { return m_DisplayName; }
    // The friends window's "StartChat": opens the chat with the friend, keeps it and raises chat-started.
    void StartChat();
    // The friends window's "RemoveWithConfirmation": raises remove-friend-requested.
    void RemoveWithConfirmation();

    CMarrunSocial* m_Social = nullptr;
    // Set when the player starts a chat with the friend.
    CMarrunChat* m_Chat = nullptr;
    CMarrunFriends* m_Friends = nullptr;
    std::string m_DisplayName;
};

struct SMarrunFriendRequest : public SMarrunFriendBase
{
};

struct SMarrunOutgoingFriendRequest : public SMarrunFriendBase
{
};

struct SMarrunFriendSearchResult : public SMarrunFriendBase
{
};

struct SMarrunChatMessage
{
    std::string m_Text;
    // With its colour markup.
    std::string m_SenderName;
    std::string m_SenderId;
};

// One conversation: with a friend (private) or in a room.
class CMarrunChat
{
public:
    ESocialChannel m_Kind = ESocialChannel::None;
    // The friend's account id, or the room's name.
    std::string m_Partner;
    std::string m_Title;
    SMarrunFriend* m_Friend = nullptr;
    CQelArray<SMarrunChatMessage> m_Messages;
    // Messages received, one more per message.
    int32_t m_Unread = 0;
};

class CMarrunCreateSocialProfile : public IQelSocialListener
{
public:
    explicit CMarrunCreateSocialProfile(CMarrunSocial* owner);
    ~CMarrunCreateSocialProfile() override;

    // Asks the social system for a profile of the name; busy until its answer.
    void Create(const std::string& name);
    void OnProfileResult(bool ok, const std::string& errorCode) override;

    bool IsBusy() const { return m_Busy; }
    // The localised text of the last refusal; empty after a success.
    const std::string& GetErrorText() const { return m_ErrorText; }
    // The localisation key of the last refusal: "j_yund_profile_error_" and the service's code in lower case with
    // "_" for "-".
    const std::string& GetErrorKey() const { return m_ErrorKey; }

private:
    CMarrunSocial* m_Owner;
    std::string m_ErrorText;
    std::string m_ErrorKey;
    bool m_Busy = false;
};

class CMarrunFriends : public IQelSocialListener
{
public:
    // Section numbers of the friends window, in its order.
    static constexpr int32_t kSectionCount = 4;

    explicit CMarrunFriends(CMarrunSocial* owner);
    ~CMarrunFriends() override;
    CMarrunFriends(const CMarrunFriends&) = delete;
    CMarrunFriends& operator=(const CMarrunFriends&) = delete;

    // Exact, case-sensitive.
    SMarrunFriend* FindFriend(const std::string& accountId) const;
    // The friends as the social system lists them: new ones made, known ones updated, missing ones marked stale;
    // ordered by presence, then by name.
    void RefreshFriends();
    void RefreshRequests();
    // Deletes the stale friends, closing their chats; once per frame, so no window holds a friend freed in the frame.
    void PurgeStaleFriends();
    void SearchProfiles();
    // Friends whose presence is neither offline nor unknown.
    int32_t CountOnlineFriends() const;

    void OnConnectionState(ESocialConnectionState state) override;
    void OnSocialEvent(ESocialEventKind kind) override;
    void OnProfileRetrieved(bool ok) override;
    void OnProfileResult(bool ok, const std::string& errorCode) override;
    void OnProfileQueryResults(const std::vector<SQelSocialAccount>& results) override;

    const CQelArray<SMarrunFriend*>& GetFriends() const { return m_Friends; }
    const CQelArray<SMarrunFriendRequest>& GetIncomingRequests() const { return m_Incoming; }
    const CQelArray<SMarrunOutgoingFriendRequest>& GetOutgoingRequests() const { return m_Outgoing; }
    const CQelArray<SMarrunFriendSearchResult>& GetSearchResults() const { return m_SearchResults; }
    const std::pair<int32_t, CMarrunFriends*> (&GetSections() const)[kSectionCount] { return m_Sections; }
    std::string& GetSearchText() { return m_SearchText; }
    const std::string& GetOwnProfileName() const { return m_OwnProfileName; }

protected:
    // Called on the changes the lists above do not follow; for derived classes.
    virtual void OnRefresh() {}

private:
    ESocialPresence GetPresence(const std::string& accountId) const;

    CMarrunSocial* m_Owner;
    CQelArray<SMarrunFriend*> m_Friends;
    CQelArray<SMarrunFriendRequest> m_Incoming;
    CQelArray<SMarrunOutgoingFriendRequest> m_Outgoing;
    CQelArray<SMarrunFriendSearchResult> m_SearchResults;
    std::pair<int32_t, CMarrunFriends*> m_Sections[kSectionCount];
    std::string m_SearchText;
    std::string m_OwnProfileName;
};

class CMarrunSocial : public IQelSocialListener
{
public:
    // The social system may be null (no platform context): then nothing is sent or received.
    explicit CMarrunSocial(CSocialInterface* social);
    ~CMarrunSocial() override;
    CMarrunSocial(const CMarrunSocial&) = delete;
    CMarrunSocial& operator=(const CMarrunSocial&) = delete;

    // The private chat with the friend, opened (and chat-opened raised) when there is none.
    CMarrunChat* OpenChat(SMarrunFriend& friendEntry);
    // Null when no friend has the account.
    CMarrunChat* OpenChatWithAccount(const std::string& accountId);
    // The chat of the room, opened (and chat-opened raised) when there is none.
    CMarrunChat* OpenRoomChat(const std::string& room);
    // Raises chat-closed and deletes the chat.
    void CloseChat(CMarrunChat* chat);
    // Sends the text and echoes it into the chat as the player's own message.
    void SendChatMessage(CMarrunChat& chat, const std::string& text);

    void OnConnectionState(ESocialConnectionState state) override;
    void OnMessage(const SQelSocialMessage& message) override;
    void OnProfileResult(bool ok, const std::string& errorCode) override;

    CSocialInterface* GetSocialInterface() const { return m_SocialInterface; }
    CMarrunFriends& GetFriends() { return m_Friends; }
    CMarrunCreateSocialProfile& GetProfile() { return m_Profile; }
    const CQelArray<CMarrunChat*>& GetPrivateChats() const { return m_PrivateChats; }
    const CQelArray<CMarrunChat*>& GetRoomChats() const { return m_RoomChats; }
    bool HasProfile() const { return m_HasProfile; }
    // The signed-in account; the last one known when there is no social system.
    std::string GetAccountId();

    CQelCallbackList<void(CMarrunChat*)> m_ChatStarted;
    CQelCallbackList<void(CMarrunChat*)> m_ChatOpened;
    CQelCallbackList<void(CMarrunChat*)> m_ChatClosed;
    CQelCallbackList<void(SMarrunFriend*)> m_RemoveFriendRequested;
    CQelCallbackList<void(CMarrunChat*, const SMarrunChatMessage&)> m_MessageReceived;
    CQelCallbackList<void(CMarrunChat*, const SMarrunChatMessage&)> m_MessageSent;

private:
    void CloseAllChats();

    CQelArray<CMarrunChat*> m_PrivateChats;
    CQelArray<CMarrunChat*> m_RoomChats;
    CSocialInterface* m_SocialInterface;
    std::string m_AccountId;
    CMarrunCreateSocialProfile m_Profile;
    CMarrunFriends m_Friends;
    bool m_HasProfile = false;
};

// Presence 1 to 4 as "SOCIAL_AVAILABLE", "SOCIAL_AWAY", "SOCIAL_UNAVAILABLE", "SOCIAL_DO_NOT_DISTURB", anything else
// "SOCIAL_OFFLINE", localised.
std::string GetPresenceText(int32_t status);

// The languages and countries of the account forms as {code, name}, in the library's order.
std::vector<std::pair<std::string, std::string>> GetAccountLanguages();
std::vector<std::pair<std::string, std::string>> GetAccountCountries();
// Each record's code and name, read within their fields also when a field lacks its closing zero.
std::vector<std::pair<std::string, std::string>> ReadCodeNameRecords(const SYundCodeNameRecord* records, int32_t count);

// One social request: started when the queue takes it up, deleted by the queue once it reports finished.
class CMarrunSocialRequest
{
public:
    virtual ~CMarrunSocialRequest() = default;
    virtual void Start() {}
    virtual bool IsFinished() const = 0;
};

class CMarrunSocialRequestQueue
{
public:
    CMarrunSocialRequestQueue() = default;
    CMarrunSocialRequestQueue(const CMarrunSocialRequestQueue&) = delete;
    CMarrunSocialRequestQueue& operator=(const CMarrunSocialRequestQueue&) = delete;
    // Deletes every request, queued or running.
    ~CMarrunSocialRequestQueue();

    // Takes the request; any thread.
    void Push(CMarrunSocialRequest* request);
    int32_t GetQueuedCount();
    int32_t GetRunningCount();

private:
    friend void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue);

    CQelArray<CMarrunSocialRequest*> m_Queued;
    CQelArray<CMarrunSocialRequest*> m_Running;
    std::atomic<uint32_t> m_Lock{0};
};

// Starts the queued requests and deletes the finished ones.
void UpdateSocialRequestQueue(CMarrunSocialRequestQueue& queue);

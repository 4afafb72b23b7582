// The social system as the game sees it: the signed-in account, friends, friend requests, presence, messages to
// accounts and rooms, and profile search. Its events reach the listeners from the per-frame callback pump, on the
// main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where a message goes: to one account, or to a room.
enum class ESocialChannel : int32_t
{
    None = 0,
    Private = 1,
    Room = 2,
    Other = 3,
};

enum class ESocialConnectionState : int32_t
{
    Connected = 0,
    // Signed out: the account and its profile are gone.
    SignedOut = 1,
    // The connection broke; the account stays signed in.
    Interrupted = 2,
};

enum class ESocialPresence : int32_t
{
    Offline = 0,
    Available = 1,
    Away = 2,
    Unavailable = 3,
    DoNotDisturb = 4,
    // The social system knows nothing of the account.
    Unknown = 5,
};

enum class ESocialEventKind : int32_t
{
    FriendsChanged = 0,
    RequestsChanged = 1,
    PresenceChanged = 2,
    ProfileChanged = 3,
    RoomsChanged = 4,
    BlockedChanged = 5,
};

enum class ESocialRequestKind : int32_t
{
    Incoming = 1,
    Outgoing = 2,
};

struct SQelSocialMessage
{
    ESocialChannel m_Kind = ESocialChannel::None;
    std::string m_SenderId;
    std::string m_SenderName;
    std::string m_Room;
    std::string m_Text;
    std::string m_Extra;
};

struct SQelSocialUser
{
    std::string m_AccountId;
    // Empty while the account has no social profile.
    std::string m_ProfileName;
};

// A friend, a friend request (with its kind) or a profile found by a search.
struct SQelSocialAccount
{
    std::string m_AccountId;
    std::string m_Name;
    ESocialRequestKind m_RequestKind = ESocialRequestKind::Incoming;
};

class IQelSocialListener
{
public:
    virtual ~IQelSocialListener();
    virtual void OnConnectionState(ESocialConnectionState state) {}
    virtual void OnStatus(int32_t status) {}
    virtual void OnMessage(const SQelSocialMessage& message) {}
    virtual void OnSocialEvent(ESocialEventKind kind) {}
    virtual void OnProfileRetrieved(bool ok) {}
    // errorCode: empty on success, else the service's code ("name-taken").
    virtual void OnProfileResult(bool ok, const std::string& errorCode) {}
    virtual void OnProfileQueryResults(const std::vector<SQelSocialAccount>& results) {}
};

class CSocialInterface
{
public:
    virtual ~CSocialInterface();

    // A listener added twice is held once; it must be removed before it dies.
    void AddListener(IQelSocialListener* listener);
    void RemoveListener(IQelSocialListener* listener);

    virtual SQelSocialUser GetCurrentUser() const = 0;
    virtual std::string GetAccountId() const = 0;
    // The account state's flag: the signed-in account has a social profile.
    virtual bool HasSocialProfile() const = 0;
    virtual void SetPresence(ESocialPresence presence) = 0;
    virtual ESocialPresence GetPresence(const std::string& accountId) const = 0;
    // False when nothing could be sent.
    virtual bool SendToAccount(const std::string& accountId, const std::string& text) = 0;
    virtual bool SendToRoom(const std::string& room, const std::string& text) = 0;
    // The results arrive as a profile-query event.
    virtual void QueryProfiles(const std::string& search) = 0;
    // The result arrives as a profile-result event.
    virtual void CreateProfile(const std::string& name) = 0;
    virtual std::vector<SQelSocialAccount> GetFriends() const = 0;
    virtual std::vector<SQelSocialAccount> GetRequests() const = 0;

protected:
    // Calls every listener registered when the call starts and still registered when its turn comes.
    template <typename TCall>
    void ForEachListener(TCall call)
    {
        const std::vector<IQelSocialListener*> listeners = m_Listeners;
        for (IQelSocialListener* listener : listeners)
        {
            if (IsListening(listener))
                call(*listener);
        }
    }

private:
    bool IsListening(const IQelSocialListener* listener) const;

    std::vector<IQelSocialListener*> m_Listeners;
};

// The social system over the online-services stand-in: the account, friends, requests, presence, profiles and
// messages answer from a store in the user folder ("yund/social.json"), and nothing leaves the machine. Messages
// sent are kept in the store's outbox; messages that arrive are the store's inbox, or what ReceiveMessage hands
// in. Events wait for the callback pump (RunCallbacks), as the service's own do.
#pragma once

#include "qel_social_interface.h"

#include <functional>
#include <string>
#include <vector>

// What the stand-in holds.
struct SYundSocialStore
{
    struct SFriend
    {
        std::string m_AccountId;
        std::string m_Name;
        ESocialPresence m_Presence = ESocialPresence::Offline;
    };
    struct SSent
    {
        ESocialChannel m_Kind = ESocialChannel::Private;
        std::string m_To;
        std::string m_Text;
    };

    std::string m_AccountId = "local";
    std::string m_ProfileName;
    ESocialPresence m_Presence = ESocialPresence::Offline;
    std::vector<SFriend> m_Friends;
    std::vector<SQelSocialAccount> m_Requests;
    // Every profile the search can find, the own one included once it exists.
    std::vector<SQelSocialAccount> m_Profiles;
    std::vector<SQelSocialMessage> m_Inbox;
    std::vector<SSent> m_Outbox;
};

class CYundSocialInterface : public CSocialInterface
{
public:
    // The store's file in the user folder.
    static constexpr const char* STORE_PATH = "yund/social.json";

    CYundSocialInterface();
    ~CYundSocialInterface() override;

    // Reads the store (when the user folder holds one), connects, and queues the connection, friends and requests
    // events and the messages of the inbox. Runs the pump of the online services with the others.
    void Start();
    // Disconnects without events; the store stays as it was last written.
    void Stop();
    bool IsRunning() const { return m_Running; }
    // Delivers the queued events to the listeners, in the order they were queued.
    void RunCallbacks();

    SQelSocialUser GetCurrentUser() const override;
    std::string GetAccountId() const override;
    bool HasSocialProfile() const override;
    void SetPresence(ESocialPresence presence) override;
    ESocialPresence GetPresence(const std::string& accountId) const override;
    bool SendToAccount(const std::string& accountId, const std::string& text) override;
    bool SendToRoom(const std::string& room, const std::string& text) override;
    void QueryProfiles(const std::string& search) override;
    // Refused with "name-invalid" when the name is empty, "name-taken" when another profile has it (any case).
    void CreateProfile(const std::string& name) override;
    std::vector<SQelSocialAccount> GetFriends() const override;
    std::vector<SQelSocialAccount> GetRequests() const override;

    // What the service's other side does: each changes the store and queues its event.
    void ReceiveMessage(const SQelSocialMessage& message);
    void SetConnectionState(ESocialConnectionState state);
    // Adds the friend or changes its name and presence.
    void SetFriend(const std::string& accountId, const std::string& name, ESocialPresence presence);
    void RemoveFriend(const std::string& accountId);
    void SetRequests(const std::vector<SQelSocialAccount>& requests);
    void AddProfile(const std::string& accountId, const std::string& name);

    const SYundSocialStore& GetStore() const { return m_Store; }
    ESocialConnectionState GetConnectionState() const { return m_State; }
    size_t GetPendingEventCount() const { return m_Pending.size(); }

private:
    void Queue(std::function<void(IQelSocialListener&)> event);
    void LoadStore();
    // False, logged, when the user folder cannot take it.
    bool SaveStore() const;
    bool IsConnected() const { return m_Running && m_State == ESocialConnectionState::Connected; }

    SYundSocialStore m_Store;
    std::vector<std::function<void(IQelSocialListener&)>> m_Pending;
    ESocialConnectionState m_State = ESocialConnectionState::SignedOut;
    bool m_Running = false;
};

// The pump of the running social system (none when no social system runs); the online-services wrapper calls it
// each frame with its own callbacks.
void RunYundSocialCallbacks();

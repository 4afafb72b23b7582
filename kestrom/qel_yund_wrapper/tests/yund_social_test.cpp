#include "yund_social.h"

#include "files/virtualfilesystem.h"
#include "qel_testing.h"
#include "qel_yund_wrapper.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

namespace
{
// Notes every event as a line.
class CRecordingListener : public IQelSocialListener
{
public:
    void OnConnectionState(ESocialConnectionState state) override
    {
        m_Events.push_back("state " + std::to_string(static_cast<int32_t>(state)));
    }
    void OnMessage(const SQelSocialMessage& message) override
    {
        m_Events.push_back("message " + message.m_SenderId + " " + message.m_Room + " " + message.m_Text);
    }
    void OnSocialEvent(ESocialEventKind kind) override
    {
        m_Events.push_back("event " + std::to_string(static_cast<int32_t>(kind)));
    }
    void OnProfileRetrieved(bool ok) override { m_Events.push_back(ok ? "retrieved" : "not retrieved"); }
    void OnProfileResult(bool ok, const std::string& errorCode) override
    {
        m_Events.push_back(ok ? "profile made" : "profile refused " + errorCode);
    }
    void OnProfileQueryResults(const std::vector<SQelSocialAccount>& results) override
    {
        std::string line = "found";
        for (const SQelSocialAccount& result : results)
            line += " " + result.m_Name;
        m_Events.push_back(line);
    }

    std::vector<std::string> m_Events;
};

class YundSocialStoreTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().string().c_str()));
    }
    void TearDown() override { VfsShutdown(); }

    CScopedTempDir m_Dir;
};

TEST_F(YundSocialStoreTest, TheStoreInTheUserFolderIsReadAndWrittenBack)
{
    m_Dir.WriteFile("yund/social.json",
                    R"({"account": {"id": "me", "profile": "Mira", "presence": 2},
                        "friends": [{"id": "a-1", "name": "Anna", "presence": 1}, {"id": "b-2", "name": "bob"}],
                        "requests": [{"kind": 1, "id": "r-1", "name": "Rolf"}, {"kind": 9, "id": "x", "name": "x"}],
                        "profiles": [{"id": "a-1", "name": "Anna"}],
                        "inbox": [{"kind": 1, "from": "a-1", "name": "Anna", "text": "are you there?"}]})");
    CYundSocialInterface social;
    CRecordingListener listener;
    social.AddListener(&listener);
    social.Start();
    EXPECT_TRUE(listener.m_Events.empty()) << "events wait for the pump";
    GetYundWrapper().RunCallbacks();
    EXPECT_EQ(listener.m_Events,
              (std::vector<std::string>{"state 0", "event 0", "event 1", "retrieved", "message a-1  are you there?"}));
    EXPECT_EQ(social.GetAccountId(), "me");
    EXPECT_EQ(social.GetCurrentUser().m_ProfileName, "Mira");
    EXPECT_TRUE(social.HasSocialProfile());
    EXPECT_EQ(social.GetFriends().size(), 2u);
    EXPECT_EQ(social.GetRequests().size(), 1u);
    EXPECT_EQ(social.GetPresence("a-1"), ESocialPresence::Available);
    EXPECT_EQ(social.GetPresence("b-2"), ESocialPresence::Offline);
    EXPECT_EQ(social.GetPresence("nobody"), ESocialPresence::Unknown);
    EXPECT_EQ(social.GetPresence("me"), ESocialPresence::Away);

    EXPECT_TRUE(social.SendToAccount("a-1", "yes"));
    social.SetPresence(ESocialPresence::Available);
    social.Stop();
    EXPECT_FALSE(social.SendToAccount("a-1", "after the end"));

    // What was sent is in the outbox; the inbox was delivered and is empty.
    const std::string stored = ReadRealFile(m_Dir.GetPath() / "yund" / "social.json");
    cJSON* root = cJSON_Parse(stored.c_str());
    ASSERT_NE(root, nullptr) << stored;
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(root, "inbox")), 0);
    const cJSON* outbox = cJSON_GetObjectItem(root, "outbox");
    ASSERT_EQ(cJSON_GetArraySize(outbox), 1);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(outbox, 0), "text")->valuestring, "yes");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "account"), "presence")->valueint, 1);
    cJSON_Delete(root);
    social.RemoveListener(&listener);
}

TEST_F(YundSocialStoreTest, ProfilesSearchAndCreation)
{
    CYundSocialInterface social;
    CRecordingListener listener;
    social.AddListener(&listener);
    social.Start();
    social.AddProfile("o-1", "Orla");
    social.AddProfile("o-2", "Borlan");
    social.RunCallbacks();
    listener.m_Events.clear();

    social.QueryProfiles("ORL");
    social.CreateProfile("orla");
    social.CreateProfile("  ");
    social.CreateProfile("Tamsin");
    social.RunCallbacks();
    EXPECT_EQ(listener.m_Events,
              (std::vector<std::string>{"found Orla Borlan", "profile refused name-taken",
                                        "profile refused name-invalid", "profile made", "retrieved"}));
    EXPECT_EQ(social.GetCurrentUser().m_ProfileName, "Tamsin");
    // Renaming the own profile is no clash with itself.
    social.CreateProfile("tamsin");
    listener.m_Events.clear();
    social.RunCallbacks();
    EXPECT_EQ(listener.m_Events, (std::vector<std::string>{"profile made", "retrieved"}));

    // A listener removed while events are delivered gets none after that.
    CRecordingListener second;
    social.AddListener(&second);
    social.SetConnectionState(ESocialConnectionState::Interrupted);
    social.RemoveListener(&second);
    social.RunCallbacks();
    EXPECT_TRUE(second.m_Events.empty());
    social.RemoveListener(&listener);
    social.Stop();
}

TEST_F(YundSocialStoreTest, ABrokenStoreStartsEmpty)
{
    m_Dir.WriteFile("yund/social.json", "{ not json");
    CYundSocialInterface social;
    social.Start();
    EXPECT_TRUE(social.GetFriends().empty());
    EXPECT_EQ(social.GetAccountId(), "local");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "yund/social.json is no JSON object"), 1) << m_Log.Dump();
    social.Stop();
}
}  // namespace

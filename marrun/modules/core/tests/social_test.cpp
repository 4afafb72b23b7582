#include "marrun_core_registrations.h"
#include "marrun_social.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "yund_api.h"
#include "yund_social.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The social model over a running stand-in, with every callback list recorded in order.
class SocialTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        NMarrunSocial::SOCIAL_CHAT_FRIEND_COLOR = CVector4f{1.0f, 0.5f, 0.0f, 1.0f};
        NMarrunSocial::SOCIAL_CHAT_LOCAL_PLAYER_COLOR = CVector4f{0.0f, 1.0f, 0.25f, 1.0f};
        m_Service.CreateProfile("Mira");
        m_Service.Start();
        m_Social = std::make_unique<CMarrunSocial>(&m_Service);
        m_Social->m_ChatStarted.Add(this, [this](CMarrunChat* chat) { Note("started", chat); });
        m_Social->m_ChatOpened.Add(this, [this](CMarrunChat* chat) { Note("opened", chat); });
        m_Social->m_ChatClosed.Add(this, [this](CMarrunChat* chat) { Note("closed", chat); });
        m_Social->m_MessageReceived.Add(this, [this](CMarrunChat* chat, const SMarrunChatMessage& message) {
            Note("received " + message.m_Text, chat);
        });
        m_Social->m_MessageSent.Add(this, [this](CMarrunChat* chat, const SMarrunChatMessage& message) {
            Note("sent " + message.m_Text, chat);
        });
        m_Service.RunCallbacks();
        m_Events.clear();
    }
    void TearDown() override
    {
        m_Social.reset();
        m_Service.Stop();
    }

    void Note(const std::string& what, const CMarrunChat* chat) { m_Events.push_back(what + " " + chat->m_Partner); }

    // The stand-in's account is "local"; its profile is the one made in SetUp.
    void AddFriends()
    {
        m_Service.SetFriend("b-2", "bob", ESocialPresence::Away);
        m_Service.SetFriend("c-3", "Carl", ESocialPresence::Available);
        m_Service.SetFriend("a-1", "Anna", ESocialPresence::Available);
        m_Service.RunCallbacks();
    }

    std::vector<std::string> FriendNames() const
    {
        std::vector<std::string> names;
        for (const SMarrunFriend* entry : m_Social->GetFriends().GetFriends())
            names.push_back(entry->m_Name);
        return names;
    }

    CYundSocialInterface m_Service;
    std::unique_ptr<CMarrunSocial> m_Social;
    std::vector<std::string> m_Events;
};

TEST_F(SocialTest, FriendsSortByPresenceThenByName)
{
    EXPECT_TRUE(m_Social->HasProfile());
    AddFriends();
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Anna", "Carl", "bob"}));
    const SMarrunFriend* anna = m_Social->GetFriends().FindFriend("a-1");
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->GetDisplayName(), "\x15"
                                      "COLOR:{1,0.5,0,1} Anna\x15!");
    EXPECT_EQ(m_Social->GetFriends().FindFriend("A-1"), nullptr);
    EXPECT_EQ(m_Social->GetFriends().CountOnlineFriends(), 3);

    m_Service.SetFriend("d-4", "Dora", ESocialPresence::Offline);
    m_Service.SetFriend("e-5", "Emil", ESocialPresence::Unknown);
    m_Service.SetFriend("b-2", "bob", ESocialPresence::Unavailable);
    m_Service.RunCallbacks();
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Dora", "Anna", "Carl", "bob", "Emil"}));
    EXPECT_EQ(m_Social->GetFriends().CountOnlineFriends(), 3);
}

TEST_F(SocialTest, AFriendsMessageOpensAChatAndCountsAsUnread)
{
    AddFriends();
    SQelSocialMessage message;
    message.m_Kind = ESocialChannel::Private;
    message.m_SenderId = "c-3";
    message.m_Text = "hello";
    m_Service.ReceiveMessage(message);
    // From an account that is no friend: dropped.
    message.m_SenderId = "x-9";
    m_Service.ReceiveMessage(message);
    m_Service.RunCallbacks();

    EXPECT_EQ(m_Events, (std::vector<std::string>{"opened c-3", "received hello c-3"}));
    ASSERT_EQ(m_Social->GetPrivateChats().GetSize(), 1);
    const CMarrunChat* chat = m_Social->GetPrivateChats()[0];
    EXPECT_EQ(chat->m_Kind, ESocialChannel::Private);
    EXPECT_EQ(chat->m_Title, "Carl");
    EXPECT_EQ(chat->m_Unread, 1);
    ASSERT_EQ(chat->m_Messages.GetSize(), 1);
    // Without a sender name the friend's coloured name stands in.
    EXPECT_EQ(chat->m_Messages[0].m_SenderName, m_Social->GetFriends().FindFriend("c-3")->GetDisplayName());
    EXPECT_EQ(m_Social->OpenChatWithAccount("c-3"), chat);
    EXPECT_EQ(m_Social->OpenChatWithAccount("x-9"), nullptr);
}

TEST_F(SocialTest, SentMessagesAreEchoedOnceAndReachTheService)
{
    AddFriends();
    SMarrunFriend* anna = m_Social->GetFriends().FindFriend("a-1");
    anna->StartChat();
    ASSERT_NE(anna->m_Chat, nullptr);
    m_Social->SendChatMessage(*anna->m_Chat, "hi Anna");
    CMarrunChat* room = m_Social->OpenRoomChat("tavern");
    m_Social->SendChatMessage(*room, "hi all");
    // The room sends the player's own message back.
    m_Service.RunCallbacks();

    EXPECT_EQ(m_Events, (std::vector<std::string>{"opened a-1", "started a-1", "sent hi Anna a-1", "opened tavern",
                                                  "sent hi all tavern"}));
    ASSERT_EQ(anna->m_Chat->m_Messages.GetSize(), 1);
    EXPECT_EQ(anna->m_Chat->m_Messages[0].m_SenderName, "\x15"
                                                        "COLOR:{0,1,0.25,1} Mira\x15!");
    EXPECT_EQ(anna->m_Chat->m_Messages[0].m_SenderId, "local");
    EXPECT_EQ(anna->m_Chat->m_Unread, 0);
    EXPECT_EQ(room->m_Messages.GetSize(), 1);
    ASSERT_EQ(m_Service.GetStore().m_Outbox.size(), 2u);
    EXPECT_EQ(m_Service.GetStore().m_Outbox[0].m_To, "a-1");
    EXPECT_EQ(m_Service.GetStore().m_Outbox[1].m_Kind, ESocialChannel::Room);

    // Another member's room message counts; one for a room without a chat is dropped.
    SQelSocialMessage message;
    message.m_Kind = ESocialChannel::Room;
    message.m_SenderId = "b-2";
    message.m_SenderName = "bob";
    message.m_Room = "tavern";
    message.m_Text = "evening";
    m_Service.ReceiveMessage(message);
    message.m_Room = "cellar";
    m_Service.ReceiveMessage(message);
    m_Service.RunCallbacks();
    EXPECT_EQ(room->m_Messages.GetSize(), 2);
    EXPECT_EQ(room->m_Unread, 1);
    EXPECT_EQ(m_Social->GetRoomChats().GetSize(), 1);
}

TEST_F(SocialTest, LosingTheConnectionClosesEveryChat)
{
    AddFriends();
    m_Social->OpenChatWithAccount("a-1");
    m_Social->OpenRoomChat("tavern");
    m_Events.clear();
    struct SCase
    {
        ESocialConnectionState m_State;
        bool m_HasProfile;
    };
    for (const SCase& c :
         {SCase{ESocialConnectionState::Interrupted, true}, SCase{ESocialConnectionState::SignedOut, false}})
    {
        m_Service.SetConnectionState(c.m_State);
        m_Service.RunCallbacks();
        EXPECT_EQ(m_Social->GetPrivateChats().GetSize(), 0);
        EXPECT_EQ(m_Social->GetRoomChats().GetSize(), 0);
        EXPECT_EQ(m_Social->HasProfile(), c.m_HasProfile);
    }
    EXPECT_EQ(m_Events, (std::vector<std::string>{"closed a-1", "closed tavern"}));
    // Signed out, every friend goes at the next purge; connected again, they come back.
    m_Social->GetFriends().PurgeStaleFriends();
    EXPECT_TRUE(m_Social->GetFriends().GetFriends().IsEmpty());
    m_Service.SetConnectionState(ESocialConnectionState::Connected);
    m_Service.SetFriend("a-1", "Anna", ESocialPresence::Available);
    m_Service.RunCallbacks();
    EXPECT_TRUE(m_Social->HasProfile());
    EXPECT_EQ(m_Service.GetStore().m_Presence, ESocialPresence::Available);
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Anna", "Carl", "bob"}));
}

TEST_F(SocialTest, AFriendWhoWentAwayGoesWithTheChatAtTheNextPurge)
{
    AddFriends();
    m_Social->OpenChatWithAccount("b-2");
    m_Events.clear();
    m_Service.RemoveFriend("b-2");
    m_Service.RunCallbacks();
    ASSERT_NE(m_Social->GetFriends().FindFriend("b-2"), nullptr);
    EXPECT_TRUE(m_Social->GetFriends().FindFriend("b-2")->m_Stale);
    // Listed again before the purge: it stays.
    m_Service.SetFriend("c-3", "Carl", ESocialPresence::Available);
    m_Service.RemoveFriend("c-3");
    m_Service.SetFriend("c-3", "Carl", ESocialPresence::Available);
    m_Service.RunCallbacks();

    m_Social->GetFriends().PurgeStaleFriends();
    EXPECT_EQ(FriendNames(), (std::vector<std::string>{"Anna", "Carl"}));
    EXPECT_EQ(m_Events, (std::vector<std::string>{"closed b-2"}));
    EXPECT_EQ(m_Social->GetPrivateChats().GetSize(), 0);
}

TEST_F(SocialTest, RequestsAndSearchResults)
{
    m_Service.SetRequests({{"r-1", "Rolf", ESocialRequestKind::Incoming},
                           {"r-2", "Ruth", ESocialRequestKind::Outgoing},
                           {"r-3", "Rita", ESocialRequestKind::Incoming}});
    m_Service.AddProfile("m-2", "Mirabel");
    m_Service.AddProfile("k-3", "Kim");
    m_Social->GetFriends().GetSearchText() = "MIR";
    m_Social->GetFriends().SearchProfiles();
    m_Service.RunCallbacks();

    const CMarrunFriends& friends = m_Social->GetFriends();
    ASSERT_EQ(friends.GetIncomingRequests().GetSize(), 2);
    EXPECT_EQ(friends.GetIncomingRequests()[1].m_Name, "Rita");
    ASSERT_EQ(friends.GetOutgoingRequests().GetSize(), 1);
    EXPECT_EQ(friends.GetOutgoingRequests()[0].m_AccountId, "r-2");
    // The signed-in account's own profile (Mira) is left out.
    ASSERT_EQ(friends.GetSearchResults().GetSize(), 1);
    EXPECT_EQ(friends.GetSearchResults()[0].m_Name, "Mirabel");
    EXPECT_EQ(friends.GetOwnProfileName(), "Mira");
    const int32_t kSections[] = {1, 2, 4, 3};
    for (int32_t index = 0; index < CMarrunFriends::kSectionCount; ++index)
    {
        EXPECT_EQ(friends.GetSections()[index].first, kSections[index]);
        EXPECT_EQ(friends.GetSections()[index].second, &friends);
    }
}

TEST_F(SocialTest, AProfileErrorGivesItsLocalisedText)
{
    const std::string file = "\xEF\xBB\xBFl_english:\n j_yund_profile_error_name_taken:0 \"That name is taken\"\n";
    ParseLocalizationBuffer(file.data(), file.size(), "social_l_english.yml", false);
    SetCurrentLanguage("l_english");
    m_Service.AddProfile("o-7", "Orla");
    CMarrunCreateSocialProfile& profile = m_Social->GetProfile();
    profile.Create("orla");
    EXPECT_TRUE(profile.IsBusy());
    m_Service.RunCallbacks();
    EXPECT_FALSE(profile.IsBusy());
    EXPECT_EQ(profile.GetErrorKey(), "j_yund_profile_error_name_taken");
    EXPECT_EQ(profile.GetErrorText(), "That name is taken");
    EXPECT_FALSE(m_Social->HasProfile());

    profile.Create("Orlanda");
    m_Service.RunCallbacks();
    EXPECT_EQ(profile.GetErrorText(), "");
    EXPECT_TRUE(m_Social->HasProfile());
    ShutdownLocalization();
}

TEST(SocialPresence, TheFivePresenceTexts)
{
    CScopedRecordingLogger log;
    const std::string file = "\xEF\xBB\xBFl_english:\n SOCIAL_AVAILABLE:0 \"Here\"\n SOCIAL_AWAY:0 \"Away\"\n"
                             " SOCIAL_UNAVAILABLE:0 \"Busy\"\n SOCIAL_DO_NOT_DISTURB:0 \"Quiet\"\n"
                             " SOCIAL_OFFLINE:0 \"Gone\"\n";
    ShutdownLocalization();
    SetCurrentLanguage("l_english");
    // Asked before the texts are loaded: the keys, and the texts once they are.
    EXPECT_EQ(GetPresenceText(1), "SOCIAL_AVAILABLE");
    ParseLocalizationBuffer(file.data(), file.size(), "presence_l_english.yml", false);
    const struct
    {
        int32_t m_Status;
        const char* m_Text;
    } kCases[] = {{1, "Here"}, {2, "Away"}, {3, "Busy"}, {4, "Quiet"},
                  {0, "Gone"}, {5, "Gone"}, {7, "Gone"}, {-1, "Gone"}};
    for (const auto& c : kCases)
        EXPECT_EQ(GetPresenceText(c.m_Status), c.m_Text) << c.m_Status;
    ShutdownLocalization();
}

// The shared library's own texts hold the five presence texts and a text for each refusal of the stand-in.
TEST(SocialPresence, TheSharedLibraryShipsItsTexts)
{
    CScopedRecordingLogger log;
    const std::string text =
        ReadRealFile(std::string(DRAVIK_TEST_DATA_DIR) + "/../../../../data/localization/marrun_social_l_english.yml");
    ASSERT_FALSE(text.empty());
    ShutdownLocalization();
    SetCurrentLanguage("l_english");
    ParseLocalizationBuffer(text.data(), text.size(), "marrun_social_l_english.yml", false);
    EXPECT_EQ(log.GetText(), "");
    for (const char* key : {"SOCIAL_AVAILABLE", "SOCIAL_AWAY", "SOCIAL_UNAVAILABLE", "SOCIAL_DO_NOT_DISTURB",
                            "SOCIAL_OFFLINE", "j_yund_profile_error_name_taken", "j_yund_profile_error_name_invalid"})
        EXPECT_TRUE(HasLocalizationKey(key)) << key;
    EXPECT_EQ(LocalizeKey("SOCIAL_DO_NOT_DISTURB"), "Do not disturb");
    ShutdownLocalization();
}

TEST(SocialWithoutService, NothingIsSentAndPresenceIsUnknown)
{
    CScopedRecordingLogger log;
    CMarrunSocial social(nullptr);
    EXPECT_TRUE(log.Contains("Created Marrun Social"));
    EXPECT_FALSE(social.HasProfile());
    SMarrunFriend entry;
    entry.m_AccountId = "a";
    entry.m_Social = &social;
    entry.StartChat();
    ASSERT_NE(entry.m_Chat, nullptr);
    social.SendChatMessage(*entry.m_Chat, "x");
    EXPECT_EQ(entry.m_Chat->m_Messages.GetSize(), 1);
    social.CloseChat(entry.m_Chat);
    EXPECT_EQ(entry.m_Chat, nullptr);
    EXPECT_EQ(social.GetFriends().CountOnlineFriends(), 0);
}

// Records of the account forms are read within their fields, also without their closing zero.
TEST(SocialAccountForms, LanguageAndCountryRecords)
{
    SYundCodeNameRecord records[3];
    std::memset(records, 0, sizeof(records));
    std::memcpy(records[0].m_Code, "en", 3);
    std::memcpy(records[0].m_Name, "English", 8);
    std::memcpy(records[1].m_Code, "abc", 3);
    std::memset(records[1].m_Name, 'n', sizeof(records[1].m_Name));
    std::memcpy(records[2].m_Code, "x\0y", 3);
    const std::vector<std::pair<std::string, std::string>> read = ReadCodeNameRecords(records, 3);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], (std::pair<std::string, std::string>{"en", "English"}));
    EXPECT_EQ(read[1].first, "abc");
    EXPECT_EQ(read[1].second, std::string(128, 'n'));
    EXPECT_EQ(read[2].first, "x");
    EXPECT_TRUE(ReadCodeNameRecords(nullptr, 4).empty());
    EXPECT_TRUE(ReadCodeNameRecords(records, -1).empty());

    const std::vector<std::pair<std::string, std::string>> languages = GetAccountLanguages();
    ASSERT_FALSE(languages.empty());
    EXPECT_EQ(languages[0], (std::pair<std::string, std::string>{"en", "English"}));
    EXPECT_FALSE(GetAccountCountries().empty());
}
}  // namespace

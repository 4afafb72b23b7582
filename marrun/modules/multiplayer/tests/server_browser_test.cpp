// The server browser over lobby records in the matchmaking's folder: filters, sorting, the text filter and joining.
#include "multiplayer_test_support.h"
#include "qel_context_owner.h"
#include "qel_matchmaking.h"
#include "source/serverbrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mptest;

namespace
{
class ServerBrowserTest : public CMultiplayerTest
{
protected:
    void SetUp() override
    {
        CMultiplayerTest::SetUp();
        SetLobbyFolder(m_Lobbies.GetPath().string());
        ChooseNetworkBackend(m_Setup.GetContextOwner(), nullptr);
        InitMatchmakingContext(m_Setup.GetContextOwner(), true);
        m_Version = m_App.GetApplicationChecksumText();
    }
    void TearDown() override
    {
        SetLobbyFolder("");
        CMultiplayerTest::TearDown();
    }

    void WriteGame(uint64_t id, const std::string& name, int32_t members, int32_t limit, bool password, int32_t status,
                   const std::string& version)
    {
        WriteLobbyGame(m_Lobbies, {id, name, members, limit, password, status, version});
    }
    // The results of the last refresh arrive with the matchmaking's events and are taken over by the update.
    void Deliver(CMarrunServerBrowser& browser)
    {
        m_Setup.GetContextOwner().GetMatchmakingContext()->ProcessEvents();
        browser.Update();
    }
    static std::vector<std::string> Names(const CMarrunServerBrowser& browser)
    {
        std::vector<std::string> names;
        for (const SMarrunServerEntry& entry : browser.GetEntries())
            names.push_back(entry.m_Name);
        return names;
    }

    CScopedTempDir m_Lobbies{"dravik_mp_lobbies"};
    CTestGameSetup m_Setup;
    std::string m_Version;
};
}  // namespace

TEST_F(ServerBrowserTest, FiltersAndSortingApplyToTheGamesOfTheLatestResults)
{
    WriteGame(11, "My EU server", 3, 8, false, MATCHMAKING_STATUS_LOBBY, m_Version);
    WriteGame(12, "Europe", 0, 4, true, MATCHMAKING_STATUS_IN_GAME, m_Version);
    WriteGame(13, "Asia", 4, 4, false, 7, m_Version);
    WriteGame(14, "Elsewhere", 2, 8, false, MATCHMAKING_STATUS_LOBBY, "another version");

    CMarrunServerBrowser browser;
    int32_t changes = 0;
    browser.SetChangeCallback([&changes] { ++changes; });
    // With every filter set: the games of this version, with or without room, players or a password, by name.
    browser.Refresh();
    EXPECT_TRUE(browser.GetEntries().IsEmpty());
    Deliver(browser);
    EXPECT_EQ(Names(browser), (std::vector<std::string>{"Asia", "Europe", "My EU server"}));
    EXPECT_EQ(changes, 1);
    // Nothing new: no filtering again, no call.
    browser.Update();
    EXPECT_EQ(changes, 1);

    const SMarrunServerEntry& asia = browser.GetEntries()[0];
    EXPECT_EQ(asia.m_StatusText, "");
    EXPECT_EQ(asia.m_Players, 4);
    EXPECT_EQ(asia.m_MaxPlayers, 4u);
    EXPECT_EQ(asia.m_Address.m_Id, 13u);
    EXPECT_EQ(browser.GetEntries()[1].m_StatusText, "MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_IN_GAME");
    EXPECT_TRUE(browser.GetEntries()[1].m_HasPassword);

    struct SCase
    {
        const char* m_What;
        std::function<void(CMarrunServerBrowser&)> m_Change;
        std::vector<std::string> m_Names;
    };
    // what, change, names listed after the results of its refresh
    const SCase cases[] = {
        {"empty games hidden", [](CMarrunServerBrowser& b) { b.ToggleEmptyFilter(); }, {"Asia", "My EU server"}},
        {"full games hidden", [](CMarrunServerBrowser& b) { b.ToggleFullFilter(); }, {"My EU server"}},
        {"both shown again",
         [](CMarrunServerBrowser& b) {
             b.ToggleEmptyFilter();
             b.ToggleFullFilter();
         },
         {"Asia", "Europe", "My EU server"}},
        {"text eu", [](CMarrunServerBrowser& b) { b.SetFilterText("eu"); }, {"Europe", "My EU server"}},
        {"no text", [](CMarrunServerBrowser& b) { b.SetFilterText(""); }, {"Asia", "Europe", "My EU server"}},
        {"password games hidden",
         [](CMarrunServerBrowser& b) { b.ToggleHasPasswordFilter(); },
         {"Asia", "My EU server"}},
        {"any version",
         [](CMarrunServerBrowser& b) {
             b.ToggleHasPasswordFilter();
             b.ToggleSameVersionFilter();
         },
         {"Asia", "Elsewhere", "Europe", "My EU server"}},
        {"same mods changes nothing",
         [](CMarrunServerBrowser& b) { b.ToggleSameModsFilter(); },
         {"Asia", "Elsewhere", "Europe", "My EU server"}},
    };
    for (const SCase& testCase : cases)
    {
        testCase.m_Change(browser);
        Deliver(browser);
        EXPECT_EQ(Names(browser), testCase.m_Names) << testCase.m_What;
    }
    EXPECT_FALSE(browser.IsSameModsFilterSet());
    EXPECT_FALSE(browser.IsSameVersionFilterSet());
}

TEST_F(ServerBrowserTest, SortingIsStableByEachKeyInBothDirections)
{
    WriteGame(21, "beta", 2, 8, true, MATCHMAKING_STATUS_IN_GAME, m_Version);
    WriteGame(22, "Alpha", 5, 8, false, MATCHMAKING_STATUS_LOBBY, m_Version);
    WriteGame(23, "alpha", 2, 8, false, 0, m_Version);
    CMarrunServerBrowser browser;
    browser.Refresh();
    Deliver(browser);
    // Byte order: capitals first.
    EXPECT_EQ(Names(browser), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    struct SCase
    {
        EMarrunServerSortKey m_Key;
        bool m_Descending;
        std::vector<std::string> m_Names;
    };
    // key, descending, names; each sort starts from the order the one before left
    const SCase cases[] = {
        {EMarrunServerSortKey::Name, true, {"beta", "alpha", "Alpha"}},
        // Equal counts keep the order they had.
        {EMarrunServerSortKey::Players, true, {"Alpha", "beta", "alpha"}},
        {EMarrunServerSortKey::Players, false, {"beta", "alpha", "Alpha"}},
        {EMarrunServerSortKey::Password, true, {"beta", "alpha", "Alpha"}},
        {EMarrunServerSortKey::Password, false, {"alpha", "Alpha", "beta"}},
        // The status texts: in game, lobby, unknown.
        {EMarrunServerSortKey::Status, false, {"beta", "Alpha", "alpha"}},
        {EMarrunServerSortKey::Version, false, {"beta", "Alpha", "alpha"}},
    };
    for (const SCase& testCase : cases)
    {
        browser.SortBy(testCase.m_Key, testCase.m_Descending);
        EXPECT_EQ(Names(browser), testCase.m_Names) << static_cast<int32_t>(testCase.m_Key) << testCase.m_Descending;
    }
}

TEST_F(ServerBrowserTest, JoiningAListedGameOrAnInvitation)
{
    CRecordingIdler* idler = m_App.Enter(new CPlainLogic(), MARRUN_IDLER_FRONTEND);
    CMarrunServerBrowser browser;
    SMarrunServerEntry entry;
    entry.m_Address.m_Kind = NET_ADDRESS_LOBBY;
    entry.m_Address.m_Id = 31;
    entry.m_Password = "never";
    browser.Join(entry);
    EXPECT_EQ(idler->Count(MARRUN_EVENT_JOIN_SERVER_MESSAGE), 1);
    CMarrunServerBrowser::OnLobbyJoinRequested(&browser, 32);
    EXPECT_EQ(m_App.m_Requests.back(), "JoinServerEntry");
    EXPECT_EQ(m_App.m_JoinedEntry.m_Address.m_Kind, NET_ADDRESS_LOBBY);
    EXPECT_EQ(m_App.m_JoinedEntry.m_Address.m_Id, 32u);
}

TEST(ServerBrowserText, ContainsIgnoringCase)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Part;
        bool m_Contains;
    };
    // text, part, contained
    const SCase cases[] = {
        {"My EU server", "eu", true},
        {"Europe", "eu", true},
        {"Asia", "eu", false},
        {"", "eu", false},
        {"", "", false},
        {"abc", "", true},
        {"ab", "abc", false},
        {"xxAbC", "aBc", true},
        {"aab", "ab", true},
        {"eueU", "UEU", true},
        {"e", "eu", false},
        {"server1", "R1", true},
    };
    for (const SCase& testCase : cases)
        EXPECT_EQ(ContainsIgnoringCase(testCase.m_Text, testCase.m_Part), testCase.m_Contains)
            << testCase.m_Text << " / " << testCase.m_Part;
}

TEST(ServerBrowserText, EveryStatusHasItsTextAndOthersNone)
{
    struct SCase
    {
        int32_t m_Status;
        const char* m_Text;
    };
    // status, text (localisation keys stand for themselves without a language)
    const SCase cases[] = {
        {0, "MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_UNKNOWN"},
        {1, "MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_LOBBY"},
        {2, "MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_IN_GAME"},
        {3, "MARRUN_MULTIPLAYER_GUI_SERVER_STATUS_UNKNOWN"},
        {7, ""},
        {-1, ""},
    };
    for (const SCase& testCase : cases)
        EXPECT_EQ(GetServerStatusText(testCase.m_Status), testCase.m_Text) << testCase.m_Status;
}

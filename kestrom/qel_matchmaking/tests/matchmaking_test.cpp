#include "platform_socket.h"
#include "qel_matchmaking.h"
#include "qel_net.h"
#include "qel_testing.h"
#include "settings/qel_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class MatchmakingTest : public CRecordingLoggerTest
{
protected:
    SMatchmakingAnnouncement MakeAnnouncement() const
    {
        SMatchmakingAnnouncement announcement;
        announcement.m_Port = 40123;
        announcement.m_ServerName = "Rivers \"of\" Ash";
        announcement.m_Description = "two lines\nof text";
        announcement.m_Version = "0.1.0 (abcd)";
        announcement.m_Product = "Dravik";
        announcement.m_PlayerLimit = 8;
        announcement.m_PasswordProtected = true;
        announcement.m_Public = false;
        return announcement;
    }

    CScopedTempDir m_Folder{"dravik_lobbies"};
};

struct SCreated
{
    int32_t m_Calls = 0;
    SNetAddress m_Address;
};

void OnCreated(void* user, const SNetAddress& address)
{
    SCreated& created = *static_cast<SCreated*>(user);
    ++created.m_Calls;
    created.m_Address = address;
}
}  // namespace

TEST_F(MatchmakingTest, RecordsReadBackWhole)
{
    SLobbyRecord record;
    record.m_LobbyId = 9223372036854775807ull;
    record.m_ProcessId = 1234;
    record.m_IPv4[0] = 127;
    record.m_IPv4[3] = 1;
    record.m_Port = 1633;
    record.m_ServerName = "A \"quoted\" name";
    record.m_Description = "desc";
    record.m_PlayerLimit = -1;
    record.m_Status = MATCHMAKING_STATUS_IN_GAME;
    record.m_PasswordProtected = true;
    SLobbyRecord read;
    ASSERT_TRUE(ReadLobbyRecord(WriteLobbyRecord(record), read));
    EXPECT_EQ(read.m_LobbyId, record.m_LobbyId);
    EXPECT_EQ(read.m_ProcessId, 1234u);
    EXPECT_EQ(read.m_Port, 1633);
    EXPECT_EQ(read.m_ServerName, record.m_ServerName);
    EXPECT_EQ(read.m_PlayerLimit, -1);
    EXPECT_EQ(read.m_Status, MATCHMAKING_STATUS_IN_GAME);
    EXPECT_TRUE(read.m_PasswordProtected);

    // Records without a lobby, an address or a port are no records.
    for (const char* text :
         {"", "port=\"1633\" address=\"127.0.0.1\"", "lobby=\"5\" port=\"1633\"",
          "lobby=\"5\" address=\"300.0.0.1\" port=\"1633\"", "lobby=\"0\" address=\"1.2.3.4\" port=\"9\""})
        EXPECT_FALSE(ReadLobbyRecord(text, read)) << text;
}

TEST_F(MatchmakingTest, AShownGameIsAnnouncedOnceAndResolvesToItsHost)
{
    CLobbyFolderMatchmakingContext host(m_Folder.GetPath().string());
    EXPECT_TRUE(host.IsReady());
    EXPECT_EQ(host.GetBackendKind(), NET_BACKEND_SOCKETS);
    SCreated created;
    host.SetServerCreatedCallback(&OnCreated, &created);
    EXPECT_FALSE(host.ShowServer());
    ASSERT_TRUE(host.Announce(MakeAnnouncement()));
    // Announced is not yet listed.
    EXPECT_TRUE(host.ListLobbies().empty());
    ASSERT_TRUE(host.ShowServer());
    host.ProcessEvents();
    host.ProcessEvents();
    EXPECT_EQ(created.m_Calls, 1);
    EXPECT_EQ(created.m_Address.m_Kind, NET_ADDRESS_LOBBY);
    ASSERT_TRUE(created.m_Address.HasIdentity());

    // Another process's context of the same folder finds it.
    CLobbyFolderMatchmakingContext client(m_Folder.GetPath().string());
    const std::vector<SLobbyRecord> lobbies = client.ListLobbies();
    ASSERT_EQ(lobbies.size(), 1u);
    EXPECT_EQ(lobbies[0].m_ServerName, "Rivers \"of\" Ash");
    EXPECT_TRUE(lobbies[0].m_PasswordProtected);
    EXPECT_FALSE(lobbies[0].m_Public);
    SNetAddress transport;
    ASSERT_TRUE(client.ResolveServerAddress(created.m_Address, transport));
    EXPECT_EQ(transport.m_Kind, NET_ADDRESS_IPV4);
    EXPECT_EQ(transport.m_Port, 40123);
    EXPECT_EQ(transport.m_IPv4[0], 127);

    // The lobby id of the connect arguments comes without a kind and names the same game.
    SNetAddress connectLobby;
    connectLobby.m_Id = created.m_Address.m_Id;
    SNetAddress viaId;
    ASSERT_TRUE(client.ResolveServerAddress(connectLobby, viaId));
    EXPECT_EQ(viaId.m_Port, 40123);

    EXPECT_EQ(client.GetServerStatus(connectLobby), 0);
    host.SetStatus(MATCHMAKING_STATUS_IN_GAME);
    EXPECT_EQ(client.ListLobbies()[0].m_Status, MATCHMAKING_STATUS_IN_GAME);
    EXPECT_EQ(client.GetServerStatus(created.m_Address), MATCHMAKING_STATUS_IN_GAME);
    EXPECT_EQ(client.GetServerStatus(SNetAddress()), 0);

    // Hidden, the game is gone from the folder.
    EXPECT_TRUE(host.HideServer());
    EXPECT_TRUE(client.ListLobbies().empty());
    EXPECT_FALSE(client.ResolveServerAddress(created.m_Address, transport));
}

TEST_F(MatchmakingTest, TheRecordNeverHoldsThePassword)
{
    CLobbyFolderMatchmakingContext host(m_Folder.GetPath().string());
    ASSERT_TRUE(host.Announce(MakeAnnouncement()));
    ASSERT_TRUE(host.ShowServer());
    for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder.GetPath()))
    {
        const std::string text = ReadRealFile(entry.path());
        EXPECT_NE(text.find("password_protected"), std::string::npos);
        // Only the flag: no other key names a password.
        EXPECT_EQ(text.find("password="), std::string::npos) << text;
    }
}

TEST_F(MatchmakingTest, GamesOfProcessesThatEndedAreSkippedAndRemoved)
{
    SLobbyRecord dead;
    dead.m_LobbyId = 77;
    dead.m_ProcessId = 0x7FFFFFF0u;
    dead.m_IPv4[0] = 127;
    dead.m_IPv4[3] = 1;
    dead.m_Port = 5000;
    const fs::path path = m_Folder.WriteFile("77.lobby", WriteLobbyRecord(dead));
    m_Folder.WriteFile("junk.lobby", "not a record");
    CLobbyFolderMatchmakingContext client(m_Folder.GetPath().string());
    SNetAddress transport;
    EXPECT_FALSE(client.ResolveServerAddress(dead.GetLobbyAddress(), transport));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(client.ListLobbies().empty());
}

TEST_F(MatchmakingTest, DirectAddressesResolveToThemselvesAndOthersToNothing)
{
    CLobbyFolderMatchmakingContext context(m_Folder.GetPath().string());
    SNetAddress direct;
    direct.m_Kind = NET_ADDRESS_IPV4;
    direct.m_IPv4[0] = 10;
    direct.m_IPv4[3] = 7;
    direct.m_Port = 1633;
    SNetAddress transport;
    ASSERT_TRUE(context.ResolveServerAddress(direct, transport));
    EXPECT_EQ(transport.m_Port, 1633);
    direct.m_Port = 0;
    EXPECT_FALSE(context.ResolveServerAddress(direct, transport));
    SNetAddress relay;
    relay.m_Kind = NET_ADDRESS_RELAY;
    relay.m_Id = 5;
    EXPECT_FALSE(context.ResolveServerAddress(relay, transport));
}

TEST_F(MatchmakingTest, ThePlayerNameIsASettingThatDefaultsToTheSystemUser)
{
    std::string user;
    ASSERT_TRUE(PlatformGetUserName(user));
    ASSERT_NE(g_PlayerNameSetting.Get(), nullptr);
    EXPECT_EQ(g_PlayerNameSetting->GetValue(), user);
    EXPECT_EQ(GetLocalPlayerName(), user);
    g_PlayerNameSetting->SetValue("Lysandra");
    CLobbyFolderMatchmakingContext context(m_Folder.GetPath().string());
    EXPECT_EQ(context.GetLocalPlayerName(), "Lysandra");
    // An emptied setting falls back to the user, never to an empty name.
    g_PlayerNameSetting->SetValue("");
    EXPECT_EQ(GetLocalPlayerName(), user);
    g_PlayerNameSetting->SetValue(user);
}

TEST_F(MatchmakingTest, OnlyTheSocketBackEndHasAContext)
{
    SetLobbyFolder(m_Folder.GetPath().string());
    std::unique_ptr<IMatchmakingContext> context(CreateMatchmakingContext(NET_BACKEND_SOCKETS));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(static_cast<CLobbyFolderMatchmakingContext&>(*context).GetFolder(), m_Folder.GetPath().string());
    EXPECT_EQ(CreateMatchmakingContext(1), nullptr);
    SetLobbyFolder("");
    EXPECT_NE(GetLobbyFolder().find("dravik_lobbies_"), std::string::npos);
}

namespace
{
struct SListed
{
    std::vector<SMatchmakingServerRecord> m_Servers;
    int32_t m_DoneCalls = 0;
};

SMatchmakingServerListCallbacks ListCallbacks(SListed& listed)
{
    SMatchmakingServerListCallbacks callbacks;
    callbacks.m_UserValue = &listed;
    callbacks.m_OnServerAdded = [](void* user, const SMatchmakingServerRecord& record) {
        static_cast<SListed*>(user)->m_Servers.push_back(record);
    };
    callbacks.m_OnRefreshDone = [](void* user) { ++static_cast<SListed*>(user)->m_DoneCalls; };
    return callbacks;
}
}  // namespace

TEST_F(MatchmakingTest, ARefreshReportsTheLiveGamesThatFitOnTheNextEvents)
{
    struct SGame
    {
        const char* m_Name;
        int32_t m_Members;
        int32_t m_Limit;
        bool m_Password;
        const char* m_Version;
    };
    // name, members, limit, password, version
    const SGame games[] = {
        {"Open", 2, 8, false, "1.0"},  {"Full", 8, 8, false, "1.0"}, {"Locked", 1, 8, true, "1.0"},
        {"Older", 1, 8, false, "0.9"}, {"", 1, 8, false, "1.0"},     {"Unlimited", 40, -1, false, "1.0"},
    };
    for (size_t index = 0; index < std::size(games); ++index)
    {
        SLobbyRecord record;
        record.m_LobbyId = 100 + index;
        record.m_ProcessId = PlatformGetProcessId();
        record.m_IPv4[0] = 127;
        record.m_IPv4[3] = 1;
        record.m_Port = 4000;
        record.m_ServerName = games[index].m_Name;
        record.m_Members = games[index].m_Members;
        record.m_PlayerLimit = games[index].m_Limit;
        record.m_PasswordProtected = games[index].m_Password;
        record.m_Version = games[index].m_Version;
        record.m_Status = MATCHMAKING_STATUS_LOBBY;
        m_Folder.WriteFile(std::to_string(record.m_LobbyId) + ".lobby", WriteLobbyRecord(record));
    }
    struct SCase
    {
        bool m_FreeSlots;
        bool m_Password;
        const char* m_Version;
        std::vector<std::string> m_Names;
    };
    // free slots, include password, version: the names listed (sorted)
    const SCase cases[] = {
        {false, true, "", {"Full", "Locked", "Older", "Open", "Unlimited"}},
        {true, true, "", {"Locked", "Older", "Open", "Unlimited"}},
        {false, false, "", {"Full", "Older", "Open", "Unlimited"}},
        {false, true, "1.0", {"Full", "Locked", "Open", "Unlimited"}},
    };
    CLobbyFolderMatchmakingContext context(m_Folder.GetPath().string());
    for (const SCase& testCase : cases)
    {
        SListed listed;
        context.SetServerListCallbacks(ListCallbacks(listed));
        SMatchmakingServerListRequest request;
        request.m_RequireFreeSlots = testCase.m_FreeSlots;
        request.m_IncludePasswordProtected = testCase.m_Password;
        request.m_Version = testCase.m_Version;
        ASSERT_TRUE(context.RefreshServers(request));
        // Nothing before the events are processed, then each game once and one end of the refresh.
        EXPECT_TRUE(listed.m_Servers.empty());
        context.ProcessEvents();
        context.ProcessEvents();
        EXPECT_EQ(listed.m_DoneCalls, 1);
        std::vector<std::string> names;
        for (const SMatchmakingServerRecord& record : listed.m_Servers)
            names.push_back(record.m_Name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, testCase.m_Names) << testCase.m_FreeSlots << testCase.m_Password << testCase.m_Version;
    }
    SListed listed;
    context.SetServerListCallbacks(ListCallbacks(listed));
    context.RefreshServers(SMatchmakingServerListRequest());
    context.ProcessEvents();
    const auto open = std::find_if(listed.m_Servers.begin(), listed.m_Servers.end(),
                                   [](const SMatchmakingServerRecord& record) { return record.m_Name == "Open"; });
    ASSERT_NE(open, listed.m_Servers.end());
    EXPECT_EQ(open->m_Address.m_Kind, NET_ADDRESS_LOBBY);
    EXPECT_EQ(open->m_Address.m_Id, 100u);
    EXPECT_EQ(open->m_Members, 2);
    EXPECT_EQ(open->m_MemberLimit, 8);
    EXPECT_EQ(open->m_Status, MATCHMAKING_STATUS_LOBBY);
    // Removed callbacks hear nothing.
    context.SetServerListCallbacks(SMatchmakingServerListCallbacks());
    context.RefreshServers(SMatchmakingServerListRequest());
    context.ProcessEvents();
    EXPECT_EQ(listed.m_DoneCalls, 1);
}

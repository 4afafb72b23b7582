// The join-server logic: the answers of a connection attempt with their messages and telemetry, the lookup of a
// server by its text, and the download, unpacking and check of the host's save.
#include "files/qel_zip.h"
#include "files/virtualfilesystem.h"
#include "marrun_file_transfer.h"
#include "multiplayer_test_support.h"
#include "qel_context_owner.h"
#include "qel_matchmaking.h"
#include "source/hotjoincommands.h"
#include "source/joinserveridlerlogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mptest;

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;

class JoinServerTest : public CMultiplayerTest
{
protected:
    void SetUp() override
    {
        CMultiplayerTest::SetUp();
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_User.GetPath().string().c_str()));
        SetLobbyFolder(m_Lobbies.GetPath().string());
        s_TestNow = 0.0;
        Session().SetSettings(SMarrunSessionSettings());
    }
    void TearDown() override
    {
        SetLobbyFolder("");
        VfsShutdown();
        CMultiplayerTest::TearDown();
    }

    static SNetAddress Lobby(uint64_t id)
    {
        SNetAddress address;
        address.m_Kind = NET_ADDRESS_LOBBY;
        address.m_Id = id;
        return address;
    }
    std::vector<std::string> TelemetryLines()
    {
        std::vector<std::string> lines;
        std::string text = ReadRealFile(m_User.GetPath() / "logs" / "telemetry.log");
        size_t start = 0;
        size_t end = 0;
        while ((end = text.find('\n', start)) != std::string::npos)
        {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    void WriteGame(uint64_t id, const std::string& name)
    {
        WriteLobbyGame(m_Lobbies, {.m_Id = id,
                                   .m_Name = name,
                                   .m_Status = MATCHMAKING_STATUS_IN_GAME,
                                   .m_Version = m_App.GetApplicationChecksumText()});
    }
    // The archive of a hot join holding the save under the name.
    static CQelArray<uint8_t> Zip(const std::string& name, const std::string& save)
    {
        CQelArray<uint8_t> saveBytes;
        saveBytes.Assign(static_cast<int32_t>(save.size()), reinterpret_cast<const uint8_t*>(save.data()));
        CQelArray<uint8_t> archiveBytes;
        CMemoryFile source(&saveBytes, FILE_MODE_RAW, 0, false);
        CMemoryFile archiveFile(&archiveBytes, FILE_MODE_RAW, 1, false);
        CZipArchive archive(archiveFile);
        EXPECT_TRUE(archive.AddFile(source, name.c_str(), ZIP_METHOD_DEFLATE, 7) && archive.WriteCentralDirectory());
        return archiveBytes;
    }

    CScopedTempDir m_User{"dravik_mp_join"};
    CScopedTempDir m_Lobbies{"dravik_mp_join_lobbies"};
};
}  // namespace

TEST_F(JoinServerTest, EveryAnswerGivesItsMessageAndTelemetryInOrder)
{
    using EResponse = EMarrunSessionConnectResponse;
    using ERejection = EMarrunSessionConnectRejection;
    struct SCase
    {
        EResponse m_Response;
        ERejection m_Rejection;
        const char* m_DescriptionKey;
        const char* m_ErrorCode;
    };
    // response, rejection, message text, "join_error_code"
    const SCase cases[] = {
        {EResponse::AlreadyConnected, ERejection::PasswordMismatch, "MARRUN_MULTIPLAYER_GUI_ALREADY_CONNECTED_DESC",
         "already_connected"},
        {EResponse::Rejected, ERejection::VersionMismatch, "MARRUN_MULTIPLAYER_GUI_VERSION_MISMATCH_DESC",
         "version_mismatch"},
        {EResponse::ConnectionFailed, ERejection::VersionMismatch, "MARRUN_MULTIPLAYER_GUI_VERSION_MISMATCH_DESC",
         "version_mismatch"},
        {EResponse::Rejected, ERejection::PasswordMismatch, "MARRUN_MULTIPLAYER_GUI_INCORRECT_PASSWORD_DESC",
         "password_mismatch"},
        {EResponse::Rejected, ERejection::ServerIsFull, "MARRUN_MULTIPLAYER_GUI_SERVER_FULL_DESC", "server_full"},
        {EResponse::ConnectionFailed, ERejection::RejectedByHost, "MARRUN_MULTIPLAYER_GUI_REJECTED_BY_HOST_DESC",
         "rejected_by_host"},
        {EResponse::Rejected, ERejection::MismatchingMods, "MARRUN_MULTIPLAYER_GUI_MISMATCHING_MODS", "mods_mismatch"},
        {EResponse::ConnectionTimedOut, ERejection::None, "MARRUN_MULTIPLAYER_GUI_CONNECTION_TIMEOUT_DESC", "time_out"},
        {EResponse::NoSuchServer, ERejection::ServerIsFull, "MARRUN_MULTIPLAYER_GUI_NO_SUCH_SERVER_DESC",
         "no_such_server"},
        {EResponse::Rejected, ERejection::YouAreBanned, "", nullptr},
        {EResponse::ConnectionFailed, ERejection::FailedToListenToSocket, "", nullptr},
    };
    m_App.Enter(new CPlainLogic(), MARRUN_IDLER_JOIN_SERVER);
    CMarrunJoinServerIdlerLogic logic(Lobby(55), "hunter2");
    // What the session was asked to join with.
    SMarrunSessionSettings settings;
    settings.m_Password = "hunter2";
    Session().SetSettings(settings);
    for (const SCase& testCase : cases)
    {
        m_Log.Clear();
        logic.ConnectToGameCallback(testCase.m_Response, testCase.m_Rejection);
        EXPECT_TRUE(logic.IsGoingToFrontEnd());
        ProcessMessages();
        const std::vector<std::string> lines = ServerLogLines(m_Log);
        ASSERT_GE(lines.size(), 2u) << m_Log.Dump();
        EXPECT_EQ(lines[0], "================ MARRUN_MULTIPLAYER_GUI_CONNECTION_FAILED ================");
        EXPECT_EQ(lines[1], testCase.m_DescriptionKey) << GetConnectResponseName(testCase.m_Response);
    }
    logic.ConnectToGameCallback(EResponse::Ok, ERejection::None);

    const std::vector<std::string> telemetry = TelemetryLines();
    ASSERT_EQ(telemetry.size(), std::size(cases) + 1);
    auto expected = [](const char* error, const char* code) {
        std::string fields = std::string(R"({"event":"mp_join","variant":"","fields":{"variant":"","mp_id":"SL:55",)") +
                             R"("join_error":")" + error + "\"";
        if (code)
            fields += std::string(R"(,"join_error_code":")") + code + "\"";
        return fields + R"(,"join_type":"self_joined","game_type":"public","password":"1","connection_type":""}})";
    };
    for (size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(telemetry[index], expected("1", cases[index].m_ErrorCode)) << index;
    EXPECT_EQ(telemetry.back(), expected("0", "success"));
    // Connected: the machine asks to be added.
    EXPECT_EQ(Session().GetDispatcher().GetOutgoingCount(), 1);
    // The password went to the session and nowhere else.
    EXPECT_FALSE(m_Log.Contains("hunter2")) << m_Log.Dump();
    EXPECT_EQ(ReadRealFile(m_User.GetPath() / "logs" / "telemetry.log").find("hunter2"), std::string::npos);
}

TEST_F(JoinServerTest, AJoinWithoutAnyServerGoesBackAtOnce)
{
    CMarrunJoinServerIdlerLogic logic(SNetAddress(), "");
    logic.Update();
    logic.Update();
    EXPECT_EQ(m_App.m_Requests, (std::vector<std::string>{"GoToFrontEnd"}));
}

TEST_F(JoinServerTest, AServerNamedByItsTextIsLookedForEveryTenSeconds)
{
    CTestGameSetup setup;
    ChooseNetworkBackend(setup.GetContextOwner(), nullptr);
    InitMatchmakingContext(setup.GetContextOwner(), true);
    IMatchmakingContext* matchmaking = setup.GetContextOwner().GetMatchmakingContext();
    WriteGame(61, "Another game");
    CMarrunJoinServerIdlerLogic logic(std::string("The wanted game"), "");
    logic.SetClock(&TestClock);
    logic.Update();
    matchmaking->ProcessEvents();
    logic.Update();
    EXPECT_EQ(m_Log.Count(0x10008, "Trying to auto-connect to server"), 1);
    EXPECT_EQ(m_Log.Count(0x10008, "Failed to find server, retrying..."), 1);
    EXPECT_FALSE(logic.GetServerAddress().HasIdentity());

    // Not before ten seconds have passed.
    WriteGame(62, "The wanted game");
    s_TestNow = 9.5;
    logic.Update();
    matchmaking->ProcessEvents();
    logic.Update();
    EXPECT_EQ(m_Log.Count(0x10008, "Trying to auto-connect to server"), 1);
    s_TestNow = 10.0;
    logic.Update();
    EXPECT_EQ(m_Log.Count(0x10008, "Time spent connecting: "), 2);
    EXPECT_EQ(m_Log.Count(0x10008, "10.000000"), 1);
    matchmaking->ProcessEvents();
    logic.GetServerBrowser().Update();
    EXPECT_EQ(m_Log.Count(0x10008, "Server found, connecting..."), 1);
    EXPECT_EQ(logic.GetServerAddress().m_Id, 62u);
    EXPECT_TRUE(logic.IsConnectPending());
}

TEST_F(JoinServerTest, TheSaveIsUnpackedAndCheckedBeforeItIsLoaded)
{
    m_App.Enter(new CPlainLogic(), MARRUN_IDLER_JOIN_SERVER);
    struct SCase
    {
        const char* m_What;
        std::string m_Save;
        bool m_DamageArchive;
        bool m_WrongChecksum;
        bool m_Loaded;
    };
    // what, save, damage the archive, wrong checksum in the key, loaded
    const SCase cases[] = {
        {"whole", std::string(3000, 'g') + "end", false, false, true},
        {"checksum differs", "a save", false, true, false},
        {"archive damaged", "a save", true, false, false},
    };
    for (const SCase& testCase : cases)
    {
        m_App.m_Requests.clear();
        m_Log.Clear();
        CMultiplayerTest::SetUp();
        CMarrunJoinServerIdlerLogic logic(Lobby(70), "");
        SMarrunFileTransferKey key;
        key.m_FileName = "hotjoin_0";
        CQelArray<uint8_t> archive = Zip(key.m_FileName, testCase.m_Save);
        if (testCase.m_DamageArchive)
            archive.Resize(archive.GetSize() - 30);
        key.m_Size = static_cast<uint32_t>(archive.GetSize());
        key.m_Checksum = static_cast<int32_t>(
            FileTransferChecksum(reinterpret_cast<const uint8_t*>(testCase.m_Save.data()), testCase.m_Save.size()));
        if (testCase.m_WrongChecksum)
            key.m_Checksum += 1;
        // The first frame asks the session to connect; then the host has admitted this machine as machine 2.
        logic.Update();
        BeClient(2);
        SMarrunFileTransferInitMessage init(key);
        EXPECT_TRUE(logic.HandleEvent(init));
        logic.Update();
        CMarrunFileTransferManager& manager = GetFileTransferManager();
        ASSERT_EQ(manager.GetTransferCount(), 1);
        {
            std::lock_guard<std::recursive_mutex> lock(manager.GetMutex());
            CMarrunFileTransfer* transfer = manager.GetTransferAt(0);
            transfer->SetData(archive.GetData(), static_cast<uint32_t>(archive.GetSize()));
            // Another machine's progress is not this machine's.
            logic.FileTransferCallback(3, 1, 1);
            EXPECT_FLOAT_EQ(logic.GetProgress(), 0.0f);
            logic.FileTransferCallback(2, 1, 2);
            EXPECT_FLOAT_EQ(logic.GetProgress(), 0.5f);
            logic.FileTransferCallback(2, 2, 2);
        }
        logic.Update();
        if (testCase.m_Loaded)
        {
            ASSERT_EQ(m_App.m_Requests, (std::vector<std::string>{"LoadSavegame"})) << testCase.m_What;
            auto* file = dynamic_cast<CMemoryFile*>(m_App.m_LoadedFile.get());
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->GetData()), file->GetLength()), testCase.m_Save);
            // Joined by address: no options.
            EXPECT_EQ(m_App.m_LoadOptions, nullptr);
            continue;
        }
        // The download cannot be used: the connection-failed message, the transfer gone, back to the front end.
        EXPECT_EQ(m_App.m_Requests, (std::vector<std::string>{"GoToFrontEnd"})) << testCase.m_What;
        EXPECT_EQ(manager.GetTransferCount(), 0) << testCase.m_What;
        ProcessMessages();
        const std::vector<std::string> lines = ServerLogLines(m_Log);
        const auto title = std::find(lines.begin(), lines.end(),
                                     "================ MARRUN_MULTIPLAYER_GUI_CONNECTION_FAILED ================");
        ASSERT_TRUE(title != lines.end() && title + 1 != lines.end()) << m_Log.Dump();
        EXPECT_EQ(title[1], "MARRUN_MULTIPLAYER_GUI_SAVE_TRANSFER_FAILED_DESC") << testCase.m_What;
    }
}

TEST_F(JoinServerTest, LeavingForTheFrontEndDestroysARunningTransfer)
{
    CMarrunJoinServerIdlerLogic logic(Lobby(71), "");
    SMarrunFileTransferKey key;
    key.m_FileName = "hotjoin_3";
    key.m_Size = 10;
    SMarrunFileTransferInitMessage init(key);
    logic.HandleEvent(init);
    logic.Update();
    EXPECT_EQ(GetFileTransferManager().GetTransferCount(), 1);
    logic.OnIdlerEvent(MARRUN_EVENT_GOTO_FRONTEND, 0, nullptr);
    logic.Update();
    EXPECT_EQ(GetFileTransferManager().GetTransferCount(), 0);
    EXPECT_EQ(m_App.m_Requests, (std::vector<std::string>{"GoToFrontEnd"}));
}

TEST_F(JoinServerTest, ADownloadThatStallsLeadsBackWithItsMessage)
{
    CMarrunJoinServerIdlerLogic logic(Lobby(72), "");
    SMarrunFileTransferKey key;
    key.m_FileName = "hotjoin_4";
    key.m_Size = 10;
    SMarrunFileTransferInitMessage init(key);
    logic.HandleEvent(init);
    logic.Update();
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    {
        std::lock_guard<std::recursive_mutex> lock(manager.GetMutex());
        ASSERT_EQ(manager.GetTransferCount(), 1);
        // The host stays silent longer than a transfer waits.
        manager.GetTransferAt(0)->SetTimeouts(0.0, -1.0);
    }
    logic.Update();
    logic.Update();
    EXPECT_EQ(manager.GetTransferCount(), 0);
    EXPECT_EQ(m_App.m_Requests, (std::vector<std::string>{"GoToFrontEnd"}));
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "The savegame of the game could not be received"), 1) << m_Log.Dump();
    EXPECT_EQ(m_App.GetMessageQueue().GetQueuedCount(), 1);
}

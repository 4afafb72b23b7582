// Shared pieces of the multiplayer tests: an application whose idler records the events it is sent, the program's
// session put into a role, and commands sent through their package form as another machine would send them.
#pragma once

#include "files/file.h"
#include "marrun_application.h"
#include "marrun_command.h"
#include "marrun_command_dispatcher.h"
#include "marrun_game_setup.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_message_queue.h"
#include "marrun_players.h"
#include "marrun_server_entry.h"
#include "marrun_session.h"
#include "parser/writer.h"
#include "platform_socket.h"
#include "qel_matchmaking.h"
#include "qel_testing.h"
#include "source/controlcommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The session's own test door: the role, the machine id and the session state as a test wants them.
class CMarrunSessionTestAccess
{
public:
    static void Set(CMarrunSession& session, EMarrunSessionRole role, uint32_t machineId, EMarrunSessionState state)
    {
        session.m_Role.store(role);
        session.m_MachineId.store(machineId);
        session.m_SessionState.store(state);
        session.m_ConnectionState.store(EMarrunConnectionState::None);
        session.m_ConnectResultCallback = nullptr;
    }
};

namespace mptest
{
// One idler event as the recording idler saw it.
struct SSeenEvent
{
    int32_t m_Id;
    int32_t m_Argument;
    // The machine of a player, or of an int the event carries; -1 otherwise.
    int32_t m_Machine;
};

class CRecordingIdler : public CMarrunIdler
{
public:
    using CMarrunIdler::CMarrunIdler;

    void PostIdlerEvent(int32_t id, int32_t argument, void* data) override
    {
        int32_t machine = -1;
        if (id == MARRUN_EVENT_HUMAN_ADDED && data)
            machine = static_cast<CMarrunPlayer*>(data)->m_Id;
        else if (id == MARRUN_EVENT_DONE_REPLAYING_COMMANDS && data)
            machine = *static_cast<int32_t*>(data);
        else if (id == MARRUN_EVENT_SET_CHARACTER_CONTROLLER && data)
            machine = static_cast<SMarrunControllerChange*>(data)->m_NewPlayableId;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Events.push_back({id, argument, machine});
        }
        CMarrunIdler::PostIdlerEvent(id, argument, data);
    }
    void HandleEvent(SMarrunIdlerEvent& event) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const auto* message = dynamic_cast<const SMarrunIdlerValueMessage*>(&event);
            m_Messages.push_back({event.m_Id, message ? message->m_Value : 0, -1});
        }
        CMarrunIdler::HandleEvent(event);
    }
    std::vector<SSeenEvent> GetEvents()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    std::vector<SSeenEvent> GetMessages()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Messages;
    }
    int32_t Count(int32_t id)
    {
        int32_t count = 0;
        for (const SSeenEvent& event : GetEvents())
            count += event.m_Id == id ? 1 : 0;
        return count;
    }

private:
    std::mutex m_Mutex;
    std::vector<SSeenEvent> m_Events;
    std::vector<SSeenEvent> m_Messages;
};

// A logic that records nothing and writes the save it is given.
class CPlainLogic : public CIdlerLogicBase
{
public:
    void OnIdlerEvent(int32_t, int32_t, void*) override {}
    void Update() override {}
    void OnActivate() override {}
    bool SaveGameToMemory(CQelArray<uint8_t>& bytes) override
    {
        if (m_SaveFunction)
            return m_SaveFunction(bytes);
        return CIdlerLogicBase::SaveGameToMemory(bytes);
    }

    std::function<bool(CQelArray<uint8_t>&)> m_SaveFunction;
};

class CTestApplication : public CMarrunApplication
{
public:
    CTestApplication() : CMarrunApplication("MultiplayerTest", SApplicationModeFlags{}) {}

    // Makes the idler with the logic current; the frame that switches runs here.
    CRecordingIdler* Enter(CIdlerLogicBase* logic, int32_t kind)
    {
        auto* idler = new CRecordingIdler(this, logic, nullptr);
        SetIdlerKind(kind);
        SetPendingIdler(idler);
        Update();
        return idler;
    }
    void GoToFrontEnd() override { m_Requests.push_back("GoToFrontEnd"); }
    void StartNewGame(std::unique_ptr<SMarrunHostOptions>) override { m_Requests.push_back("StartNewGame"); }
    void LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options) override
    {
        m_Requests.push_back("LoadSavegame");
        m_LoadedFile = std::move(file);
        m_LoadOptions = std::move(options);
    }
    void JoinServer(const std::string&, const std::string&) override { m_Requests.push_back("JoinServer"); }
    void JoinServerEntry(const SMarrunServerEntry& entry, const std::string&) override
    {
        m_Requests.push_back("JoinServerEntry");
        m_JoinedEntry = entry;
    }
    void StartGame(CQelGameSetup*) override {}
    void TakeOverGame() override { ++m_TakeOvers; }
    CMarrunMapGraphics* GetMapGraphics() override { return nullptr; }
    CMarrunMainView* GetMainView() override { return nullptr; }
    using CMarrunApplication::SetIdlerKind;

    // Adds a player directly, as an executed add-player command would.
    CMarrunPlayer* AddTestPlayer(const std::string& name, int32_t machineId, bool local)
    {
        auto* player = new CMarrunPlayer(name, machineId);
        AddPlayer(player, local);
        return player;
    }
    std::vector<int32_t> PlayerIds()
    {
        std::vector<int32_t> ids;
        CMarrunPlayers& players = LockPlayerListForWrite();
        for (const CMarrunPlayer* player : players.GetPlayers())
            ids.push_back(player->m_Id);
        UnlockPlayerList();
        return ids;
    }
    CMarrunPlayer* FindPlayer(int32_t machineId)
    {
        CMarrunPlayers& players = LockPlayerListForWrite();
        CMarrunPlayer* player = players.FindById(machineId);
        UnlockPlayerList();
        return player;
    }
    int32_t LocalPlayerId()
    {
        CMarrunPlayers& players = LockPlayerListForWrite();
        const int32_t id = players.GetLocalPlayerId();
        UnlockPlayerList();
        return id;
    }

    std::vector<std::string> m_Requests;
    std::unique_ptr<CFile> m_LoadedFile;
    std::unique_ptr<SMarrunHostOptions> m_LoadOptions;
    SMarrunServerEntry m_JoinedEntry;
    int32_t m_TakeOvers = 0;
};

// A game setup, so that the multiplayer code finds the matchmaking context through it.
class CTestGameSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "MultiplayerTest"; }
    const char* GetArchiveName() const override { return "multiplayer_test.qel"; }
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
};

// The seconds a test's clock shows, and the clock.
inline double s_TestNow = 0.0;
inline double TestClock()
{
    return s_TestNow;
}

// A game that this process announces in the lobby folder.
struct STestGame
{
    uint64_t m_Id = 0;
    std::string m_Name;
    int32_t m_Members = 1;
    int32_t m_Limit = 8;
    bool m_Password = false;
    int32_t m_Status = MATCHMAKING_STATUS_LOBBY;
    std::string m_Version;
};
inline void WriteLobbyGame(const CScopedTempDir& folder, const STestGame& game)
{
    SLobbyRecord record;
    record.m_LobbyId = game.m_Id;
    record.m_ProcessId = PlatformGetProcessId();
    record.m_IPv4[0] = 127;
    record.m_IPv4[3] = 1;
    record.m_Port = 4000;
    record.m_ServerName = game.m_Name;
    record.m_Members = game.m_Members;
    record.m_PlayerLimit = game.m_Limit;
    record.m_PasswordProtected = game.m_Password;
    record.m_Status = game.m_Status;
    record.m_Version = game.m_Version;
    folder.WriteFile(std::to_string(game.m_Id) + ".lobby", WriteLobbyRecord(record));
}

// The command as another machine sends it: written as a package and read back, its sender set as the host sets it
// from the connection.
template <typename TCommand>
std::unique_ptr<TCommand> FromMachine(const TCommand& command, int32_t sender)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    file.SetPosition(0);
    std::unique_ptr<CMarrunCommandBase> read(ReadCommandPackage(file));
    auto* typed = dynamic_cast<TCommand*>(read.get());
    if (!typed)
        return nullptr;
    read.release();
    typed->m_Sender = sender;
    return std::unique_ptr<TCommand>(typed);
}

// The command's text form.
inline std::string WriteText(const CMarrunCommandBase& command)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    CWriter writer(&file);
    command.WriteFields(writer);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// The lines the console form of the messages wrote to dedicated_server.log, without their line ends.
inline std::vector<std::string> ServerLogLines(CScopedRecordingLogger& log)
{
    std::vector<std::string> lines = log.GetTexts(0x10008);
    for (std::string& line : lines)
    {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}

// A fixture with the application, the program's session in the local role and a recording logger.
class CMultiplayerTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Local, 1, Disconnected());
        DiscardPosted();
        Session().SetExecuteCommands(true);
    }
    void TearDown() override
    {
        CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Local, 1, Disconnected());
        DiscardPosted();
        Session().SetRestrictCommands(false);
        Session().SetPreparationLobby(false);
    }
    // Whatever an earlier test left posted goes without running.
    static void DiscardPosted()
    {
        Session().SetExecuteCommands(false);
        Session().SetRecordCommands(false);
        Session().SetReplayPending(false);
        RunPosted();
    }
    static EMarrunSessionState Disconnected() { return EMarrunSessionState::Disconnected; }
    static CMarrunSession& Session() { return GetMarrunSession(); }
    void BeClient(uint32_t machineId)
    {
        CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Client, machineId, EMarrunSessionState::Connected);
    }
    void BeHost()
    {
        CMarrunSessionTestAccess::Set(Session(), EMarrunSessionRole::Host, 1, EMarrunSessionState::Connected);
    }
    // The messages posted so far, made and updated once (the console form prints and closes them).
    void ProcessMessages() { m_App.GetMessageQueue().Process(); }
    // What was posted, looped back and executed on this thread as the session thread would (the program's session
    // runs no thread in these tests).
    static void RunPosted()
    {
        Session().GetDispatcher().DispatchLocal();
        Session().ExecuteQueuedCommands(false);
    }

    CTestApplication m_App;
};
}  // namespace mptest

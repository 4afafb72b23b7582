// A small game for the tests that host, join and hot-join across processes: its state is a list of numbers that
// only a test command changes, written and read by the save manager. The test drives each process through lines on
// its standard input and reads what it reports on its standard output.
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_application.h"
#include "marrun_command.h"
#include "marrun_frontend_idler_logic.h"
#include "marrun_game_setup.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_message_queue.h"
#include "marrun_players.h"
#include "marrun_savegame_manager.h"
#include "marrun_server_entry.h"
#include "marrun_session.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_child_process.h"
#include "platform_time.h"
#include "qel_connect_arguments.h"
#include "qel_localize.h"
#include "qel_runner.h"
#include "script_system_setup.h"
#include "scripted_gui.h"
#include "source/controlcommands.h"
#include "source/hotjoincommands.h"
#include "source/ingamemultiplayeridlerlogic.h"
#include "source/ingamesavetransferhandler.h"
#include "source/joinserveridlerlogic.h"
#include "source/multiplayer.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int32_t kTokenTest = 10143;
constexpr uint16_t kTestCountryType = 5;
constexpr int32_t kTokenSize = 47;
constexpr int32_t kInitialValues = 3000;
constexpr int64_t kStreamIntervalNanoseconds = 20000000;

std::mutex s_OutputMutex;

// One line on the standard output, whole, from any thread.
void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(s_OutputMutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Writes bytes to a file of the user folder.
void WriteUserFile(const std::string& path, const CQelArray<uint8_t>& bytes)
{
    ScopedVfsFile file(path, VFS_MODE_WRITE);
    if (!file.IsOpen() ||
        !file.WriteText(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize())))
        Say("ERROR cannot write " + path);
}

class CTestGameState : public CMarrunGameStateBase
{
public:
    void Fill()
    {
        uint32_t seed = 12345;
        for (int32_t index = 0; index < kInitialValues; ++index)
        {
            seed = seed * 1103515245u + 12345u;
            m_Values.Add(static_cast<int32_t>(seed >> 8));
        }
    }
    void Apply(int32_t value)
    {
        m_Values.Add(value);
        ++m_Applied;
    }
    int32_t GetApplied() const { return m_Applied; }
    uint32_t Checksum() const
    {
        uint32_t hash = 2166136261u;
        auto mix = [&hash](uint32_t value) {
            for (int32_t byte = 0; byte < 4; ++byte)
            {
                hash ^= (value >> (8 * byte)) & 0xFF;
                hash *= 16777619u;
            }
        };
        mix(static_cast<uint32_t>(m_Applied));
        for (int32_t value : m_Values)
            mix(static_cast<uint32_t>(value));
        return hash;
    }

    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyString("save_name");
        writer.WriteString("mp_test");
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        if (writer.GetFile()->GetName() == "meta")
            return;
        writer.WriteKeyString("applied");
        writer.WriteInt(m_Applied);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        writer.WriteKeyString("values");
        writer.OpenBlock();
        for (int32_t value : m_Values)
        {
            writer.WriteInt(value);
            writer.WriteToken(SCRIPT_TOKEN_SPACE);
        }
        writer.CloseBlock();
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }
    bool ReadMember(CReader& reader, int32_t key) override
    {
        const std::string name = reader.GetKey().GetText();
        if (name == "save_name")
        {
            std::string ignored;
            return reader.GetStringValue(ignored);
        }
        if (name == "applied")
            return reader.GetIntValue(m_Applied);
        if (name == "values")
            return reader.ReadIntList(m_Values);
        reader.ReportUnexpectedToken();
        return false;
    }

private:
    CQelArray<int32_t> m_Values;
    int32_t m_Applied = 0;
};

std::unique_ptr<CTestGameState> s_GameState;

// The game's one command: a number appended to the state.
class CTestValueCommand : public CMarrunCommandHelper<CTestValueCommand, kTokenTest>
{
public:
    CTestValueCommand() : CMarrunCommandHelper<CTestValueCommand, kTokenTest>(MARRUN_COMMAND_UNRESTRICTED) {}
    explicit CTestValueCommand(int32_t value) : CTestValueCommand() { m_Value = value; }

    bool IsValid(std::string*) const override { return s_GameState != nullptr; }
    void Execute() override
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        if (s_GameState)
            s_GameState->Apply(m_Value);
    }
    void WriteFields(CWriter& writer) const override { WriteCommandInt(writer, kTokenSize, m_Value); }
    bool ReadField(CReader& reader, int32_t key) override
    {
        if (key == kTokenSize)
            return reader.GetIntValue(m_Value);
        reader.ReportUnexpectedToken();
        return false;
    }

    int32_t m_Value = 0;
};
const SMarrunCommandRegistrar<CTestValueCommand> s_TestValueCommand;

class CTestDescriptor : public CMarrunSaveGameDescriptorBase
{
public:
    using CMarrunSaveGameDescriptorBase::CMarrunSaveGameDescriptorBase;
    bool ReadMember(CReader& reader, int32_t) override
    {
        reader.SkipIfBlock();
        return true;
    }
};

std::string StateLine(const char* prefix)
{
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    CMarrunSession& session = GetMarrunSession();
    int32_t players = 0;
    int32_t local = 0;
    if (CMarrunApplication* application = GetMarrunApplication())
    {
        CMarrunPlayers& list = application->LockPlayerListForWrite();
        players = list.GetSize();
        local = list.GetLocalPlayerId();
        application->UnlockPlayerList();
    }
    char line[256];
    std::snprintf(line, sizeof(line), "%s machine=%u local=%d players=%d count=%d checksum=%08x executing=%d", prefix,
                  session.GetMachineId(), local, players, s_GameState ? s_GameState->GetApplied() : -1,
                  s_GameState ? s_GameState->Checksum() : 0u, session.IsExecutingCommands() ? 1 : 0);
    return line;
}

std::string PlayersLine()
{
    std::string line = "PLAYERS";
    CMarrunApplication* application = GetMarrunApplication();
    if (!application)
        return line;
    CMarrunPlayers& list = application->LockPlayerListForWrite();
    for (const CMarrunPlayer* player : list.GetPlayers())
    {
        char entry[32];
        std::snprintf(entry, sizeof(entry), " %d:%u", player->m_Id, static_cast<unsigned>(player->m_Flags));
        line += entry;
    }
    application->UnlockPlayerList();
    return line;
}

// The idler prints the events the tests watch for.
class CTestIdler : public CMarrunIdler
{
public:
    using CMarrunIdler::CMarrunIdler;

    void PostIdlerEvent(int32_t id, int32_t argument, void* data) override
    {
        switch (id)
        {
        case MARRUN_EVENT_HUMAN_ADDED:
            Say("EVENT human_added machine=" + std::to_string(static_cast<CMarrunPlayer*>(data)->m_Id));
            break;
        case MARRUN_EVENT_DONE_REPLAYING_COMMANDS:
            Say("EVENT done_replaying machine=" + std::to_string(*static_cast<int32_t*>(data)));
            break;
        case MARRUN_EVENT_FILE_TRANSFER_PROGRESS:
        {
            const auto* progress = static_cast<const SMarrunTransferProgressData*>(data);
            char line[128];
            std::snprintf(line, sizeof(line), "EVENT progress machine=%d fraction=%.4f", progress->m_MachineId,
                          progress->m_Progress);
            Say(line);
            break;
        }
        case MARRUN_EVENT_FILE_TRANSFER_FINISHED: Say("EVENT transfer_finished"); break;
        case MARRUN_EVENT_FILE_TRANSFER_SAVE_CREATED:
        {
            const auto* created = static_cast<const SMarrunSaveCreatedData*>(data);
            Say("EVENT save_created size=" + std::to_string(created->m_SaveSize) +
                " archive=" + std::to_string(created->m_ArchiveSize));
            break;
        }
        case MARRUN_EVENT_START_GAME_FROM_LOBBY: Say("EVENT start_game_from_lobby"); break;
        case MARRUN_EVENT_PLAYER_LEFT: Say("EVENT player_left machine=" + std::to_string(argument)); break;
        default: break;
        }
        CMarrunIdler::PostIdlerEvent(id, argument, data);
    }
};

class CTestFrontendLogic : public CMarrunFrontendIdlerLogic
{
public:
    void OnActivate() override
    {
        CMarrunFrontendIdlerLogic::OnActivate();
        Say("FRONTEND");
    }
};

class CTestIngameLogic : public CMarrunMultiplayerIngameIdlerLogic
{
public:
    explicit CTestIngameLogic(const SMarrunHostOptions* options) : CMarrunMultiplayerIngameIdlerLogic(options) {}

    bool SaveGameToMemory(CQelArray<uint8_t>& bytes) override
    {
        const bool written = CIdlerLogicBase::SaveGameToMemory(bytes);
        if (written)
            WriteUserFile("sent_save_" + std::to_string(m_SavesSent++) + ".bin", bytes);
        return written;
    }
    void OnIdlerEvent(int32_t id, int32_t argument, void* data) override
    {
        if (id == MARRUN_EVENT_GOTO_FRONTEND)
            if (CMarrunApplication* application = GetMarrunApplication())
                application->GoToFrontEnd();
    }
    void OnActivate() override
    {
        CMarrunMultiplayerIngameIdlerLogic::OnActivate();
        Say(StateLine("INGAME"));
    }
    void Update() override
    {
        CMarrunMultiplayerIngameIdlerLogic::Update();
        if (CMarrunApplication* application = GetMarrunApplication())
            application->GetMessageQueue().Process();
    }

private:
    int32_t m_SavesSent = 0;
};

class CTestApplication : public CMarrunApplication
{
public:
    CTestApplication() : CMarrunApplication("DravikMultiplayerTest", SApplicationModeFlags{}, "0.1.0")
    {
        SMarrunSaveGameCallbacks callbacks;
        callbacks.m_CreateGameState = [] { s_GameState = std::make_unique<CTestGameState>(); };
        callbacks.m_DestroyGameState = [] { s_GameState.reset(); };
        callbacks.m_GetGameState = []() -> CPersistent* { return s_GameState.get(); };
        callbacks.m_GetSaveObject = []() -> const CPersistent* { return s_GameState.get(); };
        callbacks.m_MakeDescriptor = [](const std::string& path, int64_t time, bool cloud) {
            return std::unique_ptr<CMarrunSaveGameDescriptorBase>(
                std::make_unique<CTestDescriptor>(path, static_cast<uint64_t>(time), cloud));
        };
        callbacks.m_AfterLoad = [](bool good) { Say(good ? "LOADED" : "ERROR load failed"); };
        callbacks.m_GetIntegrityText = [] { return std::string("mp_test"); };
        SetSaveGameManager(std::make_unique<CMarrunSaveGameManagerBase>("save games", ".zarn", callbacks));
        GoToFrontEnd();
    }

    void Init() override
    {
        CMarrunApplication::Init();
        SetCurrentLanguage("l_english");
        if (!LoadLocalizationFile("localization/marrun_multiplayer_l_english.yml", false))
            Say("ERROR no localisation");
    }

    void UpdateApplication() override
    {
        // Frames without graphics follow each other at once; a short pause keeps three players from taking every
        // processor of a machine that runs other tests too.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ReadInput();
        StepStream();
        CMarrunApplication::UpdateApplication();
        if (m_Expected >= 0 && s_GameState && s_GameState->GetApplied() >= m_Expected)
        {
            m_Expected = -1;
            Say(StateLine("REACHED"));
        }
        if (!m_Awaited.empty())
        {
            const std::string state = StateLine("AWAITED") + " ";
            bool all = true;
            for (const std::string& field : m_Awaited)
                all = all && state.find(" " + field + " ") != std::string::npos;
            if (all)
            {
                m_Awaited.clear();
                Say(state.substr(0, state.size() - 1));
            }
        }
    }

    void GoToFrontEnd() override { Switch(MARRUN_IDLER_FRONTEND, new CTestFrontendLogic()); }
    void StartNewGame(std::unique_ptr<SMarrunHostOptions> options) override
    {
        {
            CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
            s_GameState = std::make_unique<CTestGameState>();
            s_GameState->Fill();
        }
        Switch(MARRUN_IDLER_INGAME, new CTestIngameLogic(options.get()));
    }
    void LoadSavegame(std::unique_ptr<CFile> file, std::unique_ptr<SMarrunHostOptions> options) override
    {
        auto* memory = dynamic_cast<CMemoryFile*>(file.get());
        if (!memory)
        {
            Say("ERROR only saves in memory are loaded");
            return;
        }
        CQelArray<uint8_t> bytes;
        bytes.Assign(static_cast<int32_t>(memory->GetLength()), memory->GetData());
        WriteUserFile("received_save.bin", bytes);
        memory->SetPosition(0);
        if (!GetSaveGameManager()->LoadFromMemory(*memory))
        {
            GoToFrontEnd();
            return;
        }
        // A joining machine hosts nothing.
        const bool hosts = options && options->m_Mode != 0;
        Switch(MARRUN_IDLER_INGAME, new CTestIngameLogic(hosts ? options.get() : nullptr));
    }
    void JoinServer(const std::string& address, const std::string& password) override
    {
        SNetAddress parsed;
        if (!ParseNetAddress(address, parsed))
        {
            Say("ERROR bad server address");
            return;
        }
        Switch(MARRUN_IDLER_JOIN_SERVER, new CMarrunJoinServerIdlerLogic(parsed, password));
    }
    void JoinServerEntry(const SMarrunServerEntry& entry, const std::string& password) override
    {
        Say("JOINING");
        Switch(MARRUN_IDLER_JOIN_SERVER, new CMarrunJoinServerIdlerLogic(entry.m_Address, password));
    }
    void StartGame(CQelGameSetup*) override {}
    CMarrunMapGraphics* GetMapGraphics() override { return nullptr; }
    CMarrunMainView* GetMainView() override { return nullptr; }

private:
    void Switch(int32_t kind, CIdlerLogicBase* logic)
    {
        SetIdlerKind(kind);
        SetPendingIdler(new CTestIdler(this, logic, nullptr));
    }

    void ReadInput()
    {
        if (m_InputEnded)
            return;
        if (!PlatformReadStandardInputNow(m_Input))
            m_InputEnded = true;
        size_t end = 0;
        while ((end = m_Input.find('\n')) != std::string::npos)
        {
            const std::string line = m_Input.substr(0, end);
            m_Input.erase(0, end + 1);
            Handle(line);
        }
    }

    // One command every interval, so that commands keep coming while another machine joins.
    void StepStream()
    {
        if (m_StreamLeft <= 0)
            return;
        const int64_t now = PlatformMonotonicNanoseconds();
        if (now < m_NextStreamPost)
            return;
        m_NextStreamPost = now + kStreamIntervalNanoseconds;
        --m_StreamLeft;
        GetMarrunSession().PostCommand(new CTestValueCommand(m_StreamNext++));
    }

    void Handle(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        CMarrunSession& session = GetMarrunSession();
        const int32_t machine = static_cast<int32_t>(session.GetMachineId());
        if (verb == "post")
        {
            int32_t count = 0;
            int32_t first = 0;
            words >> count >> first;
            for (int32_t index = 0; index < count; ++index)
                session.PostCommand(new CTestValueCommand(first + index));
        }
        else if (verb == "stream")
        {
            words >> m_StreamLeft >> m_StreamNext;
        }
        else if (verb == "expect")
        {
            words >> m_Expected;
        }
        else if (verb == "await")
        {
            std::string field;
            while (words >> field)
                m_Awaited.push_back(field);
        }
        else if (verb == "state")
        {
            Say(StateLine("STATE"));
        }
        else if (verb == "players")
        {
            Say(PlayersLine());
        }
        else if (verb == "start")
        {
            PostControlCommand(new CSetPreparationLobbyCommand(false), MARRUN_CONTROL_ATTRIBUTES);
            PostControlCommand(new CStartGameCommand(), MARRUN_CONTROL_ATTRIBUTES);
        }
        else if (verb == "kick")
        {
            int32_t target = 0;
            words >> target;
            KickPlayer(target);
        }
        else if (verb == "leave")
        {
            HostGame(SMarrunHostOptions());
        }
        else if (verb == "forge")
        {
            std::string what;
            int32_t target = 0;
            words >> what >> target;
            // To every machine: a client knows no way to the other clients but through the host.
            if (what == "kick")
                PostControlCommand(new CKickPlayerCommand(target), MARRUN_CONTROL_ALWAYS_ATTRIBUTES);
            else if (what == "sync")
            {
                CMarrunPlayers& players = LockPlayerListForWrite();
                auto* sync = new CSyncPlayersCommand(players);
                UnlockPlayerList();
                PostControlCommand(sync, MARRUN_CONTROL_ATTRIBUTES);
            }
            else if (what == "addhost")
                PostControlCommand(new CAddPlayer("Intruder", machine, true), MARRUN_CONTROL_ATTRIBUTES);
            else if (what == "init")
            {
                SMarrunFileTransferKey key;
                key.m_FileName = "forged";
                key.m_Size = 100;
                PostControlCommand(new CSavegameTransferInitCommand(key), MARRUN_FILE_TRANSFER_ATTRIBUTES);
            }
        }
        else if (verb == "gui")
        {
            // A scripted GUI command for the machine's own country; the game declares no check of what other
            // machines may act for, so the host runs its own and refuses everyone else's.
            std::string name;
            words >> name;
            CMarrunTopScope top;
            top.SetRoot(CScopeObjectReference::MakeGame(kTestCountryType, static_cast<uint32_t>(machine)));
            Say(PostScriptedGuiCommand(top, name) ? "POSTED gui" : "ERROR gui not posted");
        }
        else if (verb == "quit")
        {
            RequestQuit();
        }
    }

    std::string m_Input;
    bool m_InputEnded = false;
    int32_t m_Expected = -1;
    int32_t m_StreamLeft = 0;
    int32_t m_StreamNext = 0;
    int64_t m_NextStreamPost = 0;
    std::vector<std::string> m_Awaited;
};

class CTestGameSetup : public CMarrunGameSetup
{
public:
    const char* GetName() const override { return "DravikMultiplayerTest"; }
    const char* GetArchiveName() const override { return "dravik_multiplayer_test.qel"; }
    const char* GetVersion() const override { return "0.1.0"; }
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
    void HandleCommandLine(int32_t argc, const char* const* argv) override
    {
        ParseLaunchOptions(argc, argv, "", nullptr);
    }
    void CreateRunners(CQelRunnerHost&, CQelArray<CQelRunner*>& runners) override
    {
        runners.Add(new CQelLegacyApplicationRunner(new CTestApplication()));
    }
    void AfterContent() override
    {
        CMarrunGameSetup::AfterContent();
        InitScriptSystem(SScriptSystemSetup());
        GetMarrunSession().Init();
    }
    void BeforeShutdown() override
    {
        GetMarrunSession().Shutdown();
        CMarrunGameSetup::BeforeShutdown();
    }
};

CQelGameSetup* MakeGameSetup()
{
    return new CTestGameSetup;
}

const SGameSetupRegistrar s_GameSetupRegistrar(&MakeGameSetup);
}  // namespace

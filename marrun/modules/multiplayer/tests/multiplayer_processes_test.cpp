// Three processes of the test game on 127.0.0.1: a host with a preparation lobby, a client joining it by the connect
// arguments, the game started from the lobby, a second client joining the running game, commands from everyone,
// forged commands (a scripted GUI command among them), a kick and a departing host.
#include "files/qel_md5.h"
#include "platform_child_process.h"
#include "qel_net.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Processes built with the sanitizers start and hand over saves slowly; the bound only keeps a hang from lasting.
constexpr auto kLineBound = std::chrono::seconds(120);

class CGameProcess
{
public:
    // The player's name, and the port it hosts on, come from the settings file of its user folder.
    CGameProcess(const std::string& name, const fs::path& userFolder, uint16_t port, std::vector<std::string> arguments)
        : m_Name(name), m_UserFolder(userFolder)
    {
        WriteRealFile(userFolder / "qel_settings.txt",
                      "\"System\"={\n\t\"multiplayer_port\"={\n\t\tversion=0\n\t\tvalue=" + std::to_string(port) +
                          "\n\t}\n}\n\"Player\"={\n\t\"player_name\"={\n\t\tversion=0\n\t\tvalue=\"" + name +
                          "\"\n\t}\n}\n");
        std::vector<std::string> all = {DRAVIK_MULTIPLAYER_TEST_GAME, "-nographics", "-userdir=" + userFolder.string(),
                                        "-taskthreads=2"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<const char*> argv;
        for (const std::string& argument : all)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        m_Started = PlatformSpawnWithInputOutput(argv.data(), m_Child);
        if (m_Started)
            m_Reader = std::thread([this] { ReadLines(); });
    }
    ~CGameProcess() { Stop(); }

    bool IsStarted() const { return m_Started; }
    const fs::path& GetUserFolder() const { return m_UserFolder; }

    void Send(const std::string& line) { PlatformWriteChildInput(m_Child, line + "\n"); }

    // The first line from the cursor on that the test accepts; the cursor moves past it. Empty after the bound.
    std::string WaitForLine(const std::function<bool(const std::string&)>& accept)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const auto deadline = std::chrono::steady_clock::now() + kLineBound;
        for (;;)
        {
            while (m_Cursor < m_Lines.size())
            {
                const std::string& line = m_Lines[m_Cursor++];
                if (accept(line))
                    return line;
            }
            if (m_Ended || m_Condition.wait_until(lock, deadline) == std::cv_status::timeout)
                return std::string();
        }
    }
    std::string WaitForPrefix(const std::string& prefix)
    {
        return WaitForLine([&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }
    std::string WaitForText(const std::string& text)
    {
        return WaitForLine([&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Every line so far, for failure messages and for counting.
    std::vector<std::string> GetLines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    std::string Dump()
    {
        std::string text = "--- " + m_Name + " ---\n";
        for (const std::string& line : GetLines())
            text += line + "\n";
        return text;
    }
    std::string ReadLog(const char* name) { return ReadRealFile(m_UserFolder / "logs" / name); }

    void Stop()
    {
        if (!m_Started)
            return;
        PlatformStopChild(m_Child);
        if (m_Reader.joinable())
            m_Reader.join();
        m_Started = false;
    }

private:
    void ReadLines()
    {
        std::string line;
        for (;;)
        {
            if (!PlatformReadChildLine(m_Child, 200, line))
            {
                // A quiet child is still running; only the end of its output ends the reading.
                if (!line.empty() || !IsOutputEnded())
                    continue;
                break;
            }
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Lines.push_back(line);
            m_Condition.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Ended = true;
        m_Condition.notify_all();
    }
    bool IsOutputEnded() { return m_Child.m_OutputFd < 0 || !fs::exists("/proc/" + std::to_string(m_Child.m_Pid)); }

    std::string m_Name;
    fs::path m_UserFolder;
    SPlatformChild m_Child;
    bool m_Started = false;
    std::thread m_Reader;
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    std::vector<std::string> m_Lines;
    size_t m_Cursor = 0;
    bool m_Ended = false;
};

// A port no one listens on now, as the system hands it out.
uint16_t FindFreePort()
{
    CNetContext* context = CreateNetContext(NET_BACKEND_SOCKETS, SNetCallbacks());
    if (!context)
        return 0;
    SNetAddress address;
    const bool listening = context->Listen(SNetHostSettings{}) && context->GetServerAddress(address);
    ReleaseNetContext(context);
    return listening ? address.m_Port : 0;
}

std::string Md5Of(const std::string& bytes)
{
    MD5 digest;
    digest.update(bytes.data(), static_cast<uint32_t>(bytes.size()));
    digest.finalize();
    char hex[33];
    return digest.hex_digest(hex);
}

// The value of "key=" in a report line.
std::string Field(const std::string& line, const std::string& key)
{
    const std::regex pattern(key + "=([^ ]+)");
    std::smatch match;
    return std::regex_search(line, match, pattern) ? match[1].str() : std::string();
}

class MultiplayerProcessesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The children find their lobby folder below the runtime folder and draw on no display.
        setenv("XDG_RUNTIME_DIR", m_Runtime.GetPath().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
    }

    std::unique_ptr<CGameProcess> Start(const std::string& name, std::vector<std::string> arguments)
    {
        if (m_Port == 0)
            m_Port = FindFreePort();
        EXPECT_NE(m_Port, 0);
        auto process = std::make_unique<CGameProcess>(name, m_Folders.GetPath() / name, m_Port, std::move(arguments));
        EXPECT_TRUE(process->IsStarted()) << name;
        return process;
    }

    CScopedTempDir m_Runtime{"dravik_mp_runtime"};
    CScopedTempDir m_Folders{"dravik_mp_users"};
    // The host listens on it; the others only join.
    uint16_t m_Port = 0;
};
}  // namespace

TEST_F(MultiplayerProcessesTest, HostJoinHotJoinCommandsKickAndDepartingHost)
{
    auto host = Start("host", {"-host_server=Test Lobby", "-filechunksize=1000"});
    const std::string serverLine = host->WaitForPrefix("Server ID: SL:");
    ASSERT_FALSE(serverLine.empty()) << host->Dump();
    const std::string lobbyId = serverLine.substr(std::string("Server ID: SL:").size());
    ASSERT_FALSE(host->WaitForText("EVENT done_replaying machine=1").empty()) << host->Dump();

    // A client joins the preparation lobby by the connect arguments.
    auto first = Start("first", {"+connect_lobby", lobbyId});
    ASSERT_FALSE(first->WaitForPrefix("INGAME").empty()) << first->Dump() << host->Dump();
    for (CGameProcess* process : {host.get(), first.get()})
        ASSERT_FALSE(process->WaitForText("EVENT done_replaying machine=2").empty()) << process->Dump();

    // The game starts from the lobby on both machines.
    host->Send("start");
    for (CGameProcess* process : {host.get(), first.get()})
        ASSERT_FALSE(process->WaitForText("EVENT start_game_from_lobby").empty()) << process->Dump();
    host->Send("post 20 1000");
    first->Send("post 10 2000");
    for (CGameProcess* process : {host.get(), first.get()})
    {
        process->Send("expect 30");
        ASSERT_FALSE(process->WaitForPrefix("REACHED").empty()) << process->Dump();
    }

    // A second client joins the running game while the first one keeps posting.
    first->Send("stream 150 3000");
    auto second = Start("second", {"+connect_lobby", lobbyId});
    ASSERT_FALSE(host->WaitForText("EVENT save_created").empty()) << host->Dump();
    std::vector<double> fractions;
    for (;;)
    {
        const std::string line = second->WaitForLine([](const std::string& text) {
            return text.rfind("EVENT progress", 0) == 0 || text == "EVENT transfer_finished";
        });
        ASSERT_FALSE(line.empty()) << second->Dump() << host->Dump();
        if (line == "EVENT transfer_finished")
            break;
        fractions.push_back(std::stod(Field(line, "fraction")));
    }
    // Chunks of 1000 bytes: the save arrives in several steps, each further than the one before.
    ASSERT_GE(fractions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // The host reported the joining machine's progress too.
    EXPECT_FALSE(host->WaitForText("EVENT progress machine=3").empty()) << host->Dump();
    EXPECT_FALSE(host->WaitForText("EVENT transfer_finished").empty()) << host->Dump();
    ASSERT_FALSE(second->WaitForPrefix("INGAME").empty()) << second->Dump();
    for (CGameProcess* process : {host.get(), first.get(), second.get()})
        ASSERT_FALSE(process->WaitForText("EVENT done_replaying machine=3").empty()) << process->Dump();

    // The save the second client loaded is the one the host wrote.
    const std::string received = ReadRealFile(second->GetUserFolder() / "received_save.bin");
    const std::string sent = ReadRealFile(host->GetUserFolder() / "sent_save_1.bin");
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(Md5Of(received), Md5Of(sent));

    // 100 more commands from all three: every machine reaches the same state.
    host->Send("post 40 5000");
    first->Send("post 30 6000");
    second->Send("post 30 7000");
    const int32_t total = 30 + 150 + 100;
    std::vector<std::string> checksums;
    for (CGameProcess* process : {host.get(), first.get(), second.get()})
    {
        process->Send("expect " + std::to_string(total));
        const std::string reached = process->WaitForPrefix("REACHED");
        ASSERT_FALSE(reached.empty()) << process->Dump();
        EXPECT_EQ(Field(reached, "count"), std::to_string(total)) << reached;
        EXPECT_EQ(Field(reached, "players"), "3") << reached;
        checksums.push_back(Field(reached, "checksum"));
    }
    EXPECT_EQ(checksums[0], checksums[1]);
    EXPECT_EQ(checksums[0], checksums[2]);

    // Forged commands of a client are refused on the host; the roster stays as it was.
    host->Send("players");
    const std::string playersBefore = host->WaitForPrefix("PLAYERS");
    first->Send("forge kick 3");
    first->Send("forge sync");
    first->Send("forge addhost");
    first->Send("forge init");
    // So is a client's scripted GUI command while the game declares no check of what other machines may act for.
    first->Send("gui raise_tax");
    ASSERT_FALSE(first->WaitForText("POSTED gui").empty()) << first->Dump();
    first->Send("post 1 8000");
    host->Send("expect " + std::to_string(total + 1));
    ASSERT_FALSE(host->WaitForPrefix("REACHED").empty()) << host->Dump();
    host->Send("players");
    EXPECT_EQ(host->WaitForPrefix("PLAYERS"), playersBefore);
    const std::string hostLog = host->ReadLog("multiplayer.log");
    EXPECT_NE(hostLog.find("Refused kick_player_command from machine ID: 2"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Refused sync_players_command from machine ID: 2"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Refused add_player with is_host from machine ID: 2"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("Refused filetransfer_init_command from machine ID: 2"), std::string::npos) << hostLog;
    const std::string hostErrors = host->ReadLog("error.log");
    EXPECT_NE(
        hostErrors.find("Refused scripted GUI command 'raise_tax' of machine 2: no check says what it may act for"),
        std::string::npos)
        << hostErrors;

    // The host kicks the second client: it is told in the console form, and carries on alone as machine 1.
    host->Send("kick 3");
    EXPECT_FALSE(second->WaitForText("================ You were sent away ================").empty()) << second->Dump();
    EXPECT_FALSE(first->WaitForText("================ A player was sent away ================").empty())
        << first->Dump();
    second->Send("await machine=1 local=1 players=1 executing=1");
    ASSERT_FALSE(second->WaitForPrefix("AWAITED").empty()) << second->Dump();
    second->Send("post 1 9000");
    second->Send("expect " + std::to_string(total + 2));
    EXPECT_FALSE(second->WaitForPrefix("REACHED").empty()) << second->Dump();

    // The host leaves: the first client sees it go and carries on alone as machine 1.
    host->Send("leave");
    EXPECT_FALSE(first->WaitForText("================ The host has left ================").empty()) << first->Dump();
    EXPECT_FALSE(first->WaitForText("host has closed the game.").empty()) << first->Dump();
    first->Send("await machine=1 local=1 players=1 executing=1");
    ASSERT_FALSE(first->WaitForPrefix("AWAITED").empty()) << first->Dump();
    first->Send("post 1 9100");
    first->Send("expect " + std::to_string(total + 2));
    EXPECT_FALSE(first->WaitForPrefix("REACHED").empty()) << first->Dump();
}

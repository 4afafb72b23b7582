#include "files/qel_md5.h"
#include "marrun_command_dispatcher.h"
#include "marrun_file_transfer.h"
#include "marrun_session_log.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace sessiontest;

namespace
{
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

std::string Md5Hex(const uint8_t* bytes, size_t count)
{
    MD5 digest;
    digest.update(bytes, static_cast<uint32_t>(count));
    digest.finalize();
    char text[33];
    digest.hex_digest(text);
    return text;
}

SMarrunFileTransferKey KeyOf(const std::string& name, const std::vector<uint8_t>& bytes)
{
    SMarrunFileTransferKey key;
    key.m_FileName = name;
    key.m_Size = static_cast<uint32_t>(bytes.size());
    key.m_Checksum = static_cast<int32_t>(FileTransferChecksum(bytes.data(), bytes.size()));
    return key;
}

class FileTransferTest : public CRecordingLoggerTest
{
protected:
    CMarrunSession m_Session;
};

// Forwards one client's traffic to the host, dropping and damaging some of the chunks the host sends.
class CChunkSpoilingRelay
{
public:
    explicit CChunkSpoilingRelay(uint16_t hostPort) : m_HostPort(hostPort) {}

    uint16_t Listen() { return m_Front.Listen(); }
    void Pump()
    {
        m_Front.Update();
        m_Back.Update();
        if (!m_Front.m_Connected.empty() && m_ToHost == NET_CONNECTION_NONE)
        {
            m_ToClient = m_Front.m_Connected[0];
            m_ToHost = m_Back.m_Context->Connect(LoopbackAddress(m_HostPort));
        }
        if (m_Back.m_Connected.empty())
            return;
        for (; m_FrontDone < m_Front.m_Packages.size(); ++m_FrontDone)
            m_Back.Send(m_ToHost, m_Front.m_Packages[m_FrontDone].m_Bytes, m_Front.m_Packages[m_FrontDone].m_Channel);
        for (; m_BackDone < m_Back.m_Packages.size(); ++m_BackDone)
        {
            CRawPeer::SPackage package = m_Back.m_Packages[m_BackDone];
            if (package.m_Channel == NET_CHANNEL_COMMANDS && IsChunk(package.m_Bytes))
            {
                ++m_Chunks;
                if (m_Chunks % 5 == 0)
                {
                    ++m_Dropped;
                    continue;
                }
                if (m_Chunks % 7 == 0)
                {
                    // A byte of the chunk's data: the package ends with the data and two closing braces.
                    package.m_Bytes[package.m_Bytes.size() - 5] ^= 0x5A;
                    ++m_Damaged;
                }
            }
            m_Front.Send(m_ToClient, package.m_Bytes, package.m_Channel);
        }
    }

    int32_t m_Dropped = 0;
    int32_t m_Damaged = 0;

private:
    static bool IsChunk(const std::vector<uint8_t>& bytes)
    {
        return bytes.size() > 2 && (bytes[0] | (bytes[1] << 8)) == CMarrunFileTransferSendChunkCommand::kType;
    }

    uint16_t m_HostPort;
    CRawPeer m_Front;
    CRawPeer m_Back;
    TNetConnection m_ToClient = NET_CONNECTION_NONE;
    TNetConnection m_ToHost = NET_CONNECTION_NONE;
    size_t m_FrontDone = 0;
    size_t m_BackDone = 0;
    int32_t m_Chunks = 0;
};
}  // namespace

TEST_F(FileTransferTest, TheChecksumIsTheTwoReducedSumsOfPythonsModel)
{
    EXPECT_EQ(FileTransferChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0x0126024Au);
    EXPECT_EQ(FileTransferChecksum(nullptr, 0), 0u);
    EXPECT_EQ(FileTransferChecksum(nullptr, 5), 0u);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "[ERROR] Calculating checksum for null data"), 1);

    const std::vector<std::vector<uint8_t>> buffers = {
        RandomBytes(100000, 1),
        std::vector<uint8_t>(2 * 1024 * 1024 + 17, 0xFF),
        std::vector<uint8_t>(257, 0xFF),
        std::vector<uint8_t>(1000, 0),
        RandomBytes(1, 2),
    };
    CScopedTempDir folder("dravik_checksum");
    std::vector<std::string> paths;
    for (size_t index = 0; index < buffers.size(); ++index)
        paths.push_back(
            folder.WriteFile(std::to_string(index), std::string(buffers[index].begin(), buffers[index].end()))
                .string());
    const std::vector<std::string> model = RunPython(R"(
import sys
for path in sys.argv[1:]:
    a = b = 0
    for x in open(path, 'rb').read():
        a += x
        if a > 65535: a -= 65535
        b += a
        if b > 65535: b -= 65535
    print((a << 16) | b)
)",
                                                     paths);
    ASSERT_EQ(model.size(), buffers.size()) << "python3 did not answer";
    for (size_t index = 0; index < buffers.size(); ++index)
        EXPECT_EQ(std::to_string(FileTransferChecksum(buffers[index].data(), buffers[index].size())), model[index])
            << index;
}

TEST_F(FileTransferTest, TheSenderCutsChunksAndRefusesSizesItCouldNeverSend)
{
    const std::vector<uint8_t> bytes = RandomBytes(64001, 3);
    CMarrunFileTransfer transfer(m_Session, KeyOf("save.zip", bytes));
    EXPECT_FALSE(transfer.SetupChunks(32000));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "No data for file transfer"), 1);
    transfer.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_FALSE(transfer.SetupChunks(0));
    // A chunk that fills a whole package leaves no room for the command around it.
    EXPECT_FALSE(transfer.SetupChunks(NET_MAX_PACKAGE_SIZE));
    const uint32_t largest = NET_MAX_PACKAGE_SIZE - (GetSendChunkPackageSize(transfer.GetKey(), 0));
    EXPECT_TRUE(transfer.SetupChunks(largest));
    EXPECT_FALSE(transfer.SetupChunks(largest + 1));

    ASSERT_TRUE(transfer.SetupChunks(32000));
    ASSERT_EQ(transfer.GetChunkCount(), 3);
    EXPECT_EQ(transfer.GetChunkSizes()[2], 1u);
    EXPECT_EQ(transfer.GetCompletedCount(), 3);

    const std::vector<uint8_t> exact = RandomBytes(64000, 4);
    CMarrunFileTransfer even(m_Session, KeyOf("even.zip", exact));
    even.SetData(exact.data(), static_cast<uint32_t>(exact.size()));
    ASSERT_TRUE(even.SetupChunks(32000));
    EXPECT_EQ(even.GetChunkCount(), 2);

    // An index from the asking machine outside the table is refused, not read.
    transfer.SendChunk(2, 3);
    transfer.SendChunk(2, -1);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "Invalid chunk id: "), 2);
    EXPECT_EQ(m_Session.GetDispatcher().GetOutgoingCount(), 0);
}

TEST_F(FileTransferTest, TheReceiverTakesOnlyWholeTablesAndCheckedChunksFromTheHost)
{
    const std::vector<uint8_t> bytes = RandomBytes(64001, 5);
    CMarrunFileTransfer sender(m_Session, KeyOf("save.zip", bytes));
    sender.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(sender.SetupChunks(32000));

    {
        CMarrunFileTransfer receiver(m_Session, KeyOf("save.zip", bytes));
        CQelArray<uint32_t> shortSizes;
        shortSizes.Add(32000);
        CQelArray<int32_t> oneChecksum;
        oneChecksum.Add(0);
        EXPECT_FALSE(receiver.SetupChunkInfos(oneChecksum, shortSizes));
        EXPECT_TRUE(receiver.HasFailed());
        EXPECT_TRUE(receiver.GetData().IsEmpty());
    }
    {
        SMarrunFileTransferKey huge = KeyOf("huge.zip", bytes);
        huge.m_Size = 0xF0000000u;
        CMarrunFileTransfer receiver(m_Session, huge);
        CQelArray<uint32_t> sizes;
        sizes.Add(0xF0000000u);
        CQelArray<int32_t> checksums;
        checksums.Add(0);
        EXPECT_FALSE(receiver.SetupChunkInfos(checksums, sizes));
        EXPECT_TRUE(receiver.GetData().IsEmpty());
    }

    CMarrunFileTransfer receiver(m_Session, KeyOf("save.zip", bytes));
    ASSERT_TRUE(receiver.SetupChunkInfos(sender.GetChunkChecksums(), sender.GetChunkSizes()));
    std::lock_guard<std::recursive_mutex> lock(receiver.GetMutex());
    receiver.RequestStart();
    for (int32_t request = 0; request < 10; ++request)
        receiver.RequestNextChunk();
    // At most five in flight; the highest index is asked for first.
    EXPECT_EQ(receiver.GetInFlightCount(), 3);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "Popping next chunk to request: 2"), 1);

    const uint8_t* data = bytes.data();
    // From machine 3: refused, still in flight.
    EXPECT_FALSE(receiver.AddChunk(3, 2, data + 64000, 1));
    EXPECT_EQ(receiver.GetInFlightCount(), 3);
    // Damaged: asked for again.
    const uint8_t wrong = static_cast<uint8_t>(data[64000] + 1);
    EXPECT_FALSE(receiver.AddChunk(1, 2, &wrong, 1));
    EXPECT_EQ(receiver.GetCompletedCount(), 0);
    EXPECT_EQ(receiver.GetInFlightCount(), 3);
    EXPECT_TRUE(receiver.AddChunk(1, 2, data + 64000, 1));
    EXPECT_TRUE(receiver.AddChunk(1, 1, data + 32000, 32000));
    // Twice: stored once.
    EXPECT_TRUE(receiver.AddChunk(1, 1, data + 32000, 32000));
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "Chunk: 1 already completed"), 1);
    EXPECT_FALSE(receiver.AddChunk(1, 3, data, 1));
    EXPECT_TRUE(receiver.AddChunk(1, 0, data, 32000));
    EXPECT_TRUE(receiver.IsComplete());
    EXPECT_EQ(Md5Hex(receiver.GetData().GetData(), receiver.GetData().GetSize()), Md5Hex(data, bytes.size()));

    EXPECT_FALSE(receiver.AddProgressCallback(nullptr));
}

TEST_F(FileTransferTest, SettingUpAgainKeepsTheChunksThatAreAlreadyRight)
{
    const std::vector<uint8_t> bytes = RandomBytes(64001, 8);
    CMarrunFileTransfer sender(m_Session, KeyOf("save.zip", bytes));
    sender.SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(sender.SetupChunks(32000));
    CMarrunFileTransfer receiver(m_Session, KeyOf("save.zip", bytes));
    std::lock_guard<std::recursive_mutex> lock(receiver.GetMutex());
    ASSERT_TRUE(receiver.SetupChunkInfos(sender.GetChunkChecksums(), sender.GetChunkSizes()));
    EXPECT_EQ(receiver.GetCompletedCount(), 0);
    EXPECT_TRUE(receiver.AddChunk(1, 1, bytes.data() + 32000, 32000));
    ASSERT_TRUE(receiver.SetupChunkInfos(sender.GetChunkChecksums(), sender.GetChunkSizes()));
    EXPECT_EQ(receiver.GetCompletedCount(), 1);
    EXPECT_EQ(receiver.GetInFlightCount(), 0);
    EXPECT_FALSE(receiver.IsComplete());
}

TEST_F(FileTransferTest, AMegabyteArrivesWholeThroughDroppedAndDamagedChunks)
{
    CScopedTempDir lobbies("dravik_lobbies");
    CTestSessionMachine host(lobbies.GetPath().string());
    host.Session().Init();
    ASSERT_TRUE(host.Host(CTestSessionMachine::MakeSettings()));
    SNetAddress hostEndpoint;
    ASSERT_TRUE(host.Matchmaking()->ResolveServerAddress(host.Session().GetSettings().m_ServerAddress, hostEndpoint));
    CChunkSpoilingRelay relay(hostEndpoint.m_Port);
    const uint16_t relayPort = relay.Listen();

    CTestSessionMachine client(lobbies.GetPath().string());
    client.Session().Init();
    client.Join(CTestSessionMachine::MakeSettings(), LoopbackAddress(relayPort));
    ASSERT_TRUE(WaitFor([&] {
        relay.Pump();
        return client.m_JoinResult.m_Calls.load() > 0;
    }));
    ASSERT_EQ(client.m_JoinResult.m_Response.load(), EMarrunSessionConnectResponse::Ok);

    const std::vector<uint8_t> bytes = RandomBytes(1024 * 1024, 6);
    const SMarrunFileTransferKey key = KeyOf("hotjoin.zip", bytes);
    std::atomic<uint32_t> hostSawComplete{0};
    {
        CMarrunFileTransferManager& manager = host.Session().GetFileTransferManager();
        CMarrunFileTransfer* sending = manager.CreateTransfer(key);
        sending->SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(sending->SetupChunks(MARRUN_FILE_CHUNK_SIZE));
        sending->AddProgressCallback([&](int32_t machine, uint32_t completed, uint32_t total) {
            if (machine == 2 && completed == total)
                hostSawComplete.fetch_add(1);
        });
    }
    CMarrunFileTransferManager& manager = client.Session().GetFileTransferManager();
    CMarrunFileTransfer* receiving = manager.CreateTransfer(key);
    receiving->SetTimeouts(0.2, 60.0);
    std::atomic<uint32_t> lastCompleted{0};
    receiving->AddProgressCallback([&](int32_t, uint32_t completed, uint32_t) { lastCompleted.store(completed); });
    receiving->RequestStart();
    auto finished = [&] {
        std::lock_guard<std::recursive_mutex> lock(receiving->GetMutex());
        return receiving->IsComplete() || receiving->HasFailed();
    };
    ASSERT_TRUE(WaitFor([&] {
        relay.Pump();
        manager.RequestNextChunksForAll();
        return finished() && hostSawComplete.load() > 0;
    }));
    std::lock_guard<std::recursive_mutex> lock(receiving->GetMutex());
    ASSERT_TRUE(receiving->IsComplete());
    EXPECT_GT(relay.m_Dropped, 0);
    EXPECT_GT(relay.m_Damaged, 0);
    EXPECT_EQ(lastCompleted.load(), static_cast<uint32_t>(receiving->GetChunkCount()));
    EXPECT_EQ(Md5Hex(receiving->GetData().GetData(), receiving->GetData().GetSize()),
              Md5Hex(bytes.data(), bytes.size()));
    EXPECT_GT(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "different from expected checksum"), 0);
    EXPECT_GT(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "Asking again for chunk"), 0);
    EXPECT_TRUE(manager.DestroyTransfer(receiving));
    EXPECT_FALSE(manager.DestroyTransfer(receiving));
    client.Session().Disconnect(2000, true, nullptr);
}

TEST_F(FileTransferTest, ATransferTheHostDoesNotAnswerFails)
{
    CScopedTempDir lobbies("dravik_lobbies");
    CTestSessionMachine host(lobbies.GetPath().string());
    host.Session().Init();
    ASSERT_TRUE(host.Host(CTestSessionMachine::MakeSettings()));
    CTestSessionMachine client(lobbies.GetPath().string());
    client.Session().Init();
    client.Join(CTestSessionMachine::MakeSettings(), host.Session().GetSettings().m_ServerAddress);
    ASSERT_TRUE(WaitFor([&] { return client.m_JoinResult.m_Calls.load() > 0; }));

    const std::vector<uint8_t> bytes = RandomBytes(1000, 7);
    CMarrunFileTransferManager& manager = client.Session().GetFileTransferManager();
    CMarrunFileTransfer* receiving = manager.CreateTransfer(KeyOf("unknown.zip", bytes));
    receiving->SetTimeouts(0.05, 0.5);
    receiving->RequestStart();
    ASSERT_TRUE(WaitFor([&] {
        manager.RequestNextChunksForAll();
        std::lock_guard<std::recursive_mutex> lock(receiving->GetMutex());
        return receiving->HasFailed();
    }));
    // The table was asked for again before the transfer gave up.
    EXPECT_GE(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "No file transfer found in request chunk metas command"), 2);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_MULTIPLAYER, "failed: nothing arrived from the host in time"), 1);
    client.Session().Disconnect(2000, true, nullptr);
}

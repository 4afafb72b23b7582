// The host's hot-join save transfers: cycles, the order of the hot-join commands, chunk sizes, failures and the hold
// on command execution while the save is written.
#include "marrun_file_transfer.h"
#include "multiplayer_test_support.h"
#include "settings/qel_commandline.h"
#include "source/ingamesavetransferhandler.h"
#include "thread/qel_task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using namespace mptest;

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;

class SaveTransferHandlerTest : public CMultiplayerTest
{
protected:
    void SetUp() override
    {
        CMultiplayerTest::SetUp();
        m_Logic = new CPlainLogic();
        m_Logic->m_SaveFunction = [](CQelArray<uint8_t>& bytes) {
            const std::string save(5000, 's');
            bytes.Assign(static_cast<int32_t>(save.size()), reinterpret_cast<const uint8_t*>(save.data()));
            return true;
        };
        m_App.Enter(m_Logic, MARRUN_IDLER_INGAME);
        m_App.AddTestPlayer("Host", 1, true);
        m_App.AddTestPlayer("Two", 2, false);
        m_App.AddTestPlayer("Three", 3, false);
    }
    void TearDown() override
    {
        DestroyCommandLine();
        CMultiplayerTest::TearDown();
    }

    static void SetCommandLine(const std::vector<const char*>& options)
    {
        std::vector<const char*> argv{"dravik"};
        argv.insert(argv.end(), options.begin(), options.end());
        DestroyCommandLine();
        CreateCommandLine(static_cast<int32_t>(argv.size()), const_cast<char**>(argv.data()));
    }
    // The position of the first message.log line holding the text, or -1.
    int32_t MessageIndex(const std::string& text)
    {
        const std::vector<std::string> lines = m_Log.GetTexts(kLogMultiplayer);
        for (size_t index = 0; index < lines.size(); ++index)
        {
            if (lines[index].find(text) != std::string::npos)
                return static_cast<int32_t>(index);
        }
        return -1;
    }

    CPlainLogic* m_Logic = nullptr;
};
}  // namespace

TEST_F(SaveTransferHandlerTest, TheChunkSizeOptionIsUsedOnlyWhenItCanBeSent)
{
    SMarrunFileTransferKey key;
    key.m_FileName = "hotjoin_0";
    key.m_Size = 100000;
    struct SCase
    {
        const char* m_Option;
        uint32_t m_Size;
        bool m_Logged;
    };
    // option, chunk size, refusal logged
    const SCase cases[] = {
        {nullptr, 32000, false},
        {"-filechunksize=1000", 1000, false},
        {"-filechunksize=500000", 500000, false},
        {"-filechunksize=0", 32000, true},
        {"-filechunksize=-5", 32000, true},
        {"-filechunksize=12abc", 32000, true},
        {"-filechunksize=", 32000, true},
        {"-filechunksize=524288", 32000, true},
        {"-filechunksize=99999999999", 32000, true},
    };
    for (const SCase& testCase : cases)
    {
        m_Log.Clear();
        SetCommandLine(testCase.m_Option ? std::vector<const char*>{testCase.m_Option} : std::vector<const char*>{});
        EXPECT_EQ(GetFileChunkSize(key), testCase.m_Size) << (testCase.m_Option ? testCase.m_Option : "none");
        EXPECT_EQ(m_Log.Count(kLogMultiplayer, "filechunksize"), testCase.m_Logged ? 1 : 0)
            << (testCase.m_Option ? testCase.m_Option : "none") << m_Log.Dump();
    }
}

TEST_F(SaveTransferHandlerTest, MachinesQueuedTogetherShareOneSaveAndLaterOnesGetTheNext)
{
    CMarrunIngameSaveTransferHandler handler;
    handler.QueuePendingTransfer(2);
    handler.QueuePendingTransfer(3);
    // Without task workers the save is written during the step; the next update starts the transfer.
    handler.Update();
    EXPECT_EQ(handler.GetBatch(), (std::vector<int32_t>{2, 3}));
    handler.Update();
    EXPECT_TRUE(handler.GetBatch().empty());
    ASSERT_EQ(handler.GetActiveTransferCount(), 1);
    EXPECT_EQ(handler.GetActiveMachineCount(0), 2);
    CMarrunFileTransfer* transfer = handler.GetActiveTransfer(0);
    EXPECT_EQ(transfer->GetKey().m_FileName, "hotjoin_0");
    EXPECT_EQ(transfer->GetKey().m_Checksum,
              static_cast<int32_t>(
                  FileTransferChecksum(reinterpret_cast<const uint8_t*>(std::string(5000, 's').data()), 5000)));
    EXPECT_EQ(transfer->GetDownloadingPeerCount(), 2);

    // A machine whose player has gone by the time its transfer starts is not waited for: the transfer made only
    // for it goes in the same update.
    handler.QueuePendingTransfer(4);
    handler.Update();
    handler.Update();
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Machine ID: 4 left before its save transfer started"), 1);
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Destroying transfer due to no downloading peers: hotjoin_1"), 1);
    EXPECT_EQ(handler.GetActiveTransferCount(), 1);

    // The acknowledged chunks of a machine are its progress.
    handler.OnTransferProgress(2, 3, 4);
    EXPECT_FLOAT_EQ(handler.GetProgress(2), 0.75f);
    EXPECT_FLOAT_EQ(handler.GetProgress(3), -1.0f);
}

TEST_F(SaveTransferHandlerTest, CommandsThatCameBeforeTheStepOrDuringItRunAfterTheHotJoinCommands)
{
    // A command of this machine waits to be sent.
    PostControlCommand(new CSetPlayerHereCommand(1), MARRUN_CONTROL_ATTRIBUTES);
    // A client's command arrives while the step runs (here while the save is written, which the step does itself
    // without task workers).
    const auto writeSave = m_Logic->m_SaveFunction;
    m_Logic->m_SaveFunction = [writeSave](CQelArray<uint8_t>& bytes) {
        auto* fromClient = new CSetPlayerHereCommand(3);
        fromClient->m_Sender = 3;
        Session().GetDispatcher().QueueForExecution(fromClient);
        return writeSave(bytes);
    };
    CMarrunIngameSaveTransferHandler handler;
    handler.QueuePendingTransfer(2);
    handler.Update();
    RunPosted();
    const int32_t oos = MessageIndex("Syncing OOS settings");
    const int32_t hotJoin = MessageIndex("Syncing hotjoin data");
    const int32_t local = MessageIndex("Setting \"player here\" for machine ID: 1");
    const int32_t client = MessageIndex("Setting \"player here\" for machine ID: 3");
    ASSERT_GE(oos, 0) << m_Log.Dump();
    ASSERT_GE(client, 0) << m_Log.Dump();
    EXPECT_LT(oos, hotJoin);
    EXPECT_LT(hotJoin, local);
    EXPECT_LT(hotJoin, client);
}

TEST_F(SaveTransferHandlerTest, ASaveThatCannotBeMadeMakesNoTransferAndTheWaitingMachinesAreKicked)
{
    m_Logic->m_SaveFunction = [](CQelArray<uint8_t>&) { return false; };
    CMarrunIngameSaveTransferHandler handler;
    handler.QueuePendingTransfer(2);
    handler.Update();
    handler.Update();
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Could not write the savegame for transfer"), 1);
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "No savegame could be made for the hot join of 1 machines"), 1);
    EXPECT_EQ(GetFileTransferManager().GetTransferCount(), 0);
    EXPECT_TRUE(handler.GetBatch().empty());
    // The kick goes to the waiting machine, its companion removes it here.
    RunPosted();
    EXPECT_EQ(m_App.PlayerIds(), (std::vector<int32_t>{1, 3}));
    // Nothing is tried again for it.
    handler.Update();
    EXPECT_EQ(m_Log.Count(kLogMultiplayer, "Creating savegame for transfer"), 1);
}

TEST_F(SaveTransferHandlerTest, ExecutionWaitsUntilTheSaveIsWrittenAndLaterMachinesWaitForTheNextCycle)
{
    ASSERT_EQ(StartTaskThreads(GetLongTaskPool(), 1), 1);
    std::mutex mutex;
    std::condition_variable condition;
    bool released = false;
    std::atomic<bool> writing{false};
    m_Logic->m_SaveFunction = [&](CQelArray<uint8_t>& bytes) {
        writing.store(true);
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return released; });
        bytes.Assign(4, reinterpret_cast<const uint8_t*>("save"));
        return true;
    };
    auto executionFree = [] {
        bool free = false;
        std::thread other([&free] {
            std::unique_lock<std::mutex> lock(Session().GetExecutionMutex(), std::try_to_lock);
            free = lock.owns_lock();
        });
        other.join();
        return free;
    };
    {
        CMarrunIngameSaveTransferHandler handler;
        handler.QueuePendingTransfer(2);
        handler.Update();
        ASSERT_TRUE(WaitFor([&] { return writing.load(); }));
        // No command may run between the hot-join point and the save.
        EXPECT_TRUE(handler.IsExecutionHeld());
        EXPECT_FALSE(executionFree());
        handler.QueuePendingTransfer(3);
        handler.Update();
        EXPECT_FALSE(executionFree());
        EXPECT_EQ(handler.GetBatch(), (std::vector<int32_t>{2}));
        EXPECT_EQ(handler.GetPendingMachines(), (std::vector<int32_t>{3}));
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        condition.notify_all();
        ASSERT_TRUE(WaitFor([&] { return !handler.IsSaveTaskRunning(); }));
        handler.Update();
        EXPECT_FALSE(handler.IsExecutionHeld());
        EXPECT_TRUE(executionFree());
        ASSERT_EQ(handler.GetActiveTransferCount(), 1);
        EXPECT_EQ(handler.GetActiveTransfer(0)->GetKey().m_FileName, "hotjoin_0");
        // The machine that came during the first cycle gets a save of its own.
        handler.Update();
        EXPECT_EQ(handler.GetBatch(), (std::vector<int32_t>{3}));
        ASSERT_TRUE(WaitFor([&] { return !handler.IsSaveTaskRunning(); }));
        handler.Update();
        ASSERT_EQ(handler.GetActiveTransferCount(), 2);
        EXPECT_EQ(handler.GetActiveTransfer(1)->GetKey().m_FileName, "hotjoin_1");
    }
    // The handler's transfers went with it.
    EXPECT_EQ(GetFileTransferManager().GetTransferCount(), 0);
    StopTaskThreads(GetLongTaskPool(), 1);
}

#include "files/virtualfilesystem.h"
#include "qel_random_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr uint32_t ON_NO_BUFFERS = RANDOM_LOG_FLAG_ON | RANDOM_LOG_DEFAULT_FLAGS;  // 13
constexpr uint32_t ON_BUFFERED = ON_NO_BUFFERS | RANDOM_LOG_FLAG_THREAD_BUFFERS;   // 15

uint32_t Djb2(const std::string& text)
{
    uint32_t hash = 5381;
    for (unsigned char c : text)
        hash = hash * 33 + c;
    return hash;
}

class RandomLogTest : public CRecordingLoggerTest
{
protected:
    CRandomLog m_RandomLog;
};

class RandomLogDumpTest : public RandomLogTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().c_str()));
    }
    void TearDown() override { VfsShutdown(); }
    CScopedTempDir m_Dir;
};
}  // namespace

TEST_F(RandomLogTest, OffWritesNothing)
{
    EXPECT_EQ(m_RandomLog.GetFlags(), 12u);
    m_RandomLog.Printf("a.cpp", 1, "%d", 5);
    m_RandomLog.BeginFrame(1);
    m_RandomLog.Printf("a.cpp", 1, "%d", 5);
    EXPECT_EQ(m_RandomLog.GetText(), "");
    EXPECT_EQ(m_RandomLog.FrameChecksum(0), 0u);
    EXPECT_EQ(m_RandomLog.FrameChecksum(1), 0u);
}

TEST_F(RandomLogTest, LineFormsFollowTheFlags)
{
    m_RandomLog.SetFlags(ON_NO_BUFFERS);
    m_RandomLog.BeginFrame(7);
    m_RandomLog.Printf("src/logic/state_file", 10, "%s", "hello");
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.Printf(nullptr, 0, "%i", 42);
    m_RandomLog.Printf("C:\\w\\win_file", 3, "x");
    EXPECT_EQ(m_RandomLog.GetText(), "[f7][state_file:10]hello\n42\n[win_file:3]x\n");
}

TEST_F(RandomLogTest, LongMessagesAreCut)
{
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.Printf(nullptr, 0, "%s", std::string(5000, 'a').c_str());
    EXPECT_EQ(m_RandomLog.GetText(), std::string(2047, 'a') + "\n");
}

TEST_F(RandomLogTest, FramesChecksumsAndDrops)
{
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.BeginFrame(1);
    m_RandomLog.Printf(nullptr, 0, "one");
    m_RandomLog.BeginFrame(2);
    EXPECT_EQ(m_RandomLog.FrameChecksum(2), 0u);
    m_RandomLog.Printf(nullptr, 0, "two");
    m_RandomLog.BeginFrame(1);  // lower: nothing changes
    EXPECT_EQ(m_RandomLog.GetCurrentFrame(), 2u);
    m_RandomLog.Printf(nullptr, 0, "two-b");
    m_RandomLog.BeginFrame(5);
    m_RandomLog.Printf(nullptr, 0, "a");
    EXPECT_EQ(m_RandomLog.FrameChecksum(1), Djb2("one\n"));
    EXPECT_EQ(m_RandomLog.FrameChecksum(2), Djb2("two\ntwo-b\n"));
    EXPECT_EQ(m_RandomLog.FrameChecksum(3), 0u);
    EXPECT_EQ(m_RandomLog.FrameChecksum(5), Djb2("a\n"));

    m_RandomLog.DropFramesBefore(2);
    EXPECT_EQ(m_RandomLog.GetText(), "two\ntwo-b\na\n");
    EXPECT_EQ(m_RandomLog.FrameChecksum(2), Djb2("two\ntwo-b\n"));
    EXPECT_EQ(m_RandomLog.FrameChecksum(5), Djb2("a\n"));
}

TEST_F(RandomLogTest, SingleByteFrameChecksum)
{
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.Printf(nullptr, 0, "a");
    // The line end counts too: "a\n".
    EXPECT_EQ(m_RandomLog.FrameChecksum(0), (5381u * 33u + 97u) * 33u + 10u);
}

TEST_F(RandomLogTest, RingKeepsTextAcrossWrapAndGrowth)
{
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    const std::string line(1000, 'x');
    std::string expected;
    // Dropping old frames makes the ring wrap; writing on without drops then makes it grow while wrapped.
    for (uint32_t frame = 1; frame <= 3000; ++frame)
    {
        m_RandomLog.BeginFrame(frame);
        m_RandomLog.Printf(nullptr, 0, "%u%s", frame, line.c_str());
        if (frame % 500 == 0 && frame <= 2000)
            m_RandomLog.DropFramesBefore(frame - 100);
    }
    m_RandomLog.BeginFrame(3001);
    for (uint32_t frame = 2900; frame <= 3000; ++frame)
        expected += std::to_string(frame) + line + "\n";
    // Frames from 2900 on are still held, in order.
    m_RandomLog.DropFramesBefore(2900);
    EXPECT_EQ(m_RandomLog.GetText(), expected);
    EXPECT_EQ(m_RandomLog.FrameChecksum(2950), Djb2("2950" + line + "\n"));
}

TEST_F(RandomLogTest, MergeOrdersBySequenceNotByWriteTime)
{
    m_RandomLog.SetFlags(ON_BUFFERED);
    std::thread first([&] {
        m_RandomLog.GetThreadBuffer()->SetSequence(1);
        m_RandomLog.Printf("t.cpp", 1, "from one");
    });
    first.join();
    std::thread second([&] {
        m_RandomLog.GetThreadBuffer()->SetSequence(0);
        m_RandomLog.Printf("t.cpp", 2, "from zero");
    });
    second.join();
    EXPECT_EQ(m_RandomLog.GetText(), "");
    m_RandomLog.SetFlags(ON_NO_BUFFERS);
    EXPECT_EQ(m_RandomLog.GetText(), "[f0][i0][t.cpp:2]from zero\n[f0][i1][t.cpp:1]from one\n");
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(RandomLogTest, MergeEndsOnGapsAndUnsetSequences)
{
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON | RANDOM_LOG_FLAG_THREAD_BUFFERS);
    std::thread unset([&] { m_RandomLog.Printf(nullptr, 0, "no sequence"); });
    unset.join();
    std::thread far([&] {
        m_RandomLog.GetThreadBuffer()->SetSequence(1000000);
        m_RandomLog.Printf(nullptr, 0, "far");
    });
    far.join();
    m_RandomLog.GetThreadBuffer()->SetSequence(3);
    m_RandomLog.Printf(nullptr, 0, "three");
    m_RandomLog.MergeThreadBuffers();
    EXPECT_EQ(m_RandomLog.GetText(), "three\nfar\nno sequence\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "without a task sequence"), 1);
    // Merged buffers are reset and can be used again.
    EXPECT_EQ(m_RandomLog.GetThreadBuffer()->GetSequence(), -1);
}

TEST_F(RandomLogDumpTest, CallStacksAreReferencedAndDumped)
{
    const CScopedTempDir& dir = m_Dir;
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.SetStackDepth(4);
    for (int i = 0; i < 2; ++i)
        m_RandomLog.Printf(nullptr, 0, "same place");
    m_RandomLog.BeginFrame(1);
    m_RandomLog.Printf(nullptr, 0, "late");
    const std::string text = m_RandomLog.GetText();
    EXPECT_EQ(text.rfind("[0]same place\n[0]same place\n", 0), 0u) << text;

    m_RandomLog.Dump(1, "randomlog/log.txt", "randomlog/stacks.txt");
    const std::string dumped = ReadRealFile(dir.GetPath() / "randomlog/log.txt");
    EXPECT_EQ(dumped, text.substr(text.find("late") - 3));
    const std::string stacks = ReadRealFile(dir.GetPath() / "randomlog/stacks.txt");
    EXPECT_EQ(stacks.rfind("Entry, 0", 0), 0u) << stacks;
    EXPECT_EQ(m_Log.GetText(), "");

    m_RandomLog.Reset();
    EXPECT_EQ(m_RandomLog.GetFlags(), 12u);
    EXPECT_EQ(m_RandomLog.GetStackDepth(), 0u);
    EXPECT_EQ(m_RandomLog.GetText(), "");
}

TEST_F(RandomLogDumpTest, DumpToAnUnwritablePathIsLogged)
{
    const CScopedTempDir& dir = m_Dir;
    dir.WriteFile("blocked", "a file where a folder is wanted");
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    m_RandomLog.Printf(nullptr, 0, "x");
    m_RandomLog.Dump(0, "blocked/log.txt", nullptr);
    EXPECT_GE(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 1u) << m_Log.Dump();
}

TEST_F(RandomLogTest, ClearEmptiesTheLogButKeepsItsSettings)
{
    m_RandomLog.SetFlags(ON_BUFFERED);
    m_RandomLog.SetStackDepth(3);
    m_RandomLog.BeginFrame(40);
    m_RandomLog.GetThreadBuffer()->SetSequence(0);
    m_RandomLog.Printf("a.cpp", 1, "buffered before the load");
    m_RandomLog.SetFlags(ON_NO_BUFFERS);
    m_RandomLog.Printf("a.cpp", 2, "before the load");
    m_RandomLog.SetFlags(ON_BUFFERED);
    m_RandomLog.Printf("a.cpp", 3, "still buffered");

    m_RandomLog.Clear();
    EXPECT_EQ(m_RandomLog.GetFlags(), ON_BUFFERED);
    EXPECT_EQ(m_RandomLog.GetStackDepth(), 3u);
    EXPECT_EQ(m_RandomLog.GetCurrentFrame(), 0u);
    EXPECT_EQ(m_RandomLog.FrameChecksum(40), 0u);
    // Lines buffered before the clear are gone too: nothing of the old game reaches the new one's text.
    m_RandomLog.SetFlags(RANDOM_LOG_FLAG_ON);
    EXPECT_EQ(m_RandomLog.GetText(), "");
    m_RandomLog.Printf(nullptr, 0, "after");
    EXPECT_EQ(m_RandomLog.GetText().substr(m_RandomLog.GetText().find(']') + 1), "after\n");
}

TEST(RandomLogPadding, CallsThroughAndOnlyPadsWhileOn)
{
    int calls = 0;
    CallWithRandomLogStackPadding([&] { ++calls; });
    CRandomLog::Get().SetFlags(RANDOM_LOG_FLAG_ON);
    CRandomLog::Get().SetStackDepth(8);
    CallWithRandomLogStackPadding([&] { ++calls; });
    CRandomLog::Get().Reset();
    EXPECT_EQ(calls, 2);
}

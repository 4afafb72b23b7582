// The message queue in the console form: what a message prints, that it is accepted at once, and the order and
// threads of posting.
#include "marrun_message_queue.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kLogDedicatedServer = 0x10008;

std::vector<std::string> ServerLogLines(CScopedRecordingLogger& log)
{
    std::vector<std::string> lines = log.GetTexts(kLogDedicatedServer);
    for (std::string& line : lines)
    {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}

class MessageQueueTest : public CRecordingLoggerTest
{
protected:
    CMarrunMessageQueue m_Queue;
};
}  // namespace

TEST_F(MessageQueueTest, AConsoleMessagePrintsItsBannerRunsItsAcceptAndIsGone)
{
    int32_t accepted = 0;
    int32_t declined = 0;
    SMarrunMessageData data;
    data.m_Title = "Host left";
    data.m_Text = "The host has closed the game.";
    data.m_OnAccept = [&accepted] { ++accepted; };
    data.m_OnDecline = [&declined] { ++declined; };
    // The console form does not wait for anything.
    data.m_KeepOpen = [] { return true; };
    m_Queue.Post(data);
    EXPECT_EQ(m_Queue.GetQueuedCount(), 1);
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
    testing::internal::CaptureStdout();
    m_Queue.Process();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "================ Host left ================\n"
                       "The host has closed the game.\n" +
                           std::string(34 + 9, '=') + "\n");
    // The log takes the closing line in two parts.
    EXPECT_EQ(ServerLogLines(m_Log),
              (std::vector<std::string>{"================ Host left ================", "The host has closed the game.",
                                        std::string(34, '='), std::string(9, '=')}));
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(declined, 0);
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
    EXPECT_EQ(m_Queue.GetQueuedCount(), 0);
    // Nothing is shown twice.
    testing::internal::CaptureStdout();
    m_Queue.Process();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MessageQueueTest, MessagesPostedFromManyThreadsAreEachShownOnce)
{
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < 4; ++thread)
    {
        threads.emplace_back([this, thread] {
            for (int32_t index = 0; index < 50; ++index)
            {
                SMarrunMessageData data;
                data.m_Title = "T" + std::to_string(thread * 100 + index);
                m_Queue.Post(data);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Queue.GetQueuedCount(), 200);
    testing::internal::CaptureStdout();
    m_Queue.Process();
    testing::internal::GetCapturedStdout();
    std::vector<std::string> titles;
    for (const std::string& line : ServerLogLines(m_Log))
    {
        if (line.rfind("================ T", 0) == 0)
            titles.push_back(line);
    }
    EXPECT_EQ(titles.size(), 200u);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(std::unique(titles.begin(), titles.end()), titles.end());
}

TEST_F(MessageQueueTest, ClearingDropsWhatWaits)
{
    int32_t accepted = 0;
    SMarrunMessageData data;
    data.m_OnAccept = [&accepted] { ++accepted; };
    m_Queue.Post(data);
    m_Queue.Clear();
    m_Queue.Process();
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(ServerLogLines(m_Log).empty());
}

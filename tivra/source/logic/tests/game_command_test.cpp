#include "game_command.h"

#include "files/file.h"
#include "marrun_date.h"
#include "marrun_gamestate.h"
#include "marrun_session.h"
#include "parser/writer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CTestGameState : public CMarrunGameStateBase
{
};

class GameCommandTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        SetGameState(&m_GameState);
        SetSynchronizationManager(&m_Manager);
    }
    void TearDown() override
    {
        m_Session.Shutdown();
        SetSynchronizationManager(nullptr);
        SetGameState(nullptr);
    }

    CTestGameState m_GameState;
    CGameSynchronizationManager m_Manager;
    CMarrunSession m_Session;
};
}  // namespace

TEST_F(GameCommandTest, EveryTenthDayIsACheckDayAndHardCheckMakesEveryDayOne)
{
    const int32_t yearZero = CMarrunDate::HOURS_AT_YEAR_ZERO;
    struct SCase
    {
        int32_t m_Hours;
        bool m_HardCheck;
        bool m_CheckDay;
    };
    const SCase cases[] = {
        {yearZero, false, true},       {yearZero + 24, false, false},
        {yearZero + 240, false, true}, {yearZero + 240 + 23, false, true},
        {yearZero + 24, true, true},   {yearZero + 24 * 365 * 3, false, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsChecksumCheckDay(c.m_Hours, c.m_HardCheck), c.m_CheckDay) << c.m_Hours << " " << c.m_HardCheck;
}

TEST_F(GameCommandTest, TheGamesManagerListsTheSharedChecksumsThenItsOwn)
{
    const std::vector<std::string> expected = {"RANDOM_COUNT", "RANDOM_SEED", "MODIFIERS", "VERSION"};
    EXPECT_EQ(m_Manager.GetNames(), expected);
}

TEST_F(GameCommandTest, TheDailyTickCarriesThePostersChecksumsAndRunsOnTheSessionThread)
{
    m_Manager.RecomputeChecksums(m_GameState);
    CDailyTickCommand tick;
    tick.CaptureChecksums();
    ASSERT_EQ(tick.m_Checksums.GetSize(), 4);

    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, tick);
    file.SetPosition(0);
    std::unique_ptr<CMarrunCommandBase> copy(ReadCommandPackage(file));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Attributes, MARRUN_COMMAND_UNRESTRICTED);
    const CQelArray<int32_t>& carried = static_cast<CDailyTickCommand&>(*copy).m_Checksums;
    ASSERT_EQ(carried.GetSize(), 4);
    for (int32_t index = 0; index < 4; ++index)
        EXPECT_EQ(carried[index], m_Manager.GetCurrentChecksums()[static_cast<size_t>(index)]);

    m_Session.Init();
    m_Session.SetExecuteCommands(true);
    const int32_t ticks = m_Manager.GetTickCount();
    m_Session.PostCommand(new CDailyTickCommand());
    // The statistics are counted last.
    ASSERT_TRUE(WaitFor([&] { return CDailyTickCommand::GetStatistics().m_Count.load() == 1; }));
    EXPECT_EQ(m_Manager.GetTickCount(), ticks + 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "Command: daily_tick"), 1);

    // Without a game there is nothing to run a game command on.
    SetGameState(nullptr);
    EXPECT_FALSE(CDailyTickCommand().IsValid(nullptr));
}

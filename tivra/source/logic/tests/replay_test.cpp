#include "replay.h"

#include "files/file.h"
#include "game_managers.h"
#include "gamestate.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
CMarrunDate Date(const char* text)
{
    CMarrunDate date;
    EXPECT_TRUE(date.Parse(text)) << text;
    return date;
}

std::string Write(const CPersistent& object)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        CWriter writer(&file);
        writer.SetDepth(-1);
        object.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

void Read(CPersistent& object, const std::string& text)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    object.Read(reader);
}

class ReplayTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        SetMapProvinceTemplateCount(10);
        m_GameState = std::make_unique<CGameState>();
        m_GameState->GetDate() = Date("100.1.1");
        for (int32_t id = 1; id < 10; ++id)
        {
            m_GameState->GetProvince(id)->m_Owner = 1;
            m_GameState->GetProvince(id)->m_Controller = 1;
        }
        m_GameState->CreateReplay();
    }
    void TearDown() override { SetMapProvinceTemplateCount(1); }

    // Day `day` of January of year 100: the changes, then the recording under that date.
    void ChangeOn(const char* date, int32_t province, int32_t owner, int32_t controller)
    {
        m_GameState->GetDate() = Date(date);
        CProvince* target = m_GameState->GetProvince(province);
        if (owner >= 0)
        {
            target->m_Owner = owner;
            m_GameState->RequestReplayState(kReplayOwners);
        }
        if (controller >= 0)
        {
            target->m_Controller = controller;
            m_GameState->RequestReplayState(kReplayControllers);
        }
    }

    std::unique_ptr<CGameState> m_GameState;
};

TEST_F(ReplayTest, ADayRecordsOwnersThenControllersFromTheHighestProvince)
{
    ChangeOn("100.1.5", 3, 2, 2);
    ChangeOn("100.1.5", 7, 3, -1);
    m_GameState->RecordReplayDay();
    const CQelArray<SReplayDelta>& deltas = m_GameState->GetReplay()->m_Deltas;
    ASSERT_EQ(deltas.GetSize(), 3);
    EXPECT_EQ(deltas[0].m_Type, 0);
    EXPECT_EQ(deltas[0].m_Context, 7);
    EXPECT_EQ(deltas[0].m_Forward, 3u);
    EXPECT_EQ(deltas[0].m_Backward, 1u);
    EXPECT_EQ(deltas[1].m_Type, 0);
    EXPECT_EQ(deltas[1].m_Context, 3);
    EXPECT_EQ(deltas[2].m_Type, 1);
    EXPECT_EQ(deltas[2].m_Context, 3);
    // Nothing requested: nothing recorded.
    m_GameState->RecordReplayDay();
    EXPECT_EQ(deltas.GetSize(), 3);
}

TEST_F(ReplayTest, CursorStepsForwardAndBack)
{
    for (int32_t day = 1; day <= 10; ++day)
    {
        const std::string date = "100.1." + std::to_string(day);
        ChangeOn(date.c_str(), 2, 10 + day, 20 + day);
        m_GameState->RecordReplayDay();
    }
    const CReplay& replay = *m_GameState->GetReplay();
    SReplayCursor cursor{&replay, replay.m_Initial};
    EXPECT_EQ(cursor.StepForward(replay.m_Initial.m_Date), 0);
    // Far past the end: one day after the last recorded day.
    EXPECT_EQ(cursor.StepForward(Date("200.1.1")), 20);
    EXPECT_EQ(cursor.m_State.m_Date.GetHourCount(), Date("100.1.11").GetHourCount());
    EXPECT_EQ(cursor.m_State.m_Owners[2], 20u);

    SReplayCursor back{&replay, replay.m_LastRecorded};
    back.m_State.m_Date = Date("100.1.10");
    EXPECT_EQ(back.StepBackward(Date("100.1.5")), 10);
    EXPECT_EQ(back.m_State.m_Date.GetHourCount(), Date("100.1.5").GetHourCount());
    // Undone down to the change of day 5: the owner before it.
    EXPECT_EQ(back.m_State.m_Owners[2], 14u);

    // Without the controller bit, controller deltas are counted and not applied.
    SReplayCursor owners{&replay, replay.m_Initial};
    owners.m_State.m_Flags = kReplayOwners;
    EXPECT_EQ(owners.StepForward(Date("100.1.3")), 4);
    EXPECT_EQ(owners.m_State.m_Owners[2], 12u);
    EXPECT_EQ(owners.m_State.m_Controllers[2], 1u);
}

TEST_F(ReplayTest, RoundTripsAndTypesAboveOneKeepOnlyDateAndType)
{
    ChangeOn("100.1.5", 4, 5, 6);
    m_GameState->RecordReplayDay();
    CReplay* replay = m_GameState->GetReplay();
    SReplayDelta odd;
    odd.m_Date = Date("100.1.6");
    odd.m_Type = 3;
    replay->m_Deltas.Add(odd);
    const std::string text = Write(*replay);
    CReplay read;
    Read(read, text);
    EXPECT_EQ(Write(read), text);
    EXPECT_EQ(read.m_Deltas.GetSize(), 3);
    EXPECT_EQ(read.m_Deltas[2].m_Forward, 0xFFFFFFFFu);

    CReplay noDeltas;
    Read(noDeltas, "version = 0 initial = { flags = 3 date = 1.1.1 } last_recorded = { flags = 3 date = 1.1.1 }");
    EXPECT_TRUE(noDeltas.m_Deltas.IsEmpty());
    EXPECT_EQ(noDeltas.m_Initial.m_Flags, 3u);
}

TEST_F(ReplayTest, AReplayOfALargerMapIsComparedOverTheProvincesBothHold)
{
    // A replay saved on a map of 40 provinces, read into a game of 10.
    std::string owners;
    for (int32_t id = 0; id < 40; ++id)
        owners += " 7";
    Read(*m_GameState, "replay = { last_recorded = { flags = 3 date = 100.1.1 owner = {" + owners +
                           " } controller = {" + owners + " } } }");
    CReplay* replay = m_GameState->GetReplay();
    ASSERT_EQ(replay->m_LastRecorded.m_Owners.GetSize(), 40);
    ChangeOn("100.1.2", 2, 9, -1);
    m_GameState->RecordReplayDay();
    // Slots 0 to 9 differ from the saved 7s; nothing beyond this map's ten slots is read.
    EXPECT_EQ(replay->m_Deltas.GetSize(), 10);
    EXPECT_EQ(replay->m_Deltas[0].m_Context, 9);
    // A cursor over a shorter state passes deltas of provinces outside it.
    SReplayCursor cursor{replay, SReplayState()};
    cursor.m_State.m_Flags = 3;
    cursor.m_State.m_Date = Date("100.1.1");
    EXPECT_EQ(cursor.StepForward(Date("100.1.3")), 10);
}
}  // namespace

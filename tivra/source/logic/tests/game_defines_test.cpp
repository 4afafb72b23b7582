#include "game_defines.h"

#include "defines_registry.h"
#include "marrun_gamestate.h"
#include "qel_data_factory.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct SDefineRow
{
    std::string m_Group;
    std::string m_Key;
    std::string m_Type;
};

// The game's defines as the test data lists them, in registration order.
std::vector<SDefineRow> ReadDefineTable()
{
    std::ifstream file(DRAVIK_TEST_DATA_DIR "/game_defines.txt");
    std::vector<SDefineRow> rows;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        SDefineRow row;
        fields >> row.m_Group >> row.m_Key >> row.m_Type;
        rows.push_back(row);
    }
    return rows;
}

bool HoldsDefineType(const TDefineValue& value, const std::string& type)
{
    if (type == "fixed")
        return value.Holds<CFixedPoint>();
    if (type == "int")
        return value.Holds<int32_t>();
    if (type == "float")
        return value.Holds<float>();
    if (type == "text")
        return value.Holds<std::string>();
    if (type == "date")
        return value.Holds<CMarrunDate>();
    if (type == "float_list")
        return value.Holds<CQelArray<float>>();
    if (type == "int_list")
        return value.Holds<CQelArray<int32_t>>();
    return false;
}

std::string CouldNotFind(const SDefineRow& row)
{
    return "Could not find define " + row.m_Key + " in table " + row.m_Group + " or wrong format";
}

// Before any read: numbers zero, texts and lists empty, the dates 1.1.1. First in the file, since the defines are
// process-wide and later tests read files into them.
TEST(GameDefinesTest, BeforeTheFirstReadValuesAreZeroEmptyOrTheFirstDay)
{
    for (const SDefineRow& row : ReadDefineTable())
    {
        TDefineValue value;
        ASSERT_TRUE(FindDefine(row.m_Group.c_str(), row.m_Key.c_str(), value)) << row.m_Group << "::" << row.m_Key;
        if (const CFixedPoint* fixed = value.GetAs<CFixedPoint>())
            EXPECT_EQ(fixed->GetRaw(), 0) << row.m_Key;
        else if (const int32_t* number = value.GetAs<int32_t>())
            EXPECT_EQ(*number, 0) << row.m_Key;
        else if (const float* decimal = value.GetAs<float>())
            EXPECT_EQ(*decimal, 0.0f) << row.m_Key;
        else if (const std::string* text = value.GetAs<std::string>())
            EXPECT_TRUE(text->empty()) << row.m_Key;
        else if (const CQelArray<float>* floats = value.GetAs<CQelArray<float>>())
            EXPECT_TRUE(floats->IsEmpty()) << row.m_Key;
        else if (const CQelArray<int32_t>* ints = value.GetAs<CQelArray<int32_t>>())
            EXPECT_TRUE(ints->IsEmpty()) << row.m_Key;
        else if (const CMarrunDate* date = value.GetAs<CMarrunDate>())
            EXPECT_EQ(date->ToNumericString(), "1.1.1") << row.m_Key;
        else
            ADD_FAILURE() << row.m_Key << " has no define type";
    }
    EXPECT_EQ(NDefines::NGame::START_DATE.GetHourCount(), 43808760);
}

TEST(GameDefinesTest, EveryDefineOfTheTableIsRegisteredWithItsType)
{
    const std::vector<SDefineRow> rows = ReadDefineTable();
    ASSERT_EQ(rows.size(), 418u);
    std::map<std::string, int> typeCounts;
    std::map<std::string, int> groupCounts;
    std::set<std::pair<std::string, std::string>> pairs;
    std::map<std::string, std::set<std::string>> groupsOfKey;
    for (const SDefineRow& row : rows)
    {
        TDefineValue value;
        ASSERT_TRUE(FindDefine(row.m_Group.c_str(), row.m_Key.c_str(), value)) << row.m_Group << "::" << row.m_Key;
        EXPECT_TRUE(HoldsDefineType(value, row.m_Type)) << row.m_Group << "::" << row.m_Key << " " << row.m_Type;
        ++typeCounts[row.m_Type];
        ++groupCounts[row.m_Group];
        pairs.insert({row.m_Group, row.m_Key});
        groupsOfKey[row.m_Key].insert(row.m_Group);
    }
    EXPECT_EQ(pairs.size(), 418u);
    const std::map<std::string, int> kTypeCounts = {{"fixed", 214}, {"int", 163},      {"float", 33},  {"text", 3},
                                                    {"date", 2},    {"float_list", 1}, {"int_list", 2}};
    EXPECT_EQ(typeCounts, kTypeCounts);
    const std::map<std::string, int> kGroupCounts = {
        {"NGame", 15},    {"NCountry", 65}, {"NPop", 9},        {"NCombat", 54},    {"NHorde", 12},
        {"NUnit", 23},    {"NTrade", 2},    {"NCharacter", 47}, {"NPolitics", 13},  {"NDiplomacy", 42},
        {"NProvince", 6}, {"NBuilding", 2}, {"NAI", 99},        {"NSuccession", 29}};
    EXPECT_EQ(groupCounts, kGroupCounts);

    // Two keys stand in two groups each: two defines with a registrar and a variable of their own.
    std::set<std::string> sharedKeys;
    for (const auto& [key, groups] : groupsOfKey)
    {
        if (groups.size() > 1)
            sharedKeys.insert(key);
    }
    EXPECT_EQ(sharedKeys, (std::set<std::string>{"OPINION_NO_WAR", "TOO_DISLOYAL_THRESHOLD"}));
    EXPECT_NE(FindDefineHelper("NCharacter", "TOO_DISLOYAL_THRESHOLD"),
              FindDefineHelper("NProvince", "TOO_DISLOYAL_THRESHOLD"));
    EXPECT_NE(FindDefineHelper("NDiplomacy", "OPINION_NO_WAR"), FindDefineHelper("NAI", "OPINION_NO_WAR"));
    EXPECT_NE(&NDefines::NCharacter::TOO_DISLOYAL_THRESHOLD, &NDefines::NProvince::TOO_DISLOYAL_THRESHOLD);
    EXPECT_NE(&NDefines::NDiplomacy::OPINION_NO_WAR, &NDefines::NAI::OPINION_NO_WAR);
}

// The game's own data folder, mounted as the program mounts it beside itself.
class GameDataDefinesTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { ASSERT_TRUE(MountTestContentFolder(DRAVIK_BINARY_DIR "/dist/game")); }
    void TearDown() override { UnmountTestContent(); }
};

TEST_F(GameDataDefinesTest, TheGamesFilesSetEveryDefine)
{
    ASSERT_TRUE(LoadDefines());
    for (const SDefineRow& row : ReadDefineTable())
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, CouldNotFind(row)), 0) << row.m_Group << "::" << row.m_Key;
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "scripted in both"), 0) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "reads only the number"), 0) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "has an empty value"), 0) << m_Log.Dump();

    using namespace NDefines;
    EXPECT_LT(NGame::START_DATE.GetHourCount(), NGame::END_DATE.GetHourCount());
    EXPECT_EQ(GetGameStartDate().GetHourCount(), NGame::START_DATE.GetHourCount());
    // Speeds in seconds a day, the fastest last and without a wait.
    ASSERT_GE(NGame::GAME_SPEED_TICKS.GetSize(), 2);
    EXPECT_EQ(NGame::GAME_SPEED_TICKS[NGame::GAME_SPEED_TICKS.GetSize() - 1], 0.0f);
    for (const CQelArray<int32_t>* range : {&NCharacter::COURT_SIZE_AGE_CHECK, &NCharacter::COURT_SIZE_AGE_FILL})
    {
        ASSERT_EQ(range->GetSize(), 2);
        EXPECT_LE((*range)[0], (*range)[1]);
    }
    EXPECT_FALSE(NCountry::COUNTRY_PRIMARY_COLOR_LIST.empty());
    EXPECT_LT(NDiplomacy::OPINION_MIN, NDiplomacy::OPINION_MAX);
    EXPECT_LT(NPolitics::SENATE_RED_THRESHOLD, NPolitics::SENATE_GREEN_THRESHOLD);
}

const char kBom[] = "\xEF\xBB\xBF";

class GameDefinesFileTest : public CMountedFolderTest
{
protected:
    void WriteDefines(const std::string& name, const std::string& text)
    {
        m_Dir.WriteFile("common/defines/" + name, kBom + text);
    }
};

TEST_F(GameDefinesFileTest, LaterFilesWinAndUnreadableValuesFallBack)
{
    WriteDefines("00_base.txt", "NGame = {\n\tCOMBAT_TICK_LIMIT = 5\n\tHOTJOIN_TICK_LIMIT = 6\n}\n");
    WriteDefines("10_mod.txt", "NGame = {\n\tCOMBAT_TICK_LIMIT = 9\n\tHOTJOIN_TICK_LIMIT = abc\n}\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, 9);
    // A word where a number belongs falls back to the earlier file without a word about it.
    EXPECT_EQ(NDefines::NGame::HOTJOIN_TICK_LIMIT, 6);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "abc"), 0) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define HOTJOIN_TICK_LIMIT"), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define 'NGame::COMBAT_TICK_LIMIT' scripted in both "
                                             "'common/defines/00_base.txt' and 'common/defines/10_mod.txt'"),
              1)
        << m_Log.Dump();

    // Without an earlier value the word leaves the define as it was, and the define says so.
    m_Log.Clear();
    WriteDefines("00_base.txt", "NGame = { COMBAT_TICK_LIMIT = abc }\n");
    WriteDefines("10_mod.txt", "");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, 9);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define COMBAT_TICK_LIMIT in table NGame or wrong format"),
              1);
}

TEST_F(GameDefinesFileTest, GroupNamesAndDefinesOfTwoGroupsAreKeptApart)
{
    WriteDefines("a.txt", "ngame = { COMBAT_TICK_LIMIT = 7 }\n"
                          "NCharacter = { TOO_DISLOYAL_THRESHOLD = 12.5 }\n"
                          "NAI = { OPINION_NO_WAR = 80 }\n");
    const int32_t tickLimit = NDefines::NGame::COMBAT_TICK_LIMIT;
    const CFixedPoint provinceThreshold = NDefines::NProvince::TOO_DISLOYAL_THRESHOLD;
    const int32_t diplomacyOpinion = NDefines::NDiplomacy::OPINION_NO_WAR;
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, tickLimit);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define COMBAT_TICK_LIMIT in table NGame or wrong format"),
              1);
    EXPECT_EQ(NDefines::NCharacter::TOO_DISLOYAL_THRESHOLD.GetRaw(), 12500);
    EXPECT_EQ(NDefines::NProvince::TOO_DISLOYAL_THRESHOLD, provinceThreshold);
    EXPECT_EQ(NDefines::NAI::OPINION_NO_WAR, 80);
    EXPECT_EQ(NDefines::NDiplomacy::OPINION_NO_WAR, diplomacyOpinion);
}

TEST_F(GameDefinesFileTest, ListsKeepTheirItemsWhenALaterListIsBad)
{
    WriteDefines("a.txt", "NGame = { GAME_SPEED_TICKS = { 2 1 0.5 0.25 0 } }\n");
    ASSERT_TRUE(LoadDefines());
    ASSERT_EQ(NDefines::NGame::GAME_SPEED_TICKS.GetSize(), 5);

    // One number where a list belongs: both lines, and the list stays.
    m_Log.Clear();
    WriteDefines("a.txt", "NGame = { GAME_SPEED_TICKS = 3 }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Looking for a array value GAME_SPEED_TICKS in NGame, but scripted as a "
                                             "single value, won't assign until changed"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define GAME_SPEED_TICKS in table NGame or wrong format"),
              1);
    EXPECT_EQ(NDefines::NGame::GAME_SPEED_TICKS.GetSize(), 5);

    // Five items, one of them no number: the whole earlier list stays, not a mix of the two.
    m_Log.Clear();
    WriteDefines("a.txt", "NGame = { GAME_SPEED_TICKS = { 4 3 fast 1 0 } }\n");
    ASSERT_TRUE(LoadDefines());
    const CQelArray<float>& speeds = NDefines::NGame::GAME_SPEED_TICKS;
    ASSERT_EQ(speeds.GetSize(), 5);
    EXPECT_EQ(speeds[0], 2.0f);
    EXPECT_EQ(speeds[2], 0.5f);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define GAME_SPEED_TICKS in table NGame or wrong format"),
              1);

    // An earlier file with a good list gives its list, without the define's line.
    m_Log.Clear();
    WriteDefines("0_early.txt", "NGame = { GAME_SPEED_TICKS = { 3 2 1 } }\n");
    ASSERT_TRUE(LoadDefines());
    ASSERT_EQ(speeds.GetSize(), 3);
    EXPECT_EQ(speeds[0], 3.0f);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define GAME_SPEED_TICKS"), 0) << m_Log.Dump();
}

TEST_F(GameDefinesFileTest, CourtAgeRangesNeedTwoItems)
{
    WriteDefines("a.txt",
                 "NCharacter = {\n\tCOURT_SIZE_AGE_CHECK = { 16 60 70 }\n\tCOURT_SIZE_AGE_FILL = { 18 40 }\n}\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NCharacter::COURT_SIZE_AGE_CHECK.GetSize(), 3);
    EXPECT_EQ(NDefines::NCharacter::COURT_SIZE_AGE_FILL.GetSize(), 2);

    m_Log.Clear();
    WriteDefines("a.txt", "NCharacter = {\n\tCOURT_SIZE_AGE_CHECK = { 16 }\n\tCOURT_SIZE_AGE_FILL = { }\n}\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NCharacter::COURT_SIZE_AGE_CHECK.GetSize(), 3);
    ASSERT_EQ(NDefines::NCharacter::COURT_SIZE_AGE_FILL.GetSize(), 2);
    EXPECT_EQ(NDefines::NCharacter::COURT_SIZE_AGE_FILL[1], 40);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define NCharacter::COURT_SIZE_AGE_CHECK in 'common/defines/a.txt' "
                                             "lists 1 values, fewer than the 2 it needs"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define NCharacter::COURT_SIZE_AGE_FILL in 'common/defines/a.txt' "
                                             "lists 0 values, fewer than the 2 it needs"),
              1);
    // Other lists may be empty.
    m_Log.Clear();
    WriteDefines("a.txt", "NGame = { GAME_SPEED_TICKS = { } }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_TRUE(NDefines::NGame::GAME_SPEED_TICKS.IsEmpty());
}

TEST_F(GameDefinesFileTest, DatesThatAreMissingOrMalformedKeepTheirValue)
{
    WriteDefines("a.txt", "NGame = { START_DATE = 450.3.1 END_DATE = 800.1.1 }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::START_DATE.ToNumericString(), "450.3.1");

    m_Log.Clear();
    WriteDefines("a.txt", "NGame = { END_DATE = 800.1 }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::START_DATE.ToNumericString(), "450.3.1");
    EXPECT_EQ(NDefines::NGame::END_DATE.ToNumericString(), "800.1.1");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define START_DATE in table NGame or wrong format"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define END_DATE in table NGame or wrong format"), 1);
    EXPECT_EQ(GetGameStartDate().ToNumericString(), "450.3.1");
}

TEST_F(GameDefinesFileTest, NumbersWithTrailingTextKeepTheNumberAndAreReported)
{
    WriteDefines("a.txt", "NGame = { COMBAT_TICK_LIMIT = 12abc HOTJOIN_TICK_LIMIT = 08 SCORE_START_MAX = \"\" }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, 12);
    EXPECT_EQ(NDefines::NGame::HOTJOIN_TICK_LIMIT, 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define NGame::COMBAT_TICK_LIMIT in 'common/defines/a.txt' reads only "
                                             "the number at the start of \"12abc\", not \"abc\""),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define NGame::HOTJOIN_TICK_LIMIT in 'common/defines/a.txt' reads only "
                                             "the number at the start of \"08\", not \"8\""),
              1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define NGame::SCORE_START_MAX in 'common/defines/a.txt' has an empty "
                                             "value"),
              1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define SCORE_START_MAX in table NGame or wrong format"),
              1);
}

TEST_F(GameDefinesFileTest, InterfaceStatementsReadDefinesThroughGetDefine)
{
    WriteDefines("a.txt", "NGame = { START_DATE = 450.3.1 }\nNCountry = { COUNTRY_PRIMARY_COLOR_LIST = first }\n"
                          "NGame = { GAME_SPEED_TICKS = { 1 0 } }\n");
    ASSERT_TRUE(LoadDefines());
    CQelDataFactory& factory = StartDataSystem();
    auto call = [&factory](const CQelDataValue& first, const CQelDataValue& second, CQelDataValue& result) {
        const CQelDataValue arguments[] = {first, second};
        return factory.CallGlobalFunction("GetDefine", arguments, 2, result);
    };

    CQelDataValue date;
    ASSERT_TRUE(call(CQelDataValue(std::string("NGame")), CQelDataValue(std::string("START_DATE")), date));
    ASSERT_TRUE(date.Holds<CMarrunDate>());
    EXPECT_EQ(date.GetAs<CMarrunDate>()->ToNumericString(), "450.3.1");

    m_Log.Clear();
    CQelDataValue unknown;
    ASSERT_TRUE(call(CQelDataValue(std::string("NGame")), CQelDataValue(std::string("NO_SUCH_KEY")), unknown));
    ASSERT_TRUE(unknown.Holds<int32_t>());
    EXPECT_EQ(*unknown.GetAs<int32_t>(), 0);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 1u) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown define used in GetDefine( 'NGame', 'NO_SUCH_KEY' )"), 1);

    // A number is no group name: the call fails before any lookup.
    m_Log.Clear();
    CQelDataValue failed;
    EXPECT_FALSE(call(CQelDataValue(int32_t{3}), CQelDataValue(std::string("START_DATE")), failed));
    EXPECT_TRUE(failed.IsEmpty());
    EXPECT_EQ(m_Log.GetText(), "");

    // Values handed out are copies: a later read leaves them as they were.
    CQelDataValue text;
    CQelDataValue speeds;
    ASSERT_TRUE(
        call(CQelDataValue(std::string("NCountry")), CQelDataValue(std::string("COUNTRY_PRIMARY_COLOR_LIST")), text));
    ASSERT_TRUE(call(CQelDataValue(std::string("NGame")), CQelDataValue(std::string("GAME_SPEED_TICKS")), speeds));
    WriteDefines("a.txt",
                 "NCountry = { COUNTRY_PRIMARY_COLOR_LIST = second }\nNGame = { GAME_SPEED_TICKS = { 5 4 3 } }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NCountry::COUNTRY_PRIMARY_COLOR_LIST, "second");
    EXPECT_EQ(*text.GetAs<std::string>(), "first");
    ASSERT_EQ(speeds.GetAs<CQelArray<float>>()->GetSize(), 2);
    EXPECT_EQ((*speeds.GetAs<CQelArray<float>>())[0], 1.0f);
    StopDataSystem();
}

TEST_F(GameDefinesFileTest, NotReadAgainInMultiplayerOrIronmanGames)
{
    WriteDefines("a.txt", "NGame = { COMBAT_TICK_LIMIT = 5 }\n");
    ASSERT_TRUE(LoadDefines());
    CConsoleCommandRegistry& console = CConsoleCommandRegistry::CreateGlobal();
    console.SetMultiplayerOrIronmanLock(true);
    WriteDefines("a.txt", "NGame = { COMBAT_TICK_LIMIT = 6 }\n");
    m_Log.Clear();
    EXPECT_FALSE(LoadDefines());
    console.SetMultiplayerOrIronmanLock(false);
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, 5);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The defines are not read again while a multiplayer or ironman game runs"),
              1)
        << m_Log.Dump();
    EXPECT_TRUE(LoadDefines());
    EXPECT_EQ(NDefines::NGame::COMBAT_TICK_LIMIT, 6);
}

TEST_F(GameDefinesFileTest, ReloadsWhileAnotherThreadReadsUnderTheLocks)
{
    // Texts and lists long enough to live on the heap, of other sizes in each version, so that a read during a
    // replacement touches freed memory.
    struct SVersion
    {
        std::string m_Text;
        int32_t m_SpeedCount;
    };
    const SVersion kVersions[] = {{std::string(40, 'a'), 3}, {std::string(200, 'b'), 9}};
    auto write = [this](const SVersion& version) {
        std::string speeds;
        for (int32_t index = 0; index < version.m_SpeedCount; ++index)
            speeds += std::to_string(version.m_SpeedCount - index) + " ";
        WriteDefines("a.txt", "NCountry = { COUNTRY_PRIMARY_COLOR_LIST = " + version.m_Text +
                                  " }\nNGame = { GAME_SPEED_TICKS = { " + speeds + "} }\n");
    };
    write(kVersions[0]);
    ASSERT_TRUE(LoadDefines());

    std::atomic<bool> done{false};
    std::atomic<int32_t> reads{0};
    std::atomic<int32_t> mixed{0};
    std::thread reader([&] {
        while (!done.load())
        {
            std::string text;
            int32_t count = 0;
            float first = 0;
            auto read = [&] {
                text = NDefines::NCountry::COUNTRY_PRIMARY_COLOR_LIST;
                const CQelArray<float>& speeds = NDefines::NGame::GAME_SPEED_TICKS;
                count = speeds.GetSize();
                first = count > 0 ? speeds[0] : -1.0f;
            };
            // The session thread reads under the game-state lock, the interface under the interface mutex.
            if (reads.load() % 2 == 0)
            {
                CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
                read();
            }
            else
            {
                std::lock_guard<std::recursive_mutex> lock(GetInterfaceMutex());
                read();
            }
            bool matches = false;
            for (const SVersion& version : kVersions)
                matches = matches || (text == version.m_Text && count == version.m_SpeedCount &&
                                      first == static_cast<float>(version.m_SpeedCount));
            if (!matches)
                mixed.fetch_add(1);
            reads.fetch_add(1);
        }
    });

    ASSERT_TRUE(WaitFor([&] { return reads.load() > 0; }));
    for (int32_t round = 1; round <= 30; ++round)
    {
        write(kVersions[round % 2]);
        EXPECT_TRUE(LoadDefines());
    }
    const int32_t readsBefore = reads.load();
    EXPECT_TRUE(WaitFor([&] { return reads.load() > readsBefore + 2; }));
    done.store(true);
    reader.join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(NDefines::NGame::GAME_SPEED_TICKS.GetSize(), 3);
}
}  // namespace

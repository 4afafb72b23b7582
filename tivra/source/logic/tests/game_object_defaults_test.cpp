#include "ai/ai_types.h"
#include "combat_types.h"
#include "diplomacy_status.h"
#include "files/file.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// The object's members as its writer writes them in text form, inside "object={ ... }".
std::string WriteMembers(const CPersistent& object)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        CWriter writer(&file);
        writer.WriteKeyToken(GetOrCreateKeywordToken("object"));
        object.Write(writer);
    }
    std::string text(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    std::string members = text.substr(open + 1, close - open - 1);
    // Only what stands between the braces counts.
    while (!members.empty() && (members.front() == '\n' || members.front() == '\r' || members.front() == '\t'))
        members.erase(members.begin());
    while (!members.empty() && (members.back() == '\n' || members.back() == '\r' || members.back() == '\t'))
        members.pop_back();
    return members;
}

// Reads the block "object = { <members> }" into the object.
bool ReadBlock(CPersistent& object, const std::string& members)
{
    const std::string text = "object = { " + members + " }\n";
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    file.SetName("test.txt");
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    reader.ReadNext();
    return object.Read(reader);
}
}  // namespace

TEST(GameObjectDefaults, ADefaultDiplomacyStatusWritesNothingButItsOpinions)
{
    CDiplomacyStatus status;
    EXPECT_EQ(status.m_LastWar.GetHourCount(), 43808760);
    EXPECT_EQ(status.m_LastDiplomatSent.ToNumericString(), "1.1.1");
    EXPECT_EQ(status.m_CachedOpinion.GetRaw(), 0);
    EXPECT_EQ(WriteMembers(status), "");

    CDiplomacyStatus pair(3, 8);
    EXPECT_EQ(pair.m_FirstCountry, 3);
    EXPECT_EQ(pair.m_SecondCountry, 8);
    EXPECT_EQ(pair.m_CachedOpinion.GetRaw(), -5000);
}

TEST(GameObjectDefaults, ADiplomacyStatusReadsBackWhatItWritesAndResetsToItsStart)
{
    CDiplomacyStatus status(1, 2);
    ASSERT_TRUE(ReadBlock(status, "opinion = { } last_war = 455.3.1 war_score = 40 import = 3 neighbour = yes"));
    const std::string written = WriteMembers(status);
    EXPECT_NE(written.find("last_war=455.3.1"), std::string::npos) << written;
    EXPECT_NE(written.find("war_score=40"), std::string::npos) << written;
    EXPECT_NE(written.find("neighbour=yes"), std::string::npos) << written;
    EXPECT_EQ(written.find("export"), std::string::npos) << written;
    EXPECT_EQ(written.find("last_send_diplomat"), std::string::npos) << written;
    EXPECT_EQ(status.m_Opinions.GetSize(), 1);

    status.m_CachedOpinion = CFixedPoint::FromRaw(12000);
    status.Reset();
    EXPECT_EQ(status.m_Opinions.GetSize(), 0);
    EXPECT_EQ(status.m_WarScore, 0);
    EXPECT_FALSE(status.m_Neighbour);
    EXPECT_EQ(status.m_LastWar.GetHourCount(), 43808760);
    EXPECT_EQ(status.m_CachedOpinion.GetRaw(), -5000);
    EXPECT_EQ(WriteMembers(status), "");
}

TEST(GameObjectDefaults, ADefaultStrikeTeamIsInvalidWithoutUnitsAndReadsItsKeys)
{
    CAIStrikeTeam team;
    EXPECT_FALSE(team.IsValid());
    EXPECT_TRUE(team.m_Units.IsEmpty());
    EXPECT_EQ(team.m_Leader, -1);
    EXPECT_EQ(team.m_Strength.GetRaw(), 0);

    ASSERT_TRUE(ReadBlock(team, "units = { 4 9 } leader = 12 nominal_strength = 2.5 strength = 1.25 "
                                "target = 9000000000"));
    EXPECT_EQ(team.m_Units.GetSize(), 2);
    EXPECT_EQ(team.m_Leader, 12);
    EXPECT_EQ(team.m_NominalStrength.GetRaw(), 2500);
    EXPECT_EQ(team.m_Target, 9000000000);
    CAIStrikeTeam copy;
    ASSERT_TRUE(ReadBlock(copy, WriteMembers(team))) << WriteMembers(team);
    EXPECT_EQ(copy.m_Units.GetSize(), 2);
    EXPECT_EQ(copy.m_Strength.GetRaw(), 1250);
    EXPECT_EQ(copy.m_Target, 9000000000);
}

TEST(GameObjectDefaults, ABattleResultKeepsItsLocationNullForIdsThatNameNoProvince)
{
    for (const char* location : {"0", "-1", "70000"})
    {
        CBattleResult result;
        ASSERT_TRUE(ReadBlock(result, std::string("location = ") + location + " result = yes"));
        EXPECT_EQ(result.m_Location, nullptr) << location;
        EXPECT_TRUE(result.m_Result) << location;
    }
    CBattleResult result;
    EXPECT_EQ(result.m_Attacker.m_Owner, &result);
    EXPECT_EQ(result.m_Defender.m_Owner, &result);
    ASSERT_TRUE(ReadBlock(result, "attacker = { leader = 7 dice = { 3 5 } popularity_change = 1.5 } "
                                  "battle_name = \"BATTLE_OF_FORDS\""));
    EXPECT_EQ(result.m_Attacker.m_Leader, 7);
    EXPECT_EQ(result.m_Attacker.m_Dice.GetSize(), 2);
    EXPECT_EQ(result.m_Attacker.m_PopularityChange.GetRaw(), 1500);
    EXPECT_EQ(result.m_BattleName, "BATTLE_OF_FORDS");
    result.m_Attacker.ReleaseLists();
    EXPECT_TRUE(result.m_Attacker.m_Dice.IsEmpty());
    EXPECT_EQ(result.m_Attacker.m_Dice.GetCapacity(), 0);
}

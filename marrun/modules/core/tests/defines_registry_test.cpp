#include "defines_registry.h"

#include "files/virtualfilesystem.h"
#include "marrun_gamestate.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

MARRUN_DEFINE(int32_t, NTestDefines, COUNT, 5)
MARRUN_DEFINE(float, NTestDefines, SPEED, 1.5f)
MARRUN_DEFINE(std::string, NTestDefines, NAME, "none")
MARRUN_DEFINE(CVector2i, NTestDefines, SIZE, {1, 2})
MARRUN_DEFINE(CMarrunDate, NTestDefines, START_DATE, CMarrunDate("1.1.1"))
MARRUN_DEFINE(bool, NTestDefines, UNSET, true)
MARRUN_DEFINE(int32_t, NTestOther, COUNT, 7)
MARRUN_DEFINE(CQelArray<int32_t>, NTestDefines, RANGE, {})
MARRUN_DEFINE(CQelArray<float>, NTestDefines, STEPS, {})
// The game's own start-date define, as the game declares it.
MARRUN_DEFINE(CMarrunDate, NGame, START_DATE, CMarrunDate("1.1.1"))

namespace
{
// The test's defines, as the game's, stand in NDefines.
using namespace NDefines;

const char kBom[] = "\xEF\xBB\xBF";

class DefinesRegistryTest : public CMountedFolderTest
{
protected:
    void WriteDefines(const std::string& name, const std::string& text)
    {
        m_Dir.WriteFile("common/defines/" + name, kBom + text);
    }
};

TEST_F(DefinesRegistryTest, LoadFillsRegisteredDefinesFromEveryFile)
{
    WriteDefines("00_base.txt", "NTestDefines = {\n\tCOUNT = 10\n\tSPEED = 2.25\n\tNAME = \"base\"\n\tSIZE = { 3 4 }\n"
                                "\tSTART_DATE = 1444.11.11\n}\nNTestOther = { COUNT = 8 }\n");
    WriteDefines("sub/10_more.txt", "NTestDefines = {\n\tCOUNT = 20\n\tSPEED = fast\n\tSIZE = { 5 }\n}\n");
    LoadDefines();

    EXPECT_EQ(NTestDefines::COUNT, 20);
    // Values that do not read fall back to the earlier file, or keep the variable's value.
    EXPECT_FLOAT_EQ(NTestDefines::SPEED, 2.25f);
    EXPECT_EQ(NTestDefines::NAME, "base");
    // A wrong item count in the later file is not passed over: logged, and the default stays.
    EXPECT_EQ(NTestDefines::SIZE, (CVector2i{1, 2}));
    EXPECT_EQ(NTestDefines::START_DATE.ToNumericString(), "1444.11.11");
    EXPECT_TRUE(NTestDefines::UNSET);
    EXPECT_EQ(NTestOther::COUNT, 8);

    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define 'NTestDefines::COUNT' scripted in both "
                                             "'common/defines/00_base.txt' and 'common/defines/sub/10_more.txt'"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed CVector2x in NTestDefines::SIZE, should have 2 values"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define UNSET in table NTestDefines or wrong format"), 1);

    EXPECT_EQ(*GetDefine("NTestDefines", "COUNT").GetAs<int32_t>(), 20);
    EXPECT_EQ(*GetDefine("NTestDefines", "NAME").GetAs<std::string>(), "base");
    EXPECT_EQ(*GetDefine("NTestDefines", "SIZE").GetAs<CVector2i>(), (CVector2i{1, 2}));
}

TEST_F(DefinesRegistryTest, NewGameStatesStartFromTheStartDateDefine)
{
    const CMarrunDate saved = GetGameStartDate();
    WriteDefines("game.txt", "NGame = { START_DATE = 450.10.1 }\n");
    LoadDefines();
    EXPECT_EQ(GetGameStartDate().ToNumericString(), "450.10.1");
    EXPECT_EQ(GetDefine("NGame", "START_DATE").GetAs<CMarrunDate>()->ToNumericString(), "450.10.1");
    {
        class CDatedState : public CMarrunGameStateBase
        {
        };
        CDatedState state;
        EXPECT_EQ(state.GetDate().ToNumericString(), "450.10.1");
    }

    // A reload takes the new value.
    WriteDefines("game.txt", "NGame = { START_DATE = 451.2.3 }\n");
    LoadDefines();
    EXPECT_EQ(GetGameStartDate().ToNumericString(), "451.2.3");
    SetGameStartDate(saved);
}

TEST_F(DefinesRegistryTest, SameDefineTwiceInOneFile)
{
    WriteDefines("a.txt", "NTestOther = { COUNT = 1 COUNT = 2 }\n");
    LoadDefines();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Define 'NTestOther::COUNT' scripted in both 'common/defines/a.txt' and "
                                             "'common/defines/a.txt'"),
              1)
        << m_Log.Dump();
    // The first statement of the table is the one read.
    EXPECT_EQ(NTestOther::COUNT, 1);
}

TEST_F(DefinesRegistryTest, BadStatementsAreReportedWithFileAndLine)
{
    WriteDefines("bad.txt", "NTestOther = { COUNT = 3 }\nSTRAY = 4\n");
    LoadDefines();
    EXPECT_EQ(NTestOther::COUNT, 3);
    EXPECT_TRUE(m_Log.Contains("Unexpected token: STRAY")) << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("in file: \"common/defines/bad.txt\" near line: 2")) << m_Log.Dump();
}

TEST_F(DefinesRegistryTest, UnknownDefinesAreZero)
{
    const TDefineValue value = GetDefine("NGame", "NO_SUCH_DEFINE");
    ASSERT_NE(value.GetAs<int32_t>(), nullptr);
    EXPECT_EQ(*value.GetAs<int32_t>(), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown define used in GetDefine( 'NGame', 'NO_SUCH_DEFINE' )"), 1);
}

TEST_F(DefinesRegistryTest, ValuesAreHandedOutAsCopiesInTheirOwnType)
{
    WriteDefines("a.txt", "NTestDefines = { NAME = \"first name\" STEPS = { 1.5 2.5 } RANGE = { 3 4 } }\n");
    ASSERT_TRUE(LoadDefines());
    const TDefineValue name = GetDefine("NTestDefines", "NAME");
    const TDefineValue steps = GetDefine("NTestDefines", "STEPS");
    ASSERT_TRUE(name.Holds<std::string>());
    ASSERT_TRUE(steps.Holds<CQelArray<float>>());
    EXPECT_TRUE(GetDefine("NTestDefines", "RANGE").Holds<CQelArray<int32_t>>());
    EXPECT_TRUE(GetDefine("NTestDefines", "SPEED").Holds<float>());

    WriteDefines("a.txt", "NTestDefines = { NAME = other STEPS = { 9 } }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NTestDefines::NAME, "other");
    EXPECT_EQ(*name.GetAs<std::string>(), "first name");
    ASSERT_EQ(steps.GetAs<CQelArray<float>>()->GetSize(), 2);
    EXPECT_EQ((*steps.GetAs<CQelArray<float>>())[1], 2.5f);
}

TEST_F(DefinesRegistryTest, FewestItemCountsAreForListsOnly)
{
    EXPECT_FALSE(NDefines::SetDefineMinimumCount({"NTestDefines", "COUNT", 2}));
    EXPECT_FALSE(NDefines::SetDefineMinimumCount({"NTestDefines", "MISSING", 2}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The define NTestDefines::COUNT is no list"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No define NTestDefines::MISSING"), 1);

    ASSERT_TRUE(NDefines::SetDefineMinimumCount({"NTestDefines", "RANGE", 2}));
    WriteDefines("a.txt", "NTestDefines = { RANGE = { 5 6 } }\n");
    ASSERT_TRUE(LoadDefines());
    WriteDefines("a.txt", "NTestDefines = { RANGE = { 7 } }\n");
    ASSERT_TRUE(LoadDefines());
    EXPECT_EQ(NTestDefines::RANGE.GetSize(), 2);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find define RANGE in table NTestDefines"), 1);
    NDefines::SetDefineMinimumCount({"NTestDefines", "RANGE", 0});
}

TEST_F(DefinesRegistryTest, RegistrationKeepsTheFirstRegistrar)
{
    const int32_t size = GetDefinesRegistry().GetSize();
    NDefines::TDefineRegistryHelper<int32_t>* again = nullptr;
    EXPECT_FALSE(RegisterDefine("NTestOther", "COUNT", again));
    // Static: the registry keeps the registrar for later loads.
    static int32_t s_Variable = 0;
    static NDefines::TDefineRegistryHelper<int32_t> extra("NTestExtra", "VALUE", &s_Variable);
    EXPECT_EQ(GetDefinesRegistry().GetSize(), size + 1);
}
}  // namespace

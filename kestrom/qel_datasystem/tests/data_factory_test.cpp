#include "qel_data_factory.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct STestCountry
{
    std::string m_Name;
};

STestCountry g_Player{"Vessa"};

const void* GetPlayer(const void*, const SQelDataCallArgs&)
{
    return &g_Player;
}

bool GetName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const STestCountry*>(object)->m_Name);
    return true;
}

bool Rename(void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    const std::string* name = value->GetAs<std::string>();
    if (!object || !name)
        return false;
    static_cast<STestCountry*>(object)->m_Name = *name;
    return true;
}

// Adds its two int arguments; a non-int argument fails the call.
bool Add(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const int32_t* left = args.GetArgument(0) ? args.GetArgument(0)->GetAs<int32_t>() : nullptr;
    const int32_t* right = args.GetArgument(1) ? args.GetArgument(1)->GetAs<int32_t>() : nullptr;
    if (!left || !right)
        return false;
    value->Set(*left + *right);
    return true;
}

int32_t g_Pressed = 0;
bool Press(const void*, CQelDataValue*, const SQelDataCallArgs&)
{
    ++g_Pressed;
    return true;
}

// Made by static initialisers before the factory exists: the promote is queued before the name of the type it
// returns, and still passes once both are applied.
const bool s_PromoteQueued = [] {
    SQelDataPromoteDesc player;
    player.m_Name = "TestPlayer";
    player.m_ReturnType = GetDataTypeId<STestCountry>();
    player.m_ConstPromote = &GetPlayer;
    return RegisterGlobalDataPromote(player);
}();
const bool s_TypeQueued = RegisterDataType<STestCountry>("TestCountry");
const bool s_FunctionsQueued = [] {
    RegisterDataGetter<STestCountry>("GetName", 0, GetDataTypeId<std::string>(), &GetName);
    SQelDataFunctionDesc rename;
    rename.m_Name = "Rename";
    rename.m_Callback = &Rename;
    RegisterDataFunction(GetDataTypeId<STestCountry>(), rename);
    RegisterGlobalDataGetter("TestAdd", 2, GetDataTypeId<int32_t>(), &Add);
    return true;
}();

class DataFactoryTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Factory = &StartDataSystem(); }
    void TearDown() override { StopDataSystem(); }

    CQelDataFactory* m_Factory = nullptr;
};
}  // namespace

TEST_F(DataFactoryTest, QueuedRegistrationsApplyWhenTheSystemStarts)
{
    EXPECT_TRUE(s_PromoteQueued && s_TypeQueued && s_FunctionsQueued);
    EXPECT_EQ(GetDataFactory(), m_Factory);
    EXPECT_EQ(m_Factory->FindTypeByName("TestCountry"), GetDataTypeId<STestCountry>());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    const auto* player = static_cast<const STestCountry*>(m_Factory->CallGlobalPromote("TestPlayer", nullptr, 0));
    ASSERT_EQ(player, &g_Player);
    CQelDataValue name;
    ASSERT_TRUE(m_Factory->CallFunction("TestCountry", "GetName", player, nullptr, 0, name));
    EXPECT_EQ(*name.GetAs<std::string>(), "Vessa");

    // "Self" gives a pointer to const, "AccessSelf" a mutable one, null on const access.
    CQelDataValue self;
    ASSERT_TRUE(m_Factory->CallFunction("TestCountry", "Self", player, nullptr, 0, self));
    EXPECT_EQ(*self.GetAs<const STestCountry*>(), &g_Player);
    ASSERT_TRUE(m_Factory->CallMutableFunction("TestCountry", "AccessSelf", &g_Player, nullptr, 0, self));
    EXPECT_EQ(*self.GetAs<STestCountry*>(), &g_Player);
    EXPECT_FALSE(m_Factory->CallFunction("TestCountry", "AccessSelf", player, nullptr, 0, self));

    CQelDataValue newName(std::string("Orun"));
    EXPECT_TRUE(m_Factory->ExecuteCallback("TestCountry", "Rename", &g_Player, nullptr, 0, newName));
    EXPECT_EQ(g_Player.m_Name, "Orun");
    g_Player.m_Name = "Vessa";

    const CQelDataValue arguments[] = {CQelDataValue(int32_t{2}), CQelDataValue(int32_t{40})};
    CQelDataValue sum;
    ASSERT_TRUE(m_Factory->CallGlobalFunction("TestAdd", arguments, 2, sum));
    EXPECT_EQ(*sum.GetAs<int32_t>(), 42);
    // The wrong count, an argument of the wrong type or an unknown name fail without a call.
    EXPECT_FALSE(m_Factory->CallGlobalFunction("TestAdd", arguments, 1, sum));
    const CQelDataValue wrongType[] = {CQelDataValue(int32_t{2}), CQelDataValue(1.5f)};
    EXPECT_FALSE(m_Factory->CallGlobalFunction("TestAdd", wrongType, 2, sum));
    EXPECT_FALSE(m_Factory->CallGlobalFunction("NoSuchFunction", nullptr, 0, sum));
}

TEST_F(DataFactoryTest, LateRegistrationsGoStraightToTheFactory)
{
    struct SLate
    {
    };
    EXPECT_TRUE(RegisterDataType<SLate>("LateType"));
    EXPECT_GE(m_Factory->FindTypeByName("LateType"), 0);
    const int32_t pendingBefore = GetPendingDataTypes().GetSize();
    EXPECT_TRUE(RegisterDataTypeName(GetDataTypeId<SLate>(), "LateType2"));
    EXPECT_EQ(GetPendingDataTypes().GetSize(), pendingBefore);
}

TEST_F(DataFactoryTest, ConflictsAreLoggedAndRefused)
{
    struct SFirst
    {
    };
    struct SSecond
    {
    };
    const int32_t first = GetDataTypeId<SFirst>();
    const int32_t second = GetDataTypeId<SSecond>();
    ASSERT_TRUE(m_Factory->RegisterTypeName(first, "Clash"));
    // A second name for an id replaces the first; a name given to two ids stays on both.
    EXPECT_TRUE(m_Factory->RegisterTypeName(first, "ClashRenamed"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Type 'ClashRenamed' is already registered with a different name: Clash'"),
              1);
    EXPECT_EQ(m_Factory->FindTypeByName("Clash"), -1);
    EXPECT_TRUE(m_Factory->RegisterTypeName(second, "ClashRenamed"));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Type 'ClashRenamed'(" + std::to_string(second) + ") already registered"),
              1);
    EXPECT_EQ(m_Factory->FindTypeByName("ClashRenamed"), std::min(first, second));

    SQelDataFunctionDesc function;
    function.m_Name = "Twice";
    function.m_ConstFunction = &GetName;
    EXPECT_TRUE(m_Factory->RegisterFunction(first, function));
    EXPECT_FALSE(m_Factory->RegisterFunction(first, function));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Function 'Twice' already registered for type"), 1);
    EXPECT_FALSE(m_Factory->RegisterFunction(-5, function));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Type (-5) not registered"), 1);

    SQelDataPromoteDesc promote;
    promote.m_Name = "Nowhere";
    promote.m_ReturnType = 1 << 20;
    EXPECT_FALSE(m_Factory->RegisterGlobalPromote(promote));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Global promote 'Nowhere' returns unknown type"), 1);
}

TEST_F(DataFactoryTest, GlobalFunctionsCollectTheirFormsUnderOneName)
{
    SQelDataFunctionDesc getter;
    getter.m_Name = "Merged";
    getter.m_ArgumentCount = 0;
    getter.m_ConstFunction = &Press;
    EXPECT_TRUE(RegisterGlobalDataFunction(getter));
    SQelDataFunctionDesc action;
    action.m_Name = "Merged";
    action.m_ArgumentCount = 0;
    action.m_ConstCallback = &Press;
    EXPECT_TRUE(RegisterGlobalDataFunction(action));
    EXPECT_FALSE(RegisterGlobalDataFunction(getter));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "const function 'Merged' already registered"), 1);

    g_Pressed = 0;
    CQelDataValue value;
    EXPECT_TRUE(m_Factory->CallGlobalFunction("Merged", nullptr, 0, value));
    EXPECT_TRUE(m_Factory->ExecuteGlobalCallback("Merged", nullptr, 0, value));
    EXPECT_EQ(g_Pressed, 2);

    // A converter registered twice keeps the second one.
    auto first = [](const char*, CQelDataValue& out) {
        out.Set(int32_t{1});
        return true;
    };
    auto second = [](const char*, CQelDataValue& out) {
        out.Set(int32_t{2});
        return true;
    };
    RegisterDataLiteralConverter("TestLiteral", first);
    RegisterDataLiteralConverter("TestLiteral", second);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Literal Convert 'TestLiteral' already registered, will overwrite"), 1);
    CQelDataValue converted;
    ASSERT_TRUE(m_Factory->FindLiteralConverter("TestLiteral")("x", converted));
    EXPECT_EQ(*converted.GetAs<int32_t>(), 2);
}

TEST(DataContainer, FindsTheFirstItemOfAName)
{
    int32_t first = 1;
    int32_t second = 2;
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &first);
    container.AddItem("SCOPE", &second);
    container.AddItem("ROOT", &second);
    EXPECT_EQ(container.FindItem("SCOPE"), &first);
    EXPECT_EQ(container.FindItem("ROOT"), &second);
    EXPECT_EQ(container.FindItem("scope"), nullptr);
    EXPECT_EQ(container.FindItem("SCOPES"), nullptr);
}

#include "qel_data_factory.h"
#include "qel_data_statement.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct SStmtRealm
{
    std::string m_Name;
    int32_t m_Gold = 0;
    SStmtRealm* m_Ally = nullptr;
};

struct SStmtArmy
{
    int32_t m_Size = 0;
};

SStmtRealm g_Capital{"Orvane", 40, nullptr};

bool GetName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<const SStmtRealm*>(object)->m_Name);
    return true;
}

bool GetGold(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<const SStmtRealm*>(object)->m_Gold);
    return true;
}

const void* GetAlly(const void* object, const SQelDataCallArgs&)
{
    return static_cast<const SStmtRealm*>(object)->m_Ally;
}

const void* GetCapital(const void*, const SQelDataCallArgs&)
{
    return &g_Capital;
}

// Gives the gold of the realm and the size of the army; both arguments must be ints.
bool Sum(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const int32_t* left = args.GetArgument(0) ? args.GetArgument(0)->GetAs<int32_t>() : nullptr;
    const int32_t* right = args.GetArgument(1) ? args.GetArgument(1)->GetAs<int32_t>() : nullptr;
    if (!left || !right)
        return false;
    value->Set(*left + *right);
    return true;
}

// Joins a text and a number.
bool Label(const void*, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const std::string* text = args.GetArgument(0) ? args.GetArgument(0)->GetAs<std::string>() : nullptr;
    const float* number = args.GetArgument(1) ? args.GetArgument(1)->GetAs<float>() : nullptr;
    if (!text || !number)
        return false;
    value->Set(*text + ":" + std::to_string(static_cast<int>(*number * 10.0f)));
    return true;
}

bool GetArmySize(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(static_cast<const SStmtArmy*>(object)->m_Size);
    return true;
}

int32_t g_Raised = 0;
bool RaiseValue(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(7);
    return true;
}
bool RaiseAction(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    static_cast<SStmtRealm*>(object)->m_Gold += 1;
    ++g_Raised;
    return true;
}

const bool s_Registered = [] {
    RegisterDataType<SStmtRealm>("StmtRealm");
    RegisterDataType<SStmtArmy>("StmtArmy");
    const int32_t number = GetDataTypeId<int32_t>();
    RegisterDataGetter<SStmtRealm>("GetName", 0, GetDataTypeId<std::string>(), &GetName);
    RegisterDataGetter<SStmtRealm>("GetGold", 0, number, &GetGold);
    RegisterDataGetter<SStmtArmy>("GetSize", 0, number, &GetArmySize);
    SQelDataFunctionDesc raise;
    raise.m_Name = "Raise";
    raise.m_ConstFunction = &RaiseValue;
    raise.m_Callback = &RaiseAction;
    RegisterDataFunction(GetDataTypeId<SStmtRealm>(), raise);
    SQelDataPromoteDesc ally;
    ally.m_Name = "GetAlly";
    ally.m_ReturnType = GetDataTypeId<SStmtRealm>();
    ally.m_ConstPromote = &GetAlly;
    RegisterDataPromote(GetDataTypeId<SStmtRealm>(), ally);
    RegisterGlobalDataPromote("StmtCapital", 0, GetDataTypeId<SStmtRealm>(), &GetCapital);
    RegisterGlobalDataGetter("StmtSum", 2, number, &Sum);
    RegisterGlobalDataGetter("StmtLabel", 2, GetDataTypeId<std::string>(), &Label);
    return true;
}();

class DataStatementTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Factory = &StartDataSystem(); }

    SQelDataStatement Compile(const std::string& text, uint32_t flags = 0)
    {
        SQelDataStatement statement;
        m_Factory->CompileStatement(text.data(), static_cast<int32_t>(text.size()), statement, flags);
        return statement;
    }

    // Evaluates against one realm and one army context, in the order the statement reads them.
    CQelDataValue Evaluate(const SQelDataStatement& statement, bool* ok = nullptr)
    {
        CQelArray<SQelDataContext> contexts;
        for (const SQelDataStatementRead& read : statement.GetReadTypes())
        {
            if (read.m_TypeId == GetDataTypeId<SStmtRealm>())
                contexts.Add(SQelDataContext{&m_Realm, true, read.m_TypeId});
            else
                contexts.Add(SQelDataContext{&m_Army, true, read.m_TypeId});
        }
        CQelArray<CQelDataValue> values;
        CQelDataValue result;
        const bool evaluated = statement.Evaluate(contexts.GetData(), contexts.GetSize(), values, result);
        if (ok)
            *ok = evaluated;
        return result;
    }

    CQelDataFactory* m_Factory = nullptr;
    SStmtRealm m_Ally{"Brisk", 3, nullptr};
    SStmtRealm m_Realm{"Vessa", 12, &m_Ally};
    SStmtArmy m_Army{5};
};

TEST_F(DataStatementTest, ChainsEvaluateAgainstTheirContexts)
{
    EXPECT_EQ("Vessa", *Evaluate(Compile("StmtRealm.GetName")).GetAs<std::string>());
    EXPECT_EQ("Brisk", *Evaluate(Compile("StmtRealm.GetAlly.GetName")).GetAs<std::string>());
    EXPECT_EQ("Orvane", *Evaluate(Compile(" StmtCapital . GetName ")).GetAs<std::string>());
    EXPECT_EQ(17, *Evaluate(Compile("StmtSum(StmtRealm.GetGold, StmtArmy.GetSize)")).GetAs<int32_t>());
    EXPECT_EQ(-2, *Evaluate(Compile("StmtSum(3, -5)")).GetAs<int32_t>());
    EXPECT_EQ("banner:25", *Evaluate(Compile("StmtLabel('banner', 2.5)")).GetAs<std::string>());
    // Nested calls keep their own argument slots.
    EXPECT_EQ(20, *Evaluate(Compile("StmtSum(StmtSum(1, 2), StmtSum(StmtRealm.GetGold, 5))")).GetAs<int32_t>());
}

TEST_F(DataStatementTest, ReadsAreListedOncePerTypeWithAnIndexPerRead)
{
    const SQelDataStatement statement =
        Compile("StmtSum(StmtArmy.GetSize, StmtSum(StmtRealm.GetGold, StmtArmy.GetSize))");
    ASSERT_EQ(2, statement.GetReadTypes().GetSize());
    EXPECT_EQ(GetDataTypeId<SStmtArmy>(), statement.GetReadTypes()[0].m_TypeId);
    EXPECT_EQ(GetDataTypeId<SStmtRealm>(), statement.GetReadTypes()[1].m_TypeId);
    ASSERT_EQ(3, statement.GetContextIndices().GetSize());
    EXPECT_EQ(0, statement.GetContextIndices()[0]);
    EXPECT_EQ(1, statement.GetContextIndices()[1]);
    EXPECT_EQ(0, statement.GetContextIndices()[2]);
    EXPECT_EQ(4, statement.GetValueCount());
    EXPECT_EQ(22, *Evaluate(statement).GetAs<int32_t>());
}

TEST_F(DataStatementTest, PromotesLeadToContexts)
{
    const SQelDataStatement statement = Compile("StmtRealm.GetAlly");
    EXPECT_EQ(GetDataTypeId<SStmtRealm>(), statement.GetResultContextType());
    const CQelDataValue result = Evaluate(statement);
    const SQelDataContext* reached = result.GetAs<SQelDataContext>();
    ASSERT_NE(nullptr, reached);
    EXPECT_EQ((SQelDataContext{&m_Ally, true, GetDataTypeId<SStmtRealm>()}), *reached);
    SQelDataContext computed;
    ASSERT_TRUE(statement.ComputeContext(SQelDataContext{&m_Realm, true, GetDataTypeId<SStmtRealm>()}, computed));
    EXPECT_EQ(&m_Ally, computed.m_Object);
    // The ally has no ally of its own.
    EXPECT_FALSE(statement.ComputeContext(SQelDataContext{&m_Ally, true, GetDataTypeId<SStmtRealm>()}, computed));
    EXPECT_EQ(GetDataTypeId<SStmtRealm>(), m_Factory->GetStatementContextType("StmtCapital", 11));
    EXPECT_EQ(-1, m_Factory->GetStatementContextType("StmtRealm.GetName", 17));
    EXPECT_EQ(-1, m_Factory->GetStatementContextType("Nowhere", 7));
}

// A promote that reaches nothing or a context without an object fails the statement; nothing is called on null.
TEST_F(DataStatementTest, MissingObjectsFailTheEvaluation)
{
    bool ok = true;
    Evaluate(Compile("StmtRealm.GetAlly.GetAlly.GetName"), &ok);
    EXPECT_FALSE(ok);
    const SQelDataStatement statement = Compile("StmtRealm.GetName");
    const SQelDataContext empty;
    CQelArray<CQelDataValue> values;
    CQelDataValue result;
    EXPECT_FALSE(statement.Evaluate(&empty, 1, values, result));
    EXPECT_FALSE(statement.Evaluate(nullptr, 0, values, result));
    EXPECT_FALSE(SQelDataStatement().Evaluate(nullptr, 0, values, result));
}

TEST_F(DataStatementTest, ActionsRunTheCallbackForm)
{
    g_Raised = 0;
    EXPECT_EQ(7, *Evaluate(Compile("StmtRealm.Raise")).GetAs<int32_t>());
    EXPECT_EQ(12, m_Realm.m_Gold);
    bool ok = false;
    Evaluate(Compile("StmtRealm.Raise", QEL_DATA_STATEMENT_CALLBACK), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(13, m_Realm.m_Gold);
    EXPECT_EQ(1, g_Raised);
}

TEST_F(DataStatementTest, CopiesShareTheCompiledStatement)
{
    const SQelDataStatement statement = Compile("StmtRealm.GetGold");
    SQelDataStatement copy = statement;
    EXPECT_EQ(statement.m_Program.Get(), copy.m_Program.Get());
    EXPECT_EQ("StmtRealm.GetGold", copy.GetText());
    const SQelDataStatement moved = std::move(copy);
    EXPECT_EQ(12, *Evaluate(moved).GetAs<int32_t>());
}

// What does not compile is reported once, names the statement and leaves the statement empty.
TEST_F(DataStatementTest, RefusedStatementsSayWhy)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Reason;
    };
    const SCase kCases[] = {
        {"", "a name is missing at the end"},
        {"Nowhere", "'Nowhere' is no data type, global promote or global function"},
        {"StmtRealm.Nothing", "type 'StmtRealm' has no promote or function 'Nothing'"},
        {"StmtRealm.GetName.GetGold", "nothing may follow a function"},
        {"StmtSum(1)", "'StmtSum' takes 2 arguments, 1 given"},
        {"StmtSum(1, 2", "',' or ')' expected"},
        {"StmtLabel('open, 1)", "text not closed"},
        {"StmtSum(1, 99999999999)", "number '99999999999' out of range"},
        {"StmtSum(-, 1)", "malformed number"},
        {"StmtRealm.GetName)", "unexpected ')'"},
        {"StmtRealm..GetName", "a name was expected at '.'"},
    };
    for (const SCase& test : kCases)
    {
        m_Log.Clear();
        const SQelDataStatement statement = Compile(test.m_Text);
        EXPECT_TRUE(statement.IsEmpty()) << test.m_Text;
        EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, std::string("Data statement '") + test.m_Text +
                                                        "' does not compile: " + test.m_Reason))
            << test.m_Text << "\n"
            << m_Log.Dump();
    }
    m_Log.Clear();
    Compile("Nowhere", QEL_DATA_STATEMENT_QUIET);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty());
}

// Arguments nested without end in a file are refused instead of exhausting the stack.
TEST_F(DataStatementTest, DeepNestingIsRefused)
{
    std::string text;
    for (int level = 0; level < 10000; ++level)
        text += "StmtSum(1, ";
    text += "1";
    for (int level = 0; level < 10000; ++level)
        text += ")";
    EXPECT_TRUE(Compile(text, QEL_DATA_STATEMENT_QUIET).IsEmpty());
    EXPECT_FALSE(Compile("StmtSum(1, StmtSum(1, StmtSum(1, 1)))").IsEmpty());
}
}  // namespace

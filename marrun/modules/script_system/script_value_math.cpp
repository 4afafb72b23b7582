#include "script_value_math.h"

#include "event_target.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_deterministic_random.h"
#include "saved_event_targets.h"
#include "script_scope.h"
#include "script_tokens.h"
#include "script_value.h"

#include <limits>

namespace
{
using TMath = CFixedPoint15;
using TInt128 = __int128;

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// The operations of a simple node, by their codes.
enum class EMathOperation : int32_t
{
    Value = 0,
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Divide = 4,
    Modulo = 5,
    // "max" caps the number, "min" raises it.
    Max = 6,
    Min = 7,
    Round = 8,
    Ceiling = 9,
    Floor = 10,
};

struct SMathKeyword
{
    const char* m_Keyword;
    EMathOperation m_Operation;
};

// keyword, operation
const SMathKeyword kMathKeywords[] = {
    {"value", EMathOperation::Value},       {"add", EMathOperation::Add},       {"subtract", EMathOperation::Subtract},
    {"multiply", EMathOperation::Multiply}, {"divide", EMathOperation::Divide}, {"modulo", EMathOperation::Modulo},
    {"max", EMathOperation::Max},           {"min", EMathOperation::Min},       {"round", EMathOperation::Round},
    {"ceiling", EMathOperation::Ceiling},   {"floor", EMathOperation::Floor},
};

// The keyword tokens of the block, made once.
struct SMathTokens
{
    int32_t m_Operations[std::size(kMathKeywords)];
    int32_t m_If;
    int32_t m_ElseIf;
    int32_t m_Else;
    int32_t m_FixedRange;
    int32_t m_IntegerRange;
    int32_t m_Min;
    int32_t m_Max;

    SMathTokens()
    {
        for (size_t index = 0; index < std::size(kMathKeywords); ++index)
            m_Operations[index] = GetOrCreateKeywordToken(kMathKeywords[index].m_Keyword);
        m_If = GetOrCreateKeywordToken("if");
        m_ElseIf = GetOrCreateKeywordToken("else_if");
        m_Else = GetOrCreateKeywordToken("else");
        m_FixedRange = GetOrCreateKeywordToken("fixed_range");
        m_IntegerRange = GetOrCreateKeywordToken("integer_range");
        m_Min = GetOrCreateKeywordToken("min");
        m_Max = GetOrCreateKeywordToken("max");
    }
};

const SMathTokens& GetMathTokens()
{
    static const SMathTokens s_Tokens;
    return s_Tokens;
}

const char* LocationText(const std::string* location)
{
    return location && !location->empty() ? location->c_str() : nullptr;
}

void LogDivisionByZero(const std::string* location)
{
    if (const char* where = LocationText(location))
        QEL_LOG_ERROR("Div/0 near %s", where);
    else
        QEL_LOG_ERROR("Div/0. Sorry, we don't know where at this point.");
}

// A product or quotient beyond 64 bits saturates instead of wrapping to the other sign.
int64_t SaturateToInt64(TInt128 value, const std::string* location)
{
    if (value >= kInt64Min && value <= kInt64Max)
        return static_cast<int64_t>(value);
    if (const char* where = LocationText(location))
        QEL_LOG_ERROR("Math overflow near %s", where);
    else
        QEL_LOG_ERROR("Math overflow. Sorry, we don't know where at this point.");
    return value < 0 ? kInt64Min : kInt64Max;
}

void LogOutsideIntRange(const std::string* location)
{
    const char* where = LocationText(location);
    QEL_LOG_ERROR("Math result outside integer range (-2 billion to +2 billion) at: '%s'",
                  where ? where : "unknown location");
}

// The nearest integer, halves away from zero, of a raw number.
TInt128 RoundToInteger(int64_t raw)
{
    const TInt128 wide = raw;
    return raw <= 0 ? (wide - 1 + 16384) >> 15 : (wide + 16384) >> 15;
}

// An integer part taken back to a raw number; outside 32 bits it is logged and clamped to the nearest end.
int64_t IntegerPartToRaw(TInt128 whole, const std::string* location)
{
    if (whole < kInt32Min || whole > kInt32Max)
    {
        LogOutsideIntRange(location);
        whole = whole < 0 ? kInt32Min : kInt32Max;
    }
    return static_cast<int64_t>(whole) * CFixedPoint15::ONE;
}

int64_t Apply(EMathOperation operation, int64_t value, int64_t operand, const std::string* location)
{
    switch (operation)
    {
    case EMathOperation::Value: return operand;
    // Sums wrap in two's complement, the same on every machine.
    case EMathOperation::Add:
        return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(operand));
    case EMathOperation::Subtract:
        return static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(operand));
    case EMathOperation::Multiply: return SaturateToInt64((TInt128{value} * operand) >> 15, location);
    case EMathOperation::Divide:
        if (operand == 0)
        {
            LogDivisionByZero(location);
            return value;
        }
        return SaturateToInt64((TInt128{value} << 15) / operand, location);
    case EMathOperation::Modulo:
        if (operand == 0)
        {
            LogDivisionByZero(location);
            return 0;
        }
        // The one quotient that leaves 64 bits has no remainder.
        return operand == -1 ? 0 : value % operand;
    case EMathOperation::Max: return value < operand ? value : operand;
    case EMathOperation::Min: return value > operand ? value : operand;
    case EMathOperation::Round: return IntegerPartToRaw(RoundToInteger(value), location);
    case EMathOperation::Ceiling:
        return IntegerPartToRaw((TInt128{value} + ((value & 0x7FFF) != 0 ? 32768 : 0)) >> 15, location);
    case EMathOperation::Floor: return IntegerPartToRaw(TInt128{value} >> 15, location);
    }
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// Nodes

using CMathNode = CMarrunScriptedValueMath::CMarrunScriptMathNode;
using CMathBase = CMarrunScriptedValueMath::CMarrunScriptMathBase;

class CMarrunSimpleScriptMath : public CMathNode
{
public:
    explicit CMarrunSimpleScriptMath(EMathOperation operation) : m_Operation(operation) {}

    bool Read(CReader& reader) override
    {
        // Rounding takes no operand: "round = no" rounds as well.
        if (m_Operation == EMathOperation::Round || m_Operation == EMathOperation::Ceiling ||
            m_Operation == EMathOperation::Floor)
        {
            reader.SkipIfBlock();
            return true;
        }
        return m_Operand.Read(reader);
    }

    EScriptMathNodeKind GetKind() const override { return EScriptMathNodeKind::Simple; }

    void Evaluate(TMath& value, const SScopeContext& context, SRandomState* random,
                  const std::string* location) const override
    {
        const TMath operand = m_Operand.Evaluate(context, random, location);
        value = TMath::FromRaw(Apply(m_Operation, value.GetRaw(), operand.GetRaw(), location));
    }

private:
    EMathOperation m_Operation;
    CMarrunScriptValue<TMath> m_Operand;
};

// One branch of an if / else_if / else chain; a branch without limit always holds.
class CMarrunConditionalScriptMath : public CMathNode
{
public:
    ~CMarrunConditionalScriptMath() override { delete m_Next; }

    bool Read(CReader& reader) override
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return false;
        }
        ReadBlockStatements(reader, [this](CReader& statement) {
            if (statement.GetKey().m_Type == NScriptTokens::kLimit)
            {
                m_Condition.ClearChildren();
                m_Condition.SetKeywordToken(NScriptTokens::kLimit);
                m_Condition.SetLocation(statement.GetErrorPosition());
                m_Condition.ReadBlock(statement, SCOPE_TYPE_NONE, true);
                return;
            }
            m_Body.ReadMember(statement, statement.GetKey().m_Type);
        });
        return true;
    }

    EScriptMathNodeKind GetKind() const override { return EScriptMathNodeKind::Conditional; }

    void Evaluate(TMath& value, const SScopeContext& context, SRandomState* random,
                  const std::string* location) const override
    {
        // Math may run without a top scope or a scratch (a value computed for the interface); the conditions
        // then see empty ones.
        static const CMarrunTopScope s_EmptyTop;
        const CMarrunTopScope& top = context.m_Top ? *context.m_Top : s_EmptyTop;
        const CEventScope noScope;
        const CEventScope& current = context.m_Current ? *context.m_Current : noScope;
        for (const CMarrunConditionalScriptMath* branch = this; branch; branch = branch->m_Next)
        {
            bool holds = true;
            if (!branch->m_Condition.GetChildren().IsEmpty())
            {
                if (context.m_Saved)
                    holds = branch->m_Condition.DoEvaluate(current, context.m_Prev, top, *context.m_Saved);
                else
                {
                    CSavedEventTargets saved(&top);
                    holds = branch->m_Condition.DoEvaluate(current, context.m_Prev, top, saved);
                }
            }
            if (holds)
            {
                branch->m_Body.Run(value, context, random, location);
                return;
            }
        }
    }

    // Behind the last branch of this chain.
    void Append(CMarrunConditionalScriptMath* branch)
    {
        CMarrunConditionalScriptMath* last = this;
        while (last->m_Next)
            last = last->m_Next;
        last->m_Next = branch;
    }

private:
    CMathBase m_Body;
    CAndTrigger m_Condition;
    CMarrunConditionalScriptMath* m_Next = nullptr;
};

void LogRangeProblem(const char* problem, const std::string* location)
{
    if (const char* where = LocationText(location))
        QEL_LOG_ERROR("%s. Invocation near '%s'", problem, where);
    else
        QEL_LOG_ERROR("%s. Unknown location; yell at a programmer", problem);
}

class CMarrunRangeMath : public CMathNode
{
public:
    explicit CMarrunRangeMath(bool integer) : m_Integer(integer) {}

    bool Read(CReader& reader) override
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return false;
        }
        const SMathTokens& tokens = GetMathTokens();
        ReadBlockStatements(reader, [this, &tokens](CReader& statement) {
            const int32_t key = statement.GetKey().m_Type;
            if (key == tokens.m_Min)
                m_Min.Read(statement);
            else if (key == tokens.m_Max)
                m_Max.Read(statement);
            else
                statement.ReportUnexpectedToken();
        });
        return true;
    }

    EScriptMathNodeKind GetKind() const override { return EScriptMathNodeKind::Range; }

    void Evaluate(TMath& value, const SScopeContext& context, SRandomState* random,
                  const std::string* location) const override
    {
        if (!random)
        {
            LogRangeProblem("range directive used, but no randomization is available! Might be in a trigger rather "
                            "than effect",
                            location);
            return;
        }
        const int64_t low = m_Min.Evaluate(context, random, location).GetRaw();
        const int64_t high = m_Max.Evaluate(context, random, location).GetRaw();
        if (high < low)
        {
            LogRangeProblem("min value in range directive is larger than the max value", location);
            return;
        }
        if (!m_Integer)
        {
            value = TMath::FromRaw(DeterministicRandomRange64(*random, low, high));
            return;
        }
        // Whole numbers of up to 49 bits: the width and the offset fit 64 bits.
        const int64_t lowWhole = static_cast<int64_t>(RoundToInteger(low));
        const int64_t highWhole = static_cast<int64_t>(RoundToInteger(high));
        const int64_t drawn =
            lowWhole + static_cast<int64_t>(DeterministicRandomNext(*random)) % (highWhole - lowWhole + 1);
        value = TMath::FromRaw(SaturateToInt64(TInt128{drawn} * CFixedPoint15::ONE, location));
    }

private:
    bool m_Integer;
    CMarrunScriptValue<TMath> m_Min;
    CMarrunScriptValue<TMath> m_Max;
};

// A block run in the scope a chain reaches ("root = { value = ... }").
class CMarrunLinkScriptMath : public CMathNode
{
public:
    explicit CMarrunLinkScriptMath(CMarrunEventTarget&& target) : m_Target(std::move(target)) {}

    bool Read(CReader& reader) override
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.ReportMalformedToken();
            return false;
        }
        return m_Body.Read(reader);
    }

    EScriptMathNodeKind GetKind() const override { return EScriptMathNodeKind::Link; }

    void Evaluate(TMath& value, const SScopeContext& context, SRandomState* random,
                  const std::string* location) const override
    {
        const CEventScope noScope;
        const CEventScope scope = m_Target.Resolve(context.m_Current ? *context.m_Current : noScope, context.m_Prev,
                                                   context.m_Top, context.m_Saved, &m_Target.GetLocation(), false);
        // The body runs also when the chain gave no scope: its own operations still apply.
        m_Body.Run(value, MakeChildScopeContext(context, &scope), random, location);
    }

private:
    CMarrunEventTarget m_Target;
    CMathBase m_Body;
};

// The branch that an else / else_if continues: the last node, when it is one.
CMarrunConditionalScriptMath* FindOpenChain(const CQelArray<CMathNode*>& nodes)
{
    if (nodes.IsEmpty() || nodes[nodes.GetSize() - 1]->GetKind() != EScriptMathNodeKind::Conditional)
        return nullptr;
    return static_cast<CMarrunConditionalScriptMath*>(nodes[nodes.GetSize() - 1]);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Blocks

CMathBase::~CMarrunScriptMathBase()
{
    for (CMathNode* node : m_Nodes)
        delete node;
}

bool CMathBase::Read(CReader& reader)
{
    ReadBlockStatements(reader, [this](CReader& statement) { ReadMember(statement, statement.GetKey().m_Type); });
    return true;
}

bool CMathBase::ReadMember(CReader& reader, int32_t key)
{
    const SMathTokens& tokens = GetMathTokens();
    for (size_t index = 0; index < std::size(kMathKeywords); ++index)
    {
        if (key == tokens.m_Operations[index])
        {
            auto* node = new CMarrunSimpleScriptMath(kMathKeywords[index].m_Operation);
            m_Nodes.Add(node);
            node->Read(reader);
            return true;
        }
    }
    if (key == tokens.m_If)
    {
        auto* node = new CMarrunConditionalScriptMath();
        node->Read(reader);
        m_Nodes.Add(node);
        return true;
    }
    if (key == tokens.m_ElseIf || key == tokens.m_Else)
    {
        CMarrunConditionalScriptMath* chain = FindOpenChain(m_Nodes);
        if (!chain)
        {
            reader.ReportError("else/else_if following something other than if/else");
            reader.SkipIfBlock();
            return true;
        }
        auto* node = new CMarrunConditionalScriptMath();
        node->Read(reader);
        chain->Append(node);
        return true;
    }
    if (key == tokens.m_FixedRange || key == tokens.m_IntegerRange)
    {
        auto* node = new CMarrunRangeMath(key == tokens.m_IntegerRange);
        node->Read(reader);
        m_Nodes.Add(node);
        return true;
    }
    if (key == NScriptTokens::kType)
    {
        reader.SkipIfBlock();
        return true;
    }
    if (const CMarrunScriptMathDatabase::TCreateNode create = GetScriptMathDatabase().Find(key))
    {
        CMathNode* node = create();
        node->Read(reader);
        m_Nodes.Add(node);
        return true;
    }
    const std::string keyText(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
    const std::string position = reader.GetErrorPosition();
    CMarrunEventTarget target;
    bool accepted = false;
    target.TryConstructFromText(keyText.c_str(), &position, accepted, true);
    if (accepted)
    {
        target.NoteUsedNames();
        auto* node = new CMarrunLinkScriptMath(std::move(target));
        if (node->Read(reader))
            m_Nodes.Add(node);
        else
            delete node;
        return true;
    }
    reader.ReportUnexpectedToken();
    return false;
}

void CMathBase::Run(TMath& value, const SScopeContext& context, SRandomState* random, const std::string* location) const
{
    for (const CMathNode* node : m_Nodes)
        node->Evaluate(value, context, random, location);
}

CFixedPoint15 CMarrunScriptedValueMath::Evaluate(const SScopeContext& context, SRandomState* random,
                                                 const std::string* location) const
{
    TMath value;
    m_Base.Run(value, context, random, location);
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

CFixedPoint ScriptMathToFixedPoint(CFixedPoint15 value, const std::string* location)
{
    const int64_t raw = value.GetRaw();
    const TInt128 scaled = TInt128{raw < 0 ? -TInt128{raw} : TInt128{raw}} * 1000 + 16384;
    const TInt128 magnitude = scaled / CFixedPoint15::ONE;
    TInt128 thousandths = raw < 0 ? -magnitude : magnitude;
    if (thousandths < kInt32Min || thousandths > kInt32Max)
    {
        const char* where = LocationText(location);
        QEL_LOG_ERROR("Math result outside fixed point range (-2 million to +2 million) at: '%s'",
                      where ? where : "unknown location");
        thousandths = thousandths < 0 ? kInt32Min : kInt32Max;
    }
    return CFixedPoint::FromRaw(static_cast<int64_t>(thousandths));
}

int32_t ScriptMathToInt(CFixedPoint15 value, const std::string* location)
{
    const int64_t raw = value.GetRaw();
    constexpr uint64_t kOffset = uint64_t{1} << 46;
    constexpr uint64_t kSpan = ((uint64_t{1} << 32) - 1) * 32768;
    TInt128 whole = RoundToInteger(raw);
    if (static_cast<uint64_t>(raw) + kOffset > kSpan)
    {
        LogOutsideIntRange(location);
        whole = whole < kInt32Min ? kInt32Min : whole > kInt32Max ? kInt32Max : whole;
    }
    return static_cast<int32_t>(whole);
}

// ---------------------------------------------------------------------------------------------------------
// List math keywords

void CMarrunScriptMathDatabase::Register(const char* keyword, TCreateNode create)
{
    const int32_t token = GetOrCreateKeywordToken(keyword);
    if (token <= 0)
        return;
    m_Entries.FindOrInsert(token, create).first->m_Value = create;
}

CMarrunScriptMathDatabase::TCreateNode CMarrunScriptMathDatabase::Find(int32_t token) const
{
    const TCreateNode* create = m_Entries.FindValue(token);
    return create ? *create : nullptr;
}

CMarrunScriptMathDatabase& GetScriptMathDatabase()
{
    // Never destroyed: list modules register into it from static initialisers.
    static CMarrunScriptMathDatabase* s_Database = new CMarrunScriptMathDatabase;
    return *s_Database;
}

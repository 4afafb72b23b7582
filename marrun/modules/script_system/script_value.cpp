#include "script_value.h"

#include "log/qel_log.h"
#include "named_value.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/token_tree.h"
#include "qel_deterministic_random.h"
#include "qel_localize.h"
#include "script_scope.h"
#include "script_value_math.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
bool IsBoolToken(const SScriptToken& token)
{
    return token.m_Type == SCRIPT_TOKEN_BOOL || token.m_Type == SCRIPT_TOKEN_YES || token.m_Type == SCRIPT_TOKEN_NO;
}

// A literal of the instance's type, as a range end or a number token.
template <typename T>
bool ParseLiteral(const SScriptToken& token, T& literal)
{
    if constexpr (std::is_same_v<T, bool>)
        return token.GetBool(literal);
    else if constexpr (std::is_same_v<T, int32_t>)
        return NScriptNumbers::ScanInt(token.GetText(), literal);
    else if constexpr (std::is_same_v<T, CFixedPoint>)
        return token.GetFixedPoint(literal);
    else
    {
        int64_t raw = 0;
        // A 64-bit number of a binary file is already the raw math number; a text without digits is 0.
        if (token.m_Type == SCRIPT_TOKEN_LONG_FLOAT)
            NScriptNumbers::ScanInt64(token.GetText(), 10, raw);
        else if (!token.GetLongFloat(raw))
            raw = 0;
        literal = CFixedPoint15::FromRaw(raw);
        return true;
    }
}

// Whether a named value can stand for a constant of the instance's type.
template <typename T>
bool HasConstantForm(const CMarrunNamedValue& named)
{
    if constexpr (std::is_same_v<T, bool>)
        return named.m_HasBool;
    else if constexpr (std::is_same_v<T, int32_t>)
        return named.m_HasInt;
    else if constexpr (std::is_same_v<T, CFixedPoint>)
        return named.m_HasFixedPoint;
    else
        return named.m_HasMathNumber;
}

template <typename T>
T GetConstantForm(const CMarrunNamedValue& named)
{
    if constexpr (std::is_same_v<T, bool>)
        return named.m_Bool;
    else if constexpr (std::is_same_v<T, int32_t>)
        return named.m_Int;
    else if constexpr (std::is_same_v<T, CFixedPoint>)
        return named.m_FixedPoint;
    else
        return named.m_MathNumber;
}

// A named value as a number of the instance: its formula computed, else its constant, else 0.
template <typename T>
T EvaluateNamed(const CMarrunNamedValue& named, const SScopeContext& context, SRandomState* random,
                const std::string* location)
{
    if (named.m_Math)
    {
        const CFixedPoint15 result = named.m_Math->Evaluate(context, random, location);
        if constexpr (std::is_same_v<T, int32_t>)
            return ScriptMathToInt(result, location);
        else if constexpr (std::is_same_v<T, CFixedPoint>)
            return ScriptMathToFixedPoint(result, location);
        else
            return result;
    }
    return HasConstantForm<T>(named) ? GetConstantForm<T>(named) : T{};
}

const char* LocationText(const std::string* location)
{
    return location && !location->empty() ? location->c_str() : nullptr;
}

void LogEmptyRange(const std::string* location)
{
    if (const char* where = LocationText(location))
        QEL_LOG_ERROR("Empty random range (max below min) near %s", where);
    else
        QEL_LOG_ERROR("Empty random range (max below min). Sorry, we don't know where at this point.");
}

// The next element of a list block, consumed, with a script constant replaced by its value.
SScriptToken TakeElement(CReader& reader)
{
    CLexer* lexer = reader.GetLexer();
    if (lexer->NextToken() == 0)
        return SScriptToken(SCRIPT_TOKEN_END, "");
    SScriptToken& token = lexer->GetCurrentToken();
    if (token.GetText()[0] == '@' && !token.m_Quoted)
        token = reader.ResolveValueToken();
    return token;
}

bool IsRangeElement(const SScriptToken& token)
{
    return IsScriptNumberToken(token) || FindNamedValue(token.GetText())->IsValid();
}

// Whether a block starts with a number or a named value. The first element is looked at without consuming it, so
// that a math block keeps its first key; only inline math, which always gives a number, is consumed here.
bool StartsRange(CReader& reader, bool& firstTaken, SScriptToken& first)
{
    firstTaken = false;
    reader.PeekType();
    const SScriptToken& peeked = reader.GetLexer()->GetCurrentToken();
    if (peeked.GetText()[0] != '@' || peeked.m_Quoted)
        return IsRangeElement(peeked);
    if (peeked.GetText()[1] == '[')
    {
        first = TakeElement(reader);
        firstTaken = true;
        return true;
    }
    return IsRangeElement(reader.ResolveValueToken());
}

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(value < std::numeric_limits<int32_t>::min()   ? std::numeric_limits<int32_t>::min()
                                : value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                              : value);
}
}  // namespace

bool IsScriptNumberToken(const SScriptToken& token)
{
    switch (token.m_Type)
    {
    case SCRIPT_TOKEN_NUMBER:
    case SCRIPT_TOKEN_FLOAT:
    case SCRIPT_TOKEN_UNSIGNED:
    case SCRIPT_TOKEN_LONG_FLOAT:
    case SCRIPT_TOKEN_UNUM64: return true;
    default: break;
    }
    const char first = token.GetText()[0];
    return !token.m_Quoted && ((first >= '0' && first <= '9') || first == '-');
}

// ---------------------------------------------------------------------------------------------------------
// Life

template <typename T>
CMarrunScriptValue<T>::CMarrunScriptValue(CMarrunScriptValue&& other)
    : m_Target(std::move(other.m_Target)), m_FirstLiteral(other.m_FirstLiteral), m_SecondLiteral(other.m_SecondLiteral),
      m_FirstNamed(other.m_FirstNamed), m_SecondNamed(other.m_SecondNamed), m_Math(other.m_Math), m_Kind(other.m_Kind)
{
    other.m_Math = nullptr;
}

template <typename T>
CMarrunScriptValue<T>& CMarrunScriptValue<T>::operator=(CMarrunScriptValue&& other)
{
    if (this == &other)
        return *this;
    m_Target = std::move(other.m_Target);
    m_FirstLiteral = other.m_FirstLiteral;
    m_SecondLiteral = other.m_SecondLiteral;
    m_FirstNamed = other.m_FirstNamed;
    m_SecondNamed = other.m_SecondNamed;
    ReplaceMath(other.m_Math);
    other.m_Math = nullptr;
    m_Kind = other.m_Kind;
    return *this;
}

template <typename T>
CMarrunScriptValue<T>::~CMarrunScriptValue()
{
    delete m_Math;
}

template <typename T>
void CMarrunScriptValue<T>::ReplaceMath(CMarrunScriptedValueMath* math)
{
    if (m_Math != math)
        delete m_Math;
    m_Math = math;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

template <typename T>
bool CMarrunScriptValue<T>::Read(CReader& reader)
{
    const SScriptToken& value = reader.GetValue();
    if (value.m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        if (!ReadFromToken(value))
        {
            QEL_LOG_ERROR("Badly read script value %s at %s", value.GetText(), reader.GetErrorPosition().c_str());
            return false;
        }
        if (m_Kind == EScriptValueKind::None)
            m_Kind = EScriptValueKind::Single;
        return true;
    }
    bool firstTaken = false;
    SScriptToken first;
    if (StartsRange(reader, firstTaken, first))
    {
        m_Kind = EScriptValueKind::Range;
        if (!firstTaken)
            first = TakeElement(reader);
        const bool firstRead = ReadRangeEnd(reader, first, m_FirstLiteral, m_FirstNamed);
        const SScriptToken second = TakeElement(reader);
        if (second.m_Type == SCRIPT_TOKEN_CLOSE_BRACE || second.m_Type == SCRIPT_TOKEN_END)
        {
            reader.ReportError("Range needs a minimum and a maximum");
            m_Kind = EScriptValueKind::None;
            return false;
        }
        const bool secondRead = ReadRangeEnd(reader, second, m_SecondLiteral, m_SecondNamed);
        const SScriptToken close = TakeElement(reader);
        if (close.m_Type != SCRIPT_TOKEN_CLOSE_BRACE && close.m_Type != SCRIPT_TOKEN_END)
        {
            // Whatever else the block holds must not be read as statements of the enclosing block.
            reader.ReportError("Range holds more than a minimum and a maximum");
            reader.SkipToBlockEnd();
        }
        return firstRead && secondRead;
    }
    auto* math = new CMarrunScriptedValueMath();
    math->Read(reader);
    ReplaceMath(math);
    m_Kind = EScriptValueKind::Math;
    return true;
}

template <typename T>
bool CMarrunScriptValue<T>::ReadRangeEnd(CReader& reader, const SScriptToken& token, T& literal,
                                         const CMarrunNamedValue*& named)
{
    named = nullptr;
    if (IsScriptNumberToken(token))
    {
        if (ParseLiteral(token, literal))
            return true;
        reader.ReportMalformedToken();
        m_Kind = EScriptValueKind::None;
        return false;
    }
    const CMarrunNamedValue* found = FindNamedValue(token.GetText());
    if (found->IsValid())
    {
        named = found;
        return true;
    }
    const std::string message = std::string("Named value not found: ") + token.GetText();
    reader.ReportError(message.c_str());
    m_Kind = EScriptValueKind::None;
    return false;
}

template <typename T>
bool CMarrunScriptValue<T>::ReadFromToken(const SScriptToken& token)
{
    const char* text = token.GetText();
    if (IsScriptNumberToken(token) || IsBoolToken(token))
    {
        // A yes/no is no number and a number no yes/no, except for the math number, which reads yes and no as 0.
        if constexpr (std::is_same_v<T, bool>)
            return !IsScriptNumberToken(token) && ParseLiteral(token, m_FirstLiteral);
        else
            return ParseLiteral(token, m_FirstLiteral);
    }
    const CMarrunNamedValue* named = FindNamedValue(text);
    if (named->IsValid())
    {
        if (named->m_IsFormula && !std::is_same_v<T, bool>)
        {
            m_FirstNamed = named;
            m_Kind = EScriptValueKind::Math;
            return true;
        }
        if (!named->m_IsFormula && HasConstantForm<T>(*named))
        {
            m_FirstLiteral = GetConstantForm<T>(*named);
            return true;
        }
        if (named->m_IsFormula)
            m_FirstNamed = named;
        QEL_LOG_ERROR("Matching scriptvalue [%s], but of wrong type", text);
        return false;
    }
    bool accepted = false;
    m_Target.TryConstructFromText(text, nullptr, accepted, false);
    if (!accepted)
    {
        // A text that is only partly a chain is no value: nothing of it is kept.
        m_Target = CMarrunEventTarget();
        QEL_LOG_ERROR("Cannot read [%s] as a script value", text);
        return false;
    }
    m_Target.NoteUsedNames();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

template <typename T>
T CMarrunScriptValue<T>::Evaluate(const SScopeContext& context, SRandomState* random, const std::string* location) const
{
    if (IsConstant())
        return m_FirstLiteral;
    if (m_Target.IsSet())
    {
        const CEventScope noScope;
        const CEventScope scope = m_Target.Resolve(context.m_Current ? *context.m_Current : noScope, context.m_Prev,
                                                   context.m_Top, context.m_Saved, location, false);
        const uint16_t wanted = std::is_same_v<T, bool> ? SCOPE_TYPE_BOOL : SCOPE_TYPE_VALUE;
        if (scope.GetType() == wanted)
        {
            const int32_t identity = static_cast<int32_t>(scope.m_Scope.m_Identity);
            if constexpr (std::is_same_v<T, bool>)
                return identity == 1;
            else if constexpr (std::is_same_v<T, int32_t>)
                return identity / 1000;
            else if constexpr (std::is_same_v<T, CFixedPoint>)
                return CFixedPoint::FromRaw(identity);
            else
            {
                const float units = static_cast<float>(identity) / 1000.0f;
                return CFixedPoint15::FromRaw(static_cast<int64_t>(std::round(static_cast<double>(units) * 32768.0)));
            }
        }
        if (const char* where = LocationText(location))
            QEL_LOG_ERROR("Value of wrong type in '%s'. Got value of type '%s'", where,
                          GetScopeTypeName(scope.GetType()).c_str());
    }
    if (m_Kind == EScriptValueKind::Range && random)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            QEL_LOG_ERROR("Cannot use random for this type of script value");
            return m_FirstLiteral;
        }
        else if constexpr (std::is_same_v<T, int32_t>)
            return DrawIntRange(*this, context, *random, location);
        else if constexpr (std::is_same_v<T, CFixedPoint>)
            return DrawFixedPointRange(*this, context, *random, location);
        else
            return DrawMathRange(*this, context, *random, location);
    }
    if (m_FirstNamed)
    {
        if constexpr (std::is_same_v<T, bool>)
            return false;
        else
            return EvaluateNamed<T>(*m_FirstNamed, context, random, location);
    }
    if (m_Math)
    {
        const CFixedPoint15 result = m_Math->Evaluate(context, random, location);
        if constexpr (std::is_same_v<T, bool>)
            return false;
        else if constexpr (std::is_same_v<T, int32_t>)
            return ScriptMathToInt(result, location);
        else if constexpr (std::is_same_v<T, CFixedPoint>)
            return ScriptMathToFixedPoint(result, location);
        else
            return result;
    }
    return m_FirstLiteral;
}

template class CMarrunScriptValue<bool>;
template class CMarrunScriptValue<int32_t>;
template class CMarrunScriptValue<CFixedPoint>;
template class CMarrunScriptValue<CFixedPoint15>;

// ---------------------------------------------------------------------------------------------------------
// Range draws

int32_t DrawIntRange(const CMarrunScriptValue<int32_t>& value, const SScopeContext& context, SRandomState& random,
                     const std::string* location)
{
    const int64_t low = value.GetFirstNamedValue()
                            ? EvaluateNamed<int32_t>(*value.GetFirstNamedValue(), context, &random, location)
                            : value.GetFirstLiteral();
    const int64_t high = value.GetSecondNamedValue()
                             ? EvaluateNamed<int32_t>(*value.GetSecondNamedValue(), context, &random, location)
                             : value.GetSecondLiteral();
    if (high < low)
    {
        LogEmptyRange(location);
        return static_cast<int32_t>(low);
    }
    return static_cast<int32_t>(low + static_cast<int64_t>(DeterministicRandomNext(random)) % (high - low + 1));
}

CFixedPoint DrawFixedPointRange(const CMarrunScriptValue<CFixedPoint>& value, const SScopeContext& context,
                                SRandomState& random, const std::string* location)
{
    const CFixedPoint first = value.GetFirstNamedValue()
                                  ? EvaluateNamed<CFixedPoint>(*value.GetFirstNamedValue(), context, &random, location)
                                  : value.GetFirstLiteral();
    const CFixedPoint second = value.GetSecondNamedValue() ? EvaluateNamed<CFixedPoint>(*value.GetSecondNamedValue(),
                                                                                        context, &random, location)
                                                           : value.GetSecondLiteral();
    // The smaller bound comes first, so the width is never empty.
    return CFixedPoint::FromRaw(
        DeterministicRandomRange(random, static_cast<int32_t>(first.GetRaw()), static_cast<int32_t>(second.GetRaw())));
}

CFixedPoint15 DrawMathRange(const CMarrunScriptValue<CFixedPoint15>& value, const SScopeContext& context,
                            SRandomState& random, const std::string* location)
{
    const CFixedPoint15 low = value.GetFirstNamedValue() ? EvaluateNamed<CFixedPoint15>(*value.GetFirstNamedValue(),
                                                                                        context, &random, location)
                                                         : value.GetFirstLiteral();
    const CFixedPoint15 high = value.GetSecondNamedValue() ? EvaluateNamed<CFixedPoint15>(*value.GetSecondNamedValue(),
                                                                                          context, &random, location)
                                                           : value.GetSecondLiteral();
    if (high < low)
    {
        LogEmptyRange(location);
        return low;
    }
    return CFixedPoint15::FromRaw(DeterministicRandomRange64(random, low.GetRaw(), high.GetRaw()));
}

bool IsInIntRange(const CMarrunScriptValue<int32_t>& value, int32_t number)
{
    if (value.GetKind() != EScriptValueKind::Range)
    {
        QEL_LOG_ERROR("Cannot use IsInRange without a range defined ");
        return false;
    }
    return number >= value.GetFirstLiteral() && number <= value.GetSecondLiteral();
}

// ---------------------------------------------------------------------------------------------------------
// Readers

bool ReadIntOrNamedValue(CReader& reader, const SScriptToken& token, int32_t& value)
{
    const char* text = token.GetText();
    if (IsScriptNumberToken(token))
    {
        if (NScriptNumbers::ScanDecimal(text, value))
            return true;
        reader.ReportMalformedToken();
        return false;
    }
    const CMarrunNamedValue* named = FindNamedValue(text);
    if (named->IsValid() && named->m_HasInt)
    {
        value = named->m_Int;
        return true;
    }
    if (named->IsValid())
        QEL_LOG_ERROR("Matching scriptvalue [%s], but of wrong type at: %s", text, reader.GetErrorPosition().c_str());
    else
        QEL_LOG_ERROR("No scriptvalue [%s], at: %s", text, reader.GetErrorPosition().c_str());
    return false;
}

bool ReadTimeDuration(CReader& reader, int32_t& minDays, int32_t& maxDays)
{
    struct SUnit
    {
        const char* m_Keyword;
        int32_t m_Days;
    };
    // keyword, days
    static const SUnit kUnits[] = {{"days", 1}, {"weeks", 7}, {"months", 30}, {"years", 365}};
    const int32_t key = reader.GetKey().m_Type;
    int32_t days = 0;
    for (const SUnit& unit : kUnits)
    {
        if (key == GetOrCreateKeywordToken(unit.m_Keyword))
            days = unit.m_Days;
    }
    if (days == 0)
        return false;

    int32_t low = 0;
    int32_t high = 0;
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReadIntOrNamedValue(reader, reader.GetValue(), low);
        high = low;
    }
    else
    {
        const SScriptToken first = TakeElement(reader);
        if (first.m_Type == SCRIPT_TOKEN_CLOSE_BRACE || first.m_Type == SCRIPT_TOKEN_END)
            reader.ReportMalformedToken();
        else
        {
            ReadIntOrNamedValue(reader, first, low);
            high = low;
            const SScriptToken second = TakeElement(reader);
            if (second.m_Type == SCRIPT_TOKEN_CLOSE_BRACE || second.m_Type == SCRIPT_TOKEN_END)
                reader.ReportMalformedToken();
            else
            {
                ReadIntOrNamedValue(reader, second, high);
                const SScriptToken close = TakeElement(reader);
                if (close.m_Type != SCRIPT_TOKEN_CLOSE_BRACE && close.m_Type != SCRIPT_TOKEN_END)
                {
                    QEL_LOG_ERROR("error reading time duration (list end expected) at %s",
                                  reader.GetErrorPosition().c_str());
                    reader.SkipToBlockEnd();
                }
            }
        }
    }
    // Days beyond 32 bits would wrap to the other sign.
    const int64_t lowDays = int64_t{low} * days;
    const int64_t highDays = int64_t{high} * days;
    if (ClampToInt32(lowDays) != lowDays || ClampToInt32(highDays) != highDays)
        QEL_LOG_ERROR("time duration out of range at %s", reader.GetErrorPosition().c_str());
    minDays = ClampToInt32(lowDays);
    maxDays = ClampToInt32(highDays);
    if (maxDays < minDays)
        QEL_LOG_ERROR("invalid time duration range at %s", reader.GetErrorPosition().c_str());
    return true;
}

std::string LocalizeWithValue(const std::string& key, int32_t value)
{
    const CQelDataLocalizeKeyValuePair pair = CQelDataLocalizeKeyValuePair::MakeInt("VALUE", value);
    std::string text;
    Localize(text, key.c_str(), &pair, 1);
    return text;
}

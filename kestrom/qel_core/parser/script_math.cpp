// Scripted variables and inline arithmetic of the script reader.
#include "parser/script_math.h"

#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int64_t kDividendLimit = 4611686018427386;

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameCharacter(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_';
}

bool IsValidVariableName(const std::string& name)
{
    if (name.empty() || !IsAsciiLetter(name[0]))
    {
        return false;
    }
    for (char c : name)
    {
        if (!IsNameCharacter(c))
        {
            return false;
        }
    }
    return true;
}

int32_t Precedence(int32_t kind)
{
    switch (kind)
    {
    case INLINE_MATH_ADD:
    case INLINE_MATH_SUBTRACT: return 2;
    case INLINE_MATH_MULTIPLY:
    case INLINE_MATH_DIVIDE: return 3;
    default: return 0;
    }
}

// The nearest thousandth, halves upwards, computed in single precision as stored scripts expect; values
// beyond the 64-bit range are held at its ends.
int64_t NumberToThousandths(const char* text, size_t length)
{
    const std::string number(text, length);
    const float scaled = static_cast<float>(std::atof(number.c_str())) * 1000.0f + 0.5f;
    const float floored = std::floor(scaled);
    if (floored >= 9.2e18f)
    {
        return INT64_MAX;
    }
    if (floored <= -9.2e18f)
    {
        return INT64_MIN;
    }
    return static_cast<int64_t>(floored);
}

int64_t Wrap(uint64_t value)
{
    return static_cast<int64_t>(value);
}
}  // namespace

bool EvaluateInlineMath(const char* expression, CFixedPoint& result, SInlineMathIssues* issues)
{
    CInlineMathTokens tokens;
    const size_t length = std::strlen(expression);
    size_t i = 0;
    while (i < length)
    {
        const char c = expression[i];
        int32_t kind = -1;
        switch (c)
        {
        case '(': kind = INLINE_MATH_OPEN; break;
        case ')': kind = INLINE_MATH_CLOSE; break;
        case '*': kind = INLINE_MATH_MULTIPLY; break;
        case '+': kind = INLINE_MATH_ADD; break;
        case '/': kind = INLINE_MATH_DIVIDE; break;
        case '-':
            if (!tokens.IsEmpty() && (tokens[tokens.GetSize() - 1].m_Kind == INLINE_MATH_NUMBER ||
                                      tokens[tokens.GetSize() - 1].m_Kind == INLINE_MATH_CLOSE))
            {
                kind = INLINE_MATH_SUBTRACT;
            }
            break;
        default: break;
        }
        if (kind >= 0)
        {
            tokens.Add(SInlineMathToken{kind, 0});
            ++i;
            continue;
        }
        if (c != '-' && c != '.' && !IsAsciiDigit(c))
        {
            return false;
        }
        const size_t start = i;
        if (c == '-')
        {
            ++i;
        }
        const size_t digits = i;
        while (i < length && (IsAsciiDigit(expression[i]) || expression[i] == '.'))
        {
            ++i;
        }
        if (i == digits)
        {
            // A sign without a number: the sign and the character after it are dropped.
            i = (i + 1 < length) ? i + 1 : length;
            continue;
        }
        tokens.Add(SInlineMathToken{INLINE_MATH_NUMBER, NumberToThousandths(expression + start, i - start)});
    }
    return EvaluateInlineMathTokens(tokens, result, issues);
}

bool EvaluateInlineMathTokens(const CQelArray<SInlineMathToken>& tokens, CFixedPoint& result, SInlineMathIssues* issues)
{
    CInlineMathTokens output;
    CInlineMathTokens operators;
    for (const SInlineMathToken& token : tokens)
    {
        switch (token.m_Kind)
        {
        case INLINE_MATH_NUMBER: output.Add(token); break;
        case INLINE_MATH_OPEN: operators.Add(token); break;
        case INLINE_MATH_ADD:
        case INLINE_MATH_SUBTRACT:
        case INLINE_MATH_MULTIPLY:
        case INLINE_MATH_DIVIDE:
            while (!operators.IsEmpty() &&
                   Precedence(operators[operators.GetSize() - 1].m_Kind) >= Precedence(token.m_Kind))
            {
                output.Add(operators[operators.GetSize() - 1]);
                operators.EraseAt(operators.GetSize() - 1);
            }
            operators.Add(token);
            break;
        case INLINE_MATH_CLOSE:
            // An unmatched ")" is ignored.
            while (!operators.IsEmpty())
            {
                const SInlineMathToken top = operators[operators.GetSize() - 1];
                operators.EraseAt(operators.GetSize() - 1);
                if (top.m_Kind == INLINE_MATH_OPEN)
                {
                    break;
                }
                output.Add(top);
            }
            break;
        default: return false;
        }
    }
    while (!operators.IsEmpty())
    {
        output.Add(operators[operators.GetSize() - 1]);
        operators.EraseAt(operators.GetSize() - 1);
    }

    CQelInlineBufArray<int64_t, 128> values;
    for (const SInlineMathToken& entry : output)
    {
        if (entry.m_Kind == INLINE_MATH_NUMBER)
        {
            values.Add(entry.m_Value);
            continue;
        }
        if (values.GetSize() < 2)
        {
            return false;
        }
        const int64_t b = values[values.GetSize() - 1];
        values.EraseAt(values.GetSize() - 1);
        int64_t& a = values[values.GetSize() - 1];
        switch (entry.m_Kind)
        {
        case INLINE_MATH_ADD: a = Wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); break;
        case INLINE_MATH_SUBTRACT: a = Wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); break;
        case INLINE_MATH_MULTIPLY: a = Wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)) / 1000; break;
        case INLINE_MATH_DIVIDE:
            if (b == 0 || a < -kDividendLimit || a > kDividendLimit)
            {
                if (issues)
                {
                    ++(b == 0 ? issues->m_DivisionsByZero : issues->m_DivisionsOutOfRange);
                }
                a = INLINE_MATH_DIVISION_FAILED;
            }
            else
            {
                a = a * 1000 / b;
            }
            break;
        default:
            // A parenthesis left over takes a value away without arithmetic.
            break;
        }
    }
    if (values.GetSize() != 1)
    {
        return false;
    }
    result = CFixedPoint::FromRaw(values[0]);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The reader's side

const SScriptedVariable* CReader::FindVariable(uint32_t hash) const
{
    for (const SScriptedVariable& variable : m_Variables)
    {
        if (variable.m_Hash == hash)
        {
            return &variable;
        }
    }
    return nullptr;
}

void CReader::DefineScriptedVariable()
{
    const std::string name(CurrentToken().GetText() + 1);
    const uint32_t hash = MurmurHash32(name.data(), name.size());
    if (!IsValidVariableName(name))
    {
        QEL_LOG_ERROR("Invalid variable name [%s]. Variable names must start with a letter and only contain "
                      "letters, numbers, or under scores. %s",
                      name.c_str(), GetErrorPosition().c_str());
        return;
    }
    if (FindVariable(hash))
    {
        QEL_LOG_ERROR("Variable name %s is already taken. %s", name.c_str(), GetErrorPosition().c_str());
        return;
    }
    if (!Consume() || CurrentToken().m_Type != SCRIPT_TOKEN_EQUALS)
    {
        return;
    }
    Peek();
    if (CurrentToken().m_Type == SCRIPT_TOKEN_END)
    {
        Consume();
        return;
    }
    SScriptToken value = IsScriptReference(CurrentToken()) ? ResolveValueToken() : CurrentToken();
    Consume();
    m_Variables.push_back(SScriptedVariable{name, hash, std::move(value)});
}

SScriptToken CReader::ResolveValueToken()
{
    const SScriptToken& token = CurrentToken();
    if (!IsScriptReference(token))
    {
        return token;
    }
    const char* text = token.GetText();
    if (text[1] != '[')
    {
        const SScriptedVariable* variable = FindVariable(MurmurHashCString(text + 1));
        // An undefined name stays as written, for the getters to refuse.
        return variable ? variable->m_Value : token;
    }
    return ResolveInlineMath(token);
}

SScriptToken CReader::ResolveInlineMath(const SScriptToken& token)
{
    std::string expression(token.GetText() + 2, static_cast<size_t>(token.GetTextLength() - 2));
    if (!expression.empty() && expression.back() == ']')
    {
        expression.pop_back();
    }
    else
    {
        // Written with spaces, the expression was split into words: take the rest raw up to the "]".
        expression += m_Lexer->ReadUntil(']');
    }
    if (expression.empty())
    {
        return token;
    }

    std::string sanitized;
    sanitized.reserve(expression.size());
    for (size_t i = 0; i < expression.size();)
    {
        const char c = expression[i];
        if (IsAsciiLetter(c))
        {
            const size_t start = i;
            while (i < expression.size() && IsNameCharacter(expression[i]))
            {
                ++i;
            }
            const std::string name = expression.substr(start, i - start);
            const SScriptedVariable* variable = FindVariable(MurmurHash32(name.data(), name.size()));
            if (!variable)
            {
                QEL_LOG_ERROR("unknown variable [%s]. %s", name.c_str(), GetErrorPosition().c_str());
            }
            else if (variable->m_Value.m_Type == SCRIPT_TOKEN_NUMBER || variable->m_Value.m_Type == SCRIPT_TOKEN_FLOAT)
            {
                sanitized += variable->m_Value.GetText();
            }
            else
            {
                QEL_LOG_ERROR("Variable %s is not a number. %s", name.c_str(), GetErrorPosition().c_str());
                sanitized += '0';
            }
            continue;
        }
        switch (c)
        {
        case '(':
        case ')':
        case '*':
        case '+':
        case '-':
        case '.':
        case '/': sanitized += c; break;
        case ' ':
        case '\t': break;
        default:
            if (IsAsciiDigit(c))
            {
                sanitized += c;
            }
            else
            {
                QEL_LOG_ERROR("Invalid character '%c' in advanced statement at %s", c, GetErrorPosition().c_str());
            }
            break;
        }
        ++i;
    }

    CFixedPoint value;
    SInlineMathIssues issues;
    if (!EvaluateInlineMath(sanitized.c_str(), value, &issues))
    {
        QEL_LOG_ERROR("Failed to parse advanced statement at %s", GetErrorPosition().c_str());
        return SScriptToken(SCRIPT_TOKEN_NUMBER, "0");
    }
    // The result stays the format's fixed value, which stored scripts rely on, but is no longer silent.
    if (issues.m_DivisionsByZero > 0)
    {
        QEL_LOG_ERROR("Division by zero in advanced statement [%s], the result is 4294967.295 at %s",
                      expression.c_str(), GetErrorPosition().c_str());
    }
    if (issues.m_DivisionsOutOfRange > 0)
    {
        QEL_LOG_ERROR("Division of a number too large in advanced statement [%s], the result is 4294967.295 at %s",
                      expression.c_str(), GetErrorPosition().c_str());
    }
    return SScriptToken::FromFixedPoint(value);
}

// Inline arithmetic of script values (@[ expression ]): numbers in thousandths, + - * / and parentheses,
// evaluated with the usual precedence, left to right.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

class CFixedPoint;

enum EInlineMathKind : int32_t
{
    INLINE_MATH_NUMBER = 0,
    INLINE_MATH_ADD = 1,
    INLINE_MATH_SUBTRACT = 2,
    INLINE_MATH_MULTIPLY = 3,
    INLINE_MATH_DIVIDE = 4,
    INLINE_MATH_OPEN = 5,
    INLINE_MATH_CLOSE = 6,
};

struct SInlineMathToken
{
    int32_t m_Kind;
    // Numbers only: the value in thousandths.
    int64_t m_Value;
};

// Room in place for ordinary expressions; longer ones move to the heap.
using CInlineMathTokens = CQelInlineBufArray<SInlineMathToken, 128>;

// The result of a division by zero, or of one whose dividend is too large to scale: 4294967.295.
constexpr int64_t INLINE_MATH_DIVISION_FAILED = 4294967295;

// Problems met while evaluating that still give a result.
struct SInlineMathIssues
{
    int32_t m_DivisionsByZero = 0;
    int32_t m_DivisionsOutOfRange = 0;
};

// Tokenizes and evaluates a text of numbers, operators and parentheses; false when it cannot be evaluated.
bool EvaluateInlineMath(const char* expression, CFixedPoint& result, SInlineMathIssues* issues = nullptr);
// The evaluation step alone.
bool EvaluateInlineMathTokens(const CQelArray<SInlineMathToken>& tokens, CFixedPoint& result,
                              SInlineMathIssues* issues = nullptr);

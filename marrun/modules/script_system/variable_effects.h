// The effects that write script variables in their three stores (the current scope's object, the top scope's local
// variables, the game's global variables): set with an expiry in days, change, clamp, round, remove, and add to,
// remove from and clear variable lists. Numbers are thousandths held in 32 bits.
#pragma once

#include <cstdint>

// The operations of change_variable, by the key that names them.
enum class EVariableOperation : int32_t
{
    Add = 0,
    Subtract = 1,
    Multiply = 2,
    Divide = 3,
    Modulo = 4,
    None = 5,
};

// How a computation on a variable ended.
enum class EVariableMathOutcome : int32_t
{
    Done = 0,
    // Nothing is stored.
    DivisionByZero = 1,
    // Nothing is stored.
    NearestZero = 2,
    // Nothing is stored.
    InvalidOperation = 3,
    // The result lay beyond 32-bit thousandths and was held at the nearer end.
    Clamped = 4,
};

struct SVariableMathResult
{
    int32_t m_Value = 0;
    EVariableMathOutcome m_Outcome = EVariableMathOutcome::Done;
};

// The new value of a variable holding current (thousandths) under the operation with the operand. Products are
// formed in 128 bits; division and remainder truncate toward zero.
SVariableMathResult ApplyVariableOperation(EVariableOperation operation, int32_t current, int64_t operand);
// Only the bounds that were written apply (null: not written); when both apply and cross, the minimum wins.
SVariableMathResult ClampVariableValue(int32_t current, const int64_t* minimum, const int64_t* maximum);
// The nearest multiple of nearest, halves away from zero; nearest 0 stores nothing.
SVariableMathResult RoundVariableValue(int32_t current, int64_t nearest);
// The day count a variable keeps: negative counts never expire (-1), counts above 32,767 are held there.
int16_t ToVariableDays(int64_t days, bool& held);

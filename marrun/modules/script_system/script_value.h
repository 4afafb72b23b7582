// Script values: a number or a yes/no that script writes as a literal, the name of a named value, a scope-link
// chain that ends in a value, a random range "{ min max }" or a block of script math, and that is computed in a
// scope whenever its owner needs it.
#pragma once

#include "event_target.h"
#include "fixed_point15.h"
#include "math/qel_fixed_point.h"
#include "parser/persistent.h"

#include <cstdint>
#include <string>

class CMarrunNamedValue;
class CMarrunScriptedValueMath;
struct SRandomState;
struct SScopeContext;
struct SScriptToken;

// How a script value was written.
enum class EScriptValueKind : int32_t
{
    // Nothing was read (or the read failed).
    None = 0,
    // A literal, a named constant or a chain.
    Single = 1,
    Range = 2,
    // A math block of its own or a named formula.
    Math = 3,
};

// Instances exist for bool, int, CFixedPoint (thousandths) and CFixedPoint15 (the number of script math).
template <typename T>
class CMarrunScriptValue : public CPersistent
{
public:
    CMarrunScriptValue() = default;
    // The literal a value keeps while nothing is read.
    explicit CMarrunScriptValue(T literal) : m_FirstLiteral(literal) {}
    CMarrunScriptValue(CMarrunScriptValue&& other);
    CMarrunScriptValue& operator=(CMarrunScriptValue&& other);
    CMarrunScriptValue(const CMarrunScriptValue&) = delete;
    CMarrunScriptValue& operator=(const CMarrunScriptValue&) = delete;
    ~CMarrunScriptValue() override;

    // The value of the current statement; a failure is logged with the reader's position and leaves the kind.
    bool Read(CReader& reader) override;
    // A value written as one token; false, logged, when it is none of the forms this instance takes.
    bool ReadFromToken(const SScriptToken& token);
    // The value in the context; a range without a random state gives its minimum. Wrong types of a chain are
    // logged only when a location is given.
    T Evaluate(const SScopeContext& context, SRandomState* random, const std::string* location) const;

    EScriptValueKind GetKind() const { return m_Kind; }
    bool IsSet() const { return m_Kind != EScriptValueKind::None; }
    // A literal (or a named constant): Evaluate gives the first literal in every context.
    bool IsConstant() const
    {
        return m_Kind == EScriptValueKind::Single && !m_FirstNamed && !m_Math && m_Target.GetLinks().IsEmpty();
    }
    const CMarrunEventTarget& GetTarget() const { return m_Target; }
    T GetFirstLiteral() const { return m_FirstLiteral; }
    T GetSecondLiteral() const { return m_SecondLiteral; }
    const CMarrunNamedValue* GetFirstNamedValue() const { return m_FirstNamed; }
    const CMarrunNamedValue* GetSecondNamedValue() const { return m_SecondNamed; }
    const CMarrunScriptedValueMath* GetMath() const { return m_Math; }

private:
    // One end of a range: a literal of this instance or a named value.
    bool ReadRangeEnd(CReader& reader, const SScriptToken& token, T& literal, const CMarrunNamedValue*& named);
    void ReplaceMath(CMarrunScriptedValueMath* math);

    CMarrunEventTarget m_Target;
    T m_FirstLiteral{};
    T m_SecondLiteral{};
    const CMarrunNamedValue* m_FirstNamed = nullptr;
    const CMarrunNamedValue* m_SecondNamed = nullptr;
    CMarrunScriptedValueMath* m_Math = nullptr;
    EScriptValueKind m_Kind = EScriptValueKind::None;
};

extern template class CMarrunScriptValue<bool>;
extern template class CMarrunScriptValue<int32_t>;
extern template class CMarrunScriptValue<CFixedPoint>;
extern template class CMarrunScriptValue<CFixedPoint15>;

// Random results of the range forms; a range whose width max - min + 1 is not positive is logged and gives its
// minimum without a draw.
// Integer: one 31-bit draw r gives min + r mod (max - min + 1); the bounds are not swapped.
int32_t DrawIntRange(const CMarrunScriptValue<int32_t>& value, const SScopeContext& context, SRandomState& random,
                     const std::string* location);
// Thousandths: both bounds as 32-bit counts, the smaller one first, one draw.
CFixedPoint DrawFixedPointRange(const CMarrunScriptValue<CFixedPoint>& value, const SScopeContext& context,
                                SRandomState& random, const std::string* location);
// Raw math numbers: two draws combined into one 62-bit number.
CFixedPoint15 DrawMathRange(const CMarrunScriptValue<CFixedPoint15>& value, const SScopeContext& context,
                            SRandomState& random, const std::string* location);

// Whether the number lies in the range, both ends included; false, logged, when the value is no range.
bool IsInIntRange(const CMarrunScriptValue<int32_t>& value, int32_t number);

// A number token as a decimal integer, else the integer form of the named value it names; false, logged with the
// reader's position, when neither, and the output is left as it was.
bool ReadIntOrNamedValue(CReader& reader, const SScriptToken& token, int32_t& value);

// When the current key is a duration unit (days, weeks, months, years), its value, one number or a block of two,
// in days; false, reading nothing, for any other key.
bool ReadTimeDuration(CReader& reader, int32_t& minDays, int32_t& maxDays);

// The key's text with "VALUE" replaced by the number.
std::string LocalizeWithValue(const std::string& key, int32_t value);

// A number literal of the script format: a token of a number type, or text that starts with a digit or "-".
bool IsScriptNumberToken(const SScriptToken& token);

#include "variable_effects.h"

#include "event_target.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "script_registrations.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "script_value.h"
#include "settings/qel_script_names.h"

#include <limits>

using namespace NScriptTokens;

namespace
{
using TInt128 = __int128;

constexpr int32_t kTokenAdd = 1267;
constexpr int32_t kTokenSubtract = 1268;
constexpr int32_t kTokenMultiply = 1269;
constexpr int32_t kTokenDivide = 1270;
constexpr int32_t kTokenModulo = 1271;
constexpr int32_t kTokenNearest = 1366;
constexpr int32_t kTokenMin = 675;
constexpr int32_t kTokenMax = 676;
constexpr int64_t kThousand = 1000;
constexpr int32_t kMaxDays = std::numeric_limits<int16_t>::max();

SVariableMathResult ToVariableValue(TInt128 value)
{
    constexpr TInt128 kLowest = std::numeric_limits<int32_t>::min();
    constexpr TInt128 kHighest = std::numeric_limits<int32_t>::max();
    if (value < kLowest)
        return {std::numeric_limits<int32_t>::min(), EVariableMathOutcome::Clamped};
    if (value > kHighest)
        return {std::numeric_limits<int32_t>::max(), EVariableMathOutcome::Clamped};
    return {static_cast<int32_t>(value), EVariableMathOutcome::Done};
}

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

// What every variable effect keeps: the name, read and checked, and the store of its form.
template <int TStore>
class CVariableEffectBase : public CMarrunEffect
{
public:
    bool PostValidate() override
    {
        if (m_Name != SCRIPT_NAME_ID_NONE)
            return true;
        ReportError("Provided name flag resulted in error flag");
        return false;
    }

protected:
    // The name of a block key or of the simple form; a text with a line break reads "Unreadable String".
    void ReadName(CReader& reader, bool sets)
    {
        std::string text;
        reader.GetStringValue(text);
        TakeName(text, sets);
    }

    // A block reads its members; the simple form "keyword = name" is the name alone.
    void ReadBlockOrName(CReader& reader, uint16_t scopeType, bool sets)
    {
        if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            CMarrunEffect::Read(reader, scopeType);
            return;
        }
        if (m_Location.empty())
            m_Location = reader.GetErrorPosition();
        ReadName(reader, sets);
    }

    void TakeName(const std::string& text, bool sets)
    {
        m_Name = ReadCheckedScriptName(GetKeyword(), text, m_Location);
        if (sets)
            GetEffectRegistry().RecordVariableSet(m_Name);
        else
            GetEffectRegistry().RecordVariableUsed(m_Name);
    }

    // Null, reported, when the form has no store in the context.
    CMarrunSavedVariables* FindReportedStore(const SScopeContext& context) const
    {
        CMarrunSavedVariables* store = FindVariableStoreInContext(TStore, context);
        if (!store)
        {
            const CScopeObjectReference scope =
                context.m_Current ? context.m_Current->m_Scope : CScopeObjectReference();
            const std::string message =
                "This scope doesn't support variables. Scope: " + GetVariableStoreName(TStore, scope);
            ReportError(message.c_str());
        }
        return store;
    }

    // The store and the current number of the variable; null, reported, when there is no store or the variable
    // holds no value.
    CMarrunSavedVariables* FindValueVariable(const SScopeContext& context, int32_t& current) const
    {
        CMarrunSavedVariables* store = FindReportedStore(context);
        if (!store)
            return nullptr;
        const CScopeObjectReference& variable = store->GetVariable(m_Name);
        if (variable.m_Type != SCOPE_TYPE_VALUE)
        {
            const std::string message = "Variable not of the 'value' scope type. Type: " + GetScopeValueText(variable);
            ReportError(message.c_str());
            return nullptr;
        }
        current = static_cast<int32_t>(variable.m_Identity);
        return store;
    }

    // Stores the result under the name with the days the variable had; nothing for results that are no value.
    void StoreResult(CMarrunSavedVariables& store, const SVariableMathResult& result) const
    {
        switch (result.m_Outcome)
        {
        case EVariableMathOutcome::DivisionByZero: ReportError("Division/modulo by zero"); return;
        case EVariableMathOutcome::NearestZero: ReportError("Rounding to the nearest 0 leaves the variable"); return;
        case EVariableMathOutcome::InvalidOperation: ReportError("Invalid operation type in execution"); return;
        case EVariableMathOutcome::Clamped:
            ReportError("Result beyond the range of a variable (-2 million to +2 million), held at its end");
            break;
        case EVariableMathOutcome::Done: break;
        }
        const int16_t days = store.GetVariableDaysLeft(m_Name);
        store.SetVariable(m_Name, CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(result.m_Value)), days);
    }

    // Evaluated in the effect's context with its random state.
    int64_t EvaluateNumber(const CMarrunScriptValue<CFixedPoint>& value, const SScopeContext& context,
                           SRandomState& random) const
    {
        return value.Evaluate(context, &random, &m_Location).GetRaw();
    }

    uint16_t m_Name = SCRIPT_NAME_ID_NONE;
};

// ---------------------------------------------------------------------------------------------------------
// set_variable

template <int TStore>
class CMarrunSetVariableEffect : public CVariableEffectBase<TStore>
{
public:
    CMarrunSetVariableEffect() { m_Target.ConstructFromText("yes", nullptr); }

    void Read(CReader& reader, uint16_t scopeType) override { this->ReadBlockOrName(reader, scopeType, true); }

    void ReadMember(CReader& reader, int32_t key, uint16_t) override
    {
        if (key == kName)
        {
            this->ReadName(reader, true);
            return;
        }
        if (key == kValue)
        {
            if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
            {
                m_Value.Read(reader);
                return;
            }
            m_Target.ConstructFromText(TokenText(reader.GetValue()).c_str(), &this->m_Location);
            m_Target.NoteNames();
            return;
        }
        if (ReadTimeDuration(reader, m_MinDays, m_MaxDays))
            return;
        this->ReportReadFailure(reader);
        reader.SkipIfBlock();
    }

    void Execute(const SScopeContext& context, SRandomState& random, bool&) const override
    {
        CMarrunSavedVariables* store = this->FindReportedStore(context);
        if (!store)
            return;
        CScopeObjectReference reference;
        if (m_Value.IsSet())
        {
            const SVariableMathResult value = ToVariableValue(this->EvaluateNumber(m_Value, context, random));
            if (value.m_Outcome == EVariableMathOutcome::Clamped)
                this->ReportError("Value beyond the range of a variable (-2 million to +2 million), held at its end");
            reference = CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(value.m_Value));
        }
        else
        {
            const CEventScope noScope;
            reference = m_Target
                            .Resolve(context.m_Current ? *context.m_Current : noScope, context.m_Prev, context.m_Top,
                                     context.m_Saved, &this->m_Location, false)
                            .m_Scope;
        }
        // The draw is made whether a range was given or not, so that the states after it do not depend on it.
        const uint32_t draw = DrawScriptRandom(random);
        int64_t days = m_MinDays;
        const int64_t width = int64_t{m_MaxDays} - m_MinDays + 1;
        if (m_MaxDays != m_MinDays && width > 0)
            days = m_MinDays + static_cast<int64_t>(draw) % width;
        bool held = false;
        const int16_t stored = ToVariableDays(days, held);
        if (held)
            this->ReportError("Day count above 32767 held at 32767");
        store->SetVariable(this->m_Name, reference, stored);
    }

private:
    CMarrunEventTarget m_Target;
    CMarrunScriptValue<CFixedPoint> m_Value;
    int32_t m_MinDays = -1;
    int32_t m_MaxDays = -1;
};

// ---------------------------------------------------------------------------------------------------------
// change_variable

template <int TStore>
class CMarrunChangeVariable : public CVariableEffectBase<TStore>
{
public:
    void ReadMember(CReader& reader, int32_t key, uint16_t) override
    {
        struct SOperationKey
        {
            int32_t m_Token;
            EVariableOperation m_Operation;
        };
        // token, operation
        static const SOperationKey kOperations[] = {
            {kTokenAdd, EVariableOperation::Add},           {kTokenSubtract, EVariableOperation::Subtract},
            {kTokenMultiply, EVariableOperation::Multiply}, {kTokenDivide, EVariableOperation::Divide},
            {kTokenModulo, EVariableOperation::Modulo},
        };
        if (key == kName)
        {
            this->ReadName(reader, false);
            return;
        }
        for (const SOperationKey& operation : kOperations)
        {
            if (key == operation.m_Token)
            {
                // The last operation written wins.
                m_Operation = operation.m_Operation;
                m_Operand.Read(reader);
                return;
            }
        }
        this->ReportReadFailure(reader);
        reader.SkipIfBlock();
    }

    bool PostValidate() override
    {
        if (!CVariableEffectBase<TStore>::PostValidate())
            return false;
        if (m_Operation != EVariableOperation::None)
            return true;
        this->ReportError("No operation specified");
        return false;
    }

    void Execute(const SScopeContext& context, SRandomState& random, bool&) const override
    {
        int32_t current = 0;
        CMarrunSavedVariables* store = this->FindValueVariable(context, current);
        if (!store)
            return;
        const int64_t operand = this->EvaluateNumber(m_Operand, context, random);
        this->StoreResult(*store, ApplyVariableOperation(m_Operation, current, operand));
    }

private:
    CMarrunScriptValue<CFixedPoint> m_Operand{CFixedPoint()};
    EVariableOperation m_Operation = EVariableOperation::None;
};

// ---------------------------------------------------------------------------------------------------------
// clamp_variable

template <int TStore>
class CClampVariableEffect : public CVariableEffectBase<TStore>
{
public:
    void ReadMember(CReader& reader, int32_t key, uint16_t) override
    {
        if (key == kName)
            this->ReadName(reader, false);
        else if (key == kTokenMax)
            m_Maximum.Read(reader);
        else if (key == kTokenMin)
            m_Minimum.Read(reader);
        else
        {
            this->ReportReadFailure(reader);
            reader.SkipIfBlock();
        }
    }

    void Execute(const SScopeContext& context, SRandomState& random, bool&) const override
    {
        int32_t current = 0;
        CMarrunSavedVariables* store = this->FindValueVariable(context, current);
        if (!store)
            return;
        // A bound that was not written does not apply: an unwritten maximum of 0 would drop every positive value.
        int64_t maximum = 0;
        int64_t minimum = 0;
        if (m_Maximum.IsSet())
            maximum = this->EvaluateNumber(m_Maximum, context, random);
        if (m_Minimum.IsSet())
            minimum = this->EvaluateNumber(m_Minimum, context, random);
        this->StoreResult(*store, ClampVariableValue(current, m_Minimum.IsSet() ? &minimum : nullptr,
                                                     m_Maximum.IsSet() ? &maximum : nullptr));
    }

private:
    CMarrunScriptValue<CFixedPoint> m_Maximum{CFixedPoint()};
    CMarrunScriptValue<CFixedPoint> m_Minimum{CFixedPoint()};
};

// ---------------------------------------------------------------------------------------------------------
// round_variable

template <int TStore>
class CRoundVariableEffect : public CVariableEffectBase<TStore>
{
public:
    void Read(CReader& reader, uint16_t scopeType) override { this->ReadBlockOrName(reader, scopeType, false); }

    void ReadMember(CReader& reader, int32_t key, uint16_t) override
    {
        if (key == kName)
            this->ReadName(reader, false);
        else if (key == kTokenNearest)
            m_Nearest.Read(reader);
        else
        {
            this->ReportReadFailure(reader);
            reader.SkipIfBlock();
        }
    }

    void Execute(const SScopeContext& context, SRandomState& random, bool&) const override
    {
        int32_t current = 0;
        CMarrunSavedVariables* store = this->FindValueVariable(context, current);
        if (!store)
            return;
        const int64_t nearest = m_Nearest.IsSet() ? this->EvaluateNumber(m_Nearest, context, random) : kThousand;
        this->StoreResult(*store, RoundVariableValue(current, nearest));
    }

private:
    CMarrunScriptValue<CFixedPoint> m_Nearest{CFixedPoint::FromRaw(kThousand)};
};

// ---------------------------------------------------------------------------------------------------------
// remove_variable, clear_variable_list

// "keyword = name"; 0 removes the variable, 1 the variable list.
template <int TStore, int TList>
class CRemoveVariableEffectBase : public CSimpleAssignEffect
{
public:
    bool AssignValue(const SScriptToken& value) override
    {
        m_Name = ReadCheckedScriptName(GetKeyword(), TokenText(value), m_Location);
        GetEffectRegistry().RecordVariableUsed(m_Name);
        return m_Name != SCRIPT_NAME_ID_NONE;
    }
    bool UsesRandomState() const override { return false; }

    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        CMarrunSavedVariables* store = FindVariableStoreInContext(TStore, context);
        if constexpr (TList == 0)
        {
            // A missing store or variable is nothing to remove.
            if (store)
                store->RemoveVariable(m_Name);
        }
        else
        {
            if (!store)
            {
                const CScopeObjectReference scope =
                    context.m_Current ? context.m_Current->m_Scope : CScopeObjectReference();
                const std::string message =
                    "This scope doesn't support variables. Scope: " + GetVariableStoreName(TStore, scope);
                ReportError(message.c_str());
                return;
            }
            store->ClearVariableList(m_Name);
        }
    }

private:
    uint16_t m_Name = SCRIPT_NAME_ID_NONE;
};

template <int TStore>
using CMarrunRemoveVariableEffect = CRemoveVariableEffectBase<TStore, 0>;
template <int TStore>
using CMarrunRemoveVariableListEffect = CRemoveVariableEffectBase<TStore, 1>;

// ---------------------------------------------------------------------------------------------------------
// add_to_variable_list, remove_list_variable

// 1 adds the target to the list, 0 removes it.
template <int TStore, int TAdd>
class CListVariableEffectBase : public CVariableEffectBase<TStore>
{
public:
    bool UsesRandomState() const override { return false; }

    void ReadMember(CReader& reader, int32_t key, uint16_t) override
    {
        if (key == kName)
        {
            this->ReadName(reader, TAdd == 1);
            return;
        }
        if (key == kTarget)
        {
            m_Target.ConstructFromText(TokenText(reader.GetValue()).c_str(), &this->m_Location);
            if constexpr (TAdd == 1)
                m_Target.NoteNames();
            else
                m_Target.NoteUsedNames();
            return;
        }
        this->ReportReadFailure(reader);
        reader.SkipIfBlock();
    }

    void Execute(const SScopeContext& context, SRandomState&, bool&) const override
    {
        CMarrunSavedVariables* store = this->FindReportedStore(context);
        if (!store)
            return;
        const CEventScope noScope;
        const CScopeObjectReference target =
            m_Target
                .Resolve(context.m_Current ? *context.m_Current : noScope, context.m_Prev, context.m_Top,
                         context.m_Saved, &this->m_Location, false)
                .m_Scope;
        if constexpr (TAdd == 1)
            store->AddToVariableList(this->m_Name, target);
        else
            store->RemoveFromVariableList(this->m_Name, target);
    }

private:
    CMarrunEventTarget m_Target;
};

template <int TStore>
using CMarrunAddListVariableEffect = CListVariableEffectBase<TStore, 1>;
template <int TStore>
using CMarrunRemoveListVariableEffect = CListVariableEffectBase<TStore, 0>;

// ---------------------------------------------------------------------------------------------------------
// Registration

template <template <int> class TEffect>
void RegisterFamily(const char* const (&keywords)[3], const char* documentation)
{
    CEffectRegistry& registry = GetEffectRegistry();
    registry.RegisterEffect(keywords[0], new CEffectEntry<TEffect<0>>(documentation));
    registry.RegisterEffect(keywords[1], new CEffectEntry<TEffect<1>>(documentation));
    registry.RegisterEffect(keywords[2], new CEffectEntry<TEffect<2>>(documentation));
}

const char* const kRemoveKeywords[3] = {"remove_variable", "remove_local_variable", "remove_global_variable"};
const char* const kClearKeywords[3] = {"clear_variable_list", "clear_local_variable_list",
                                       "clear_global_variable_list"};
const char* const kSetKeywords[3] = {"set_variable", "set_local_variable", "set_global_variable"};
const char* const kChangeKeywords[3] = {"change_variable", "change_local_variable", "change_global_variable"};
const char* const kAddListKeywords[3] = {"add_to_variable_list", "add_to_local_variable_list",
                                         "add_to_global_variable_list"};
const char* const kRemoveListKeywords[3] = {"remove_list_variable", "remove_list_local_variable",
                                            "remove_list_global_variable"};
const char* const kClampKeywords[3] = {"clamp_variable", "clamp_local_variable", "clamp_global_variable"};
const char* const kRoundKeywords[3] = {"round_variable", "round_local_variable", "round_global_variable"};
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Numbers

SVariableMathResult ApplyVariableOperation(EVariableOperation operation, int32_t current, int64_t operand)
{
    const TInt128 value = current;
    switch (operation)
    {
    case EVariableOperation::Add: return ToVariableValue(value + operand);
    case EVariableOperation::Subtract: return ToVariableValue(value - operand);
    case EVariableOperation::Multiply: return ToVariableValue(value * operand / kThousand);
    case EVariableOperation::Divide:
        if (operand == 0)
            return {current, EVariableMathOutcome::DivisionByZero};
        return ToVariableValue(value * kThousand / operand);
    case EVariableOperation::Modulo:
        if (operand == 0)
            return {current, EVariableMathOutcome::DivisionByZero};
        return ToVariableValue(value % operand);
    case EVariableOperation::None: break;
    }
    return {current, EVariableMathOutcome::InvalidOperation};
}

SVariableMathResult ClampVariableValue(int32_t current, const int64_t* minimum, const int64_t* maximum)
{
    if (minimum && current < *minimum)
        return ToVariableValue(*minimum);
    if (maximum && current > *maximum)
        return ToVariableValue(*maximum);
    return {current, EVariableMathOutcome::Done};
}

SVariableMathResult RoundVariableValue(int32_t current, int64_t nearest)
{
    if (nearest == 0)
        return {current, EVariableMathOutcome::NearestZero};
    const TInt128 step = nearest;
    const TInt128 half = (current >= 0 ? step : -step) * kThousand / 2000;
    const TInt128 shifted = current + half;
    return ToVariableValue(shifted - shifted % step);
}

int16_t ToVariableDays(int64_t days, bool& held)
{
    held = days > kMaxDays;
    if (held)
        return static_cast<int16_t>(kMaxDays);
    return days < 0 ? int16_t{-1} : static_cast<int16_t>(days);
}

void RegisterVariableEffects()
{
    // keywords, class, documentation
    RegisterFamily<CMarrunRemoveVariableEffect>(kRemoveKeywords, "Removes a variable\nremove_variable = variable_name");
    RegisterFamily<CMarrunRemoveVariableListEffect>(kClearKeywords,
                                                    "Empties the list\nclear_variable_list = variable_name");
    RegisterFamily<CMarrunSetVariableEffect>(
        kSetKeywords,
        "Sets a variable\nset_variable = { name = X value = Y days = Z }\nWhere X is the name of the variable used to "
        "then access it\nWhere Y is any event target, bool, value, script value or flag (flag:W)\nAn optional days "
        "where Z is the number of days or script value\nThis variable will be accessible with <type_>var:X. With type "
        "being in a scope object or in a top scope");
    RegisterFamily<CMarrunChangeVariable>(
        kChangeKeywords,
        "Changes the value or a numeric variable\nchange_variable = { name = X operation = Y }\nWhere X is the name of "
        "the numeric variable to modify\nWhere the valid operations are add, subtract, multiply, divide and "
        "modulo\nWhere Y is a fixed point value, script value or event target of a value type");
    RegisterFamily<CMarrunAddListVariableEffect>(
        kAddListKeywords, "Adds the event target to a variable list\nadd_to_variable_list = { name = X target = Y "
                          "}\nWhere X is the name of the variable\nWhere Y is an event target");
    RegisterFamily<CMarrunRemoveListVariableEffect>(
        kRemoveListKeywords, "Removes the target from a variable list\nremove_list_variable = { name = X target = Y "
                             "}\nWhere X is the name of the variable\nWhere Y is an event target");
    RegisterFamily<CClampVariableEffect>(kClampKeywords,
                                         "Clamps a variable the specified max and min\nclamp_variable = { name = X "
                                         "max = Y min = Z }\nWhere X is the name of the variable\nWhere Y and Z are "
                                         "script values");
    RegisterFamily<CRoundVariableEffect>(kRoundKeywords,
                                         "Rounds a variable to the nearest specified value\nclamp_variable = { name = "
                                         "X nearest = Y }\nWhere X is the name of the variable\nWhere Y is a script "
                                         "value");
}

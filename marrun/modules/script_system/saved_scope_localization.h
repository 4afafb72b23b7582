// Saved scopes in localised texts: a statement of a text localised for a top scope may start with the name of a
// scope the top scope saved. The data system does not know such names and asks this callback, which makes, once
// per localisation call, a global promote and a global function of the name that give the saved scope's object.
#pragma once

#include "containers/qel_array.h"
#include "qel_data_factory.h"

#include <cstdint>

class CMarrunTopScope;
struct CScopeObjectReference;

// The data value of a scope, as the game's hook gives it: the object, its data type and the callbacks of the
// promote and the function that lead to it.
struct SScriptDataValue
{
    SScriptDataValue() = default;
    SScriptDataValue(const CQelDataValue& value, int32_t typeId, TQelDataConstPromote promote,
                     TQelDataConstFunction function)
        : m_Value(value), m_TypeId(typeId), m_Promote(promote), m_Function(function)
    {
    }

    CQelDataValue m_Value;
    int32_t m_TypeId = -1;
    TQelDataConstPromote m_Promote = nullptr;
    TQelDataConstFunction m_Function = nullptr;
};

// The function callback of every scope data value: the call's argument at its index; false when there is none.
bool ReturnArgumentValue(const void* object, CQelDataValue* value, const SQelDataCallArgs& args);

namespace NMarrunScriptSystem::NDataFactoryMissingStatementCallback
{
// Lives for one localisation call, on its stack.
class CCallback : public CQelDataFactoryMissingStatementCallback
{
public:
    struct SPromote
    {
        SQelDataPromoteDesc m_Promote;
        SQelDataFunctionDesc m_Function;
        std::vector<SQelDataStatement> m_Arguments;
    };

    explicit CCallback(const CMarrunTopScope* top) : m_Top(top) {}

    bool ResolvePromote(const char* name, SStatementElement& element) override;
    bool ResolveFunction(const char* name, SStatementElement& element) override;

    const CQelArray<SPromote>& GetEntries() const { return m_Entries; }

private:
    // The entry of the name, made on first need; null when the name is no saved scope the game can express.
    const SPromote* FindOrMake(const char* name);

    const CMarrunTopScope* m_Top;
    CQelInlineBufArray<SPromote, 4> m_Entries;
    SScriptDataValue (*m_Hook)(const CScopeObjectReference& scope, const char* name) = nullptr;
    bool m_HookTaken = false;
};
}  // namespace NMarrunScriptSystem::NDataFactoryMissingStatementCallback

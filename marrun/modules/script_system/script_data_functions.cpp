#include "script_data_functions.h"

#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_scope.h"
#include "script_system_setup.h"
#include "settings/qel_script_names.h"

#include <string>

namespace
{
const bool s_TypesRegistered = [] {
    RegisterDataType<CQelAnyDataContainer>("Container");
    RegisterDataType<CEventScope>("Scope");
    RegisterDataType<CSavedEventTargets>("SavedEventTargets");
    RegisterDataType<CMarrunTopScope>("TopScope");
    return true;
}();

// The item of the container named as the promote; null when there is none.
const void* FindContainerItem(const void* container, const SQelDataCallArgs& args)
{
    const auto* promote = static_cast<const SQelDataPromoteDesc*>(args.m_Description);
    if (!container || !promote)
        return nullptr;
    return static_cast<const CQelAnyDataContainer*>(container)->FindItem(promote->m_Name.c_str());
}

// The variable of the scope named by the one argument; an empty reference when the scope, its variables or the
// name is missing. Fails only on an argument that is no text.
bool GetScopeVariable(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    const std::string* name = argument ? argument->GetAs<std::string>() : nullptr;
    if (!name)
        return false;
    const auto* scope = static_cast<const CEventScope*>(object);
    const auto hook = GetScriptSystemSetup().m_GetScopeVariables;
    const CMarrunSavedVariables* variables = scope && hook ? hook(scope->m_Scope) : nullptr;
    const uint16_t id = FindScriptNameId(*name);
    value->Set(variables && id != SCRIPT_NAME_ID_NONE ? variables->GetVariable(id) : CScopeObjectReference());
    return true;
}
}  // namespace

void RegisterScopeDataFunctions()
{
    struct SPromote
    {
        const char* m_Name;
        int32_t m_ReturnType;
    };
    const SPromote promotes[] = {
        {"THIS", GetDataTypeId<CEventScope>()},      {"ROOT", GetDataTypeId<CEventScope>()},
        {"PREV", GetDataTypeId<CEventScope>()},      {"SCOPES", GetDataTypeId<CSavedEventTargets>()},
        {"SCOPE", GetDataTypeId<CMarrunTopScope>()},
    };
    for (const SPromote& row : promotes)
    {
        SQelDataPromoteDesc promote;
        promote.m_Name = row.m_Name;
        promote.m_ReturnType = row.m_ReturnType;
        promote.m_SourceType = GetDataTypeId<CQelAnyDataContainer>();
        promote.m_ConstPromote = &FindContainerItem;
        RegisterGlobalDataPromote(promote);
    }
    for (const char* name : {"GetVariable", "Var"})
        RegisterDataGetter<CEventScope>(name, 1, GetDataTypeId<CScopeObjectReference>(), &GetScopeVariable);
}

std::string LocalizeDataKeyWithValue(const std::string& key, CFixedPoint value)
{
    const CQelDataLocalizeKeyValuePair pair = CQelDataLocalizeKeyValuePair::MakeFixedPoint("VALUE", value);
    const CQelAnyDataContainer empty;
    std::string text;
    LocalizeWithData(text, key.c_str(), &pair, 1, &empty, nullptr);
    return text;
}

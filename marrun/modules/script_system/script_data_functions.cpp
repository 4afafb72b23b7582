#include "script_data_functions.h"

#include "marrun_idler.h"
#include "marrun_players.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_scope.h"
#include "script_system_setup.h"
#include "scripted_gui.h"
#include "settings/qel_script_names.h"

#include <string>

namespace
{
// The top scope that "EmptyScope" gives.
const CMarrunTopScope& GetEmptyTopScope()
{
    static const CMarrunTopScope s_Empty;
    return s_Empty;
}

CFixedPoint GetReferenceValue(const CScopeObjectReference& reference)
{
    return reference.m_Type == SCOPE_TYPE_VALUE ? reference.GetValue() : CFixedPoint();
}

const std::string* GetTextArgument(const SQelDataCallArgs& args, int32_t index)
{
    const CQelDataValue* value = args.GetArgument(index);
    return value ? value->GetAs<std::string>() : nullptr;
}

// TopScope -----------------------------------------------------------------------------------------------------

const void* PromoteRootScope(const void* object, const SQelDataCallArgs&)
{
    return object ? &static_cast<const CMarrunTopScope*>(object)->GetRoot() : nullptr;
}

void* PromoteSetRoot(void* object, const SQelDataCallArgs& args)
{
    const CEventScope* scope = GetScopeArgument(args, 0);
    if (!object || !scope)
        return nullptr;
    auto* top = static_cast<CMarrunTopScope*>(object);
    top->SetRoot(scope->m_Scope);
    return top;
}

void* PromoteAddScope(void* object, const SQelDataCallArgs& args)
{
    const std::string* name = GetTextArgument(args, 0);
    const CEventScope* scope = GetScopeArgument(args, 1);
    if (!object || !name || !scope)
        return nullptr;
    auto* top = static_cast<CMarrunTopScope*>(object);
    top->SaveEventTarget(*name, scope->m_Scope);
    return top;
}

const void* PromoteEmptyScope(const void*, const SQelDataCallArgs&)
{
    return &GetEmptyTopScope();
}

bool GetTopRootScope(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(&static_cast<const CMarrunTopScope*>(object)->GetRoot());
    return true;
}

bool GetTopValue(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const std::string* name = GetTextArgument(args, 0);
    if (!object || !name)
        return false;
    // The name is looked up, never made: a text of the interface must not fill the name table.
    const uint16_t id = FindScriptNameId(*name);
    const SSavedEventTarget* target =
        id == SCRIPT_NAME_ID_NONE ? nullptr : static_cast<const CMarrunTopScope*>(object)->FindSavedEventTarget(id);
    value->Set(target ? GetReferenceValue(target->m_Reference) : CFixedPoint());
    return true;
}

bool GetTopScriptValue(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const std::string* name = GetTextArgument(args, 0);
    if (!object || !name)
        return false;
    value->Set(static_cast<const CMarrunTopScope*>(object)->EvaluateNamedValue(*name));
    return true;
}

bool GetTopFlagName(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const std::string* name = GetTextArgument(args, 0);
    if (!object || !name)
        return false;
    value->Set(static_cast<const CMarrunTopScope*>(object)->GetFlagName(*name));
    return true;
}

bool EndTopScope(void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    auto* top = static_cast<CMarrunTopScope*>(object);
    value->Set(CMarrunTopScope(std::move(*top)));
    // Only a scope that "GuiScope" made is freed; any other belongs to its owner.
    ReleaseGuiScope(top);
    return true;
}

// Scope --------------------------------------------------------------------------------------------------------

const void* PromoteFrom(const void* object, const SQelDataCallArgs&)
{
    return object ? static_cast<const CEventScope*>(object)->m_From : nullptr;
}

bool GetScopeFrom(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const CEventScope*>(object)->m_From);
    return true;
}

bool GetScopeValue(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(GetReferenceValue(static_cast<const CEventScope*>(object)->m_Scope));
    return true;
}

bool GetScopeFlagName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    const CScopeObjectReference& reference = static_cast<const CEventScope*>(object)->m_Scope;
    const std::string& name = reference.m_Type == SCOPE_TYPE_FLAG
                                  ? GetScriptNameText(static_cast<uint16_t>(reference.m_Identity))
                                  : std::string();
    value->Set(LocalizeDataKeyString(name));
    return true;
}

bool GetScopeValueWithDefault(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    const CFixedPoint* fallback = argument ? argument->GetAs<CFixedPoint>() : nullptr;
    if (!object || !fallback)
        return false;
    // A missing variable gives the empty reference.
    const CScopeObjectReference& reference = static_cast<const CEventScope*>(object)->m_Scope;
    value->Set(reference.IsEmpty() ? *fallback : GetReferenceValue(reference));
    return true;
}

// MarrunPlayer -------------------------------------------------------------------------------------------------

const CMarrunPlayable& GetLocalPlayableOrNull()
{
    const CMarrunIdler* idler = GetCurrentMarrunIdler();
    return idler ? idler->GetLocalPlayable() : GetNullPlayable();
}

const void* PromoteMarrunPlayer(const void*, const SQelDataCallArgs&)
{
    return &GetLocalPlayableOrNull();
}

bool GetMarrunPlayer(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(&GetLocalPlayableOrNull());
    return true;
}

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

const CEventScope* GetScopeArgument(const SQelDataCallArgs& args, int32_t index)
{
    const CQelDataValue* value = args.GetArgument(index);
    if (!value)
        return nullptr;
    if (const CEventScope* scope = value->GetAs<CEventScope>())
        return scope;
    if (const CEventScope* const* scope = value->GetAs<const CEventScope*>())
        return *scope;
    if (CEventScope* const* scope = value->GetAs<CEventScope*>())
        return *scope;
    return nullptr;
}

const CMarrunTopScope* GetTopScopeArgument(const SQelDataCallArgs& args, int32_t index)
{
    const CQelDataValue* value = args.GetArgument(index);
    if (!value)
        return nullptr;
    if (const CMarrunTopScope* top = value->GetAs<CMarrunTopScope>())
        return top;
    if (const CMarrunTopScope* const* top = value->GetAs<const CMarrunTopScope*>())
        return *top;
    if (CMarrunTopScope* const* top = value->GetAs<CMarrunTopScope*>())
        return *top;
    return nullptr;
}

void RegisterScriptDataTypes()
{
    RegisterDataType<CQelAnyDataContainer>("Container");
    RegisterDataType<CEventScope>("Scope");
    RegisterDataType<CSavedEventTargets>("SavedEventTargets");
    RegisterDataType<CMarrunTopScope>("TopScope");
    RegisterDataType<CMarrunPlayable>("Playable");

    const int32_t topScope = GetDataTypeId<CMarrunTopScope>();
    const int32_t scope = GetDataTypeId<CEventScope>();
    const int32_t fixedPoint = GetDataTypeId<CFixedPoint>();
    const int32_t text = GetDataTypeId<std::string>();

    // owner, name, arguments, result, const form, non-const form
    struct SPromoteRow
    {
        int32_t m_Owner;
        const char* m_Name;
        int32_t m_Arguments;
        int32_t m_Result;
        TQelDataConstPromote m_Const;
        TQelDataPromote m_Mutable;
    };
    const SPromoteRow promotes[] = {
        {topScope, "GetRootScope", 0, scope, &PromoteRootScope, nullptr},
        {scope, "From", 0, scope, &PromoteFrom, nullptr},
        {topScope, "SetRoot", 1, topScope, nullptr, &PromoteSetRoot},
        {topScope, "AddScope", 2, topScope, nullptr, &PromoteAddScope},
    };
    for (const SPromoteRow& row : promotes)
    {
        SQelDataPromoteDesc desc;
        desc.m_Name = row.m_Name;
        desc.m_ArgumentCount = row.m_Arguments;
        desc.m_ReturnType = row.m_Result;
        desc.m_ConstPromote = row.m_Const;
        desc.m_Promote = row.m_Mutable;
        RegisterDataPromote(row.m_Owner, desc);
    }

    struct SFunctionRow
    {
        int32_t m_Owner;
        const char* m_Name;
        int32_t m_Arguments;
        int32_t m_Result;
        TQelDataConstFunction m_Const;
        TQelDataFunction m_Mutable;
    };
    const SFunctionRow functions[] = {
        {topScope, "GetRootScope", 0, GetDataTypeId<const CEventScope*>(), &GetTopRootScope, nullptr},
        {topScope, "GetValue", 1, fixedPoint, &GetTopValue, nullptr},
        {topScope, "ScriptValue", 1, fixedPoint, &GetTopScriptValue, nullptr},
        {topScope, "GetFlagName", 1, text, &GetTopFlagName, nullptr},
        {topScope, "End", 0, topScope, nullptr, &EndTopScope},
        {scope, "From", 0, GetDataTypeId<const CEventScope*>(), &GetScopeFrom, nullptr},
        {scope, "GetValue", 0, fixedPoint, &GetScopeValue, nullptr},
        {scope, "GetFlagName", 0, text, &GetScopeFlagName, nullptr},
        {scope, "GetValueWithDefault", 1, fixedPoint, &GetScopeValueWithDefault, nullptr},
    };
    for (const SFunctionRow& row : functions)
    {
        SQelDataFunctionDesc desc;
        desc.m_Name = row.m_Name;
        desc.m_ArgumentCount = row.m_Arguments;
        desc.m_ReturnType = row.m_Result;
        desc.m_ConstFunction = row.m_Const;
        desc.m_Function = row.m_Mutable;
        RegisterDataFunction(row.m_Owner, desc);
    }

    RegisterGlobalDataPromote("EmptyScope", 0, topScope, &PromoteEmptyScope);
    // The local player's playable, as a promote and as a function under one name.
    RegisterGlobalDataPromote("MarrunPlayer", 0, GetDataTypeId<CMarrunPlayable>(), &PromoteMarrunPlayer);
    RegisterGlobalDataGetter("MarrunPlayer", 0, GetDataTypeId<const CMarrunPlayable*>(), &GetMarrunPlayer);
}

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

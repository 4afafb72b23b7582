#include "game_scope_data.h"

#include "event_target.h"
#include "log/qel_log.h"

#include <array>
#include <utility>

namespace
{
// The promote of a handle value: the handle in the call's first argument.
template <uint16_t TScopeType>
const void* PromoteHandle(const void*, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    return argument ? argument->GetAs<TGameScopeHandle<TScopeType>>() : nullptr;
}

template <uint16_t TScopeType>
SScriptDataValue MakeHandleValue(const CScopeObjectReference& scope)
{
    CQelDataValue value;
    value.Set(TGameScopeHandle<TScopeType>{scope});
    return SScriptDataValue(value, GetDataTypeId<TGameScopeHandle<TScopeType>>(), &PromoteHandle<TScopeType>,
                            &ReturnArgumentValue);
}

using TMakeValue = SScriptDataValue (*)(const CScopeObjectReference& scope);

template <uint16_t... TOffsets>
constexpr auto MakeValueTable(std::integer_sequence<uint16_t, TOffsets...>)
{
    return std::array<TMakeValue, sizeof...(TOffsets)>{&MakeHandleValue<kFirstGameScopeType + TOffsets>...};
}

constexpr auto kValueMakers =
    MakeValueTable(std::make_integer_sequence<uint16_t, kLastGameScopeType - kFirstGameScopeType + 1>());
}  // namespace

SScriptDataValue GetScopeDataValue(const CScopeObjectReference& scope, const char* name)
{
    const uint16_t type = scope.m_Type;
    if (type >= kFirstGameScopeType && type <= kLastGameScopeType)
        return kValueMakers[type - kFirstGameScopeType](scope);
    if (type == SCOPE_TYPE_VALUE || type == SCOPE_TYPE_BOOL || type == SCOPE_TYPE_FLAG)
        QEL_LOG_ERROR("event target type '%s' not implemented as global promote", GetScopeTypeName(type).c_str());
    else
        QEL_LOG_ERROR("Invalid saved event target as global promote '%s'", name ? name : "");
    return SScriptDataValue();
}

// The scope links every game has: the fixed scopes root, from, prev and this, saved scopes, variables in their
// three stores, literal values and flags, computed values and the naming link custom.
#include "compare_trigger.h"
#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_saved_variables.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "named_value.h"
#include "parser/keyword_table.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_system_setup.h"
#include "script_value_math.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <limits>
#include <memory>
#include <string>

namespace
{
// A value scope of the number; a number beyond what a scope value holds (32-bit thousandths) is clamped with a
// script error, rather than wrapped to the other sign.
CEventScope MakeValueScope(const SLinkResolveContext& context, int64_t raw)
{
    constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
    if (raw < kLow || raw > kHigh)
    {
        if (!context.m_Quiet)
        {
            const std::string message = std::string("Value ") +
                                        SScriptToken::FromFixedPoint(CFixedPoint::FromRaw(raw)).GetText() +
                                        " is outside the range of a scope value, clamped";
            ReportScriptError(message.c_str(), context.m_Location ? context.m_Location->c_str() : nullptr);
        }
        raw = raw < kLow ? kLow : kHigh;
    }
    return CEventScope{CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(raw)), context.m_Current.m_From};
}

uint16_t GetLinkName(const SLinkResolveContext& context)
{
    return static_cast<uint16_t>(context.m_Link->m_Data);
}

// Links whose data is a script name.
class CMarrunNamedLink : public CMarrunLinkBehavior
{
public:
    using CMarrunLinkBehavior::CMarrunLinkBehavior;

    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        const uint16_t name = GetOrAssignScriptNameId(text);
        link.m_Data = name;
        return name != SCRIPT_NAME_ID_NONE;
    }
};

// The variable of the name in a store; reported and unset when it is not set.
CEventScope ResolveVariable(const SLinkResolveContext& context, const CMarrunSavedVariables& store)
{
    const uint16_t name = GetLinkName(context);
    const CScopeObjectReference& reference = store.GetVariable(name);
    if (reference.m_Type == SCOPE_TYPE_NONE)
    {
        context.ReportError("Failed to fetch variable for '%s' due to not being set", GetScriptNameText(name).c_str());
        return CEventScope();
    }
    return CEventScope{reference, context.m_Current.m_From};
}

class CMarrunVariableLinkBase : public CMarrunNamedLink
{
public:
    using CMarrunNamedLink::CMarrunNamedLink;
    void NoteDefined(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordVariableSet(static_cast<uint16_t>(link.m_Data));
    }
    void NoteUsed(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordVariableUsed(static_cast<uint16_t>(link.m_Data));
    }
};

// "var:name": a variable of the current scope's object.
class CMarrunVariableLink : public CMarrunVariableLinkBase
{
public:
    CMarrunVariableLink() : CMarrunVariableLinkBase("var", true, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        const auto hook = GetScriptSystemSetup().m_GetScopeVariables;
        const CMarrunSavedVariables* store = hook ? hook(context.m_Current.m_Scope) : nullptr;
        if (!store)
        {
            context.ReportError("Failed to fetch variable for '%s' due to no variables in scope",
                                GetScriptNameText(GetLinkName(context)).c_str());
            return CEventScope();
        }
        return ResolveVariable(context, *store);
    }
};

// "local_var:name": a local variable of the top scope.
class CMarrunLocalVariableLink : public CMarrunVariableLinkBase
{
public:
    CMarrunLocalVariableLink() : CMarrunVariableLinkBase("local_var", true, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        if (!context.m_Top)
        {
            context.ReportMessage("Failed to fetch local variables for top scope");
            return CEventScope();
        }
        return ResolveVariable(context, context.m_Top->GetVariables());
    }
};

// "global_var:name": a variable of the game's global store.
class CMarrunGlobalVariableLink : public CMarrunVariableLinkBase
{
public:
    CMarrunGlobalVariableLink() : CMarrunVariableLinkBase("global_var", true, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        const auto hook = GetScriptSystemSetup().m_GetGlobalVariables;
        const CMarrunSavedVariables* store = hook ? hook() : nullptr;
        if (!store)
        {
            context.ReportMessage("Failed to fetch global variables due to no global variable container on project");
            return CEventScope();
        }
        return ResolveVariable(context, *store);
    }
};

// "yes" and "no".
template <bool TValue>
class CMarrunBoolLink : public CMarrunLinkBehavior
{
public:
    CMarrunBoolLink() : CMarrunLinkBehavior(TValue ? "yes" : "no", false, false) {}
    CEventScope Resolve(const SLinkResolveContext&) const override
    {
        return CEventScope{CScopeObjectReference::MakeBool(TValue), nullptr};
    }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(SCOPE_TYPE_BOOL); }
};

// "flag:name".
class CMarrunFlagLink : public CMarrunNamedLink
{
public:
    CMarrunFlagLink() : CMarrunNamedLink("flag", true, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return CEventScope{CScopeObjectReference::MakeFlag(GetLinkName(context)), context.m_Current.m_From};
    }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(SCOPE_TYPE_FLAG); }
    void NoteDefined(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordCharacterFlagSet(static_cast<uint16_t>(link.m_Data));
    }
    void NoteUsed(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordCharacterFlagUsed(static_cast<uint16_t>(link.m_Data));
    }
};

// A comparison trigger's keyword as a value: its current value in the current scope.
class CMarrunCompareValueLink : public CMarrunLinkBehavior
{
public:
    CMarrunCompareValueLink() : CMarrunLinkBehavior("compare_value", false, true) {}

    bool MatchesWildCard(const char* text) const override
    {
        std::unique_ptr<CMarrunTrigger> trial(GetTriggerRegistry().CreateTrigger(LookupKeywordToken(text)));
        return trial && trial->IsCompareTrigger();
    }

    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        const int32_t token = LookupKeywordToken(text);
        CMarrunTrigger* trigger = GetTriggerRegistry().CreateTrigger(token);
        if (trigger && !trigger->IsCompareTrigger())
        {
            delete trigger;
            trigger = nullptr;
        }
        if (!trigger)
            return false;
        trigger->SetKeywordToken(token);
        link.m_Data = reinterpret_cast<uintptr_t>(trigger);
        return true;
    }

    void DestroyData(SEventTargetLink& link) const override
    {
        delete reinterpret_cast<CMarrunTrigger*>(static_cast<uintptr_t>(link.m_Data));
        link.m_Data = 0;
    }

    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        const auto* trigger = static_cast<const CMarrunCompareTriggerBase*>(
            reinterpret_cast<const CMarrunTrigger*>(static_cast<uintptr_t>(context.m_Link->m_Data)));
        const uint64_t mask = trigger->GetScopeMask();
        if (mask != 0 && (mask & ScopeTypeToMask(context.m_Current.GetType())) == 0)
        {
            context.ReportError("Wrong scope for trigger for compare trigger '%s'",
                                GetTokenText(trigger->GetKeywordToken()).c_str());
            return CEventScope();
        }
        static const CMarrunTopScope s_EmptyTop;
        const CMarrunTopScope& top = context.m_Top ? *context.m_Top : s_EmptyTop;
        CFixedPoint value;
        if (context.m_Saved)
            value = trigger->GetCurrentValueFixed(context.m_Current, context.m_Previous, top, *context.m_Saved);
        else
        {
            CSavedEventTargets saved(&top);
            value = trigger->GetCurrentValueFixed(context.m_Current, context.m_Previous, top, saved);
        }
        return MakeValueScope(context, value.GetRaw());
    }

    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(SCOPE_TYPE_VALUE); }
};

// A named script value by its name; the value is bound once the named values are loaded.
class CMarrunNamedValueLink : public CMarrunLinkBehavior
{
public:
    CMarrunNamedValueLink() : CMarrunLinkBehavior("named_script_value", false, true) {}

    struct SData
    {
        std::string m_Name;
        const CMarrunNamedValue* m_Value = nullptr;
        bool m_Bound = false;
    };

    static bool GivesNumber(const CMarrunNamedValue& value)
    {
        return value.m_IsFormula || value.m_HasFixedPoint || value.m_HasInt;
    }

    bool MatchesWildCard(const char* text) const override
    {
        const CMarrunNamedValue* value = FindNamedValue(text);
        return value->IsValid() && GivesNumber(*value);
    }

    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        if (!FindNamedValue(text)->IsValid())
            return false;
        auto* data = new SData;
        data->m_Name = text;
        link.m_Data = reinterpret_cast<uintptr_t>(data);
        return true;
    }

    void ResolveStatic(SEventTargetLink& link, const std::string& location) const override
    {
        auto* data = reinterpret_cast<SData*>(static_cast<uintptr_t>(link.m_Data));
        if (!data)
            return;
        const CMarrunNamedValue* value = FindNamedValue(data->m_Name.c_str());
        data->m_Value = value->IsValid() ? value : nullptr;
        data->m_Bound = true;
        if (data->m_Value)
            return;
        if (!location.empty())
            QEL_LOG_ERROR("Failed to fetch named script value '%s' at %s", data->m_Name.c_str(), location.c_str());
        else
            QEL_LOG_ERROR("Failed to fetch named script value '%s'", data->m_Name.c_str());
    }

    void DestroyData(SEventTargetLink& link) const override
    {
        delete reinterpret_cast<SData*>(static_cast<uintptr_t>(link.m_Data));
        link.m_Data = 0;
    }

    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        const auto* data = reinterpret_cast<const SData*>(static_cast<uintptr_t>(context.m_Link->m_Data));
        // A target resolved before the registry bound it looks its value up itself.
        const CMarrunNamedValue* value = data->m_Bound ? data->m_Value : FindNamedValue(data->m_Name.c_str());
        if (!value || !value->IsValid())
        {
            context.ReportError("Fetched to fetch '%s'", GetKeyword());
            return CEventScope();
        }
        if (!GivesNumber(*value))
        {
            context.ReportError("Fetched named script value does not return a numeric value. Script value: '%s'",
                                GetKeyword());
            return CEventScope();
        }
        int64_t raw = 0;
        if (value->m_Math)
        {
            const SScopeContext scope{&context.m_Current, context.m_Previous, context.m_Top, context.m_Saved};
            raw =
                ScriptMathToFixedPoint(value->m_Math->Evaluate(scope, nullptr, context.m_Location), context.m_Location)
                    .GetRaw();
        }
        else if (value->m_HasFixedPoint)
            raw = value->m_FixedPoint.GetRaw();
        else if (value->m_HasInt)
            raw = static_cast<int64_t>(value->m_Int) * 1000;
        return MakeValueScope(context, raw);
    }

    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(SCOPE_TYPE_VALUE); }
};

// "custom:key": the current scope, named in descriptions by the key's text.
class CMarrunCustomNameLink : public CMarrunNamedLink
{
public:
    CMarrunCustomNameLink() : CMarrunNamedLink("custom", true, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override { return context.m_Current; }
    std::string GetNameKey(const SEventTargetLink& link) const override
    {
        return LocalizeDataKeyString(GetScriptNameText(static_cast<uint16_t>(link.m_Data)));
    }
    uint16_t GetNameKind() const override { return 1; }
};

class CMarrunRootLink : public CMarrunLinkBehavior
{
public:
    CMarrunRootLink() : CMarrunLinkBehavior("root", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return context.m_Top ? context.m_Top->GetRoot() : CEventScope();
    }
};

class CMarrunFromLink : public CMarrunLinkBehavior
{
public:
    CMarrunFromLink() : CMarrunLinkBehavior("from", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return context.m_Current.m_From ? *context.m_Current.m_From : context.m_Current;
    }
};

class CMarrunPrevLink : public CMarrunLinkBehavior
{
public:
    CMarrunPrevLink() : CMarrunLinkBehavior("prev", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return context.m_Previous ? *context.m_Previous : context.m_Current;
    }
};

class CMarrunThisLink : public CMarrunLinkBehavior
{
public:
    CMarrunThisLink() : CMarrunLinkBehavior("this", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override { return context.m_Current; }
};

// "scope:name": a scope saved under the name, first in this execution, then in the top scope.
class CMarrunEventTargetLink : public CMarrunLinkBehavior
{
public:
    CMarrunEventTargetLink() : CMarrunLinkBehavior("scope", true, false) {}

    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        const uint16_t name = GetOrAssignScriptNameId(text);
        link.m_Data = name;
        return name != SCRIPT_NAME_ID_NONE;
    }

    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        const uint16_t name = static_cast<uint16_t>(context.m_Link->m_Data);
        CScopeObjectReference reference;
        if (context.m_Saved)
            reference = context.m_Saved->GetTarget(name);
        else if (context.m_Top)
        {
            if (const SSavedEventTarget* target = context.m_Top->FindSavedEventTarget(name))
                reference = target->m_Reference;
        }
        if (reference.m_Type == SCOPE_TYPE_NONE)
        {
            context.ReportError("Undefined event target '%s'", GetScriptNameText(name).c_str());
            return CEventScope();
        }
        return CEventScope{reference, context.m_Current.m_From};
    }

    void NoteDefined(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordEventTargetSet(static_cast<uint16_t>(link.m_Data));
    }
    void NoteUsed(const SEventTargetLink& link) const override
    {
        GetEffectRegistry().RecordEventTargetUsed(static_cast<uint16_t>(link.m_Data));
    }
};

// A number written as it stands: "5", "-2.5", ".25".
class CMarrunValueLink : public CMarrunLinkBehavior
{
public:
    CMarrunValueLink() : CMarrunLinkBehavior("value", false, true) {}

    bool MatchesWildCard(const char* text) const override
    {
        bool digits = false;
        bool point = false;
        for (const char* c = text; *c; ++c)
        {
            if (*c >= '0' && *c <= '9')
                digits = true;
            else if (*c == '-' && c == text)
                continue;
            else if (*c == '.' && !point)
                point = true;
            else
                return false;
        }
        // Without a digit ("", ".", "-") there is no number, and the part is no value.
        return digits;
    }

    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        // ".5" and "-.5" have no integer part, which the number reader needs.
        std::string number = text;
        if (number.rfind(".", 0) == 0)
            number = "0" + number;
        else if (number.rfind("-.", 0) == 0)
            number = "-0" + number.substr(1);
        CFixedPoint value;
        if (!SScriptToken(SCRIPT_TOKEN_NUMBER, number.c_str()).GetFixedPoint(value))
            return false;
        link.m_Data = static_cast<uint64_t>(value.GetRaw());
        return true;
    }

    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return MakeValueScope(context, static_cast<int64_t>(context.m_Link->m_Data));
    }

    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(SCOPE_TYPE_VALUE); }
};

}  // namespace

void RegisterBaseLinks()
{
    // Made here rather than as statics of the file: the registration must not depend on the order in which the
    // files' static objects are built.
    static const CMarrunRootLink s_RootLink;
    static const CMarrunFromLink s_FromLink;
    static const CMarrunPrevLink s_PrevLink;
    static const CMarrunThisLink s_ThisLink;
    static const CMarrunEventTargetLink s_EventTargetLink;
    static const CMarrunVariableLink s_VariableLink;
    static const CMarrunValueLink s_ValueLink;
    static const CMarrunCompareValueLink s_CompareValueLink;
    static const CMarrunBoolLink<true> s_YesLink;
    static const CMarrunBoolLink<false> s_NoLink;
    static const CMarrunFlagLink s_FlagLink;
    static const CMarrunNamedValueLink s_NamedValueLink;
    static const CMarrunLocalVariableLink s_LocalVariableLink;
    static const CMarrunGlobalVariableLink s_GlobalVariableLink;
    static const CMarrunCustomNameLink s_CustomNameLink;
    // In this order: the wild cards are asked in the order they were registered (numbers, comparison keywords,
    // named values).
    CMarrunLinkRegistry& registry = GetLinkRegistry();
    for (const CMarrunLinkBehavior* link : std::initializer_list<const CMarrunLinkBehavior*>{
             &s_RootLink, &s_FromLink, &s_PrevLink, &s_ThisLink, &s_EventTargetLink, &s_VariableLink, &s_ValueLink,
             &s_CompareValueLink, &s_YesLink, &s_NoLink, &s_FlagLink, &s_NamedValueLink, &s_LocalVariableLink,
             &s_GlobalVariableLink, &s_CustomNameLink})
        registry.RegisterLinkBehavior(link);
}

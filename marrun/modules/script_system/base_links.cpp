// The scope links every game has: the fixed scopes root, from, prev and this, saved scopes and literal numbers.
#include "link_registry.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "settings/qel_script_names.h"

#include <string>

namespace
{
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
        const CFixedPoint value = CFixedPoint::FromRaw(static_cast<int64_t>(context.m_Link->m_Data));
        return CEventScope{CScopeObjectReference::MakeValue(value), context.m_Current.m_From};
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
    static const CMarrunValueLink s_ValueLink;
    // In this order: the wild cards are asked in the order they were registered.
    CMarrunLinkRegistry& registry = GetLinkRegistry();
    for (const CMarrunLinkBehavior* link : std::initializer_list<const CMarrunLinkBehavior*>{
             &s_RootLink, &s_FromLink, &s_PrevLink, &s_ThisLink, &s_EventTargetLink, &s_ValueLink})
        registry.RegisterLinkBehavior(link);
}

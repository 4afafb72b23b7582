#include "event_target.h"

#include "link_registry.h"
#include "log/qel_log.h"
#include "qel_localize.h"
#include "script_system_setup.h"
#include "script_tokens.h"

#include <cstring>

namespace
{
struct SPart
{
    std::string m_Text;
    // A dot follows it in the text.
    bool m_Dotted = false;
};

// An optional "-" then digits only: a number that may still take its decimal point.
bool IsNumberWithoutPoint(const std::string& part)
{
    for (size_t index = 0; index < part.size(); ++index)
    {
        const char c = part[index];
        if (!((c >= '0' && c <= '9') || (c == '-' && index == 0)))
            return false;
    }
    return true;
}

// The parts of a chain: dots separate them, except the point of a number and a dot that starts a part; text in
// parentheses stays whole.
void SplitParts(const char* text, CQelInlineBufArray<SPart, 8>& parts)
{
    std::string current;
    const size_t length = std::strlen(text);
    for (size_t index = 0; index < length; ++index)
    {
        const char c = text[index];
        if (c == '.')
        {
            if (current.empty() || IsNumberWithoutPoint(current))
            {
                current += c;
                continue;
            }
            parts.Add(SPart{current, true});
            current.clear();
            continue;
        }
        if (c == '(')
        {
            const char* close = std::strchr(text + index, ')');
            const size_t end = close ? static_cast<size_t>(close - text) + 1 : length;
            current.append(text + index, end - index);
            index = end - 1;
            continue;
        }
        current += c;
    }
    parts.Add(SPart{current, false});
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Link context

void SLinkResolveContext::ReportError(const char* format, const char* text) const
{
    if (m_Quiet)
        return;
    if (m_Location && !m_Location->empty())
    {
        const std::string withLocation = std::string(format) + " at location%s";
        LogPrintf(SLogLocation{__FILE__, __LINE__, LOG_KESTROM_ERROR}, withLocation.c_str(), text, m_Location->c_str());
        return;
    }
    LogPrintf(SLogLocation{__FILE__, __LINE__, LOG_KESTROM_ERROR}, format, text);
}

void SLinkResolveContext::ReportMessage(const char* message) const
{
    if (m_Quiet)
        return;
    if (m_Location && !m_Location->empty())
        QEL_LOG_ERROR("%s at location%s", message, m_Location->c_str());
    else
        QEL_LOG_ERROR("%s", message);
}

void SLinkResolveContext::ReportScopeMismatch(const char* keyword, const std::string& expected,
                                              const std::string& got) const
{
    if (m_Quiet)
        return;
    std::string message = "Event target link '" + std::string(keyword) + "' did not get a matching scope type. " +
                          "Expected '" + expected + "', but got '" + got + "'";
    if (m_Location && !m_Location->empty())
        message += " at location" + *m_Location;
    QEL_LOG_ERROR("%s", message.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Targets

CMarrunEventTarget::CMarrunEventTarget(CMarrunEventTarget&& other)
    : m_Links(std::move(other.m_Links)), m_Location(other.m_Location)
{
    if (other.GetRegistryIndex() != -1)
        GetLinkRegistry().TransferEventTarget(&other, this);
}

CMarrunEventTarget& CMarrunEventTarget::operator=(CMarrunEventTarget&& other)
{
    if (this == &other)
        return *this;
    if (GetRegistryIndex() != -1)
        GetLinkRegistry().RemoveEventTarget(this);
    DestroyLinks();
    m_Links = std::move(other.m_Links);
    m_Location = other.m_Location;
    if (other.GetRegistryIndex() != -1)
        GetLinkRegistry().TransferEventTarget(&other, this);
    return *this;
}

CMarrunEventTarget::~CMarrunEventTarget()
{
    if (GetRegistryIndex() != -1)
        GetLinkRegistry().RemoveEventTarget(this);
    DestroyLinks();
}

void CMarrunEventTarget::DestroyLinks()
{
    for (SEventTargetLink& link : m_Links)
        link.m_Behavior->DestroyData(link);
    m_Links.Clear();
}

void CMarrunEventTarget::ConstructFromText(const char* text, const std::string* location)
{
    bool accepted = false;
    TryConstructFromText(text, location, accepted, false);
    if (!accepted)
        DestroyLinks();
}

void CMarrunEventTarget::TryConstructFromText(const char* text, const std::string* location, bool& accepted, bool quiet)
{
    if (GetRegistryIndex() != -1)
        GetLinkRegistry().RemoveEventTarget(this);
    DestroyLinks();
    m_Location.clear();
    const int32_t consumed = Parse(text, location, quiet);
    // A chain that stopped before the end of the text is not the text's target, also when the part it stopped
    // at was empty.
    accepted = consumed != 0 && text && static_cast<size_t>(consumed) == std::strlen(text) && m_Accepted;
    if (accepted)
        GetLinkRegistry().QueueEventTarget(this);
}

int32_t CMarrunEventTarget::Parse(const char* text, const std::string* location, bool quiet)
{
    if (location && !location->empty())
        m_Location = *location;
    m_Accepted = false;
    if (!text || !*text)
        return 0;
    CQelInlineBufArray<SPart, 8> parts;
    SplitParts(text, parts);
    const std::string* linkLocation = m_Location.empty() ? nullptr : &m_Location;
    const CMarrunLinkRegistry& registry = GetLinkRegistry();
    int32_t consumed = 0;
    int32_t made = 0;
    for (int32_t index = 0; index < parts.GetSize(); ++index)
    {
        const SPart& part = parts[index];
        // Only the first part may be quiet: a later part that is no link is an error in a chain.
        SEventTargetLink link = registry.CreateLink(part.m_Text, linkLocation, index == 0 && quiet);
        if (!link.m_Behavior)
            break;
        if (!m_Links.IsEmpty())
        {
            const CMarrunLinkBehavior* previous = m_Links[m_Links.GetSize() - 1].m_Behavior;
            const uint64_t output = previous->GetOutputScopes();
            const uint64_t input = link.m_Behavior->GetInputScopes();
            if (output != 0 && input != 0 && (output & input) == 0)
            {
                if (linkLocation)
                    QEL_LOG_ERROR("Link '%s' followed by '%s' are not compatible. Output from the first is '%s', while "
                                  "input to the second is '%s'. At '%s'",
                                  previous->GetKeyword(), link.m_Behavior->GetKeyword(),
                                  ScopeMaskToText(output).c_str(), ScopeMaskToText(input).c_str(),
                                  linkLocation->c_str());
                link.m_Behavior->DestroyData(link);
                break;
            }
        }
        m_Links.Add(link);
        ++made;
        consumed += static_cast<int32_t>(part.m_Text.size()) + (part.m_Dotted ? 1 : 0);
    }
    m_Accepted = made == parts.GetSize();
    return consumed;
}

CEventScope CMarrunEventTarget::Resolve(const CEventScope& current, const CEventScope* previous,
                                        const CMarrunTopScope* top, CSavedEventTargets* saved,
                                        const std::string* location, bool quiet) const
{
    if (m_Links.IsEmpty())
        return CEventScope();
    SLinkResolveContext context;
    context.m_Current = current;
    context.m_Top = top;
    context.m_Saved = saved;
    context.m_Previous = previous;
    context.m_Location = location;
    context.m_Quiet = quiet;
    for (const SEventTargetLink& link : m_Links)
    {
        context.m_Link = &link;
        const CMarrunLinkBehavior* behavior = link.m_Behavior;
        const uint64_t accepted = behavior->GetInputScopes();
        const uint64_t type = ScopeTypeToMask(context.m_Current.GetType());
        if (accepted != 0 && type != 0 && (accepted & type) == 0)
        {
            context.ReportScopeMismatch(behavior->GetKeyword(), ScopeMaskToText(accepted),
                                        GetScopeTypeName(context.m_Current.GetType()));
            return CEventScope();
        }
        const CEventScope next = behavior->Resolve(context);
        if (!next.IsSet())
        {
            context.ReportError("Event target link '%s' returned an unset scope", behavior->GetKeyword());
            return CEventScope();
        }
        context.m_Current = next;
    }
    return context.m_Current;
}

std::string CMarrunEventTarget::GetDescription() const
{
    if (m_Links.IsEmpty())
        return std::string();
    const SEventTargetLink& last = m_Links[m_Links.GetSize() - 1];
    if (m_Links.GetSize() == 1 || (last.m_Behavior->GetNameKind() & 0xFF) == 0)
        return LocalizeKey(last.m_Behavior->GetNameKey(last));

    struct SNamePart
    {
        std::string m_Key;
        uint16_t m_Kind = 0;
    };
    CQelArray<SNamePart> parts;
    SNamePart current;
    for (const SEventTargetLink& link : m_Links)
    {
        const uint16_t kind = link.m_Behavior->GetNameKind();
        if ((kind & 0xFF) != 0 && !current.m_Key.empty())
            parts.Add(current);
        else
            parts.Clear();
        current = SNamePart{link.m_Behavior->GetNameKey(link), kind};
    }
    parts.Add(current);

    std::string text;
    const std::string check = LocalizeKey("POSSESSIVE_CHECK");
    for (int32_t index = 0; index < parts.GetSize(); ++index)
    {
        if (index > 0)
        {
            if ((parts[index].m_Kind >> 8) != 0 && !check.empty())
            {
                const bool special =
                    text.size() >= check.size() && text.compare(text.size() - check.size(), check.size(), check) == 0;
                text += LocalizeKey(special ? "POSSESSIVE_SPECIAL" : "POSSESSIVE_GENERAL");
            }
            text += ' ';
        }
        text += LocalizeKey(parts[index].m_Key);
    }
    return text;
}

bool CMarrunEventTarget::CheckScopeTypes(uint64_t inputMask, const std::string* location) const
{
    bool valid = true;
    uint64_t mask = inputMask;
    for (const SEventTargetLink& link : m_Links)
    {
        const uint64_t input = link.m_Behavior->GetInputScopes();
        if (mask != 0 && input != 0 && (mask & input) == 0)
        {
            if (location && !location->empty())
                QEL_LOG_ERROR("Invalid scope types for event target link, link: %s at %s",
                              link.m_Behavior->GetKeyword(), location->c_str());
            valid = false;
        }
        mask = link.m_Behavior->GetOutputScopes();
    }
    return valid;
}

void CMarrunEventTarget::NoteUsedNames() const
{
    for (const SEventTargetLink& link : m_Links)
        link.m_Behavior->NoteUsed(link);
}

void CMarrunEventTarget::NoteNames() const
{
    if (GetOutputMask() == ScopeTypeToMask(SCOPE_TYPE_FLAG))
    {
        for (const SEventTargetLink& link : m_Links)
            link.m_Behavior->NoteDefined(link);
        return;
    }
    NoteUsedNames();
}

bool CMarrunEventTarget::IsValueTarget() const
{
    if (m_Links.IsEmpty())
        return false;
    const CMarrunLinkBehavior* last = m_Links[m_Links.GetSize() - 1].m_Behavior;
    return last->GetOutputScopes() == ScopeTypeToMask(SCOPE_TYPE_VALUE) ||
           last->GetKeywordToken() == NScriptTokens::kCompareValue;
}

uint64_t CMarrunEventTarget::GetInputMask() const
{
    return m_Links.IsEmpty() ? 0 : m_Links[0].m_Behavior->GetInputScopes();
}

uint64_t CMarrunEventTarget::GetOutputMask() const
{
    return m_Links.IsEmpty() ? 0 : m_Links[m_Links.GetSize() - 1].m_Behavior->GetOutputScopes();
}

// ---------------------------------------------------------------------------------------------------------
// Scope type names

std::string GetScopeTypeName(uint16_t type)
{
    static const char* const kNames[] = {"none", "value", "bool", "flag", "color"};
    if (type < SCOPE_TYPE_FIRST_GAME)
        return kNames[type];
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    return setup.m_GetScopeTypeName ? setup.m_GetScopeTypeName(type) : std::string();
}

std::string ScopeMaskToText(uint64_t mask)
{
    if (mask == 0)
        return "none";
    std::string text;
    for (uint16_t type = 1; type <= 64; ++type)
    {
        if ((mask & ScopeTypeToMask(type)) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += GetScopeTypeName(type);
    }
    return text;
}

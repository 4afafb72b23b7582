#include "link_registry.h"

#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "slotted_list.h"

#include <cstdio>

// ---------------------------------------------------------------------------------------------------------
// Behaviours

CMarrunLinkBehavior::CMarrunLinkBehavior(const char* keyword, bool requiresData, bool wildCard)
    : m_KeywordToken(GetOrCreateKeywordToken(keyword)), m_RequiresData(requiresData), m_WildCard(wildCard)
{
}

bool CMarrunLinkBehavior::ParseData(const char* text, SEventTargetLink& link) const
{
    return false;
}

bool CMarrunLinkBehavior::MatchesWildCard(const char* text) const
{
    return false;
}

void CMarrunLinkBehavior::ResolveStatic(SEventTargetLink& link, const std::string& location) const
{
}

std::string CMarrunLinkBehavior::GetDescription() const
{
    char key[128];
    std::snprintf(key, sizeof(key), "eventtarget_link_desc_%s", GetKeyword());
    return LocalizeKey(key);
}

const char* CMarrunLinkBehavior::GetKeyword() const
{
    return GetTokenText(m_KeywordToken).c_str();
}

// ---------------------------------------------------------------------------------------------------------
// Registry

CMarrunLinkRegistry& GetLinkRegistry()
{
    // Never destroyed: targets held by static objects may still leave the queue at exit.
    static CMarrunLinkRegistry* s_Registry = new CMarrunLinkRegistry;
    return *s_Registry;
}

bool CMarrunLinkRegistry::RegisterLinkBehavior(const CMarrunLinkBehavior* behavior)
{
    CQelArray<const CMarrunLinkBehavior*>& table = behavior->RequiresData() ? m_DataLinks : m_Links;
    const int32_t token = behavior->GetKeywordToken();
    if (token < 0)
    {
        QEL_LOG_ERROR("Link behavior without a keyword token: %d", token);
        return false;
    }
    if (token >= table.GetSize())
    {
        table.Reserve(token + 1);
        while (table.GetSize() <= token)
            table.Add(nullptr);
    }
    else if (const CMarrunLinkBehavior* replaced = table[token])
    {
        m_DuplicateTokens.Add(token);
        if (behavior->IsWildCard())
            m_WildCards.Remove(replaced);
    }
    table[token] = behavior;
    if (behavior->IsWildCard())
        m_WildCards.Add(behavior);
    return true;
}

const CMarrunLinkBehavior* CMarrunLinkRegistry::FindInTable(const CQelArray<const CMarrunLinkBehavior*>& table,
                                                            int32_t token) const
{
    return token >= 0 && token < table.GetSize() ? table[token] : nullptr;
}

SEventTargetLink CMarrunLinkRegistry::CreateLink(const std::string& part, const std::string* location, bool quiet) const
{
    const bool report = !quiet && location && !location->empty();
    const char* where = report ? location->c_str() : "";
    // An empty part ("root.") is never a link, though the number wild card would take it as 0.
    if (part.empty())
    {
        if (report)
            QEL_LOG_ERROR("Failed to find a valid event target link '%s' at '%s'", part.c_str(), where);
        return SEventTargetLink();
    }

    const size_t colon = part.find(':');
    const size_t paren = part.find('(');
    const size_t cut = colon < paren ? colon : paren;
    const bool hasData = cut != std::string::npos;
    std::string keyword = part.substr(0, cut);
    std::string data;
    if (hasData && cut == colon)
        data = part.substr(colon + 1);
    else if (hasData)
    {
        const size_t close = part.find(')', paren + 1);
        data = part.substr(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1);
    }

    const int32_t token = LookupKeywordToken(keyword.c_str());
    const CMarrunLinkBehavior* behavior = hasData ? FindInTable(m_DataLinks, token) : FindInTable(m_Links, token);
    if (!behavior)
        behavior = hasData ? FindInTable(m_Links, token) : FindInTable(m_DataLinks, token);

    SEventTargetLink link;
    if (!behavior)
    {
        for (const CMarrunLinkBehavior* wildCard : m_WildCards)
        {
            if (wildCard->MatchesWildCard(part.c_str()))
            {
                link.m_Behavior = wildCard;
                if (!wildCard->ParseData(part.c_str(), link))
                {
                    if (report)
                        QEL_LOG_ERROR("Failed to parse wild card data from string for event target link. Link: %s, "
                                      "location: %s",
                                      wildCard->GetKeyword(), where);
                    wildCard->DestroyData(link);
                    return SEventTargetLink();
                }
                return link;
            }
        }
        if (report)
            QEL_LOG_ERROR("Failed to find a valid event target link '%s' at '%s'", part.c_str(), where);
        return SEventTargetLink();
    }

    if (hasData && !behavior->RequiresData())
    {
        if (report)
            QEL_LOG_ERROR("Feeding data into an event target link that doesn't require data. Link %s, location: %s",
                          behavior->GetKeyword(), where);
        return SEventTargetLink();
    }
    if (!hasData && behavior->RequiresData())
    {
        if (report)
            QEL_LOG_ERROR("No data specified for an event target link that requires data. Link %s, location: %s",
                          behavior->GetKeyword(), where);
        return SEventTargetLink();
    }
    link.m_Behavior = behavior;
    if (behavior->RequiresData() && !behavior->ParseData(data.c_str(), link))
    {
        if (report)
            QEL_LOG_ERROR("Failed to parse data for event target link. Link: %s, location: %s", behavior->GetKeyword(),
                          where);
        behavior->DestroyData(link);
        return SEventTargetLink();
    }
    if (behavior->IsWildCard() && !behavior->ParseData(part.c_str(), link))
    {
        if (report)
            QEL_LOG_ERROR("Failed to parse wild card data from string for event target link. Link: %s, location: %s",
                          behavior->GetKeyword(), where);
        behavior->DestroyData(link);
        return SEventTargetLink();
    }
    return link;
}

void CMarrunLinkRegistry::ReportDuplicates() const
{
    // Every post-load step asks, after each reload too: a duplicate is reported once.
    for (int32_t index = m_ReportedDuplicates; index < m_DuplicateTokens.GetSize(); ++index)
        QEL_LOG_ERROR("Attempting to register a duplicate link behavior: %s. Using newest definition.",
                      GetTokenText(m_DuplicateTokens[index]).c_str());
    m_ReportedDuplicates = m_DuplicateTokens.GetSize();
}

std::string CMarrunLinkRegistry::GetDocumentation() const
{
    std::string text = "Event Target Documentation:";
    auto addMask = [&text](const char* title, uint64_t mask) {
        if (mask == 0)
            return;
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        text += title;
        text += ScopeMaskToText(mask);
    };
    for (const CQelArray<const CMarrunLinkBehavior*>* table : {&m_Links, &m_DataLinks})
    {
        for (const CMarrunLinkBehavior* behavior : *table)
        {
            if (!behavior)
                continue;
            char section[1024];
            std::snprintf(section, sizeof(section), "\n\n--------------------\n\n%s - %s", behavior->GetKeyword(),
                          behavior->GetDescription().c_str());
            text += section;
            if (behavior->IsWildCard())
                text += "\nWild Card: yes";
            if (behavior->RequiresData())
                text += "\nRequires Data: yes";
            addMask("Input Scopes: ", behavior->GetInputScopes());
            addMask("Output Scopes: ", behavior->GetOutputScopes());
        }
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Queue

void CMarrunLinkRegistry::QueueEventTarget(CMarrunEventTarget* target)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Resolved)
    {
        target->m_RegistryIndex = m_Queue.GetSize();
        m_Queue.Add(target);
        return;
    }
    for (SEventTargetLink& link : target->m_Links)
        link.m_Behavior->ResolveStatic(link, target->m_Location);
}

void CMarrunLinkRegistry::RemoveEventTarget(CMarrunEventTarget* target)
{
    if (target->GetRegistryIndex() == -1)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    RemoveSlottedEntry(m_Queue, target, target->GetRegistryIndex(),
                       [](CMarrunEventTarget* moved, int32_t slot) { moved->m_RegistryIndex = slot; });
    target->m_RegistryIndex = -1;
}

void CMarrunLinkRegistry::TransferEventTarget(CMarrunEventTarget* from, CMarrunEventTarget* to)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int32_t index = from->GetRegistryIndex();
    to->m_RegistryIndex = index;
    if (index >= 0 && index < m_Queue.GetSize() && m_Queue[index] == from)
    {
        m_Queue[index] = to;
        from->m_RegistryIndex = -1;
    }
}

void CMarrunLinkRegistry::ResolveAll()
{
    for (CMarrunEventTarget* target : m_Queue)
    {
        for (SEventTargetLink& link : target->m_Links)
            link.m_Behavior->ResolveStatic(link, target->m_Location);
        target->m_RegistryIndex = -1;
    }
    m_Queue.Clear();
    CQelArray<CMarrunEventTarget*> trimmed;
    m_Queue.Swap(trimmed);
    m_Resolved = true;
}

int32_t CMarrunLinkRegistry::GetQueueSize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Queue.GetSize();
}

CMarrunEventTarget* CMarrunLinkRegistry::GetQueuedTarget(int32_t index) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return index >= 0 && index < m_Queue.GetSize() ? m_Queue[index] : nullptr;
}

#include "saved_event_targets.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "settings/qel_script_names.h"

CSavedEventTargets::CSavedEventTargets(const CMarrunTopScope* top) : m_Top(top)
{
}

void CSavedEventTargets::AddTarget(uint16_t name, const CScopeObjectReference& reference, bool persistent,
                                   const std::string* location, bool warn)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    if (warn && !persistent && m_Top)
    {
        const SSavedEventTarget* permanent = m_Top->FindSavedEventTarget(name);
        if (permanent && permanent->m_Reference.m_Type != SCOPE_TYPE_NONE)
        {
            if (location && !location->empty())
                QEL_LOG_ERROR("Trying to add a temporary target %s with the same name as a permanent top scope "
                              "target, at %s",
                              GetScriptNameText(name).c_str(), location->c_str());
            else
                QEL_LOG_ERROR("Trying to add a temporary target %s with the same name as a permanent top scope target",
                              GetScriptNameText(name).c_str());
        }
    }
    for (SAddedEventTarget& target : m_Targets)
    {
        if (target.m_Name == name)
        {
            target.m_Reference = reference;
            target.m_Persistent = persistent;
            return;
        }
    }
    m_Targets.Add(SAddedEventTarget{name, reference, persistent});
}

void CSavedEventTargets::RemoveTarget(uint16_t name)
{
    for (int32_t index = 0; index < m_Targets.GetSize();)
    {
        if (m_Targets[index].m_Name != name)
        {
            ++index;
            continue;
        }
        const int32_t last = m_Targets.GetSize() - 1;
        if (index != last)
            m_Targets[index] = m_Targets[last];
        m_Targets.EraseAt(last);
    }
}

CScopeObjectReference CSavedEventTargets::GetTarget(uint16_t name) const
{
    for (const SAddedEventTarget& target : m_Targets)
    {
        if (target.m_Name == name)
            return target.m_Reference;
    }
    if (m_Top)
    {
        if (const SSavedEventTarget* target = m_Top->FindSavedEventTarget(name))
            return target->m_Reference;
    }
    return CScopeObjectReference();
}

CSavedEventTargets::SAddedTargetList* CSavedEventTargets::GetOrStartList(uint16_t name)
{
    for (SAddedTargetList& list : m_Lists)
    {
        if (list.m_List.m_Name == name)
            return &list;
    }
    SAddedTargetList& list = m_Lists.Emplace();
    list.m_List.m_Name = name;
    if (m_Top)
    {
        if (const CScopeObjectReferenceList* saved = m_Top->FindSavedList(name))
            list.m_List.m_Items = saved->m_Items;
    }
    return &list;
}

void CSavedEventTargets::AddToList(uint16_t name, const CScopeObjectReference& reference, bool persistent)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    SAddedTargetList* list = GetOrStartList(name);
    list->m_List.AddUnique(reference);
    list->m_Persistent = list->m_Persistent || persistent;
}

void CSavedEventTargets::RemoveFromList(uint16_t name, const CScopeObjectReference& reference, bool persistent)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    SAddedTargetList* list = GetOrStartList(name);
    RemoveScopeReference(list->m_List.m_Items, reference);
    list->m_Persistent = list->m_Persistent || persistent;
}

const CScopeObjectReferenceList* CSavedEventTargets::FindList(uint16_t name) const
{
    for (const SAddedTargetList& list : m_Lists)
    {
        if (list.m_List.m_Name == name)
            return &list.m_List;
    }
    return m_Top ? m_Top->FindSavedList(name) : nullptr;
}

void CSavedEventTargets::Commit(CMarrunTopScope& top, bool persistentOnly) const
{
    for (const SAddedEventTarget& target : m_Targets)
    {
        if (!persistentOnly || target.m_Persistent)
            top.SaveEventTarget(target.m_Name, target.m_Reference);
    }
    for (const SAddedTargetList& added : m_Lists)
    {
        if (persistentOnly && !added.m_Persistent)
            continue;
        CScopeObjectReferenceList* existing = nullptr;
        for (CScopeObjectReferenceList& list : top.GetSavedLists())
        {
            if (list.m_Name == added.m_List.m_Name)
            {
                existing = &list;
                break;
            }
        }
        if (existing)
            existing->m_Items = added.m_List.m_Items;
        else
            top.GetSavedLists().Add(added.m_List);
    }
}

void CSavedEventTargets::CommitPersistent(CMarrunTopScope& top) const
{
    Commit(top, true);
}

void CSavedEventTargets::CommitAll(CMarrunTopScope& top) const
{
    Commit(top, false);
}

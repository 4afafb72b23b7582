#include "marrun_saved_variables.h"

#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"

using namespace NScriptTokens;

// ---------------------------------------------------------------------------------------------------------
// Entries

void SIntegerFlagData::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(kFlag);
    writer.WriteString(GetScriptNameText(m_Name));
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    if (m_Days >= 0)
    {
        writer.WriteKeyToken(kTick);
        writer.WriteInt(m_Days);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }
    writer.WriteKeyToken(kData);
    CScopeObjectReferenceWriter(&m_Value).Write(writer);
}

bool SIntegerFlagData::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kData:
    {
        CScopeObjectReferenceReader valueReader(&m_Value);
        ReadValueBlock(reader, valueReader);
        return true;
    }
    case kFlag:
    {
        std::string name;
        reader.GetStringValue(name);
        m_Name = GetOrAssignScriptNameId(name);
        return true;
    }
    case kTick:
    {
        int16_t days = 0;
        reader.GetShortValue(days);
        m_Days = days;
        return true;
    }
    default: return CPersistent::ReadMember(reader, key);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Container

template <typename T>
void CQelIntegerFlagContainer<T>::Set(uint16_t name, const T& value, int16_t days)
{
    for (SIntegerFlagData& entry : m_Entries)
    {
        if (entry.m_Name == name)
        {
            entry.m_Days = days;
            entry.m_Value = value;
            return;
        }
    }
    Append(SIntegerFlagData(name, days, value));
}

template <typename T>
void CQelIntegerFlagContainer<T>::Append(const SIntegerFlagData& entry)
{
    // Grows by half of the capacity: stores are many and most stay small.
    const int32_t needed = m_Entries.GetSize() + 1;
    if (needed > m_Entries.GetCapacity())
    {
        const int32_t grown = m_Entries.GetCapacity() + m_Entries.GetCapacity() / 2;
        m_Entries.Reserve(grown > needed ? grown : needed);
    }
    m_Entries.Add(entry);
}

template <typename T>
const SIntegerFlagData* CQelIntegerFlagContainer<T>::Find(uint16_t name) const
{
    for (const SIntegerFlagData& entry : m_Entries)
    {
        if (entry.m_Name == name)
            return &entry;
    }
    return nullptr;
}

template <typename T>
void CQelIntegerFlagContainer<T>::RemoveAt(int32_t index)
{
    const int32_t last = m_Entries.GetSize() - 1;
    if (index != last)
        m_Entries[index] = m_Entries[last];
    m_Entries.EraseAt(last);
}

template <typename T>
void CQelIntegerFlagContainer<T>::Remove(uint16_t name)
{
    for (int32_t index = 0; index < m_Entries.GetSize();)
    {
        // The moved-in entry is looked at in its turn.
        if (m_Entries[index].m_Name == name)
            RemoveAt(index);
        else
            ++index;
    }
}

template <typename T>
bool CQelIntegerFlagContainer<T>::Tick()
{
    for (int32_t index = 0; index < m_Entries.GetSize();)
    {
        SIntegerFlagData& entry = m_Entries[index];
        if (entry.m_Days >= 0)
        {
            entry.m_Days = static_cast<int16_t>(entry.m_Days - 1);
            if (entry.m_Days == 0)
            {
                RemoveAt(index);
                continue;
            }
        }
        ++index;
    }
    return !m_Entries.IsEmpty();
}

template class CQelIntegerFlagContainer<CScopeObjectReference>;

// ---------------------------------------------------------------------------------------------------------
// Store

CMarrunSavedVariables::CMarrunSavedVariables() = default;

CMarrunSavedVariables::CMarrunSavedVariables(const CMarrunSavedVariables& other)
{
    *this = other;
}

CMarrunSavedVariables::~CMarrunSavedVariables() = default;

CMarrunSavedVariables& CMarrunSavedVariables::operator=(const CMarrunSavedVariables& other)
{
    if (this == &other)
        return *this;
    m_Variables.reset();
    if (other.m_Variables)
        m_Variables = std::make_unique<CQelIntegerFlagContainer<CScopeObjectReference>>(*other.m_Variables);
    m_Lists.reset();
    if (other.m_Lists)
    {
        m_Lists = std::make_unique<CLists>();
        *m_Lists = *other.m_Lists;
    }
    return *this;
}

const CScopeObjectReference& CMarrunSavedVariables::GetEmptyReference()
{
    static const CScopeObjectReference s_Empty;
    return s_Empty;
}

CQelIntegerFlagContainer<CScopeObjectReference>& CMarrunSavedVariables::GetOrCreateContainer()
{
    if (!m_Variables)
        m_Variables = std::make_unique<CQelIntegerFlagContainer<CScopeObjectReference>>();
    return *m_Variables;
}

CMarrunSavedVariables::CLists& CMarrunSavedVariables::GetOrCreateLists()
{
    if (!m_Lists)
        m_Lists = std::make_unique<CLists>();
    return *m_Lists;
}

void CMarrunSavedVariables::SetVariable(uint16_t name, const CScopeObjectReference& value, int16_t days)
{
    CQelIntegerFlagContainer<CScopeObjectReference>& container = GetOrCreateContainer();
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    container.Set(name, value, days);
}

const CScopeObjectReference& CMarrunSavedVariables::GetVariable(uint16_t name) const
{
    const SIntegerFlagData* entry = m_Variables ? m_Variables->Find(name) : nullptr;
    return entry ? entry->m_Value : GetEmptyReference();
}

bool CMarrunSavedVariables::HasVariable(uint16_t name) const
{
    return m_Variables && m_Variables->Find(name);
}

int16_t CMarrunSavedVariables::GetVariableDaysLeft(uint16_t name) const
{
    if (!m_Variables)
        return -1;
    const SIntegerFlagData* entry = m_Variables->Find(name);
    return entry ? entry->m_Days : 0;
}

void CMarrunSavedVariables::RemoveVariable(uint16_t name)
{
    if (m_Variables)
        m_Variables->Remove(name);
}

bool CMarrunSavedVariables::TickVariables()
{
    return m_Variables && m_Variables->Tick();
}

int32_t CMarrunSavedVariables::GetVariableCount() const
{
    return m_Variables ? m_Variables->GetSize() : 0;
}

int32_t CMarrunSavedVariables::GetListCount() const
{
    return m_Lists ? m_Lists->GetSize() : 0;
}

CScopeObjectReferenceList* CMarrunSavedVariables::FindList(uint16_t name)
{
    if (!m_Lists)
        return nullptr;
    for (CScopeObjectReferenceList& list : *m_Lists)
    {
        if (list.m_Name == name)
            return &list;
    }
    return nullptr;
}

void CMarrunSavedVariables::AddToVariableList(uint16_t name, const CScopeObjectReference& reference)
{
    CLists& lists = GetOrCreateLists();
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    if (CScopeObjectReferenceList* list = FindList(name))
    {
        list->AddUnique(reference);
        return;
    }
    CScopeObjectReferenceList& list = lists.Emplace();
    list.m_Name = name;
    list.m_Items.Add(reference);
}

void CMarrunSavedVariables::RemoveFromVariableList(uint16_t name, const CScopeObjectReference& reference)
{
    CScopeObjectReferenceList* list = FindList(name);
    if (!list)
        return;
    RemoveScopeReference(list->m_Items, reference);
    if (list->m_Items.IsEmpty())
        m_Lists->EraseAt(static_cast<int32_t>(list - m_Lists->GetData()));
}

void CMarrunSavedVariables::ClearVariableList(uint16_t name)
{
    if (const CScopeObjectReferenceList* list = FindList(name))
        m_Lists->EraseAt(static_cast<int32_t>(list - m_Lists->GetData()));
}

bool CMarrunSavedVariables::IsTargetInVariableList(uint16_t name, const CScopeObjectReference& reference) const
{
    const CScopeObjectReferenceList* list = FindVariableList(name);
    return list && list->Contains(reference);
}

const CScopeObjectReferenceList* CMarrunSavedVariables::FindVariableList(uint16_t name) const
{
    return const_cast<CMarrunSavedVariables*>(this)->FindList(name);
}

void CMarrunSavedVariables::WriteMembers(CWriter& writer) const
{
    if (m_Variables && m_Variables->GetSize() > 0)
    {
        writer.WriteKeyToken(kData);
        writer.OpenInlineBlock();
        for (const SIntegerFlagData& entry : m_Variables->GetEntries())
        {
            entry.Write(writer);
            writer.WriteToken(SCRIPT_TOKEN_SPACE);
        }
        writer.CloseInlineBlock();
    }
    if (m_Lists && m_Lists->GetSize() > 0)
    {
        writer.WriteKeyToken(kList);
        writer.OpenInlineBlock();
        for (const CScopeObjectReferenceList& list : *m_Lists)
        {
            list.Write(writer);
            writer.WriteToken(SCRIPT_TOKEN_SPACE);
        }
        writer.CloseInlineBlock();
    }
}

bool CMarrunSavedVariables::ReadMember(CReader& reader, int32_t key)
{
    if (key == kData)
    {
        CQelIntegerFlagContainer<CScopeObjectReference>& container = GetOrCreateContainer();
        ReadAnonymousBlocks(reader, [&container](CReader& blockReader) {
            SIntegerFlagData entry;
            entry.Read(blockReader);
            // A save is taken as it is: two entries of one name both stay. A name that got no id (a full name
            // table) is dropped rather than stored under the id that means none.
            if (entry.m_Name != SCRIPT_NAME_ID_NONE)
                container.Append(entry);
        });
        return true;
    }
    if (key == kList)
    {
        CLists& lists = GetOrCreateLists();
        ReadAnonymousBlocks(reader, [&lists](CReader& blockReader) {
            CScopeObjectReferenceList list;
            list.Read(blockReader);
            lists.Add(std::move(list));
        });
        return true;
    }
    return CPersistent::ReadMember(reader, key);
}

std::string GetVariableStoreName(int32_t kind, const CScopeObjectReference& scope)
{
    switch (static_cast<EVariableStoreKind>(kind))
    {
    case EVariableStoreKind::Scope: return GetScopeValueText(scope);
    case EVariableStoreKind::Local: return "Local";
    case EVariableStoreKind::Global: return "Global";
    }
    return "Error";
}

CMarrunSavedVariables* FindVariableStoreInContext(int32_t kind, const SScopeContext& context)
{
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    switch (static_cast<EVariableStoreKind>(kind))
    {
    case EVariableStoreKind::Scope:
    {
        const CScopeObjectReference scope = context.m_Current ? context.m_Current->m_Scope : CScopeObjectReference();
        return setup.m_GetScopeVariables ? setup.m_GetScopeVariables(scope) : nullptr;
    }
    case EVariableStoreKind::Local:
        return context.m_Top ? &const_cast<CMarrunTopScope*>(context.m_Top)->GetVariables() : nullptr;
    case EVariableStoreKind::Global: return setup.m_GetGlobalVariables ? setup.m_GetGlobalVariables() : nullptr;
    }
    return nullptr;
}

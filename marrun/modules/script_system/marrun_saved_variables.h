// Script variables kept on scope objects, on top scopes (local) and by the game (global): named references that may
// expire after a number of days, and named lists of references.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"
#include "script_scope.h"

#include <cstdint>
#include <memory>
#include <string>

// One variable: a script name id, the days it has left (negative: never expires) and its value.
struct SIntegerFlagData : public CPersistent
{
    SIntegerFlagData() = default;
    SIntegerFlagData(uint16_t name, int16_t days, const CScopeObjectReference& value)
        : m_Name(name), m_Days(days), m_Value(value)
    {
    }
    SIntegerFlagData(const SIntegerFlagData&) = default;
    SIntegerFlagData& operator=(const SIntegerFlagData&) = default;

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    uint16_t m_Name = 0;
    int16_t m_Days = -1;
    CScopeObjectReference m_Value;
};

// The variables of one store in insertion order. Setting keeps names unique; a save read in may hold a name twice.
template <typename T>
class CQelIntegerFlagContainer : public CPersistent
{
    static_assert(std::is_same_v<T, CScopeObjectReference>, "variables hold scope references");

public:
    // The first entry of the name takes days and value, else a new entry is appended.
    void Set(uint16_t name, const T& value, int16_t days);
    // The first entry of the name, or null.
    const SIntegerFlagData* Find(uint16_t name) const;
    // Every entry of the name; the last entry moves into each freed place.
    void Remove(uint16_t name);
    // The daily countdown; whether entries remain.
    bool Tick();
    // Appends without looking for the name, as a save is read.
    void Append(const SIntegerFlagData& entry);

    int32_t GetSize() const { return m_Entries.GetSize(); }
    const CQelArray<SIntegerFlagData>& GetEntries() const { return m_Entries; }

private:
    // Removes the entry at the index by moving the last one into its place.
    void RemoveAt(int32_t index);

    CQelArray<SIntegerFlagData> m_Entries;
};

// The variables and variable lists of one store. Both parts are made on first use, so a store that never gets a
// variable costs two null pointers.
class CMarrunSavedVariables : public CPersistent
{
public:
    CMarrunSavedVariables();
    CMarrunSavedVariables(const CMarrunSavedVariables& other);
    // Deep.
    CMarrunSavedVariables& operator=(const CMarrunSavedVariables& other);
    ~CMarrunSavedVariables() override;

    // Nothing is stored under SCRIPT_NAME_ID_NONE.
    void SetVariable(uint16_t name, const CScopeObjectReference& value, int16_t days);
    // The first variable of the name, else one shared empty reference (absence shows by its address too).
    const CScopeObjectReference& GetVariable(uint16_t name) const;
    bool HasVariable(uint16_t name) const;
    // -1 without any variable container, 0 for a missing variable, else the days left.
    int16_t GetVariableDaysLeft(uint16_t name) const;
    void RemoveVariable(uint16_t name);
    // The daily countdown; whether variables remain. A store without variables is skipped.
    bool TickVariables();

    void AddToVariableList(uint16_t name, const CScopeObjectReference& reference);
    // An emptied list leaves the store.
    void RemoveFromVariableList(uint16_t name, const CScopeObjectReference& reference);
    // The list leaves the store; the other lists keep their order.
    void ClearVariableList(uint16_t name);
    bool IsTargetInVariableList(uint16_t name, const CScopeObjectReference& reference) const;
    const CScopeObjectReferenceList* FindVariableList(uint16_t name) const;

    // The shared empty reference of GetVariable.
    static const CScopeObjectReference& GetEmptyReference();

    bool HasContainer() const { return m_Variables != nullptr; }
    int32_t GetVariableCount() const;
    int32_t GetListCount() const;
    const CQelIntegerFlagContainer<CScopeObjectReference>* GetContainer() const { return m_Variables.get(); }
    // The list at an index below GetListCount, in store order.
    const CScopeObjectReferenceList& GetListAt(int32_t index) const { return (*m_Lists)[index]; }

    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

private:
    using CLists = CQelInlineBufArray<CScopeObjectReferenceList, 4>;

    CQelIntegerFlagContainer<CScopeObjectReference>& GetOrCreateContainer();
    CLists& GetOrCreateLists();
    CScopeObjectReferenceList* FindList(uint16_t name);

    std::unique_ptr<CQelIntegerFlagContainer<CScopeObjectReference>> m_Variables;
    std::unique_ptr<CLists> m_Lists;
};

// Store kinds of the variable triggers and effects.
enum class EVariableStoreKind : int32_t
{
    Scope = 0,
    Local = 1,
    Global = 2,
};

// The name of a store in tooltips and errors: the scope's display text, "Local", "Global" or "Error".
std::string GetVariableStoreName(int32_t kind, const CScopeObjectReference& scope);

// The store of a kind in a context: the current scope's object's variables (the game's hook), the top scope's local
// variables, or the global variables; null when the object keeps none, there is no top scope or no global store.
// The local variables belong to the running top scope, which effects change; contexts carry it const for the
// triggers that only read it.
CMarrunSavedVariables* FindVariableStoreInContext(int32_t kind, const SScopeContext& context);

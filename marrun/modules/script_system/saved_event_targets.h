// The scopes and lists that one execution saves under names while it runs. They are visible to the rest of the
// execution without changing the top scope being evaluated, and are dropped at its end or committed into a top
// scope.
#pragma once

#include "containers/qel_array.h"
#include "script_scope.h"

#include <cstdint>
#include <string>

class CMarrunTopScope;

// Lives on the stack for one execution; keeps 8 targets and 8 lists in place before it allocates.
class CSavedEventTargets
{
public:
    struct SAddedEventTarget
    {
        uint16_t m_Name = 0;
        CScopeObjectReference m_Reference;
        bool m_Persistent = false;
    };

    struct SAddedTargetList
    {
        CScopeObjectReferenceList m_List;
        bool m_Persistent = false;
    };

    // The top scope's targets and lists are the layer below this one's; it may be null.
    explicit CSavedEventTargets(const CMarrunTopScope* top);
    CSavedEventTargets(const CSavedEventTargets&) = delete;
    CSavedEventTargets& operator=(const CSavedEventTargets&) = delete;

    // With warn, a temporary save that hides a permanent target of the top scope is logged, at the location when
    // one is given. Nothing is saved under SCRIPT_NAME_ID_NONE.
    void AddTarget(uint16_t name, const CScopeObjectReference& reference, bool persistent,
                   const std::string* location = nullptr, bool warn = true);
    // Every added target of the name; the top scope's own stay.
    void RemoveTarget(uint16_t name);
    // The added target of the name, else the top scope's, else the empty reference.
    CScopeObjectReference GetTarget(uint16_t name) const;
    // A list changed here starts as a copy of the top scope's list of the name. A list once persistent stays so.
    void AddToList(uint16_t name, const CScopeObjectReference& reference, bool persistent);
    void RemoveFromList(uint16_t name, const CScopeObjectReference& reference, bool persistent);
    // The added list of the name, else the top scope's, else null.
    const CScopeObjectReferenceList* FindList(uint16_t name) const;

    // Copy the persistent (or all) added targets and lists into a top scope; this scratch stays as it is.
    void CommitPersistent(CMarrunTopScope& top) const;
    void CommitAll(CMarrunTopScope& top) const;

    const CMarrunTopScope* GetTop() const { return m_Top; }
    const CQelArray<SAddedEventTarget>& GetAddedTargets() const { return m_Targets; }
    const CQelArray<SAddedTargetList>& GetAddedLists() const { return m_Lists; }

private:
    SAddedTargetList* GetOrStartList(uint16_t name);
    void Commit(CMarrunTopScope& top, bool persistentOnly) const;

    CQelInlineBufArray<SAddedEventTarget, 8> m_Targets;
    CQelInlineBufArray<SAddedTargetList, 8> m_Lists;
    const CMarrunTopScope* m_Top;
};

// The root object of one script execution: the scope it starts in, the chain of earlier roots, the random seed, the
// scopes and lists saved under names, and the local variables. Events, on-actions, decisions and the interface
// keep, copy, order and save top scopes.
#pragma once

#include "containers/qel_array.h"
#include "marrun_saved_variables.h"
#include "parser/persistent.h"
#include "script_scope.h"

#include <cstdint>
#include <string>

class CFixedPoint;

// The from chain: root.m_From points at m_Froms[0] and m_Froms[i].m_From at m_Froms[i + 1]. The pointers point
// into the object's own array, so a top scope is only ever copied, moved or read through its own operations, which
// link the chain again.
class CMarrunTopScope : public CPersistent
{
public:
    CMarrunTopScope();
    CMarrunTopScope(const CMarrunTopScope& other);
    CMarrunTopScope(CMarrunTopScope&& other);
    CMarrunTopScope& operator=(const CMarrunTopScope& other)
    {
        CopyAssign(other);
        return *this;
    }
    CMarrunTopScope& operator=(CMarrunTopScope&& other)
    {
        MoveAssign(other);
        return *this;
    }
    ~CMarrunTopScope() override;

    void CopyAssign(const CMarrunTopScope& other);
    // Takes the source's froms and lists; the source keeps its root, seed, targets and variables.
    void MoveAssign(CMarrunTopScope& other);

    // Makes this (empty) top scope the one of an event fired from inside source's execution while it runs in
    // scope: the source's root becomes the first from. The seed stays for the caller to draw.
    void MakeChainedScope(const CMarrunTopScope& source, const CEventScope& scope);

    // Names that cannot get an id (a full name table) save nothing.
    void SaveEventTarget(const std::string& name, const CScopeObjectReference& reference);
    void SaveEventTarget(uint16_t name, const CScopeObjectReference& reference);
    void AddToSavedList(uint16_t name, const CScopeObjectReference& reference);
    // The saved target or list of the name; null when there is none.
    const SSavedEventTarget* FindSavedEventTarget(uint16_t name) const;
    const CScopeObjectReferenceList* FindSavedList(uint16_t name) const;

    // Strict order of pending events: root identity, target count, list count, target identities, seed.
    static bool Less(const CMarrunTopScope& left, const CMarrunTopScope& right);
    std::string GetDebugText() const;
    // A named script value evaluated in this top scope; 0, logged, when it does not exist.
    CFixedPoint EvaluateNamedValue(const std::string& name) const;
    // The name of the flag a saved target holds; empty, logged, when it holds none.
    std::string GetFlagName(const std::string& targetName) const;

    void WriteMembers(CWriter& writer) const override;
    // Links the chain again whatever the block held.
    bool Read(CReader& reader) override;
    bool ReadMember(CReader& reader, int32_t key) override;
    void AfterRead() override;

    void SetRoot(const CScopeObjectReference& root) { m_Root.m_Scope = root; }
    const CEventScope& GetRoot() const { return m_Root; }
    // Appends an earlier root at the end of the chain.
    void AddFrom(const CScopeObjectReference& from);
    const CQelArray<CEventScope>& GetFroms() const { return m_Froms; }
    int32_t GetSeed() const { return m_Seed; }
    void SetSeed(int32_t seed) { m_Seed = seed; }
    const CQelArray<SSavedEventTarget>& GetSavedEventTargets() const { return m_SavedEventTargets; }
    const CQelArray<CScopeObjectReferenceList>& GetSavedLists() const { return m_SavedLists; }
    CQelArray<CScopeObjectReferenceList>& GetSavedLists() { return m_SavedLists; }
    const CMarrunSavedVariables& GetVariables() const { return m_Variables; }
    CMarrunSavedVariables& GetVariables() { return m_Variables; }

private:
    void Relink();

    CEventScope m_Root;
    CQelArray<CEventScope> m_Froms;
    int32_t m_Seed = 0;
    CQelInlineBufArray<SSavedEventTarget, 8> m_SavedEventTargets;
    CQelArray<CScopeObjectReferenceList> m_SavedLists;
    CMarrunSavedVariables m_Variables;
};

// Installed by the database of named script values: evaluates the named value in the top scope, or answers false
// when no value has that name.
using TNamedValueEvaluator = bool (*)(const std::string& name, const CMarrunTopScope& top, CFixedPoint& value);
void SetNamedValueEvaluator(TNamedValueEvaluator evaluator);

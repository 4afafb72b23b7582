// The process-wide registry of trigger keywords and of every trigger alive, which the script databases validate
// once all script files are read.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"

#include <atomic>
#include <cstdint>
#include <string>

class CMarrunEventTarget;
class CMarrunTrigger;
class CReader;
class CTriggerEntryBase;
struct CScopeObjectReference;

// Makers of the trigger kinds that a block's statements can name besides keywords, installed by the code that
// builds those kinds; a maker answers null when the statement is not its kind.
struct STriggerChildMakers
{
    // A comparison of the key's link chain with the value ("scope:a = scope:b").
    CMarrunTrigger* (*m_MakeComparison)(const CMarrunEventTarget& key, CReader& reader) = nullptr;
    // The use of a scripted trigger template named by the key.
    CMarrunTrigger* (*m_MakeScripted)(CReader& reader, const char* key) = nullptr;
    // A list keyword made of a prefix and the name of a scripted list.
    CMarrunTrigger* (*m_MakeScriptedList)(CReader& reader, const char* key, uint16_t scopeType) = nullptr;
};

class CTriggerRegistry
{
public:
    CTriggerRegistry();
    ~CTriggerRegistry();
    CTriggerRegistry(const CTriggerRegistry&) = delete;
    CTriggerRegistry& operator=(const CTriggerRegistry&) = delete;

    // Takes the entry. A keyword registered again keeps the newest entry and is noted for ReportDuplicateTokens.
    void RegisterTriggerByToken(int32_t token, CTriggerEntryBase* entry);
    // Null for a token without an entry.
    CMarrunTrigger* CreateTrigger(int32_t token) const;
    CMarrunTrigger* CreateValueTrigger(int32_t token) const;
    bool HasTrigger(int32_t token) const;

    // After all script files are read: Resolve and PostValidate on every live trigger, then the game's hook; the
    // live list is emptied (triggers made later are listed again).
    void ValidateAll();
    void ReportDuplicateTokens() const;
    bool IsValidated() const { return m_Validated; }
    // The text of "triggers.log".
    std::string WriteDocumentation() const;
    // The display text of a scope value in the tooltips of comparisons.
    std::string GetScopeValueDisplayText(const CScopeObjectReference& value) const;

    // The live list; every operation on it takes the list's spin lock.
    void AddLive(CMarrunTrigger* trigger);
    void RemoveLive(CMarrunTrigger* trigger);
    void TransferLive(CMarrunTrigger* from, CMarrunTrigger* to);
    int32_t GetLiveCount() const;
    // A copy of the list, for checks.
    CQelArray<CMarrunTrigger*> GetLiveTriggers() const;

    STriggerChildMakers& GetChildMakers() { return m_ChildMakers; }
    const STriggerChildMakers& GetChildMakers() const { return m_ChildMakers; }

private:
    CQelUnorderedMap<int32_t, CTriggerEntryBase*> m_Keywords;
    CQelArray<int32_t> m_DuplicateTokens;
    CQelArray<CMarrunTrigger*> m_Live;
    mutable std::atomic<uint32_t> m_LiveLock{0};
    bool m_Validated = false;
    STriggerChildMakers m_ChildMakers;
};

// Made by the first registration, never destroyed.
CTriggerRegistry& GetTriggerRegistry();
// Null while no trigger is registered.
CTriggerRegistry* FindTriggerRegistry();
// Registers a keyword, making its token when missing.
bool RegisterTrigger(const char* keyword, CTriggerEntryBase* entry);
// Writes the trigger documentation to "logs/triggers.log" in the user folder; false when it cannot be written.
bool WriteTriggerDocumentationFile();

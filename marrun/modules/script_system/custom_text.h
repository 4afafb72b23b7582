// Customizable localisation: named types of "common/customizable_localization" whose text depends on the scope it
// is shown for. A type holds entries, each a localisation key with a condition, an optional weight and a fallback
// mark; the first entry that holds (or, for random types, one of those that hold, weighted) gives the text.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "marrun_trigger.h"
#include "mean_time_to_happen.h"
#include "parser/persistent.h"
#include "qel_deterministic_random.h"

#include <cstdint>
#include <memory>
#include <string>

class CMarrunCustomTextEntry : public CPersistent
{
public:
    explicit CMarrunCustomTextEntry(uint16_t scopeType) : m_ScopeType(scopeType) {}
    // Entries move with their array; the weight multiplier moves, it is not copied.
    CMarrunCustomTextEntry(CMarrunCustomTextEntry&& other) = default;
    CMarrunCustomTextEntry& operator=(CMarrunCustomTextEntry&& other) = default;
    CMarrunCustomTextEntry(const CMarrunCustomTextEntry&) = delete;
    CMarrunCustomTextEntry& operator=(const CMarrunCustomTextEntry&) = delete;

    bool ReadMember(CReader& reader, int32_t key) override;

    uint16_t GetScopeType() const { return m_ScopeType; }
    const std::string& GetKey() const { return m_Key; }
    const CAndTrigger& GetCondition() const { return m_Condition; }
    bool IsFallback() const { return m_Fallback; }
    const CMarrunMeanTimeToHappen* GetWeightMultiplier() const { return m_WeightMultiplier.get(); }
    // 1.000, or the weight multiplier's value for the top scope.
    CFixedPoint GetWeight(const CMarrunTopScope& top) const;

private:
    uint16_t m_ScopeType;
    std::string m_Key;
    CAndTrigger m_Condition;
    bool m_Fallback = false;
    std::unique_ptr<CMarrunMeanTimeToHappen> m_WeightMultiplier;
};

class CMarrunCustomTextType : public TGameDatabaseObject<CMarrunCustomTextType>, public CPersistent
{
public:
    bool ReadMember(CReader& reader, int32_t key) override;
    // A type without a scope type is reported with its first line.
    void Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine) override;

    uint16_t GetScopeType() const { return m_ScopeType; }
    const CQelArray<CMarrunCustomTextEntry>& GetEntries() const { return m_Entries; }
    bool IsRandomValid() const { return m_RandomValid; }

private:
    uint16_t m_ScopeType = 0;
    CQelArray<CMarrunCustomTextEntry> m_Entries;
    bool m_RandomValid = false;
};

class CMarrunCustomTextDatabase : public TSingleObjectGameDatabase<CMarrunCustomTextDatabase, CMarrunCustomTextType>
{
public:
    CMarrunCustomTextDatabase();
};

// Null before the database list created it.
CMarrunCustomTextDatabase* GetCustomTextDatabase();
void CreateCustomTextDatabase();
void DestroyCustomTextDatabase();

// The localisation key of the entry the type chooses for the top scope; empty when no entry fits.
std::string SelectCustomTextEntry(const CMarrunCustomTextType& type, const CMarrunTopScope& top);
// The text of the type named by the key for the top scope, localised with "SCOPE" and "ROOT"; empty when the key
// names no type of that scope type.
std::string GetCustomizableLocalization(const std::string& key, const CMarrunTopScope& top, uint16_t scopeType);

// The random state of the random types' picks, shared by every thread that localises: each pick draws from it and
// advances its counter in one atomic step. The daily tick sets the counter anew.
SRandomState GetCustomTextRandomState();
void SetCustomTextRandomState(const SRandomState& state);
void ResetCustomTextRandomCounter(uint32_t counter);

#include "custom_text.h"

#include "dynamic_description.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "script_scope.h"
#include "script_system_setup.h"

#include <atomic>

namespace
{
constexpr int32_t kTokenText = 143;
constexpr int32_t kTokenType = 225;
constexpr int32_t kTokenFallback = 1309;
constexpr int32_t kTokenWeightMultiplier = 1310;
constexpr int32_t kTokenTrigger = 1311;
constexpr int32_t kTokenRandomValid = 1462;
constexpr int32_t kTokenLocalizationKey = 1464;

CMarrunCustomTextDatabase* g_CustomTexts = nullptr;
// The counter in the low word, the seed in the high word: one atomic value, so that a draw never sees a counter of
// one reset and a seed of another.
std::atomic<uint64_t> g_RandomState{0};

uint64_t PackRandomState(uint32_t counter, uint32_t seed)
{
    return (static_cast<uint64_t>(seed) << 32) | counter;
}

// One 31-bit draw; the counter advances with it.
uint32_t DrawCustomTextRandom()
{
    uint64_t state = g_RandomState.load();
    while (!g_RandomState.compare_exchange_weak(
        state, PackRandomState(static_cast<uint32_t>(state) + 1, static_cast<uint32_t>(state >> 32))))
    {
    }
    return DeterministicRandomValue(static_cast<uint32_t>(state >> 32), static_cast<uint32_t>(state));
}
}  // namespace

SRandomState GetCustomTextRandomState()
{
    const uint64_t state = g_RandomState.load();
    return SRandomState{static_cast<uint32_t>(state), static_cast<uint32_t>(state >> 32)};
}

void SetCustomTextRandomState(const SRandomState& state)
{
    g_RandomState.store(PackRandomState(state.m_Count, state.m_Seed));
}

void ResetCustomTextRandomCounter(uint32_t counter)
{
    uint64_t state = g_RandomState.load();
    while (!g_RandomState.compare_exchange_weak(state, PackRandomState(counter, static_cast<uint32_t>(state >> 32))))
    {
    }
}

// ---------------------------------------------------------------------------------------------------------
// Entries and types

bool CMarrunCustomTextEntry::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenLocalizationKey: return reader.GetStringValue(m_Key);
    case kTokenTrigger:
        m_Condition.ClearChildren();
        m_Condition.Read(reader, m_ScopeType);
        return true;
    case kTokenWeightMultiplier:
        if (m_WeightMultiplier)
            QEL_LOG_ERROR("There is more than one '%s' defined:%s", "_pWeight", reader.GetErrorPosition().c_str());
        else
            m_WeightMultiplier = std::make_unique<CMarrunMeanTimeToHappen>(0);
        return ReadValueBlock(reader, *m_WeightMultiplier);
    case kTokenFallback: return reader.GetBoolValue(m_Fallback);
    default: return CPersistent::ReadMember(reader, key);
    }
}

CFixedPoint CMarrunCustomTextEntry::GetWeight(const CMarrunTopScope& top) const
{
    return m_WeightMultiplier ? m_WeightMultiplier->Evaluate(top) : CFixedPoint::FromInt(1);
}

bool CMarrunCustomTextType::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenType: m_ScopeType = MapTypeKeywordToScopeType(reader.GetValue().m_Type, reader); return true;
    case kTokenText:
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return reader.ReportMalformedToken();
        // Texts are shown by the interface: its triggers are allowed in their conditions.
        const bool interfaceTriggers = SetInterfaceTriggersAllowed(true);
        CMarrunCustomTextEntry& entry = m_Entries.Add(CMarrunCustomTextEntry(m_ScopeType));
        entry.Read(reader);
        SetInterfaceTriggersAllowed(interfaceTriggers);
        return true;
    }
    case kTokenRandomValid: return reader.GetBoolValue(m_RandomValid);
    default: return CPersistent::ReadMember(reader, key);
    }
}

void CMarrunCustomTextType::Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine)
{
    if (m_ScopeType == 0)
        QEL_LOG_ERROR("Invalid/missing scope type for custom localization '%s', at file: '%s', line: '%d'",
                      GetKey().c_str(), fileName.c_str(), firstLine);
}

CMarrunCustomTextDatabase::CMarrunCustomTextDatabase() : TSingleObjectGameDatabase("common/customizable_localization")
{
}

CMarrunCustomTextDatabase* GetCustomTextDatabase()
{
    return g_CustomTexts;
}

void CreateCustomTextDatabase()
{
    if (!g_CustomTexts)
        g_CustomTexts = new CMarrunCustomTextDatabase();
}

void DestroyCustomTextDatabase()
{
    delete g_CustomTexts;
    g_CustomTexts = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Selection

std::string SelectCustomTextEntry(const CMarrunCustomTextType& type, const CMarrunTopScope& top)
{
    const CQelArray<CMarrunCustomTextEntry>& entries = type.GetEntries();
    CQelInlineBufArray<const CMarrunCustomTextEntry*, 16> candidates;
    CQelInlineBufArray<int64_t, 16> weights;
    const auto addCandidate = [&](const CMarrunCustomTextEntry& entry) {
        candidates.Add(&entry);
        weights.Add(entry.GetWeight(top).GetRaw());
    };
    for (const CMarrunCustomTextEntry& entry : entries)
    {
        if (!entry.GetCondition().Evaluate(top))
            continue;
        if (!type.IsRandomValid())
            return entry.GetKey();
        addCandidate(entry);
    }
    if (candidates.IsEmpty())
    {
        for (const CMarrunCustomTextEntry& entry : entries)
        {
            if (!entry.IsFallback())
                continue;
            if (!type.IsRandomValid())
                return entry.GetKey();
            addCandidate(entry);
        }
    }
    if (candidates.IsEmpty())
        return std::string();
    if (candidates.GetSize() == 1)
        return candidates[0]->GetKey();
    const uint32_t r = DrawCustomTextRandom();
    const int32_t count = candidates.GetSize();
    const int32_t index = PickWeightedIndex64(count, weights.GetData(), r, static_cast<int32_t>(r % count));
    return candidates[index]->GetKey();
}

std::string GetCustomizableLocalization(const std::string& key, const CMarrunTopScope& top, uint16_t scopeType)
{
    if (!g_CustomTexts)
        return std::string();
    const CMarrunCustomTextType* type = g_CustomTexts->GetByKey(key.c_str());
    if (!type->IsValid() || type->GetScopeType() != scopeType)
        return std::string();
    return LocalizeForTopScope(SelectCustomTextEntry(*type, top), top);
}

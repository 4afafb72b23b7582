#include "qel_telemetry_batch.h"

#include "yund_telemetry.h"

#include <cstring>

static_assert(sizeof(STelemetryPair) == 2 * YUND_TELEMETRY_TEXT_SIZE, "the send call reads pairs of 256 bytes");

void AddTelemetryEvent(STelemetryBatch& batch, const char* name)
{
    STelemetryEvent& event = batch.m_Events.emplace_back();
    event.m_Name = name ? name : "";
    std::memset(event.m_Pairs, 0, sizeof(event.m_Pairs));
    event.m_PairCount = 0;
}

void AddTelemetryEventField(STelemetryBatch& batch, const char* key, const char* value)
{
    if (batch.m_Events.empty())
        return;
    STelemetryEvent& event = batch.m_Events.back();
    if (event.m_PairCount >= YUND_TELEMETRY_MAX_PAIRS)
        return;
    STelemetryPair& pair = event.m_Pairs[event.m_PairCount];
    // Cutting on a character boundary keeps a long non-ASCII text valid in the log.
    YundMakeValidUtf8(key, pair.m_Key, sizeof(pair.m_Key));
    YundMakeValidUtf8(value, pair.m_Value, sizeof(pair.m_Value));
    ++event.m_PairCount;
}

void SendTelemetryBatch(STelemetryBatch& batch)
{
    if (batch.m_Events.empty())
        return;
    std::vector<const char*> names;
    std::vector<const char*> pairAreas;
    std::vector<int32_t> pairCounts;
    for (const STelemetryEvent& event : batch.m_Events)
    {
        names.push_back(event.m_Name.c_str());
        pairAreas.push_back(reinterpret_cast<const char*>(event.m_Pairs));
        pairCounts.push_back(event.m_PairCount);
    }
    // The result is not looked at: telemetry that fails is lost, never retried.
    Yund_TelemetrySendMulti(batch.m_OnlineHandle, names.data(), static_cast<int>(names.size()), pairAreas.data(),
                            pairCounts.data());
    batch.m_Events.clear();
}

void FlushAndFreeTelemetryBatch(STelemetryBatch& batch)
{
    SendTelemetryBatch(batch);
    batch.m_Events.clear();
    batch.m_Events.shrink_to_fit();
}

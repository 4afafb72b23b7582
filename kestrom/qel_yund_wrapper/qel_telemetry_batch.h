// Telemetry events collected by a sender and handed to the online-services layer in one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct STelemetryPair
{
    char m_Key[128];
    char m_Value[128];
};

struct STelemetryEvent
{
    std::string m_Name;
    STelemetryPair m_Pairs[12];
    int32_t m_PairCount;
};

struct STelemetryBatch
{
    explicit STelemetryBatch(uint64_t onlineHandle) : m_OnlineHandle(onlineHandle) {}

    std::vector<STelemetryEvent> m_Events;
    uint64_t m_OnlineHandle;
};

void AddTelemetryEvent(STelemetryBatch& batch, const char* name);
// Adds a pair to the last event; dropped when there is none or it is full. Texts are cut to 127 bytes on a
// character boundary.
void AddTelemetryEventField(STelemetryBatch& batch, const char* key, const char* value);
// Sends every event in one call and empties the batch for refilling.
void SendTelemetryBatch(STelemetryBatch& batch);
void FlushAndFreeTelemetryBatch(STelemetryBatch& batch);

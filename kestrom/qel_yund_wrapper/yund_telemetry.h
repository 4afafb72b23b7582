// Telemetry of the online-services layer: events are kept on this machine as JSON lines in the user folder.
#pragma once

#include <cstdint>

// The log in the write folder that takes one JSON object a line per event.
constexpr const char* YUND_TELEMETRY_LOG_PATH = "logs/telemetry.log";
constexpr int YUND_TELEMETRY_MAX_PAIRS = 12;
constexpr int YUND_TELEMETRY_TEXT_SIZE = 128;

// Writes count events. pairAreas[i] points at event i's pairs, each a key text of 128 bytes followed by a value
// text of 128 bytes; pairCounts[i] of them are used. Returns 0, or -1 when the log could not be written.
int Yund_TelemetrySendMulti(uint64_t handle, const char* const* names, int count, const char* const* pairAreas,
                            const int32_t* pairCounts);

// Switches the library's automatic standard telemetry (events it would send by itself) on or off. This layer sends
// no events of its own, so it only keeps the switch (and says so in the log the first time). Returns 0.
int Yund_AutoStandardTelemetryEnable(uint64_t handle, int enable, int flags);
bool YundIsAutoStandardTelemetryEnabled();

// The handles the last send and the last switch of the automatic telemetry were given, for the engine's checks.
uint64_t YundGetLastTelemetrySendHandle();
uint64_t YundGetLastAutoStandardTelemetryHandle();

// The text as valid UTF-8: each byte that does not belong to a well-formed character becomes '?'.
void YundMakeValidUtf8(const char* text, char* out, int outSize);

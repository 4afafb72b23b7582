// The telemetry events of the multiplayer code.
#pragma once

#include <cstdint>
#include <string>

// The online-services session the events go to; 0 without a game setup.
uint64_t GetSessionTelemetryHandle();
// "mp_save_transfer": a machine received a whole file.
void SendSaveTransferTelemetry(const std::string& serverId, int32_t machineId, uint32_t fileSize, double seconds);

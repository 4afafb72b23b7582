#include "marrun_telemetry.h"

#include "qel_context_owner.h"
#include "qel_game_setup.h"
#include "qel_telemetry_batch.h"

#include <cstdio>

uint64_t GetSessionTelemetryHandle()
{
    CQelGameSetup* setup = GetGameSetup();
    return setup ? setup->GetContextOwner().GetOnlineServicesHandle() : 0;
}

void SendSaveTransferTelemetry(const std::string& serverId, int32_t machineId, uint32_t fileSize, double seconds)
{
    char totalTime[64];
    std::snprintf(totalTime, sizeof(totalTime), "%f", seconds);
    STelemetryBatch batch(GetSessionTelemetryHandle());
    AddTelemetryEvent(batch, "mp_save_transfer");
    AddTelemetryEventField(batch, "variant", "");
    AddTelemetryEventField(batch, "mp_id", serverId.c_str());
    AddTelemetryEventField(batch, "machine_id", std::to_string(machineId).c_str());
    AddTelemetryEventField(batch, "file_size", std::to_string(fileSize).c_str());
    AddTelemetryEventField(batch, "total_time", totalTime);
    FlushAndFreeTelemetryBatch(batch);
}

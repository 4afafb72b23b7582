#include "qel_gui_debug_data.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> s_NextDefinitionId{1};
}

uint64_t AllocateGuiDefinitionId()
{
    return s_NextDefinitionId.fetch_add(1, std::memory_order_relaxed);
}

SQelGuiDebugData::SQelGuiDebugData(int32_t line, CQelPtr<SQelGuiSharedFilename> file)
    : m_Id(AllocateGuiDefinitionId()), m_Line(line), m_File(std::move(file))
{
}

const char* GetGuiDebugFileName(const SQelGuiDebugData* debugData)
{
    if (!debugData)
        return "Unknown";
    return debugData->m_File ? debugData->m_File->m_Name.c_str() : "";
}

int32_t GetGuiDebugLine(const SQelGuiDebugData* debugData)
{
    return debugData ? debugData->m_Line : 0;
}

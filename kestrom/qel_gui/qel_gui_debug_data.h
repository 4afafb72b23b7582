// Where a GUI definition stands: the shared file name of a .gui file and the per-statement debug data.
#pragma once

#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>

// The path of one .gui file, held once for every definition read from it.
struct SQelGuiSharedFilename : public CQelRefCounted
{
    explicit SQelGuiSharedFilename(std::string name) : m_Name(std::move(name)) {}

    std::string m_Name;
};

// One statement's place. The id comes from one process-wide counter and names the definition for the file model
// and the editor; widgets keep a reference to the record of their definition.
struct SQelGuiDebugData : public CQelRefCounted
{
    SQelGuiDebugData(int32_t line, CQelPtr<SQelGuiSharedFilename> file);

    uint64_t m_Id;
    int32_t m_Line;
    CQelPtr<SQelGuiSharedFilename> m_File;
};

// The next id of the process-wide counter of definitions.
uint64_t AllocateGuiDefinitionId();
// "Unknown" without debug data, the empty text without a file name.
const char* GetGuiDebugFileName(const SQelGuiDebugData* debugData);
int32_t GetGuiDebugLine(const SQelGuiDebugData* debugData);

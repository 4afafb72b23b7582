#include "game_build_info.h"

#include "game_data_checksum.inc"
#include "qel_build_revision.h"

namespace
{
struct SRevisionRow
{
    const char* m_Name;
    const char* m_LongHash;
    const char* m_ShortHash;
    const char* m_Timestamp;
    const char* m_Branch;
    int32_t m_Count;
};

// name, long hash, short hash, commit time, branch, commit count
const SRevisionRow kRevisions[] = {
#include "game_build_revisions.inc"
};
}  // namespace

void GetGameCodeRevisions(std::vector<SBuildRevision>& revisions)
{
    for (const SRevisionRow& row : kRevisions)
    {
        SBuildRevision revision;
        revision.m_Name = row.m_Name;
        revision.m_LongHash = row.m_LongHash;
        revision.m_ShortHash = row.m_ShortHash;
        revision.m_Timestamp = row.m_Timestamp;
        revision.m_Branch = row.m_Branch;
        revision.m_Revision = row.m_Count;
        revisions.push_back(revision);
    }
}

const char* GetExpectedDataChecksum(bool debugStart)
{
    return debugStart ? DRAVIK_EXPECTED_DEBUG_DATA_CHECKSUM : DRAVIK_EXPECTED_DATA_CHECKSUM;
}

// One source tree of the build, as the game setup reports it.
#pragma once

#include <cstdint>
#include <string>

struct SBuildRevision
{
    std::string m_Name;
    std::string m_LongHash;
    std::string m_ShortHash;
    std::string m_Timestamp;
    std::string m_Branch;
    int32_t m_Revision = 0;
};

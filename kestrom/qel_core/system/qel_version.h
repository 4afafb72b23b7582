// A version as content and save files write it: an optional prefix ending in 'v', two or three numbers joined by
// '.', and an optional fourth piece kept as a suffix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CVersion
{
public:
    // Appends the numbers of the text to those already held; true when two or three are then held.
    bool Parse(const std::string& text);
    bool IsValid() const { return m_Numbers.size() == 2 || m_Numbers.size() == 3; }
    // "1.4.*" for the numbers 1 and 4; "???" when not valid. Prefix and suffix are not written.
    std::string ToString() const;

    const std::string& GetPrefix() const { return m_Prefix; }
    const std::string& GetSuffix() const { return m_Suffix; }
    const std::vector<int32_t>& GetNumbers() const { return m_Numbers; }

private:
    std::string m_Prefix;
    std::string m_Suffix;
    std::vector<int32_t> m_Numbers;
};

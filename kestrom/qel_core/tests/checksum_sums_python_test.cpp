// The running checksum sums, taken in blocks, against the step-by-step rule computed by Python.
#include "files/file.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
// Reduced only above 65535, one step per byte, from the given start sums.
const char* const kPythonSums = R"(
import sys
data = open(sys.argv[1], 'rb').read()
a, b = int(sys.argv[2]), int(sys.argv[3])
for x in data:
    a += x
    if a > 65535: a -= 65535
    b += a
    if b > 65535: b -= 65535
print(a, b)
)";

bool RunPythonSums(const CScopedTempDir& folder, const std::string& name, uint32_t a, uint32_t b, uint32_t& outA,
                   uint32_t& outB)
{
    const std::string command = "python3 '" + (folder.GetPath() / "sums.py").string() + "' '" +
                                (folder.GetPath() / name).string() + "' " + std::to_string(a) + " " + std::to_string(b);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    unsigned first = 0;
    unsigned second = 0;
    const bool read = fscanf(pipe, "%u %u", &first, &second) == 2;
    const bool ok = pclose(pipe) == 0 && read;
    outA = first;
    outB = second;
    return ok;
}
}  // namespace

TEST(ChecksumSums, BlockSumsEqualTheStepRuleOfPython)
{
    struct SCase
    {
        const char* m_Name;
        std::vector<uint8_t> m_Bytes;
        uint32_t m_StartA;
        uint32_t m_StartB;
    };
    std::mt19937 generator(26);
    std::vector<uint8_t> random(70000);
    for (uint8_t& byte : random)
        byte = static_cast<uint8_t>(generator());
    std::vector<uint8_t> zerosThenOne(12000, 0);
    zerosThenOne.back() = 1;
    const std::vector<SCase> cases = {
        {"random", random, 0, 0},
        {"random_from_high_sums", random, 65535, 65534},
        // Sums that land on 65535 exactly, many times over several blocks.
        {"all_ff", std::vector<uint8_t>(5552 * 3 + 7, 0xFF), 0, 0},
        {"zeros", std::vector<uint8_t>(11111, 0), 0, 0},
        {"zeros_from_65535", std::vector<uint8_t>(6000, 0), 65535, 65535},
        {"zeros_then_one", zerosThenOne, 0, 0},
        {"one_byte", {7}, 65528, 0},
    };
    const CScopedTempDir folder("dravik_sums");
    folder.WriteFile("sums.py", kPythonSums);
    for (const SCase& c : cases)
    {
        folder.WriteFile(c.m_Name, std::string(c.m_Bytes.begin(), c.m_Bytes.end()));
        uint32_t expectedA = 0;
        uint32_t expectedB = 0;
        ASSERT_TRUE(RunPythonSums(folder, c.m_Name, c.m_StartA, c.m_StartB, expectedA, expectedB)) << c.m_Name;
        uint32_t a = c.m_StartA;
        uint32_t b = c.m_StartB;
        AddToFileChecksum(a, b, c.m_Bytes.data(), c.m_Bytes.size());
        EXPECT_EQ(a, expectedA) << c.m_Name;
        EXPECT_EQ(b, expectedB) << c.m_Name;
        // Cut in uneven pieces, the sums are the same.
        uint32_t pieceA = c.m_StartA;
        uint32_t pieceB = c.m_StartB;
        for (size_t offset = 0; offset < c.m_Bytes.size();)
        {
            const size_t piece = std::min<size_t>(c.m_Bytes.size() - offset, 1 + (offset * 7919) % 9000);
            AddToFileChecksum(pieceA, pieceB, c.m_Bytes.data() + offset, piece);
            offset += piece;
        }
        EXPECT_EQ(pieceA, expectedA) << c.m_Name;
        EXPECT_EQ(pieceB, expectedB) << c.m_Name;
    }
}

// Computes the checksum of the game data that a build ships, as the game computes it at start-up: it mounts the data
// folders beside itself as the game does, reads "checksum_manifest.txt" and hashes the files it names under the
// game's version. Writes both forms (a normal start's and a debug start's) for the game to compare with.
// Usage: dravik_data_checksum <output file>
#include "files/checksum.h"
#include "files/virtualfilesystem.h"
#include "game_version.h"
#include "thread/qel_task_pool.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
bool Compute(bool debugStart, std::string& digest, std::string& error)
{
    CChecksum checksum(kGameVersion);
    if (debugStart)
        checksum.GetDataDigest().update(kDevelopChecksumMarker,
                                        static_cast<uint32_t>(std::strlen(kDevelopChecksumMarker)));
    if (!ComputeGameChecksum(checksum, "checksum_manifest.txt", error))
        return false;
    digest = checksum.GetDataDigestText();
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "Usage: %s <output file>\n", argv[0]);
        return 2;
    }
    if (!InitVirtualFileSystem(argv[0], true))
    {
        std::fprintf(stderr, "The virtual file system could not start\n");
        return 1;
    }
    InitTaskThreads();
    std::string normal;
    std::string debug;
    std::string error;
    const bool computed = Compute(false, normal, error) && Compute(true, debug, error);
    StopTaskThreads(GetShortTaskPool(), GetShortTaskPool().GetWorkerCount());
    StopTaskThreads(GetLongTaskPool(), GetLongTaskPool().GetWorkerCount());
    VfsShutdown();
    if (!computed)
    {
        std::fprintf(stderr, "The game data checksum could not be computed: %s\n", error.c_str());
        return 1;
    }

    const std::string text = "// Made by the build from the game data; do not edit.\n"
                             "#define DRAVIK_EXPECTED_DATA_CHECKSUM \"" +
                             normal + "\"\n#define DRAVIK_EXPECTED_DEBUG_DATA_CHECKSUM \"" + debug + "\"\n";
    FILE* output = std::fopen(argv[1], "wb");
    if (!output || std::fwrite(text.data(), 1, text.size(), output) != text.size() || std::fclose(output) != 0)
    {
        std::fprintf(stderr, "Could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

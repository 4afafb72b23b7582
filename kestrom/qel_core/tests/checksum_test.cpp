#include "files/checksum.h"

#include "files/qel_md5.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "settings/qel_commandline.h"
#include "thread/qel_task_pool.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vfstest;

namespace
{
const char* const kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// Runs the work on a thread of its own and waits for it with a generous bound; a hang ends the test program,
// since the stuck thread could not be joined.
void RunBounded(const std::function<void()>& work, const char* what)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread runner([work, finished] {
        work();
        finished->set_value();
    });
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not finish\n", what);
        std::abort();
    }
    runner.join();
}

// Bytes that change from file to file and do not repeat within a file.
std::string MakeContent(int seed, size_t size)
{
    std::string content(size, '\0');
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(seed);
    for (char& byte : content)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return content;
}

class Checksum : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_SavedThreadCount = GetTaskThreadCount();
        m_Game = Folder("game");
        Mount(m_Game);
    }

    void TearDown() override
    {
        SetTaskThreadCount(m_SavedThreadCount);
        CVfsTest::TearDown();
    }

    void WriteGameFile(const std::string& path, const std::string& content) { WriteRealFile(m_Game / path, content); }

    // MD5 of the bytes as the md5sum program computes it.
    std::string Md5sum(const std::string& bytes)
    {
        const fs::path input = m_Root / "md5_input.bin";
        const fs::path output = m_Root / "md5_output.txt";
        WriteRealFile(input, bytes);
        const std::string command = "md5sum < '" + input.string() + "' > '" + output.string() + "'";
        if (!vfstest::Run({"sh", "-c", command}))
            return "<md5sum failed>";
        return ReadRealFile(output).substr(0, 32);
    }

    // What the data digest takes: every file's bytes and its path in list order, then the name.
    std::string DigestInput(const std::vector<std::string>& paths, const std::string& name)
    {
        std::string input;
        for (const std::string& path : paths)
            input += ReadRealFile(m_Game / path) + path;
        return input + name;
    }

    std::string ComputeDigest(const std::string& manifest, std::string& error)
    {
        CChecksum checksum("1.0.3");
        if (!ComputeGameChecksum(checksum, manifest, error))
            return "<failed>";
        return checksum.GetDataDigestText();
    }

    int32_t m_SavedThreadCount = 0;
    fs::path m_Game;
};

const int32_t kThreadCounts[] = {0, 3};
}  // namespace

TEST_F(Checksum, ObjectTextsBeforeAndAfterFinalizing)
{
    CChecksum checksum("1.0.3");
    EXPECT_FALSE(checksum.IsComputed());
    EXPECT_EQ(checksum.GetShortText(), "");
    EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 ()");
    EXPECT_EQ(checksum.GetVersionNumber().GetRaw(), 0);

    // Content in pieces of 1,024 bytes gives the digest of the whole.
    const std::string content = MakeContent(1, 5000);
    checksum.AddData("common/a.txt", reinterpret_cast<const uint8_t*>(content.data()), content.size());
    checksum.Finalize();
    const std::string expected = Md5sum(content + "common/a.txt");
    EXPECT_TRUE(checksum.IsComputed());
    EXPECT_EQ(checksum.GetDataDigestText(), expected);
    EXPECT_EQ(checksum.GetProgramDigestText(), kEmptyMd5);
    EXPECT_EQ(checksum.GetShortText(), expected.substr(28));
    EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 (" + expected.substr(28) + ")");
    ASSERT_EQ(checksum.GetDataDigestBytes().size(), 16u);
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(checksum.GetDataDigestBytes()[15]));
    EXPECT_EQ(std::string(hex), expected.substr(30));

    // The texts stay fixed.
    checksum.Finalize();
    EXPECT_EQ(checksum.GetDataDigestText(), expected);
}

TEST_F(Checksum, DigestIsMd5OfFilesAndPathsInListOrderThenTheName)
{
    WriteGameFile("common/a.txt", "alpha\n");
    WriteGameFile("common/b.txt", MakeContent(2, 2500));
    WriteGameFile("common/empty.txt", "");
    WriteGameFile("common/notes.md", "not listed: other extension");
    WriteGameFile("common/sub/c.txt", MakeContent(3, 1024));
    WriteGameFile("common/sub/deeper/d.txt", MakeContent(4, 300000));
    WriteGameFile("common/zeta.txt", "zeta");
    WriteGameFile("gfx/icon.bin", MakeContent(5, 77));
    WriteGameFile("gfx/trailing.", "skipped: ends in a dot");
    WriteGameFile("gfx/.svn", "skipped");
    WriteGameFile("gfx/deep/skip.bin", "not listed: below the folder");
    // Many files of different sizes, so that loading in parallel finishes them out of order.
    std::vector<std::string> many;
    for (int index = 0; index < 150; ++index)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "many/f%03d.dat", index);
        many.push_back(name);
        WriteGameFile(name, MakeContent(100 + index, static_cast<size_t>((index * 7919) % 20000)));
    }
    WriteGameFile("checksum_manifest.txt", "# game data\n"
                                           "directory\n"
                                           "name = common\n"
                                           "sub_directories = \"yes\"\n"
                                           "file_extension = \".txt\"\n"
                                           "directory\r\n"
                                           "\tname = gfx\r\n"
                                           "directory\n"
                                           "name = many\n");

    std::vector<std::string> expected = {
        "common/a.txt",    "common/b.txt", "common/empty.txt", "common/sub/c.txt", "common/sub/deeper/d.txt",
        "common/zeta.txt", "gfx/icon.bin"};
    expected.insert(expected.end(), many.begin(), many.end());
    std::vector<SChecksumDirectory> directories;
    std::string error;
    ASSERT_TRUE(ReadChecksumManifest("checksum_manifest.txt", directories, error)) << error;
    std::vector<std::string> files;
    ASSERT_TRUE(CollectChecksumFiles(directories, files, error)) << error;
    ASSERT_EQ(files, expected);

    const std::string digest = Md5sum(DigestInput(expected, "1.0.3"));
    // The application's marker comes first when it adds one.
    const std::string marker = "debug-or-develop-run";
    const std::string markedDigest = Md5sum(marker + DigestInput(expected, "1.0.3"));
    for (const int32_t threads : kThreadCounts)
    {
        SetTaskThreadCount(threads);
        CChecksum checksum("1.0.3");
        RunBounded([&] { EXPECT_TRUE(ComputeGameChecksum(checksum, "checksum_manifest.txt", error)) << error; },
                   "checksum");
        EXPECT_EQ(error, "");
        EXPECT_TRUE(checksum.IsComputed());
        EXPECT_EQ(checksum.GetDataDigestText(), digest) << threads << " threads";
        EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 (" + digest.substr(28) + ")");

        CChecksum marked("1.0.3");
        marked.GetDataDigest().update(marker.data(), static_cast<uint32_t>(marker.size()));
        RunBounded([&] { EXPECT_TRUE(ComputeGameChecksum(marked, "checksum_manifest.txt", error)) << error; },
                   "marked checksum");
        EXPECT_EQ(marked.GetDataDigestText(), markedDigest) << threads << " threads";
    }

    // One byte more or less changes the digest.
    std::string content = ReadRealFile(m_Game / "common/sub/deeper/d.txt");
    content[150000] = static_cast<char>(content[150000] ^ 1);
    WriteGameFile("common/sub/deeper/d.txt", content);
    const std::string changed = Md5sum(DigestInput(expected, "1.0.3"));
    ASSERT_NE(changed, digest);
    for (const int32_t threads : kThreadCounts)
    {
        SetTaskThreadCount(threads);
        EXPECT_EQ(ComputeDigest("checksum_manifest.txt", error), changed) << threads << " threads " << error;
    }
}

TEST_F(Checksum, PerFileLinesGoToStandardOutputAndTheDebugLog)
{
    WriteGameFile("common/a.txt", "alpha");
    WriteGameFile("common/b.txt", MakeContent(9, 3000));
    const std::vector<std::string> files = {"common/b.txt", "common/a.txt"};
    CChecksum checksum("1.0.3");
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ComputeFileChecksum(files, checksum, true, error));
    const std::string output = testing::internal::GetCapturedStdout();

    std::string expectedOutput;
    std::vector<std::string> expectedLog;
    for (const std::string& path : files)
    {
        const std::string hex = Md5sum(ReadRealFile(m_Game / path) + path);
        expectedOutput += "[Checksum Builder] " + path + ": " + hex + "\n\n";
        expectedLog.push_back(path + ": " + hex + "\n");
    }
    EXPECT_EQ(output, expectedOutput);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_DEBUG), expectedLog);
    EXPECT_EQ(checksum.GetDataDigestText(), Md5sum(DigestInput(files, "1.0.3")));

    // The whole computation logs per file when the program runs with debug_mode.
    WriteGameFile("checksum_manifest.txt", "name = common\n");
    const char* arguments[] = {"dravik", "-debug_mode"};
    ASSERT_TRUE(CreateCommandLine(2, arguments));
    m_Log.Clear();
    testing::internal::CaptureStdout();
    CChecksum debugChecksum("1.0.3");
    EXPECT_TRUE(ComputeGameChecksum(debugChecksum, "checksum_manifest.txt", error)) << error;
    const std::string debugOutput = testing::internal::GetCapturedStdout();
    DestroyCommandLine();
    EXPECT_NE(debugOutput.find("[Checksum Builder] common/a.txt: "), std::string::npos) << debugOutput;
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "common/b.txt: "), 1) << m_Log.Dump();

    // Without it nothing is written.
    m_Log.Clear();
    testing::internal::CaptureStdout();
    CChecksum quiet("1.0.3");
    EXPECT_TRUE(ComputeGameChecksum(quiet, "checksum_manifest.txt", error)) << error;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_DEBUG, "common/"), 0) << m_Log.Dump();
}

TEST_F(Checksum, ManifestGrammar)
{
    struct SBlock
    {
        const char* m_Name;
        bool m_IncludeSubfolders;
        const char* m_Extension;
    };
    struct SCase
    {
        const char* m_What;
        std::string m_Manifest;
        std::vector<SBlock> m_Blocks;  // empty: the reading fails with m_Error
        const char* m_Error;
    };
    const char* const kNoInfo = "Did not find any directory info in the -dirs file!\n";
    const char* const kBadLine = "Error while reading manifest file";
    const SCase kCases[] = {
        {"keys before the first directory line",
         "name = a\nfile_extension = .x\ndirectory\nname = b\n",
         {{"a", false, ".x"}, {"b", false, ""}},
         ""},
        {"directory lines in a row", "directory\ndirectory\nname = a\n", {{"a", false, ""}}, ""},
        {"quoted yes", "name = a\nsub_directories = \"yes\"\n", {{"a", true, ""}}, ""},
        {"capital Yes", "name = a\nsub_directories = Yes\n", {{"a", false, ""}}, ""},
        {"carriage returns and tabs",
         "\tdirectory \r\n\tname\t=\t\"common\"\r\n sub_directories =yes\r\n",
         {{"common", true, ""}},
         ""},
        {"comments and blank lines", "# name = x\n\n   \n# directory\nname = a\n", {{"a", false, ""}}, ""},
        {"last line without newline", "directory\nname = a", {{"a", false, ""}}, ""},
        {"a block without a name is dropped and the next starts afresh",
         "directory\nsub_directories = yes\nfile_extension = .x\ndirectory\nname = b\n",
         {{"b", false, ""}},
         ""},
        {"any line that begins with directory",
         "name = a\ndirectoryish\nname = b\n",
         {{"a", false, ""}, {"b", false, ""}},
         ""},
        {"the first equals sign splits", "name = a=b\n", {{"a=b", false, ""}}, ""},
        {"a lone quote stays", "name = \"\n", {{"\"", false, ""}}, ""},
        {"the last value of a key wins", "name = a\nname = b\n", {{"b", false, ""}}, ""},
        {"empty", "", {}, kNoInfo},
        {"only comments", "# nothing\n\n", {}, kNoInfo},
        {"only directory lines", "directory\ndirectory\n", {}, kNoInfo},
        {"an empty name", "name = \nsub_directories = yes\n", {}, kNoInfo},
        {"a line without equals sign", "name = a\nbogus\n", {}, kBadLine},
        {"an unknown key", "name = a\ndirectory\ncolour = red\n", {}, kBadLine},
        {"a quoted key", "name = a\n\"sub_directories\" = yes\n", {}, kBadLine},
        {"a NUL byte", std::string("name = a\0b\n", 11), {}, kBadLine},
        {"binary bytes", MakeContent(7, 4000), {}, kBadLine},
    };
    for (const SCase& testCase : kCases)
    {
        WriteGameFile("manifest.txt", testCase.m_Manifest);
        std::vector<SChecksumDirectory> directories = {{"stale", true, ".old"}};
        std::string error = "earlier\n";
        const bool read = ReadChecksumManifest("manifest.txt", directories, error);
        if (testCase.m_Blocks.empty())
        {
            EXPECT_FALSE(read) << testCase.m_What;
            EXPECT_EQ(error, std::string("earlier\n") + testCase.m_Error) << testCase.m_What;
            EXPECT_TRUE(directories.empty()) << testCase.m_What;
            continue;
        }
        EXPECT_TRUE(read) << testCase.m_What << ": " << error;
        EXPECT_EQ(error, "earlier\n") << testCase.m_What;
        ASSERT_EQ(directories.size(), testCase.m_Blocks.size()) << testCase.m_What;
        for (size_t index = 0; index < directories.size(); ++index)
        {
            EXPECT_EQ(directories[index].m_Name, testCase.m_Blocks[index].m_Name) << testCase.m_What;
            EXPECT_EQ(directories[index].m_IncludeSubfolders, testCase.m_Blocks[index].m_IncludeSubfolders)
                << testCase.m_What;
            EXPECT_EQ(directories[index].m_Extension, testCase.m_Blocks[index].m_Extension) << testCase.m_What;
        }
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "manifest.txt, line 2: expected directory, name, sub_directories or "
                                             "file_extension: bogus"),
              1)
        << m_Log.Dump();
}

TEST_F(Checksum, ManifestThatCannotBeReadFailsWithTheReason)
{
    std::vector<SChecksumDirectory> directories;
    std::string error;
    EXPECT_FALSE(ReadChecksumManifest("checksum_manifest.txt", directories, error));
    EXPECT_EQ(error, "Could not open manifest file: Could not open file: checksum_manifest.txt\n");

    // A folder in the manifest's place.
    Folder("game/folder_manifest.txt/inside");
    error.clear();
    EXPECT_FALSE(ReadChecksumManifest("folder_manifest.txt", directories, error));
    EXPECT_EQ(error, "Could not read manifest file: folder_manifest.txt: Failed to read from file\n");

    // The whole computation then hashes nothing and leaves the checksum unfinalized.
    CChecksum checksum("1.0.3");
    error.clear();
    RunBounded([&] { EXPECT_FALSE(ComputeGameChecksum(checksum, "checksum_manifest.txt", error)); }, "checksum");
    EXPECT_EQ(error, "Could not open manifest file: Could not open file: checksum_manifest.txt\n"
                     "Could not find directory info!\nCould not find all files!\n");
    EXPECT_FALSE(checksum.IsComputed());
    EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 ()");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Game checksum from checksum_manifest.txt not computed: Could not open"),
              1)
        << m_Log.Dump();

    WriteGameFile("checksum_manifest.txt", "");
    error.clear();
    EXPECT_FALSE(ComputeGameChecksum(checksum, "checksum_manifest.txt", error));
    EXPECT_EQ(error, "Did not find any directory info in the -dirs file!\n"
                     "Could not find directory info!\nCould not find all files!\n");
}

TEST_F(Checksum, MissingFoldersFailTheWholeComputation)
{
    WriteGameFile("common/a.txt", "a");
    WriteGameFile("common/b.txt", "b");
    WriteGameFile("outside/secret.txt", "s");
    const std::vector<SChecksumDirectory> directories = {
        {"common", false, ""},         {"missing", true, ""}, {"", false, ""},
        {"../game/common", false, ""}, {"comm*", false, ""},  {"common", false, "*.txt"},
        {"common/a.txt", false, ""},
    };
    std::vector<std::string> files;
    std::string error;
    EXPECT_FALSE(CollectChecksumFiles(directories, files, error));
    EXPECT_EQ(error, "Could not find missing\nCould not find \nCould not find ../game/common\nCould not find comm*\n");
    // The folders that exist are still listed; a wildcard extension matches literally.
    EXPECT_EQ(files, (std::vector<std::string>{"common/a.txt", "common/b.txt"}));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "folder common with extension \"*.txt\" gives no files"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "folder common/a.txt with extension \"\" gives no files"), 1)
        << m_Log.Dump();

    WriteGameFile("checksum_manifest.txt", "name = common\ndirectory\nname = missing\n");
    for (const int32_t threads : kThreadCounts)
    {
        SetTaskThreadCount(threads);
        CChecksum checksum("1.0.3");
        error.clear();
        RunBounded([&] { EXPECT_FALSE(ComputeGameChecksum(checksum, "checksum_manifest.txt", error)); }, "checksum");
        EXPECT_EQ(error, "Could not find missing\nCould not find all files!\nCould not find all files!\n");
        EXPECT_FALSE(checksum.IsComputed());
        EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 ()");
        // Nothing was hashed into it.
        checksum.Finalize();
        EXPECT_EQ(checksum.GetDataDigestText(), kEmptyMd5);
    }
}

TEST_F(Checksum, AListedFileThatCannotBeReadEndsWithAnErrorPromptly)
{
    // A ZIP entry whose compressed data is broken: listed like any file, but reading it fails.
    WriteRealFile(m_Root / "packed/packed/good.txt", "good");
    std::string text;
    for (int line = 0; line < 2000; ++line)
        text += "the same line again and again, " + std::to_string(line % 10) + "\n";
    WriteRealFile(m_Root / "packed/packed/broken.txt", text);
    ASSERT_TRUE(MakeZip(m_Root / "content.zip", m_Root / "packed"));
    std::string archive = ReadRealFile(m_Root / "content.zip");
    size_t offset = 0;
    bool broken = false;
    auto read16 = [&](size_t at) -> uint32_t {
        return static_cast<uint8_t>(archive[at]) | static_cast<uint32_t>(static_cast<uint8_t>(archive[at + 1])) << 8;
    };
    auto read32 = [&](size_t at) { return read16(at) | read16(at + 2) << 16; };
    while (offset + 30 <= archive.size() && read32(offset) == 0x04034b50u)
    {
        const uint32_t compressedSize = read32(offset + 18);
        const size_t nameLength = read16(offset + 26);
        const size_t dataStart = offset + 30 + nameLength + read16(offset + 28);
        if (archive.compare(offset + 30, nameLength, "packed/broken.txt") == 0)
        {
            ASSERT_EQ(read16(offset + 8), 8u) << "deflated";
            // A deflate block of the reserved type.
            for (size_t index = 0; index < compressedSize; ++index)
                archive[dataStart + index] = static_cast<char>(0xFF);
            broken = true;
        }
        offset = dataStart + compressedSize;
    }
    ASSERT_TRUE(broken);
    WriteRealFile(m_Root / "content.zip", archive);
    Mount(m_Root / "content.zip");
    WriteGameFile("checksum_manifest.txt", "name = packed\n");

    for (const int32_t threads : kThreadCounts)
    {
        SetTaskThreadCount(threads);
        CChecksum checksum("1.0.3");
        std::string error;
        bool computed = true;
        RunBounded([&] { computed = ComputeGameChecksum(checksum, "checksum_manifest.txt", error); }, "checksum");
        EXPECT_FALSE(computed) << threads << " threads";
        EXPECT_EQ(error, "Could not read packed/broken.txt\n") << threads << " threads";
        EXPECT_FALSE(checksum.IsComputed());
        EXPECT_EQ(checksum.GetDisplayText(), "1.0.3 ()");
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Checksum: could not read packed/broken.txt"), 2) << m_Log.Dump();
}

TEST_F(Checksum, FilesGoneOrReplacedAfterListingEndTheComputation)
{
    std::vector<std::string> files;
    for (int index = 0; index < 60; ++index)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "data/f%02d.bin", index);
        files.push_back(name);
        WriteGameFile(name, MakeContent(index, 5000));
    }
    fs::remove(m_Game / files[20]);
    fs::remove(m_Game / files[45]);
    fs::create_directories(m_Game / files[45]);  // a folder where a file was listed

    for (const int32_t threads : kThreadCounts)
    {
        SetTaskThreadCount(threads);
        for (const int32_t first : {0, 21})
        {
            const std::vector<std::string> list(files.begin() + first, files.end());
            const std::string& unreadable = first == 0 ? files[20] : files[45];
            // Earlier data of the caller is kept as it was.
            CChecksum checksum("1.0.3");
            checksum.GetDataDigest().update("marker", 6);
            std::string error;
            bool computed = true;
            RunBounded([&] { computed = ComputeFileChecksum(list, checksum, false, error); }, "file checksum");
            EXPECT_FALSE(computed);
            EXPECT_EQ(error, "Could not read " + unreadable + "\n") << threads << " threads";
            EXPECT_FALSE(checksum.IsComputed());
            checksum.Finalize();
            EXPECT_EQ(checksum.GetDataDigestText(), Md5sum("marker"));
        }
    }

    // The files before the first unreadable one hash as usual.
    const std::vector<std::string> readable(files.begin(), files.begin() + 20);
    CChecksum checksum("x");
    std::string error;
    EXPECT_TRUE(ComputeFileChecksum(readable, checksum, false, error)) << error;
    EXPECT_EQ(checksum.GetDataDigestText(), Md5sum(DigestInput(readable, "x")));

    // No files at all: only the name.
    CChecksum nameOnly("1.0.3");
    EXPECT_TRUE(ComputeFileChecksum({}, nameOnly, false, error));
    EXPECT_EQ(nameOnly.GetDataDigestText(), Md5sum("1.0.3"));
}

#include "containers/qel_array.h"
#include "files/file.h"
#include "files/qel_zip.h"
#include "log/qel_log.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
CQelArray<uint8_t> ToArray(const std::string& text)
{
    CQelArray<uint8_t> bytes;
    bytes.Resize(static_cast<int32_t>(text.size()));
    if (!text.empty())
    {
        std::memcpy(bytes.GetData(), text.data(), text.size());
    }
    return bytes;
}

std::string ToString(const CQelArray<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

std::string CompressibleText(size_t size)
{
    std::string text;
    text.reserve(size + 64);
    for (uint32_t line = 0; text.size() < size; ++line)
    {
        text += "province = { id = " + std::to_string(line % 977) + " owner = ROM culture = latin }\n";
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

uint16_t U16At(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t U32At(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(U16At(bytes, at)) | (static_cast<uint32_t>(U16At(bytes, at + 2)) << 16);
}

void PutU16(std::string& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, size_t at, uint32_t value)
{
    PutU16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

size_t EndRecordAt(const std::string& archive)
{
    return archive.rfind(std::string("PK\x05\x06", 4));
}

struct SEntry
{
    std::string m_Name;
    std::string m_Content;
    int32_t m_Method;
    int32_t m_Level;
};

// Writes the entries into a new archive in memory and returns its bytes.
std::string WriteArchive(const std::vector<SEntry>& entries)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
        CZipArchive archive(file);
        for (const SEntry& entry : entries)
        {
            CQelArray<uint8_t> content = ToArray(entry.m_Content);
            CMemoryFile source(&content, FILE_MODE_RAW, 0, false);
            EXPECT_TRUE(archive.AddFile(source, entry.m_Name.c_str(), entry.m_Method, entry.m_Level)) << entry.m_Name;
        }
        EXPECT_TRUE(archive.WriteCentralDirectory());
    }
    return ToString(bytes);
}

// Extracts one entry from archive bytes; false when the archive refuses.
bool ExtractFrom(const std::string& archiveBytes, const char* name, std::string& content,
                 uint64_t maxExtractSize = kZipDefaultMaxExtractSize)
{
    CQelArray<uint8_t> bytes = ToArray(archiveBytes);
    CMemoryFile file(&bytes, FILE_MODE_RAW, 0, false);
    CZipArchive archive(file);
    archive.SetMaxExtractSize(maxExtractSize);
    CQelArray<uint8_t> output;
    CMemoryFile destination(&output, FILE_MODE_RAW, 1, false);
    const bool extracted = archive.ExtractFile(destination, name);
    content = ToString(output);
    return extracted;
}

// Runs a command line in the folder; true when it exits with 0.
bool RunIn(const CScopedTempDir& folder, const std::string& command)
{
    const std::string line = "cd '" + folder.GetPath().string() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

class ZipArchiveTest : public CRecordingLoggerTest
{
protected:
    // The error lines logged since the last call.
    std::vector<std::string> TakeErrors()
    {
        const std::vector<std::string> errors = m_Log.GetTexts(LOG_KESTROM_ERROR);
        m_Log.Clear();
        return errors;
    }
};

const char* MethodName(int32_t method)
{
    return method == ZIP_METHOD_STORED ? "stored" : (method == ZIP_METHOD_DEFLATE ? "deflate" : "bzip2");
}
}  // namespace

TEST_F(ZipArchiveTest, EntriesOfEveryMethodReadBackUnchanged)
{
    const std::vector<std::string> contents = {"", "x", CompressibleText(100000), RandomBytes(70000, 7)};
    for (int32_t method : {ZIP_METHOD_STORED, ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2})
    {
        std::vector<SEntry> entries;
        for (size_t index = 0; index < contents.size(); ++index)
        {
            entries.push_back({"dir/entry" + std::to_string(index) + ".bin", contents[index], method, 5});
        }
        const std::string archive = WriteArchive(entries);
        for (const SEntry& entry : entries)
        {
            std::string content;
            EXPECT_TRUE(ExtractFrom(archive, entry.m_Name.c_str(), content)) << MethodName(method) << entry.m_Name;
            EXPECT_EQ(content, entry.m_Content) << MethodName(method) << entry.m_Name;
        }
        // The first local header was rewritten with its sizes: no data descriptor on a seekable file.
        EXPECT_EQ(U16At(archive, 6), 0) << MethodName(method);
        EXPECT_EQ(U16At(archive, 8), method) << MethodName(method);
        EXPECT_EQ(U16At(archive, 4), method == ZIP_METHOD_STORED ? 10 : (method == ZIP_METHOD_DEFLATE ? 20 : 46));
        EXPECT_EQ(archive.find(std::string("PK\x07\x08", 4)), std::string::npos) << MethodName(method);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ZipArchiveTest, EntriesLargerThanTheWorkBufferHalvesStreamThrough)
{
    // More than half the work buffer: input and output both take several pieces.
    const std::string large = CompressibleText(kZipWorkBufferSize / 2 + 1000000);
    for (int32_t method : {ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2})
    {
        const std::string archive = WriteArchive({{"large.txt", large, method, 1}});
        std::string content;
        EXPECT_TRUE(ExtractFrom(archive, "large.txt", content)) << MethodName(method);
        EXPECT_TRUE(content == large) << MethodName(method);
    }
}

// The work buffer is as large as the entries at hand need, never larger than its fixed size.
TEST_F(ZipArchiveTest, TheWorkBufferGrowsWithTheEntriesUpToItsSize)
{
    struct SCase
    {
        size_t m_Size;
        int32_t m_Method;
        int32_t m_AtMost;
    };
    const SCase kCases[] = {
        {100, ZIP_METHOD_DEFLATE, 8192},
        {100, ZIP_METHOD_STORED, kZipMinWorkBufferSize},
        {200000, ZIP_METHOD_DEFLATE, 1 << 20},
        {200000, ZIP_METHOD_BZIP2, 1 << 20},
        {static_cast<size_t>(kZipWorkBufferSize / 2 + 1000), ZIP_METHOD_STORED, kZipWorkBufferSize},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.m_Size);
        const std::string content = CompressibleText(c.m_Size);
        CQelArray<uint8_t> bytes;
        {
            CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
            CZipArchive writer(file);
            EXPECT_EQ(writer.GetWorkBufferSize(), 0);
            CQelArray<uint8_t> source = ToArray(content);
            CMemoryFile sourceFile(&source, FILE_MODE_RAW, 0, false);
            ASSERT_TRUE(writer.AddFile(sourceFile, "entry", c.m_Method, 5));
            ASSERT_TRUE(writer.WriteCentralDirectory());
            EXPECT_LE(writer.GetWorkBufferSize(), c.m_AtMost);
        }
        CMemoryFile file(&bytes, FILE_MODE_RAW, 0, false);
        CZipArchive reader(file);
        ASSERT_TRUE(reader.WasDirectoryRead());
        CQelArray<uint8_t> output;
        CMemoryFile destination(&output, FILE_MODE_RAW, 1, false);
        ASSERT_TRUE(reader.ExtractFile(destination, "entry"));
        EXPECT_TRUE(ToString(output) == content);
        EXPECT_LE(reader.GetWorkBufferSize(), c.m_AtMost);
    }
}

TEST_F(ZipArchiveTest, OurArchivesPassUnzipAndPythonZipfile)
{
    CScopedTempDir folder("dravik_zip");
    for (int32_t method : {ZIP_METHOD_STORED, ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2})
    {
        const std::string archive = WriteArchive({{"save/meta", "version = 1\n", method, 7},
                                                  {"save/gamestate", CompressibleText(300000), method, 9},
                                                  {"empty", "", method, 1}});
        const std::string name = std::string(MethodName(method)) + ".zip";
        folder.WriteFile(name, archive);
        EXPECT_TRUE(RunIn(folder, "unzip -tqq " + name)) << name;
        EXPECT_TRUE(RunIn(folder, "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                  "sys.exit(z.testzip() is not None or z.namelist() != "
                                  "[\"save/meta\", \"save/gamestate\", \"empty\"])' " +
                                      name))
            << name;
    }
}

// A file that cannot go back, as a pipe or a socket: the archive writes data descriptors.
class CForwardOnlyFile : public CMemoryFile
{
public:
    using CMemoryFile::CMemoryFile;
    bool SetPosition(int32_t) override { return false; }
};

TEST_F(ZipArchiveTest, FileThatCannotSeekBackGetsDataDescriptors)
{
    const std::string first = CompressibleText(5000);
    const std::string second = "second entry";
    CQelArray<uint8_t> bytes;
    {
        CForwardOnlyFile file(&bytes, FILE_MODE_RAW, 1, false);
        CZipArchive archive(file);
        CQelArray<uint8_t> firstContent = ToArray(first);
        CMemoryFile firstSource(&firstContent, FILE_MODE_RAW, 0, false);
        CQelArray<uint8_t> secondContent = ToArray(second);
        CMemoryFile secondSource(&secondContent, FILE_MODE_RAW, 0, false);
        ASSERT_TRUE(archive.AddFile(firstSource, "first", ZIP_METHOD_DEFLATE, 6));
        ASSERT_TRUE(archive.AddFile(secondSource, "second", ZIP_METHOD_STORED, 0));
        ASSERT_TRUE(archive.WriteCentralDirectory());
    }
    const std::string archive = ToString(bytes);
    // Local header: flag 8, CRC and sizes zero; a 16-byte descriptor follows the data.
    EXPECT_EQ(U16At(archive, 6), 8);
    EXPECT_EQ(U32At(archive, 14), 0u);
    EXPECT_EQ(U32At(archive, 18), 0u);
    EXPECT_EQ(U32At(archive, 22), 0u);
    const size_t descriptor = archive.find(std::string("PK\x07\x08", 4));
    ASSERT_NE(descriptor, std::string::npos);
    const size_t dataLength = descriptor - 30 - 5;
    EXPECT_EQ(U32At(archive, descriptor + 8), dataLength);
    EXPECT_EQ(U32At(archive, descriptor + 12), first.size());

    std::string content;
    EXPECT_TRUE(ExtractFrom(archive, "first", content));
    EXPECT_EQ(content, first);
    EXPECT_TRUE(ExtractFrom(archive, "second", content));
    EXPECT_EQ(content, second);

    CScopedTempDir folder("dravik_zip");
    folder.WriteFile("stream.zip", archive);
    EXPECT_TRUE(RunIn(folder, "unzip -tqq stream.zip"));
}

TEST_F(ZipArchiveTest, ReadsArchivesMadeByZip)
{
    CScopedTempDir folder("dravik_zip");
    const std::string text = CompressibleText(40000);
    const std::string random = RandomBytes(20000, 3);
    folder.WriteFile("text.txt", text);
    folder.WriteFile("random.bin", random);

    struct SCase
    {
        const char* m_Command;
        const char* m_Archive;
    };
    const SCase cases[] = {
        {"zip -q deflate.zip text.txt random.bin", "deflate.zip"},
        {"zip -q -0 stored.zip text.txt random.bin", "stored.zip"},
        {"zip -q -Z bzip2 bzip2.zip text.txt random.bin", "bzip2.zip"},
        {"zip -q -fd descriptors.zip text.txt random.bin", "descriptors.zip"},
        {"zip -q - text.txt random.bin | cat > streamed.zip", "streamed.zip"},
        {"printf 'A comment\\nover two lines\\n' | zip -q -z commented.zip text.txt random.bin", "commented.zip"},
    };
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(RunIn(folder, c.m_Command)) << c.m_Command;
        const std::string archive = ReadRealFile(folder.GetPath() / c.m_Archive);
        std::string content;
        EXPECT_TRUE(ExtractFrom(archive, "text.txt", content)) << c.m_Archive;
        EXPECT_TRUE(content == text) << c.m_Archive;
        EXPECT_TRUE(ExtractFrom(archive, "random.bin", content)) << c.m_Archive;
        EXPECT_TRUE(content == random) << c.m_Archive;
    }
    EXPECT_TRUE(TakeErrors().empty());

    // The streamed archive really uses descriptors, and the commented one really ends in its comment.
    const std::string streamed = ReadRealFile(folder.GetPath() / "streamed.zip");
    EXPECT_NE(streamed.find(std::string("PK\x07\x08", 4)), std::string::npos);
    const std::string commented = ReadRealFile(folder.GetPath() / "commented.zip");
    EXPECT_EQ(U16At(commented, EndRecordAt(commented) + 20), commented.size() - EndRecordAt(commented) - 22);
    EXPECT_GT(commented.size() - EndRecordAt(commented), 22u);
}

TEST_F(ZipArchiveTest, ExtractFindsTheExactNameOnly)
{
    const std::string archive = WriteArchive({{"abcd", "four", ZIP_METHOD_STORED, 0},
                                              {"abc", "three", ZIP_METHOD_DEFLATE, 5},
                                              {"ab", "two", ZIP_METHOD_BZIP2, 1}});
    struct SCase
    {
        const char* m_Name;
        bool m_Found;
        const char* m_Content;
    };
    const SCase cases[] = {
        {"abc", true, "three"}, {"abcd", true, "four"}, {"ab", true, "two"},
        {"a", false, ""},       {"abcde", false, ""},   {"", false, ""},
    };
    for (const SCase& c : cases)
    {
        std::string content;
        EXPECT_EQ(ExtractFrom(archive, c.m_Name, content), c.m_Found) << c.m_Name;
        EXPECT_EQ(content, c.m_Content) << c.m_Name;
    }
    const std::string onlyLonger = WriteArchive({{"abcd", "four", ZIP_METHOD_STORED, 0}});
    std::string content;
    EXPECT_FALSE(ExtractFrom(onlyLonger, "abc", content));
}

TEST_F(ZipArchiveTest, ReopenedArchiveTakesAThirdEntryWhereTheDirectoryWas)
{
    CQelArray<uint8_t> bytes = ToArray(
        WriteArchive({{"one", "first", ZIP_METHOD_STORED, 0}, {"two", CompressibleText(2000), ZIP_METHOD_DEFLATE, 5}}));
    const uint32_t oldDirectoryOffset = U32At(ToString(bytes), EndRecordAt(ToString(bytes)) + 16);
    {
        CMemoryFile file(&bytes, FILE_MODE_RAW, 2, false);
        CZipArchive archive(file);
        ASSERT_TRUE(archive.WasDirectoryRead());
        ASSERT_EQ(archive.GetEntryCount(), 2);
        CQelArray<uint8_t> content = ToArray("third");
        CMemoryFile source(&content, FILE_MODE_RAW, 0, false);
        ASSERT_TRUE(archive.AddFile(source, "three", ZIP_METHOD_BZIP2, 9));
        ASSERT_TRUE(archive.WriteCentralDirectory());
        ASSERT_EQ(archive.GetEntryCount(), 3);
        EXPECT_EQ(archive.GetEntry(2).m_LocalHeaderOffset, oldDirectoryOffset);
    }
    const std::string archive = ToString(bytes);
    EXPECT_EQ(U16At(archive, EndRecordAt(archive) + 10), 3);
    std::string content;
    EXPECT_TRUE(ExtractFrom(archive, "one", content));
    EXPECT_EQ(content, "first");
    EXPECT_TRUE(ExtractFrom(archive, "two", content));
    EXPECT_EQ(content, CompressibleText(2000));
    EXPECT_TRUE(ExtractFrom(archive, "three", content));
    EXPECT_EQ(content, "third");
}

TEST_F(ZipArchiveTest, NewAndForeignFilesOpenWithoutEntries)
{
    struct SCase
    {
        std::string m_Bytes;
        bool m_DirectoryRead;
        bool m_Logged;
    };
    const SCase cases[] = {
        {"", true, false},
        {"short file", true, false},
        {std::string(100, 'x'), false, true},
        // An end record followed by bytes that its comment length does not cover.
        {WriteArchive({{"a", "a", ZIP_METHOD_STORED, 0}}) + "trailing", false, true},
    };
    for (const SCase& c : cases)
    {
        CQelArray<uint8_t> bytes = ToArray(c.m_Bytes);
        CMemoryFile file(&bytes, FILE_MODE_RAW, 0, false);
        CZipArchive archive(file);
        EXPECT_EQ(archive.WasDirectoryRead(), c.m_DirectoryRead) << c.m_Bytes.size();
        EXPECT_EQ(archive.GetEntryCount(), 0);
        EXPECT_EQ(TakeErrors().empty(), !c.m_Logged) << c.m_Bytes.size();
        CQelArray<uint8_t> output;
        CMemoryFile destination(&output, FILE_MODE_RAW, 1, false);
        EXPECT_FALSE(archive.ExtractFile(destination, "a"));
    }
}

TEST_F(ZipArchiveTest, ArchiveEndingInACommentIsFound)
{
    std::string archive = WriteArchive({{"meta", "hello", ZIP_METHOD_DEFLATE, 5}});
    const std::string comment = "made by the save writer; PK\x05\x06 inside";
    PutU16(archive, EndRecordAt(archive) + 20, static_cast<uint16_t>(comment.size()));
    archive += comment;
    std::string content;
    EXPECT_TRUE(ExtractFrom(archive, "meta", content));
    EXPECT_EQ(content, "hello");

    // Adding to it keeps the comment after the new directory.
    CQelArray<uint8_t> bytes = ToArray(archive);
    {
        CMemoryFile file(&bytes, FILE_MODE_RAW, 2, false);
        CZipArchive zip(file);
        CQelArray<uint8_t> more = ToArray("more");
        CMemoryFile source(&more, FILE_MODE_RAW, 0, false);
        ASSERT_TRUE(zip.AddFile(source, "more", ZIP_METHOD_STORED, 0));
        ASSERT_TRUE(zip.WriteCentralDirectory());
    }
    const std::string updated = ToString(bytes);
    EXPECT_EQ(updated.substr(updated.size() - comment.size()), comment);
    EXPECT_TRUE(ExtractFrom(updated, "more", content));
    EXPECT_EQ(content, "more");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ZipArchiveTest, DamagedArchivesAreRefusedWithALogLine)
{
    const std::string good = WriteArchive({{"a.txt", "hello world", ZIP_METHOD_STORED, 0},
                                           {"b.txt", CompressibleText(20000), ZIP_METHOD_DEFLATE, 5},
                                           {"c.txt", CompressibleText(20000), ZIP_METHOD_BZIP2, 5}});
    const size_t end = EndRecordAt(good);
    const size_t directory = U32At(good, end + 16);
    const size_t bLocal = 30 + 5 + 11;
    const size_t bDirectory = directory + 46 + 5;
    const size_t cDirectory = bDirectory + 46 + 5;
    const size_t cLocal = U32At(good, cDirectory + 42);

    struct SCase
    {
        const char* m_What;
        std::string m_Bytes;
        const char* m_Entry;
    };
    auto patched = [&](auto change) {
        std::string bytes = good;
        change(bytes);
        return bytes;
    };
    const SCase cases[] = {
        {"cut in the end record", good.substr(0, good.size() - 1), "a.txt"},
        {"cut in half", good.substr(0, good.size() / 2), "a.txt"},
        {"directory offset past the end", patched([&](std::string& b) { PutU32(b, end + 16, 0x7FFFFFF0); }), "a.txt"},
        {"directory size past the end", patched([&](std::string& b) { PutU32(b, end + 12, 0x10000); }), "a.txt"},
        {"more entries than the directory holds", patched([&](std::string& b) {
             PutU16(b, end + 8, 40);
             PutU16(b, end + 10, 40);
         }),
         "a.txt"},
        {"name runs past the directory", patched([&](std::string& b) { PutU16(b, directory + 28, 0xFFFF); }), "a.txt"},
        {"directory signature broken", patched([&](std::string& b) { b[bDirectory] = 'X'; }), "b.txt"},
        {"local header offset past the end", patched([&](std::string& b) { PutU32(b, bDirectory + 42, 0x7FFFFFF0); }),
         "b.txt"},
        {"compressed size past the end", patched([&](std::string& b) {
             PutU32(b, bDirectory + 20, 0x7FFFFF00);
             PutU32(b, bLocal + 18, 0x7FFFFF00);
         }),
         "b.txt"},
        {"local signature broken", patched([&](std::string& b) { b[bLocal + 1] = 'X'; }), "b.txt"},
        {"local header disagrees", patched([&](std::string& b) { PutU16(b, bLocal + 8, 0); }), "b.txt"},
        {"stored data changed", patched([&](std::string& b) { b[30 + 5 + 3] ^= 0x20; }), "a.txt"},
        {"deflate data changed", patched([&](std::string& b) { b[bLocal + 30 + 5 + 40] ^= 0x55; }), "b.txt"},
        {"bzip2 data changed", patched([&](std::string& b) { b[cLocal + 30 + 5 + 60] ^= 0x55; }), "c.txt"},
        {"deflate data cut short", patched([&](std::string& b) {
             const uint32_t size = U32At(b, bDirectory + 20) / 2;
             PutU32(b, bDirectory + 20, size);
             PutU32(b, bLocal + 18, size);
         }),
         "b.txt"},
        {"unknown method", patched([&](std::string& b) {
             PutU16(b, bDirectory + 10, 14);
             PutU16(b, bLocal + 8, 14);
         }),
         "b.txt"},
    };
    for (const SCase& c : cases)
    {
        std::string content;
        EXPECT_FALSE(ExtractFrom(c.m_Bytes, c.m_Entry, content)) << c.m_What;
        EXPECT_FALSE(TakeErrors().empty()) << c.m_What;
    }
    // The untouched archive reads.
    std::string content;
    EXPECT_TRUE(ExtractFrom(good, "c.txt", content));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ZipArchiveTest, ExtractionStopsAtTheSizeLimit)
{
    const std::string zeros(4000000, '\0');
    const std::string archive = WriteArchive({{"deflate", zeros, ZIP_METHOD_DEFLATE, 9},
                                              {"bzip2", zeros, ZIP_METHOD_BZIP2, 9},
                                              {"stored", std::string(5000, 'x'), ZIP_METHOD_STORED, 0}});
    for (const char* name : {"deflate", "bzip2", "stored"})
    {
        std::string content;
        EXPECT_FALSE(ExtractFrom(archive, name, content, 1000)) << name;
        EXPECT_TRUE(content.empty()) << name;
        EXPECT_FALSE(TakeErrors().empty()) << name;
        EXPECT_TRUE(ExtractFrom(archive, name, content)) << name;
    }

    // An entry that declares fewer bytes than its data unpacks to is cut off there, not written out whole.
    std::string lying = archive;
    const size_t directory = U32At(lying, EndRecordAt(lying) + 16);
    for (size_t at : {size_t(22), directory + 24})
    {
        PutU32(lying, at, 1000);
    }
    std::string content;
    EXPECT_FALSE(ExtractFrom(lying, "deflate", content));
    EXPECT_LE(content.size(), 1000u);
    EXPECT_FALSE(TakeErrors().empty());
}

TEST_F(ZipArchiveTest, FailedAddsLeaveAUsableArchive)
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
        CZipArchive archive(file);
        CQelArray<uint8_t> content = ToArray(CompressibleText(10000));
        CMemoryFile source(&content, FILE_MODE_RAW, 0, false);
        ASSERT_TRUE(archive.AddFile(source, "kept", ZIP_METHOD_DEFLATE, 5));
        const int64_t lengthBefore = file.Length();

        // An unknown method writes nothing.
        EXPECT_FALSE(archive.AddFile(source, "lzma", 14, 5));
        EXPECT_EQ(file.Length(), lengthBefore);
        // Compression that cannot start (a level the compressors refuse) adds no entry.
        EXPECT_FALSE(archive.AddFile(source, "bad-bzip2", ZIP_METHOD_BZIP2, 10));
        EXPECT_FALSE(archive.AddFile(source, "bad-deflate", ZIP_METHOD_DEFLATE, 12));
        EXPECT_EQ(archive.GetEntryCount(), 1);
        EXPECT_FALSE(TakeErrors().empty());

        // Level 0 with bzip2 is block size 1.
        EXPECT_TRUE(archive.AddFile(source, "bzip2-level0", ZIP_METHOD_BZIP2, 0));
        EXPECT_NE(ToString(bytes).find("BZh1"), std::string::npos);
        ASSERT_TRUE(archive.WriteCentralDirectory());
    }
    const std::string archive = ToString(bytes);
    std::string content;
    EXPECT_TRUE(ExtractFrom(archive, "kept", content));
    EXPECT_TRUE(ExtractFrom(archive, "bzip2-level0", content));
    EXPECT_EQ(content, CompressibleText(10000));
    EXPECT_FALSE(ExtractFrom(archive, "bad-bzip2", content));

    CScopedTempDir folder("dravik_zip");
    folder.WriteFile("after-failures.zip", archive);
    EXPECT_TRUE(RunIn(folder, "unzip -tqq after-failures.zip"));
}

// A file that reports a length it does not hold and records where it is asked to go.
class CSizedFile : public CMemoryFile
{
public:
    CSizedFile(CQelArray<uint8_t>* bytes, int64_t length) : CMemoryFile(bytes, FILE_MODE_RAW, 0, false), m_Size(length)
    {
    }
    int64_t Length() override { return m_Size; }
    bool SetPosition(int32_t position) override
    {
        m_Positions.push_back(position);
        return false;
    }

    int64_t m_Size;
    std::vector<int32_t> m_Positions;
};

TEST_F(ZipArchiveTest, ArchivesBeyondTheSeekableSizeAreRefused)
{
    const int64_t limit = INT32_MAX;
    struct SCase
    {
        int64_t m_Length;
        bool m_Refused;
    };
    const SCase cases[] = {{limit, false}, {limit + 1, true}, {int64_t(0xF0000000), true}, {int64_t(0xFFFFFFFF), true}};
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.m_Length);
        CQelArray<uint8_t> bytes;
        CSizedFile file(&bytes, test.m_Length);
        CZipArchive archive(file);
        EXPECT_EQ(archive.GetEntryCount(), 0);
        const std::vector<std::string> errors = TakeErrors();
        ASSERT_FALSE(errors.empty());
        const bool refused = errors[0].find("larger than the 2 GiB an archive may have") != std::string::npos;
        EXPECT_EQ(refused, test.m_Refused) << errors[0];
        // Never a position that the 32-bit seek would turn negative.
        for (int32_t position : file.m_Positions)
            EXPECT_GE(position, 0);
        EXPECT_EQ(file.m_Positions.empty(), test.m_Refused);
    }
}

TEST_F(ZipArchiveTest, WritesThatDoNotFitAreFailures)
{
    // A fixed buffer takes no write past its end and does not throw: the archive must notice.
    const std::string archive = WriteArchive({{"a.txt", "hello world", ZIP_METHOD_STORED, 0}});
    CQelArray<uint8_t> archiveBytes = ToArray(archive);
    CMemoryFile file(&archiveBytes, FILE_MODE_RAW, 0, false);
    CZipArchive reader(file);
    uint8_t small[4] = {};
    CMemoryFile destination(small, sizeof(small));
    EXPECT_FALSE(reader.ExtractFile(destination, "a.txt"));
    EXPECT_FALSE(TakeErrors().empty());

    uint8_t tiny[40] = {};
    CMemoryFile tinyArchive(tiny, sizeof(tiny));
    tinyArchive.SetPosition(0);
    CZipArchive writer(tinyArchive);
    CQelArray<uint8_t> content = ToArray(CompressibleText(1000));
    CMemoryFile source(&content, FILE_MODE_RAW, 0, false);
    EXPECT_FALSE(writer.AddFile(source, "too-large", ZIP_METHOD_STORED, 0));
    EXPECT_EQ(writer.GetEntryCount(), 0);
    EXPECT_FALSE(TakeErrors().empty());
}

#include "containers/qel_array.h"
#include "files/file.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vfstest;

namespace
{
using ArchiveFile = CVfsGameAndUserTest;

std::string AsText(const CQelArray<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}
}

TEST_F(ArchiveFile, WriteStringTranslatesNewlinesOnlyInTextMode)
{
    struct SCase
    {
        int32_t mode;
        const char* text;
        std::string bytes;
    };
    const SCase cases[] = {
        {FILE_MODE_TEXT, "a\nb", "a\r\nb"},   {FILE_MODE_RAW, "a\nb", "a\nb"},      {FILE_MODE_TEXT, "", ""},
        {FILE_MODE_TEXT, "\n\n", "\r\n\r\n"}, {FILE_MODE_TEXT, "x\r\n", "x\r\r\n"},
    };
    for (const SCase& c : cases)
    {
        {
            CArchiveFile file("out/text.txt", c.mode, VFS_MODE_WRITE);
            EXPECT_NO_THROW(file.WriteString(c.text));
        }
        EXPECT_EQ(ReadRealFile(m_User / "out/text.txt"), c.bytes) << c.mode << " " << c.text;
    }
}

TEST_F(ArchiveFile, WritesReadsAndAppends)
{
    {
        CArchiveFile file("data/values.bin", FILE_MODE_RAW, VFS_MODE_WRITE);
        file.WriteInt32(1);
        file.WriteByte(0xAB);
        file.Write("xyz", 3);
        file.Write(nullptr, 0);
        EXPECT_TRUE(file.Flush());
        EXPECT_EQ(file.Tell(), 8);
    }
    const std::string expected("\x01\x00\x00\x00\xAB"
                               "xyz",
                               8);
    EXPECT_EQ(ReadRealFile(m_User / "data/values.bin"), expected);
    {
        CArchiveFile file("data/values.bin", FILE_MODE_RAW, VFS_MODE_APPEND);
        file.WriteString("!");
    }
    CArchiveFile file("data/values.bin", FILE_MODE_RAW, VFS_MODE_READ);
    EXPECT_EQ(file.Length(), 9);
    EXPECT_TRUE(file.CanRead());
    CQelArray<uint8_t> all;
    EXPECT_TRUE(file.ReadAll(all));
    EXPECT_EQ(AsText(all), expected + "!");
    EXPECT_GT(file.LastModifiedTime(), 0);

    EXPECT_TRUE(file.SetPosition(4));
    uint8_t byte = 0;
    EXPECT_TRUE(file.Read(&byte, 1));
    EXPECT_EQ(byte, 0xAB);
    file.SeekToEnd();
    EXPECT_EQ(file.Tell(), 9);
    EXPECT_FALSE(file.SetPosition(-1));
}

TEST_F(ArchiveFile, WritesToAFileOpenedForReadingThrow)
{
    WriteRealFile(m_Game / "common/x.txt", "abc");
    CArchiveFile file("common/x.txt", FILE_MODE_TEXT, VFS_MODE_READ);
    EXPECT_THROW(file.WriteString("a"), CFileException);
    EXPECT_THROW(file.WriteInt32(1), CFileException);
    EXPECT_THROW(file.WriteByte(1), CFileException);
    EXPECT_THROW(file.Write("a", 1), CFileException);
    try
    {
        file.WriteByte(1);
    }
    catch (const CFileException& exception)
    {
        EXPECT_EQ(exception.GetDescription(), "Failed writing file");
    }
    EXPECT_EQ(ReadRealFile(m_Game / "common/x.txt"), "abc");
}

TEST_F(ArchiveFile, ShortReadsThrow)
{
    WriteRealFile(m_Game / "common/x.txt", "abc");
    CArchiveFile file("common/x.txt", FILE_MODE_RAW, VFS_MODE_READ);
    char buffer[8] = {};
    EXPECT_TRUE(file.Read(buffer, 2));
    try
    {
        file.Read(buffer, 2);
        ADD_FAILURE() << "no exception";
    }
    catch (const CFileException& exception)
    {
        EXPECT_EQ(exception.GetDescription(), "Failed to read from file");
    }

    // The whole-file read takes the length from the start but reads from where the file stands.
    ASSERT_TRUE(file.Rewind());
    file.ReadChar();
    CQelArray<uint8_t> all;
    EXPECT_THROW(file.ReadAll(all), CFileException);
    ASSERT_TRUE(file.Rewind());
    EXPECT_TRUE(file.ReadAll(all));
    EXPECT_EQ(AsText(all), "abc");

    // The scoped handle reports the same short read as false.
    ScopedVfsFile scoped("common/x.txt", VFS_MODE_READ);
    ASSERT_TRUE(VfsSeek(scoped.GetHandle(), 1, 0));
    EXPECT_FALSE(scoped.ReadAll(all));
}

TEST_F(ArchiveFile, ReadsFromZipArchives)
{
    WriteRealFile(m_Root / "packed/common/z.txt", "zipped\nline");
    ASSERT_TRUE(MakeZip(m_Root / "content.zip", m_Root / "packed"));
    Mount(m_Root / "content.zip");
    CArchiveFile file("common/z.txt", FILE_MODE_TEXT, VFS_MODE_READ);
    CQelArray<uint8_t> all;
    EXPECT_TRUE(file.ReadAll(all));
    EXPECT_EQ(AsText(all), "zipped\nline");
    EXPECT_EQ(file.Checksum(-1), CMemoryFile(all.GetData(), all.GetSize()).Checksum(-1));
}

TEST_F(ArchiveFile, ReadCharEndAndRewind)
{
    WriteRealFile(m_Game / "common/x.txt", "a\nb");
    CArchiveFile file("common/x.txt", FILE_MODE_TEXT, VFS_MODE_READ);
    EXPECT_EQ(file.ReadChar(), 'a');
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.GetLine(), 1);
    file.UnreadChar();
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_EQ(file.ReadChar(), 'b');
    EXPECT_EQ(file.GetLine(), 2);
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_FALSE(file.IsGood());
    EXPECT_TRUE(file.Rewind());
    EXPECT_TRUE(file.IsGood());
    EXPECT_EQ(file.ReadChar(), 'a');
    file.ReadChar();
    file.ReadChar();
    file.ReadChar();
    EXPECT_FALSE(file.IsGood());
    EXPECT_TRUE(file.SetPosition(1));
    EXPECT_TRUE(file.IsGood());
}

TEST_F(ArchiveFile, Checksums)
{
    WriteRealFile(m_Game / "empty.txt", "");
    WriteRealFile(m_Game / "abc.txt", "abc");
    std::string big(600000, '\0');
    for (size_t index = 0; index < big.size(); ++index)
        big[index] = static_cast<char>(index * 7 + index / 300);
    WriteRealFile(m_Game / "big.bin", big);

    EXPECT_EQ(CArchiveFile("empty.txt", 0, VFS_MODE_READ).Checksum(-1), 0u);
    CArchiveFile abc("abc.txt", 0, VFS_MODE_READ);
    EXPECT_EQ(abc.Checksum(-1), 294u * 65536u + 586u);
    EXPECT_EQ(abc.Checksum(2), (97u + 98u) * 65536u + (97u + 195u));
    EXPECT_EQ(abc.Tell(), 2);

    // Blocks of 256 KiB give the same sums as one pass over memory and as a checksum sink.
    CArchiveFile bigFile("big.bin", 0, VFS_MODE_READ);
    std::vector<uint8_t> bytes(big.begin(), big.end());
    CMemoryFile memory(bytes.data(), static_cast<int32_t>(bytes.size()));
    CChecksumFile sink;
    sink.Write(bytes.data(), bytes.size());
    const uint32_t sum = bigFile.Checksum(-1);
    EXPECT_EQ(sum, memory.Checksum(-1));
    EXPECT_EQ(sum, sink.Checksum(-1));
    EXPECT_EQ(bigFile.Checksum(300000), memory.Checksum(300000));
}

TEST_F(ArchiveFile, ReadRangeInPiecesOf64KiB)
{
    std::string content(150000, 'q');
    content[70000] = 'r';
    WriteRealFile(m_Game / "range.bin", content);
    CArchiveFile file("range.bin", 0, VFS_MODE_READ);
    struct SCollected
    {
        std::vector<int32_t> counts;
        std::string bytes;
    } collected;
    const CFile::ReadRangeCallback collect = [](void* userData, const uint8_t* bytes, int32_t count) {
        auto* target = static_cast<SCollected*>(userData);
        target->counts.push_back(count);
        target->bytes.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        return false;
    };
    EXPECT_TRUE(file.ReadRange(0, -1, collect, &collected));
    EXPECT_EQ(collected.counts, std::vector<int32_t>({65536, 65536, 18928}));
    EXPECT_EQ(collected.bytes, content);

    collected = {};
    EXPECT_TRUE(file.ReadRange(69999, 70002, collect, &collected));
    EXPECT_EQ(collected.bytes, "qrq");
    EXPECT_FALSE(file.ReadRange(-5, 10, collect, &collected));
}

TEST_F(ArchiveFile, ReopenSwitchesBetweenWritingAndReading)
{
    CArchiveFile file("reopen.txt", FILE_MODE_RAW, VFS_MODE_WRITE);
    file.WriteString("one\ntwo");
    ASSERT_TRUE(file.Reopen(FILE_MODE_TEXT, VFS_MODE_READ));
    EXPECT_EQ(file.GetMode(), FILE_MODE_TEXT);
    EXPECT_EQ(file.GetAccess(), VFS_MODE_READ);
    std::string read;
    for (char c = file.ReadChar(); file.IsGood(); c = file.ReadChar())
        read += c;
    EXPECT_EQ(read, "one\ntwo");
    EXPECT_EQ(file.GetLine(), 2);

    ASSERT_TRUE(file.Reopen(FILE_MODE_TEXT, VFS_MODE_READ));
    EXPECT_EQ(file.GetLine(), 1);
    EXPECT_TRUE(file.IsGood());

    // A reopen that fails leaves the file closed: reads end at once, writes throw.
    fs::remove(m_User / "reopen.txt");
    EXPECT_FALSE(file.Reopen(FILE_MODE_TEXT, VFS_MODE_READ));
    EXPECT_FALSE(file.IsGood());
    EXPECT_EQ(file.ReadChar(), static_cast<char>(0xFF));
    EXPECT_EQ(file.Length(), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_FALSE(file.Rewind());
    EXPECT_FALSE(file.Flush());
    EXPECT_THROW(file.WriteByte(1), CFileException);
    char buffer[1];
    EXPECT_THROW(file.Read(buffer, 1), CFileException);
    EXPECT_FALSE(file.Reopen(FILE_MODE_TEXT, VFS_MODE_READ));
}

TEST_F(ArchiveFile, MissingFileThrowsOnConstruction)
{
    try
    {
        CArchiveFile file("common/missing.txt", FILE_MODE_TEXT, VFS_MODE_READ);
        ADD_FAILURE() << "no exception";
    }
    catch (const CFileException& exception)
    {
        EXPECT_EQ(exception.Describe().rfind("Exception in: ", 0), 0u);
        EXPECT_EQ(exception.GetDescription(), "Could not open file: common/missing.txt");
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not open file: common/missing.txt, error: "), 1);
    EXPECT_THROW(CArchiveFile("x.txt", FILE_MODE_TEXT, 7), CFileException);
}

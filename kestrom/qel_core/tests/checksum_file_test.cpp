#include "containers/qel_array.h"
#include "files/file.h"

#include <gtest/gtest.h>

#include <string>

TEST(ChecksumFile, KeepsRunningSumsOfEverythingWritten)
{
    CChecksumFile whole;
    whole.WriteString("abc");
    EXPECT_EQ(whole.Checksum(-1), 294u * 65536u + 586u);

    CChecksumFile pieces;
    pieces.WriteString("ab");
    pieces.Write("c", 1);
    EXPECT_EQ(pieces.Checksum(123), whole.Checksum(-1));

    CChecksumFile typed;
    typed.WriteInt32(1);
    typed.WriteByte(2);
    uint8_t bytes[] = {1, 0, 0, 0, 2};
    CMemoryFile same(bytes, 5);
    EXPECT_EQ(typed.Checksum(-1), same.Checksum(-1));
}

TEST(ChecksumFile, ReopenAndRewind)
{
    CChecksumFile file;
    EXPECT_EQ(file.GetName(), "checksum");
    EXPECT_EQ(file.GetAccess(), 1);
    EXPECT_TRUE(file.IsGood());
    file.WriteString("ab");
    const uint32_t afterAb = file.Checksum(-1);

    // Append keeps the sums.
    EXPECT_TRUE(file.Reopen(FILE_MODE_RAW, 2));
    EXPECT_EQ(file.GetAccess(), 2);
    EXPECT_EQ(file.Checksum(-1), afterAb);
    file.WriteString("c");
    EXPECT_EQ(file.Checksum(-1), 294u * 65536u + 586u);

    EXPECT_TRUE(file.Rewind());
    EXPECT_EQ(file.Checksum(-1), 0u);

    file.WriteString("x");
    EXPECT_FALSE(file.Reopen(FILE_MODE_RAW, 0));
    EXPECT_EQ(file.Checksum(-1), 0u);
    EXPECT_EQ(file.GetAccess(), 1);

    file.WriteString("x");
    EXPECT_TRUE(file.Reopen(FILE_MODE_RAW, 1));
    EXPECT_EQ(file.Checksum(-1), 0u);

    EXPECT_FALSE(file.Reopen(FILE_MODE_RAW, 5));
    EXPECT_EQ(file.GetAccess(), 1);
}

TEST(ChecksumFile, CannotBeReadOrPositioned)
{
    CChecksumFile file;
    char buffer[4];
    CQelArray<uint8_t> all;
    EXPECT_FALSE(file.Read(buffer, 1));
    EXPECT_FALSE(file.ReadAll(all));
    EXPECT_FALSE(file.CanRead());
    EXPECT_EQ(file.ReadChar(), 0);
    EXPECT_FALSE(file.SetPosition(0));
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(file.Length(), 4);
    EXPECT_EQ(file.LastModifiedTime(), 0);
}

TEST(FileException, DescribesWhereAndWhat)
{
    try
    {
        QEL_THROW_FILE_EXCEPTION("Failed writing file");
        FAIL() << "no exception";
    }
    catch (const CException& exception)
    {
        const std::string text = exception.Describe();
        EXPECT_EQ(text.rfind("Exception in: ", 0), 0u) << text;
        EXPECT_NE(text.find(__FILE__), std::string::npos) << text;
        EXPECT_NE(text.find(", line: " + std::to_string(exception.GetLine()) + ". Description: Failed writing file"),
                  std::string::npos)
            << text;
        EXPECT_NE(dynamic_cast<const CFileException*>(&exception), nullptr);
    }
}

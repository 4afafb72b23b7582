#include "delimited_file_proxy.h"

#include "containers/qel_array.h"
#include "parser/lexer.h"
#include "parser/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// A file of 1,000 bytes whose byte n is n % 251, so that every position tells itself.
class DelimitedFileProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Bytes.Resize(1000);
        for (int32_t index = 0; index < 1000; ++index)
            m_Bytes[index] = static_cast<uint8_t>(index % 251);
    }

    CQelArray<uint8_t> m_Bytes;
    CMemoryFile m_File{&m_Bytes, FILE_MODE_RAW, 2, false};
};

TEST_F(DelimitedFileProxyTest, TheWindowBoundsEveryOperation)
{
    struct SCase
    {
        const char* m_Name;
        int64_t m_Offset;
        int64_t m_Limit;
        // Run over the proxy and the file: what the proxy then reports is checked below.
        std::function<void(CDelimitedFileProxy&, CMemoryFile&)> m_Action;
        int64_t m_Length;
        int64_t m_Tell;
        bool m_Good;
        // Where the file stands afterwards.
        int64_t m_FileTell;
    };
    const SCase kCases[] = {
        {"reads up to the limit", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             for (int32_t index = 0; index < 100; ++index)
                 ASSERT_EQ(static_cast<uint8_t>(proxy.ReadChar()), (24 + index) % 251) << index;
             ASSERT_TRUE(proxy.IsGood());
         },
         100, 100, true, 124},
        {"the next character is the end", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             for (int32_t index = 0; index < 100; ++index)
                 proxy.ReadChar();
             EXPECT_EQ(static_cast<uint8_t>(proxy.ReadChar()), 0xFF);
             // Given back, the end comes again rather than the window's last byte.
             proxy.UnreadChar();
             EXPECT_EQ(static_cast<uint8_t>(proxy.ReadChar()), 0xFF);
         },
         100, 101, false, 124},
        {"a read does not cross the limit", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             uint8_t buffer[30] = {};
             ASSERT_TRUE(proxy.SetPosition(80));
             EXPECT_FALSE(proxy.Read(buffer, 30));
             EXPECT_EQ(buffer[19], (24 + 99) % 251);
             EXPECT_EQ(buffer[20], 0);
         },
         100, 100, true, 124},
        {"a read inside the window", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             uint8_t buffer[20] = {};
             ASSERT_TRUE(proxy.SetPosition(80));
             EXPECT_TRUE(proxy.Read(buffer, 20));
             EXPECT_EQ(buffer[0], 104);
         },
         100, 100, true, 124},
        {"a write is cut at the limit", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile& file) {
             const std::vector<uint8_t> ones(50, 1);
             ASSERT_TRUE(proxy.SetPosition(80));
             proxy.Write(ones.data(), ones.size());
             EXPECT_EQ(file.GetData()[123], 1);
             EXPECT_EQ(file.GetData()[124], 124);
         },
         100, 100, true, 124},
        {"no limit: the rest of the file", 24, -1, [](CDelimitedFileProxy& proxy, CMemoryFile&) { proxy.SeekToEnd(); },
         976, 976, true, 1000},
        {"a limit beyond the file", 900, 500, [](CDelimitedFileProxy& proxy, CMemoryFile&) { proxy.SeekToEnd(); }, 100,
         100, true, 1000},
        {"an offset beyond the file", 1200, -1, [](CDelimitedFileProxy&, CMemoryFile&) {}, 0, 0, true, 300},
        {"a negative offset starts where the file stands", -1, 10,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) { EXPECT_EQ(static_cast<uint8_t>(proxy.ReadChar()), 49); }, 10, 1,
         true, 301},
        {"nothing before the window", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             EXPECT_FALSE(proxy.SetPosition(-5));
             EXPECT_TRUE(proxy.SetPosition(7));
         },
         100, 7, true, 31},
        {"a range is cut to the window", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             std::vector<uint8_t> seen;
             auto collect = [](void* user, const uint8_t* bytes, int32_t count) {
                 static_cast<std::vector<uint8_t>*>(user)->insert(static_cast<std::vector<uint8_t>*>(user)->end(),
                                                                  bytes, bytes + count);
                 return true;
             };
             EXPECT_TRUE(proxy.ReadRange(90, -1, collect, &seen));
             ASSERT_EQ(seen.size(), 10u);
             EXPECT_EQ(seen[0], 114);
             EXPECT_FALSE(proxy.ReadRange(90, 101, collect, &seen));
         },
         100, 100, true, 124},
        {"rewinding goes to the window's start", 24, 100,
         [](CDelimitedFileProxy& proxy, CMemoryFile&) {
             proxy.ReadChar();
             EXPECT_TRUE(proxy.Rewind());
         },
         100, 0, true, 24},
    };
    for (const SCase& c : kCases)
    {
        SCOPED_TRACE(c.m_Name);
        SetUp();
        m_File.SetPosition(300);
        CDelimitedFileProxy proxy(m_File, c.m_Offset, c.m_Limit);
        c.m_Action(proxy, m_File);
        EXPECT_EQ(proxy.Length(), c.m_Length);
        EXPECT_EQ(proxy.Tell(), c.m_Tell);
        EXPECT_EQ(proxy.IsGood(), c.m_Good);
        EXPECT_EQ(m_File.Tell(), c.m_FileTell);
    }
}

TEST_F(DelimitedFileProxyTest, ItTakesTheFilesNameModeAndLine)
{
    m_File.SetName("save.zarn");
    m_File.SetMode(7);
    CDelimitedFileProxy proxy(m_File, 5, -1);
    EXPECT_EQ(proxy.GetName(), "save.zarn");
    EXPECT_EQ(proxy.GetMode(), FILE_MODE_TEXT);
    EXPECT_EQ(proxy.GetAccess(), 2);
    proxy.SetMode(FILE_MODE_RAW);
    EXPECT_EQ(m_File.GetMode(), FILE_MODE_RAW);
    EXPECT_EQ(proxy.Checksum(-1), 0u);
    CQelArray<uint8_t> all;
    EXPECT_FALSE(proxy.ReadAll(all));
}

// The statements of a window, read in place over memory and character by character over any other file.
TEST(DelimitedFileProxyLexing, ReadersSeeOnlyTheWindow)
{
    const std::string text = "skipped=1\na=1 b = { c=2 }\nafter=3";
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    const int64_t start = static_cast<int64_t>(text.find("a=1"));
    const int64_t length = static_cast<int64_t>(text.find("after")) - start;
    for (bool inPlace : {true, false})
    {
        SCOPED_TRACE(inPlace);
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
        // A window of a window is no memory window: its lexer reads it character by character.
        CDelimitedFileProxy outer(file, 0, -1);
        CFile& source = inPlace ? static_cast<CFile&>(file) : outer;
        CDelimitedFileProxy window(source, start, length);
        CTextLexer lexer(&window);
        std::vector<std::string> tokens;
        while (lexer.NextToken())
            tokens.push_back(lexer.GetCurrentToken().GetText());
        EXPECT_EQ(tokens, (std::vector<std::string>{"a", "=", "1", "b", "=", "{", "c", "=", "2", "}"}));
        // Nothing behind the window was read.
        EXPECT_EQ(file.Tell(), start + length);
    }
}
}  // namespace

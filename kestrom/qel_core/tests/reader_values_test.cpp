#include "parser_test_log.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// Reads the statement "k = <value>" and hands the reader to the value reader; gives the error messages.
std::vector<std::string> ReadValue(CScriptSource& source, const std::function<void(CReader&)>& read)
{
    CReader& reader = source.Reader();
    reader.ReadNext();
    read(reader);
    std::vector<std::string> messages;
    for (const SReaderError& error : reader.GetErrors())
        messages.push_back(error.m_Message + ": " + error.m_TokenText);
    return messages;
}

std::vector<std::string> ReadText(const std::string& value, const std::function<void(CReader&)>& read)
{
    CScriptSource source("k = " + value + "\nnext = 1\n", false);
    std::vector<std::string> messages = ReadValue(source, read);
    // The value was read whole: the next statement follows.
    source.Reader().ReadNext();
    if (std::string(source.Reader().GetKey().GetText()) != "next")
        messages.push_back(std::string("next statement is ") + source.Reader().GetKey().GetText());
    return messages;
}

using SMessages = std::vector<std::string>;

void ExpectFloats(const float* actual, std::initializer_list<float> expected, const std::string& what)
{
    int32_t i = 0;
    for (float value : expected)
    {
        EXPECT_NEAR(actual[i], value, 0.0005f) << what << " [" << i << "]";
        ++i;
    }
}
}  // namespace

TEST(ReaderValuesTest, StringLists)
{
    CQelArray<std::string> list;
    EXPECT_EQ(ReadText("{ \"a.fxh\" plain @[ 1 + 1 ] }", [&](CReader& r) { r.ReadStringList(list); }), SMessages{});
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a.fxh", "plain", "2"}));
    list.Clear();
    EXPECT_EQ(ReadText("{ \"one\nline\" two }", [&](CReader& r) { r.ReadStringList(list); }),
              SMessages{"Malformed token: one\nline"});
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()),
              (std::vector<std::string>{"Unreadable String", "two"}));
    list.Clear();
    EXPECT_EQ(ReadText("{ }", [&](CReader& r) { r.ReadStringList(list); }), SMessages{});
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(ReadText("word", [&](CReader& r) { r.ReadStringList(list); }), SMessages{"Unexpected token: k"});
    EXPECT_TRUE(list.IsEmpty());

    // A list written right after its key, without "=".
    CScriptSource source("k { a b }\nnext = 1\n", false);
    source.Reader().ReadNext();
    EXPECT_TRUE(source.Reader().ReadStringList(list));
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "b"}));
    source.Reader().ReadNext();
    EXPECT_STREQ(source.Reader().GetKey().GetText(), "next");
}

TEST(ReaderValuesTest, NumberListsLeaveOutBadItems)
{
    CQelArray<int32_t> numbers;
    EXPECT_EQ(ReadText("{ 1 x 0x10 }", [&](CReader& r) { EXPECT_FALSE(r.ReadIntList(numbers)); }),
              SMessages{"Malformed token: x"});
    EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.end()), (std::vector<int32_t>{1, 16}));
}

TEST(ReaderValuesTest, NumberArrays)
{
    {
        float values[3] = {7, 7, 7};
        EXPECT_EQ(ReadText("{ 1 2 }", [&](CReader& r) { r.ReadFloat3(values); }), SMessages{});
        ExpectFloats(values, {1, 2, 7}, "{ 1 2 }");
    }
    {
        float values[3] = {7, 7, 7};
        EXPECT_EQ(ReadText("{ 1 2 3 4 }", [&](CReader& r) { r.ReadFloat3(values); }),
                  SMessages{"Cannot read this many items into array: k"});
        ExpectFloats(values, {1, 2, 3}, "{ 1 2 3 4 }");
    }
    {
        int32_t values[2] = {7, 7};
        EXPECT_EQ(ReadText("5", [&](CReader& r) { r.ReadInt2(values); }), SMessages{"expected { after \"k\", got: 5"});
        EXPECT_EQ(values[0], 7);
    }
    {
        int32_t values[3] = {0, 0, 0};
        EXPECT_EQ(ReadText("{ 0x10 -2 @[ 1 + 2 ] }", [&](CReader& r) { r.ReadInt3(values); }), SMessages{});
        EXPECT_EQ(values[0], 16);
        EXPECT_EQ(values[1], -2);
        EXPECT_EQ(values[2], 3);
    }
    {
        float values[2] = {7, 7};
        EXPECT_EQ(ReadText("{ 1.5 abc }", [&](CReader& r) { r.ReadFloat2(values); }),
                  SMessages{"Malformed token: abc"});
        ExpectFloats(values, {1.5f, 7}, "{ 1.5 abc }");
    }
    {
        struct SVector
        {
            float x, y, z;
        } vector{0, 0, 0};
        EXPECT_EQ(ReadText("{ 1 -2 3.25 }", [&](CReader& r) { r.ReadFloat3Struct(vector); }), SMessages{});
        EXPECT_EQ(vector.x, 1.0f);
        EXPECT_EQ(vector.y, -2.0f);
        EXPECT_EQ(vector.z, 3.25f);
    }
    {
        float values[4] = {0, 0, 0, 0};
        EXPECT_EQ(ReadText("{ 1 2 3 4 }", [&](CReader& r) { r.ReadFloat4(values); }), SMessages{});
        ExpectFloats(values, {1, 2, 3, 4}, "float4");
    }
    {
        // Three items: the closing brace is taken as the fourth item, the brace after it closes the value.
        float values[4] = {0, 0, 0, 9};
        CScriptSource source("k = { 1 2 3 } }", false);
        EXPECT_EQ(ReadValue(source, [&](CReader& r) { r.ReadFloat4(values); }), SMessages{"Malformed token: }"});
        ExpectFloats(values, {1, 2, 3, 9}, "float4 short");
    }
}

TEST(ReaderValuesTest, Colors)
{
    struct SCase
    {
        const char* text;
        int32_t reader;  // 0 ReadColor, 3 ReadColor3, 4 ReadColor4
        std::vector<float> expected;
        SMessages messages;
    };
    const SCase cases[] = {
        {"{ 255 128 0 }", 0, {1, 0.502f, 0, 1}, {}},
        {"{ 0.5 0.5 0.5 0.5 }", 0, {0.5f, 0.5f, 0.5f, 0.5f}, {}},
        // Channels that are all 0 or 1 are fractions.
        {"{ 1 1 1 }", 0, {1, 1, 1, 1}, {}},
        {"{ 1 0 255 128 }", 0, {1, 0, 1, 0.502f}, {}},
        {"0xFF8000", 0, {1, 0.502f, 0, 0}, {}},
        {"0x80FF8000", 0, {1, 0.502f, 0, 0.502f}, {}},
        {"{ @[ 0.25 * 2 ] 1 0 }", 0, {0.5f, 1, 0, 1}, {}},
        {"{ a 1 0 }", 0, {0.25f, 1, 0, 1}, {"Malformed token: a"}},
        {"abc", 0, {0.25f, 0.25f, 0.25f, 0.25f}, {"Malformed token: abc"}},
        {"rgb { 255 0 0 }", 3, {1, 0, 0}, {}},
        {"hsv { 0 1 1 }", 3, {1, 0, 0}, {}},
        {"hsv { 0.5 1 1 }", 3, {0, 1, 1}, {}},
        {"hsv { 0.5 0 0.25 }", 3, {0.25f, 0.25f, 0.25f}, {}},
        {"hex { 0x00FF00 }", 3, {0, 1, 0}, {}},
        {"{ 0.2 0.4 0.6 }", 3, {0.2f, 0.4f, 0.6f}, {}},
        {"{ @[ 1 / 4 ] 0 1 }", 3, {0.25f, 0, 1}, {}},
        {"rgb { 255 0 0 255 }", 4, {1, 0, 0, 1}, {}},
        {"hex { 0x80FF0000 }", 4, {1, 0, 0, 0.502f}, {}},
        {"hsv { 0 1 1 0.5 }", 4, {1, 0, 0, 0.5f}, {}},
        {"rgb { 255 0 }", 3, {1, 0, 0.25f * 0.003921569f}, {"Malformed token: }", "Malformed token: next"}},
        // Reading goes on after a missing brace: the numbers that do parse are used.
        {"hsv 3", 3, {0.875f, 1, 0.75f}, {"Malformed token: 3", "Malformed token: next", "Malformed token: ="}},
    };
    for (const SCase& c : cases)
    {
        float color[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        const std::string text = std::string("k = ") + c.text + "\nnext = 1\n";
        CScriptSource source(text, false);
        const SMessages messages = ReadValue(source, [&](CReader& r) {
            if (c.reader == 0)
                r.ReadColor(color);
            else if (c.reader == 3)
                r.ReadColor3(reinterpret_cast<float(&)[3]>(color));
            else
                r.ReadColor4(color);
        });
        EXPECT_EQ(messages, c.messages) << c.text;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(color[i], c.expected[i], 0.0005f) << c.text << " [" << i << "]";
    }
}

TEST(ReaderValuesTest, Points)
{
    struct SCase
    {
        const char* text;
        std::vector<float> expected;
        SMessages messages;
    };
    const SCase cases[] = {
        {"{ 1 2 3 }", {1, 2, 3}, {}},
        {"cartesian { 1 2 3 }", {1, 2, 3}, {}},
        {"cylindrical { 2 5 0 }", {0, 5, -2}, {}},
        {"cylindrical { 2 5 90 }", {-2, 5, 0}, {}},
        {"spherical { 1 0 0 }", {0, 0, -1}, {}},
        {"spherical { 2 90 0 }", {-2, 0, 0}, {}},
        {"spherical { 2 90 90 }", {0, -2, 0}, {}},
        // A notation the reader does not know keeps the point; so does a notation without its block.
        {"position { 1 2 3 }", {9, 9, 9}, {"Malformed token: }"}},
        {"cartesian 5", {9, 9, 9}, {"Malformed token: 5"}},
    };
    for (const SCase& c : cases)
    {
        float point[3] = {9, 9, 9};
        CScriptSource source(std::string("k = ") + c.text, false);
        EXPECT_EQ(ReadValue(source, [&](CReader& r) { r.ReadPoint3(point); }), c.messages) << c.text;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(point[i], c.expected[i], 0.0001f) << c.text << " [" << i << "]";
    }
}

TEST(ReaderValuesTest, BinaryFloatsAreNumbersForBlocksAndColors)
{
    const std::string bytes = Write(FILE_MODE_RAW, [](CWriter& w) {
        w.WriteKeyToken(Key("color"));
        w.WriteHsvColor(0.0f, 1.0f, 1.0f);
        w.WriteKeyToken(Key("offset"));
        w.WriteFloat4(1.0f, 2.0f, 3.0f, 4.0f);
        w.WriteKeyToken(Key("position"));
        w.WriteFloat3(1.0f, 2.0f, 3.0f);
    });
    CScriptSource source(bytes, true);
    CReader& reader = source.Reader();
    float color[3] = {0, 0, 0};
    float offset[4] = {0, 0, 0, 0};
    float position[3] = {0, 0, 0};
    reader.ReadNext();
    reader.ReadColor3(color);
    reader.ReadNext();
    reader.ReadFloat4(offset);
    reader.ReadNext();
    reader.ReadPoint3(position);
    EXPECT_TRUE(reader.GetErrors().empty()) << reader.GetErrorText();
    ExpectFloats(color, {0, 1, 1}, "colour");
    ExpectFloats(offset, {1, 2, 3, 4}, "offset");
    ExpectFloats(position, {1, 2, 3}, "position");
}

TEST(ReaderValuesTest, DataBlocks)
{
    auto readBinary = [](const std::string& bytes, CQelArray<uint8_t>& data) {
        CScriptSource source(bytes, true);
        CReader& reader = source.Reader();
        reader.ReadNext();
        EXPECT_EQ(reader.GetKey().m_Type, SCRIPT_TOKEN_DATA);
        reader.ReadData(data);
        // Whatever was read, the next token comes from where the data left the file.
        reader.ReadNext();
        return std::string(reader.GetKey().GetText());
    };
    const std::string header = Write(FILE_MODE_RAW, [](CWriter& w) {
        w.WriteToken(SCRIPT_TOKEN_DATA);
        w.WriteToken(SCRIPT_TOKEN_GAME_DATA);
    });
    const std::string tail = Write(FILE_MODE_RAW, [](CWriter& w) { w.WriteKeyToken(Key("size")); });
    auto count = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };

    CQelArray<uint8_t> data;
    data.Add(42);
    EXPECT_EQ(readBinary(header + count(5) + "hello" + tail, data), "size");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), static_cast<size_t>(data.GetSize())), "hello");

    // A count beyond what is left leaves the array as it was; so do fewer than four bytes of count.
    const std::string cases[] = {header + count(6) + "hello", header + count(0xFFFFFFFFu) + "x",
                                 header + count(0x7FFFFFFFu), header + std::string("\x05\x00", 2)};
    for (const std::string& bytes : cases)
    {
        CScopedParserTestLog log;
        CQelArray<uint8_t> unchanged;
        unchanged.Add(7);
        readBinary(bytes, unchanged);
        ASSERT_EQ(unchanged.GetSize(), 1);
        EXPECT_EQ(unchanged[0], 7);
    }

    {
        // Empty blocks are blocks.
        CQelArray<uint8_t> empty;
        empty.Add(1);
        EXPECT_EQ(readBinary(header + count(0) + tail, empty), "size");
        EXPECT_TRUE(empty.IsEmpty());
    }

    // The text form carries the bytes as Base64.
    std::string binaryBytes;
    for (int i = 0; i < 256; ++i)
        binaryBytes += static_cast<char>(i);
    for (size_t length : {0u, 1u, 2u, 3u, 256u})
    {
        const std::string text = Write(FILE_MODE_TEXT, [&](CWriter& w) { w.WriteData(binaryBytes.data(), length); });
        CScriptSource source(text + "next = 1", false);
        CReader& reader = source.Reader();
        reader.ReadNext();
        CQelArray<uint8_t> decoded;
        reader.ReadData(decoded);
        EXPECT_TRUE(reader.GetErrors().empty()) << text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.GetData()), static_cast<size_t>(decoded.GetSize())),
                  binaryBytes.substr(0, length));
        reader.ReadNext();
        EXPECT_STREQ(reader.GetKey().GetText(), "next");
    }
    const char* badTexts[] = {"data=game_data 3 \"aGk=\"", "data=game_data 2 \"a*k=\"", "data=game_data x \"aGk=\"",
                              "data=game_data 2 aGk"};
    for (const char* text : badTexts)
    {
        CScriptSource source(text, false);
        CReader& reader = source.Reader();
        reader.ReadNext();
        CQelArray<uint8_t> unchanged;
        unchanged.Add(7);
        reader.ReadData(unchanged);
        EXPECT_EQ(reader.GetErrors().size(), 1u) << text;
        EXPECT_EQ(unchanged.GetSize(), 1) << text;
    }
}

TEST(ReaderValuesTest, NormalizePath)
{
    struct SCase
    {
        const char* path;
        const char* normalized;
        bool logged;
    };
    const SCase cases[] = {
        {"a\\b\\..\\c", "a/c", false},
        {"a/b/../../c", "a/b/c", false},
        {"../x", "../x", false},
        {"a/b/..", "a/b/..", false},
        {"a/b/../c/./d", "a/c/./d", false},
        {"gfx/models/../t.dds", "gfx/t.dds", false},
        {"no/change", "no/change", false},
        {"../a/../b", "../a/../b", true},
        {"..\\a\\..\\b", "../a/../b", true},
    };
    for (const SCase& c : cases)
    {
        CScopedParserTestLog log;
        std::string path = c.path;
        NormalizePath(path);
        EXPECT_EQ(path, c.normalized) << c.path;
        EXPECT_EQ(log.CountErrors(), c.logged ? 1u : 0u) << c.path;
        if (c.logged)
        {
            EXPECT_NE(log.GetText().find(std::string("Unable to remove '..' from path: ") + c.normalized),
                      std::string::npos);
        }
    }
}

TEST(ReaderValuesTest, RelativePaths)
{
    CScriptSource mesh("", false, "gfx/models/m.mesh");
    EXPECT_EQ(mesh.Reader().ResolveRelativePath("t.dds"), "gfx/models/t.dds");
    EXPECT_EQ(mesh.Reader().ResolveRelativePath("../t.dds"), "gfx/t.dds");
    EXPECT_EQ(mesh.Reader().ResolveRelativePath("sub\\t.dds"), "gfx/models/sub/t.dds");
    CScriptSource bare("", false, "m.mesh");
    EXPECT_EQ(bare.Reader().ResolveRelativePath("t.dds"), "t.dds");
}

// Dates and colours read from and written to both forms of the script format.
#include "containers/qel_array.h"
#include "files/file.h"
#include "marrun_color.h"
#include "marrun_date.h"
#include "named_color_database.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
int32_t Key(const char* text)
{
    return LookupKeywordToken(text);
}

// An object with one date and one colour member.
struct SHolder : public CPersistent
{
    CMarrunDate m_Date;
    CMarrunColor m_Color;

    void WriteMembers(CWriter& writer) const override
    {
        writer.WriteKeyToken(Key("date"));
        m_Date.Write(writer);
        writer.WriteKeyToken(Key("color"));
        m_Color.Write(writer);
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (key == Key("date"))
            return m_Date.Read(reader);
        if (key == Key("color"))
            return m_Color.Read(reader);
        return CPersistent::ReadMember(reader, key);
    }
};

std::string WriteHolder(const SHolder& holder, bool binary)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, binary ? 0 : 1, 1, false);
    CWriter writer(&file);
    writer.SetDepth(-1);
    holder.Write(writer);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

bool ReadHolder(SHolder& holder, const std::string& text, bool binary)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, binary ? 0 : 1, 0, false);
    file.SetName("values.txt");
    std::unique_ptr<CLexer> lexer;
    if (binary)
        lexer = std::make_unique<CBinLexer>(&file);
    else
        lexer = std::make_unique<CTextLexer>(&file);
    CReader reader(lexer.get(), false);
    return holder.Read(reader);
}

CMarrunColor ReadColor(const std::string& value)
{
    SHolder holder;
    ReadHolder(holder, "color = " + value + "\ndate = 1.2.3\n", false);
    // The statement after the colour must still be read: nothing of the colour may spill over.
    EXPECT_EQ(holder.m_Date.ToNumericString(), "1.2.3") << value;
    return holder.m_Color;
}

class ScriptValuesTest : public CRecordingLoggerTest
{
};

TEST_F(ScriptValuesTest, TextBinaryTextRoundTrip)
{
    SHolder holder;
    ASSERT_TRUE(ReadHolder(holder, "date = 1444.11.11\ncolor = rgb { 255 128 0 }\n", false));
    EXPECT_EQ(holder.m_Date.GetHourCount(), 56456976);
    EXPECT_EQ(holder.m_Color.GetColor(), 0xFFFF8000u);
    const std::string text = WriteHolder(holder, false);
    EXPECT_EQ(text, "date=1444.11.11\ncolor=rgb { 255 128 0 }\n");

    const std::string binary = WriteHolder(holder, true);
    SHolder fromBinary;
    ASSERT_TRUE(ReadHolder(fromBinary, binary, true));
    EXPECT_EQ(fromBinary.m_Date.GetHourCount(), 56456976);
    EXPECT_EQ(fromBinary.m_Date.GetYear(), 1444);
    EXPECT_EQ(fromBinary.m_Color, holder.m_Color);
    EXPECT_EQ(WriteHolder(fromBinary, false), text);
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(ScriptValuesTest, RoundTripsOfSeveralValues)
{
    struct SCase
    {
        const char* m_Date;
        uint32_t m_Color;
    };
    const SCase cases[] = {
        {"0.1.1", 0xFFFFFFFF},
        {"-1.1.1", 0x80FF0010},
        {"1.1.1", 0x00123456},
        {"9999.12.31", 0xFF020202},
    };
    for (const SCase& item : cases)
    {
        SHolder holder;
        ASSERT_TRUE(holder.m_Date.Parse(item.m_Date));
        holder.m_Color.SetColor(item.m_Color);
        for (bool binary : {false, true})
        {
            SHolder back;
            ASSERT_TRUE(ReadHolder(back, WriteHolder(holder, binary), binary)) << item.m_Date;
            EXPECT_EQ(back.m_Date.GetHourCount(), holder.m_Date.GetHourCount()) << item.m_Date;
            EXPECT_EQ(back.m_Date.ToNumericString(), item.m_Date);
            EXPECT_EQ(back.m_Color.GetColor(), item.m_Color) << std::hex << item.m_Color << " binary " << binary;
        }
    }
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(ScriptValuesTest, ColoursOfZeroAndOneChannelsReadBackAsFractions)
{
    // Written as whole values, read as fractions: stored files rely on the rule, so it stays.
    SHolder holder;
    holder.m_Color.SetColor(0xFF010001);
    for (bool binary : {false, true})
    {
        SHolder back;
        ASSERT_TRUE(ReadHolder(back, WriteHolder(holder, binary), binary));
        EXPECT_EQ(back.m_Color.GetColor(), 0xFFFF00FFu) << binary;
    }
    // An alpha above 1 makes every value whole.
    holder.m_Color.SetColor(0x80010001);
    SHolder back;
    ASSERT_TRUE(ReadHolder(back, WriteHolder(holder, false), false));
    EXPECT_EQ(back.m_Color.GetColor(), 0x80010001u);
}

TEST_F(ScriptValuesTest, ColourNotations)
{
    struct SCase
    {
        const char* m_Text;
        uint32_t m_Color;
    };
    const SCase cases[] = {
        {"rgb { 1 1 1 }", 0xFFFFFFFF},        {"rgb { 2 1 1 }", 0xFF020101},     {"rgb { 255 0 0 128 }", 0x80FF0000},
        {"rgb { 0.5 0.5 0.5 }", 0xFF7F7F7F},  {"rgb { 300 -5 10 }", 0xFFFF000A}, {"hsv { 0 1 1 }", 0xFFFF0000},
        {"hsv { 0.5 0 0.25 }", 0xFF3F3F3F},   {"hsv { 0 1 1 0.5 }", 0x7FFF0000}, {"hex { 0xff00ff00 }", 0xFF00FF00},
        {"hex { 0x00ff00 }", 0x0000FF00},     {"{ 10 20 30 }", 0xFF0A141E},      {"rgb { @v 0 0 }", 0xFF280000},
        {"rgb { @[v + 2] 0 0 }", 0xFF2A0000},
    };
    for (const SCase& item : cases)
    {
        SHolder holder;
        holder.m_Color.SetColor(0x11111111);
        ASSERT_TRUE(ReadHolder(holder, std::string("@v = 40\ncolor = ") + item.m_Text + "\ndate = 1.2.3", false))
            << item.m_Text << m_Log.Dump();
        EXPECT_EQ(holder.m_Color.GetColor(), item.m_Color)
            << item.m_Text << std::hex << " " << holder.m_Color.GetColor();
        EXPECT_EQ(holder.m_Date.ToNumericString(), "1.2.3") << item.m_Text;
    }
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(ScriptValuesTest, NamedColours)
{
    CNamedColorDatabase database;
    database.SetColor("ochre", CMarrunColor(0xFFCC7722));
    SetNamedColorDatabase(&database);
    EXPECT_EQ(ReadColor("ochre").GetColor(), 0xFFCC7722u);
    // Unknown names give the table's default without a message.
    EXPECT_EQ(ReadColor("nosuch").GetColor(), 0xFFFF00FFu);
    SetNamedColorDatabase(nullptr);
    EXPECT_EQ(m_Log.GetText(), "");
}

TEST_F(ScriptValuesTest, ColourErrors)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Message;
        uint32_t m_Color;
    };
    const SCase cases[] = {
        {"rgb { 1 2 }", "Need three or four values for color: }", 0x11111111},
        {"rgb { 1 2 3 4 5 }", "Need three or four values for color: }", 0x04010203},
        {"hsv { 0 1 }", "Need three or four values for color", 0x11111111},
        {"rgb { 1 x 3 }", "Malformed token: x", 0xFF010003},
        {"rgb 5", "Unexpected token: 5", 0x11111111},
        {"hex { zz }", "Unexpected token: zz", 0x11111111},
        {"hex { -x }", "Not a hex value: -x", 0x11111111},
        {"hex { 0xff 7 }", "Unexpected token: 7", 0x000000FF},
    };
    for (const SCase& item : cases)
    {
        SHolder holder;
        holder.m_Color.SetColor(0x11111111);
        EXPECT_FALSE(ReadHolder(holder, std::string("color = ") + item.m_Text + "\ndate = 1.2.3", false))
            << item.m_Text;
        EXPECT_EQ(holder.m_Color.GetColor(), item.m_Color)
            << item.m_Text << std::hex << " " << holder.m_Color.GetColor();
        EXPECT_EQ(holder.m_Date.ToNumericString(), "1.2.3") << item.m_Text;
        EXPECT_TRUE(m_Log.Contains(item.m_Message)) << item.m_Text << "\n" << m_Log.Dump();
        EXPECT_TRUE(m_Log.Contains("values.txt")) << item.m_Text;
        m_Log.Clear();
    }

    SHolder holder;
    EXPECT_FALSE(ReadHolder(holder, "color = rgb", false));
    EXPECT_TRUE(m_Log.Contains("End of file")) << m_Log.Dump();
    m_Log.Clear();
    EXPECT_FALSE(ReadHolder(holder, "color = hex {", false));
    EXPECT_TRUE(m_Log.Contains("End of file")) << m_Log.Dump();
}

TEST_F(ScriptValuesTest, ListReaders)
{
    CQelArray<uint8_t> bytes;
    CQelArray<CFixedPoint> values;
    const std::string text = "a = { 65 'x' 300 -1 ? }\nb = { 1.5 -0.25 2 nope }\n";
    CQelArray<uint8_t> data;
    data.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&data, 1, 0, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    reader.ReadNext();
    ReadByteList(reader, bytes);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, SCRIPT_TOKEN_CLOSE_BRACE);
    reader.ReadNext();
    ReadFixedPointList(reader, values);
    EXPECT_EQ(lexer.GetCurrentToken().m_Type, SCRIPT_TOKEN_CLOSE_BRACE);

    ASSERT_EQ(bytes.GetSize(), 5);
    EXPECT_EQ(bytes[0], 65);
    EXPECT_EQ(bytes[1], 'x');
    EXPECT_EQ(bytes[2], 300 & 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[4], 0);
    ASSERT_EQ(values.GetSize(), 4);
    EXPECT_EQ(values[0].GetRaw(), 1500);
    EXPECT_EQ(values[1].GetRaw(), -250);
    EXPECT_EQ(values[2].GetRaw(), 2000);
    EXPECT_EQ(values[3].GetRaw(), 0);
    ASSERT_EQ(reader.GetErrors().size(), 2u);
    EXPECT_EQ(reader.GetErrors()[0].m_TokenText, "?");
    EXPECT_EQ(reader.GetErrors()[1].m_TokenText, "nope");
}

TEST_F(ScriptValuesTest, DateErrors)
{
    SHolder holder;
    EXPECT_FALSE(ReadHolder(holder, "date = soon\ncolor = rgb { 1 0 0 }", false));
    EXPECT_EQ(holder.m_Date.GetHourCount(), 0);
    EXPECT_EQ(holder.m_Color.GetColor(), 0xFFFF0000u);
    EXPECT_TRUE(m_Log.Contains("Invalid date string: soon")) << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("values.txt"));
    m_Log.Clear();

    // A quoted text over two lines is unreadable and then no date.
    SHolder multi;
    EXPECT_FALSE(ReadHolder(multi, "date = \"1444.\n1.1\"", false));
    EXPECT_TRUE(m_Log.Contains("Malformed token")) << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("Invalid date string")) << m_Log.Dump();
    m_Log.Clear();

    // Binary: a value that is no number is hour 0.
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, 0, 1, false);
    {
        CWriter writer(&file);
        writer.WriteKeyToken(Key("date"));
        writer.WriteString("x");
    }
    SHolder binary;
    binary.m_Date.Parse("1444.1.1");
    EXPECT_FALSE(
        ReadHolder(binary, std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()), true));
    EXPECT_EQ(binary.m_Date.GetHourCount(), 0);
    EXPECT_EQ(binary.m_Date.ToNumericString(), "-5000.1.1");
    EXPECT_TRUE(m_Log.Contains("Malformed token")) << m_Log.Dump();
}
}  // namespace

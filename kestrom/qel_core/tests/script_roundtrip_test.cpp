// The same objects through both forms: text -> object -> binary -> object -> text gives the text back, and binary
// data that is cut, changed or made up never makes the reader read outside its buffer.
#include "parser_test_log.h"
#include "script_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace scripttest;

namespace
{
std::string ReadAndWrite(const std::string& bytes, bool binary, int32_t outputMode, bool* read = nullptr)
{
    CScriptSource source(bytes, binary);
    STestSave save;
    const bool result = save.Read(source.Reader());
    if (read)
        *read = result;
    return WriteObject(outputMode, save);
}
}  // namespace

TEST(ScriptRoundTripTest, TextToBinaryToText)
{
    CScopedParserTestLog log;
    const std::string text = ReadDataFile("writer_save.txt");
    ASSERT_FALSE(text.empty());

    bool read = false;
    const std::string binary = ReadAndWrite(text, false, FILE_MODE_RAW, &read);
    EXPECT_TRUE(read);
    const std::string back = ReadAndWrite(binary, true, FILE_MODE_TEXT, &read);
    EXPECT_TRUE(read);
    EXPECT_EQ(back, text);
    // Binary to binary is stable too.
    EXPECT_EQ(ReadAndWrite(binary, true, FILE_MODE_RAW), binary);
    EXPECT_EQ(log.CountErrors(), 0u) << log.GetText();
}

TEST(ScriptRoundTripTest, ObjectsReadBackEqual)
{
    STestSave original;
    FillTestSave(original);
    for (int32_t mode : {FILE_MODE_TEXT, FILE_MODE_RAW})
    {
        CScriptSource source(WriteObject(mode, original), mode == FILE_MODE_RAW);
        STestSave copy;
        ASSERT_TRUE(copy.Read(source.Reader())) << mode;
        EXPECT_EQ(copy.m_AfterReads, 1);
        EXPECT_EQ(copy.m_Version, original.m_Version);
        EXPECT_EQ(copy.m_Name, original.m_Name);
        ASSERT_EQ(copy.m_Units.m_Units.size(), original.m_Units.m_Units.size());
        for (size_t i = 0; i < copy.m_Units.m_Units.size(); ++i)
        {
            const STestUnit& a = *original.m_Units.m_Units[i];
            const STestUnit& b = *copy.m_Units.m_Units[i];
            EXPECT_EQ(b.m_Id, a.m_Id);
            EXPECT_EQ(b.m_Name, a.m_Name);
            EXPECT_EQ(b.m_Flags, a.m_Flags);
            EXPECT_EQ(b.m_Strength, a.m_Strength);
            EXPECT_EQ(b.m_Morale, a.m_Morale);
            EXPECT_EQ(b.m_Active, a.m_Active);
            EXPECT_EQ(b.m_Type, a.m_Type);
            for (int32_t j = 0; j < 3; ++j)
            {
                EXPECT_EQ(b.m_Color[j], a.m_Color[j]);
                EXPECT_EQ(b.m_Position[j], a.m_Position[j]);
            }
            EXPECT_EQ(b.m_Size[0], a.m_Size[0]);
            EXPECT_EQ(b.m_Size[1], a.m_Size[1]);
            for (int32_t j = 0; j < 4; ++j)
            {
                EXPECT_EQ(b.m_Offset[j], a.m_Offset[j]);
                EXPECT_EQ(b.m_Scale[j], a.m_Scale[j]);
            }
            EXPECT_EQ(b.m_Custom, a.m_Custom);
            EXPECT_EQ(b.m_Data.GetSize(), a.m_Data.GetSize());
        }
    }
}

// Binary floats carry three decimals, cut: a value with more comes back changed, the same on every machine.
TEST(ScriptRoundTripTest, BinaryFloatsKeepThreeDecimals)
{
    const std::pair<float, const char*> cases[] = {
        {0.1234567f, "0.123000"}, {-0.0015f, "-0.001000"}, {0.0004f, "0.000000"}, {2.9999999f, "3.000000"}};
    for (const auto& c : cases)
    {
        STestSave save;
        save.m_Units.m_Units.push_back(std::make_unique<STestUnit>());
        save.m_Units.m_Units[0]->m_Morale = c.first;
        const std::string text = ReadAndWrite(WriteObject(FILE_MODE_RAW, save), true, FILE_MODE_TEXT);
        EXPECT_NE(text.find(std::string("morale=") + c.second + "\n"), std::string::npos) << c.first << "\n" << text;
    }
}

TEST(ScriptRoundTripTest, CutBinaryDataStaysInsideItsBuffer)
{
    STestSave save;
    FillTestSave(save);
    const std::string binary = WriteObject(FILE_MODE_RAW, save);
    CScopedParserTestLog log;
    for (size_t length = 0; length < binary.size(); ++length)
        ReadAndWrite(binary.substr(0, length), true, FILE_MODE_RAW);
}

TEST(ScriptRoundTripTest, ChangedOrMadeUpBinaryDataStaysInsideItsBuffer)
{
    STestSave save;
    FillTestSave(save);
    const std::string binary = WriteObject(FILE_MODE_RAW, save);
    std::mt19937 random(20240611u);
    CScopedParserTestLog log;
    for (int32_t round = 0; round < 3000; ++round)
    {
        std::string bytes = binary;
        const int32_t changes = 1 + static_cast<int32_t>(random() % 8);
        for (int32_t i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        ReadAndWrite(bytes, true, FILE_MODE_RAW);
    }
    for (int32_t round = 0; round < 500; ++round)
    {
        std::string bytes(random() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() % 8 == 0 ? random() % 24 : random());
        ReadAndWrite(bytes, true, FILE_MODE_RAW);
    }
}

TEST(ScriptRoundTripTest, ChangedTextStaysInsideItsBuffer)
{
    const std::string text = ReadDataFile("writer_save.txt");
    std::mt19937 random(77u);
    const char alphabet[] = "{}=@[]()+-*/.,\"\\# \n0123456789abcxyz";
    CScopedParserTestLog log;
    for (int32_t round = 0; round < 1000; ++round)
    {
        std::string bytes = text;
        const int32_t changes = 1 + static_cast<int32_t>(random() % 8);
        for (int32_t i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = alphabet[random() % (sizeof(alphabet) - 1)];
        ReadAndWrite(bytes, false, FILE_MODE_TEXT);
    }
}

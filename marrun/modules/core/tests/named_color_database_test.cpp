#include "named_color_database.h"

#include "files/file.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class NamedColorDatabaseTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        m_Dir.WriteFile(
            "common/named_colors/00_base.txt",
            "colors = {\n\tred = rgb { 255 0 0 }\n\tsky = hsv { 0.5 0.5 1 }\n\tink = hex { 0x80102030 }\n}\n"
            "shades = { grey = rgb { 1 1 1 } }\n");
        m_Dir.WriteFile("common/named_colors/10_mod.txt",
                        "colors = {\n\tred = rgb { 200 0 0 }\n\tdark_red = red\n\tred = rgb { 100 0 0 }\n}\n");
    }
    void TearDown() override
    {
        DestroyNamedColorDatabase();
        CMountedFolderTest::TearDown();
    }

    CNamedColorDatabase& Load()
    {
        const SDatabaseObjectFunctions& entry = GetNamedColorDatabaseEntry();
        entry.m_Create();
        entry.m_Load();
        return *GetNamedColorDatabase();
    }
};

TEST_F(NamedColorDatabaseTest, FilesReadInOrderAndNamesReferToEarlierColours)
{
    CNamedColorDatabase& database = Load();
    EXPECT_EQ(database.GetCount(), 4);
    // The later file wins; a name takes the colour it had at that moment.
    EXPECT_EQ(database.FindColor("red").GetColor(), 0xFF640000u);
    EXPECT_EQ(database.FindColor("dark_red").GetColor(), 0xFFC80000u);
    EXPECT_EQ(database.FindColor("dark_red").GetName(), "dark_red");
    EXPECT_EQ(database.FindColor("ink").GetColor(), 0x80102030u);
    EXPECT_EQ(database.FindColor("sky").GetAlpha(), 0xFF);
    // Only "colors" blocks hold colours; another key is reported and the file read on.
    EXPECT_EQ(database.FindColor("grey").GetColor(), 0xFFFF00FFu);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected token"), 1) << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("00_base.txt")) << m_Log.Dump();

    for (const char* unknown : {"nothing", "Red", ""})
    {
        EXPECT_EQ(database.FindColor(unknown).GetColor(), 0xFFFF00FFu) << unknown;
        EXPECT_EQ(database.FindColor(unknown).GetName(), "default") << unknown;
    }

    // Script colours read by name from the installed table.
    CQelArray<uint8_t> bytes;
    const std::string text = "dark_red";
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    CTextLexer lexer(&file);
    lexer.NextToken();
    CReader reader(&lexer, false);
    CMarrunColor color;
    EXPECT_TRUE(color.Read(reader));
    EXPECT_EQ(color.GetColor(), 0xFFC80000u);
    EXPECT_EQ(color.GetName(), "dark_red");
}

TEST_F(NamedColorDatabaseTest, AReloadKeepsEveryColourObject)
{
    CNamedColorDatabase& database = Load();
    const CMarrunColor* red = &database.FindColor("red");
    const CMarrunColor* ink = &database.FindColor("ink");
    int32_t reloads = 0;
    database.GetReloadCallbacks().Add(this, [&reloads]() { ++reloads; });

    m_Dir.WriteFile("common/named_colors/10_mod.txt",
                    "colors = {\n\tred = rgb { 0 0 255 }\n\tnew = rgb { 1 2 3 }\n}\n");
    database.OnFileChanged("common/named_colors/10_mod.txt");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(&database.FindColor("red"), red);
    EXPECT_EQ(red->GetColor(), 0xFF0000FFu);
    EXPECT_EQ(&database.FindColor("ink"), ink);
    EXPECT_EQ(database.FindColor("new").GetColor(), 0xFF010203u);
    // Colours are never removed.
    EXPECT_EQ(database.FindColor("dark_red").GetColor(), 0xFFC80000u);
}
}  // namespace

#include "coat_of_arms_database.h"

#include "qel_testing.h"

#include <gtest/gtest.h>

using CoatOfArmsDatabaseTest = CMountedFolderTest;

TEST_F(CoatOfArmsDatabaseTest, AFreshDatabaseIsEmptyAndGoesWithoutLoading)
{
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Create();
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Create();
    EXPECT_EQ(GetCoatOfArmsDatabase()->GetCoatOfArmsCount(), 0);
    EXPECT_EQ(GetCoatOfArmsDatabase()->GetTemplateCount(), 0);
    EXPECT_TRUE(GetCoatOfArmsDatabase()->GetReloadCallbacks().IsEmpty());
    EXPECT_TRUE(GetCoatOfArmsTemplateListsDatabase()->GetColorLists().IsEmpty());
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Destroy();
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Destroy();
    EXPECT_EQ(GetCoatOfArmsDatabase(), nullptr);
    EXPECT_EQ(GetCoatOfArmsTemplateListsDatabase(), nullptr);
}

TEST_F(CoatOfArmsDatabaseTest, CoatsOfArmsAndTemplatesAreKeptByTheirKeys)
{
    m_Dir.WriteFile("common/coat_of_arms/coat_of_arms/a.txt",
                    "template = { stripes = { pattern = x } crowned = { } }\nAAA = { pattern = y }\n");
    m_Dir.WriteFile("common/coat_of_arms/coat_of_arms/b.txt", "BBB = { }\nAAA = { colors = { red } }\nbroken = 4\n");
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Create();
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Load();
    const CCoatOfArmsDatabase* database = GetCoatOfArmsDatabase();
    EXPECT_EQ(database->GetCoatOfArmsCount(), 2);
    EXPECT_EQ(database->GetTemplateCount(), 2);
    EXPECT_NE(database->FindCoatOfArms("BBB"), nullptr);
    EXPECT_NE(database->FindTemplate("crowned"), nullptr);
    EXPECT_EQ(database->FindCoatOfArms("stripes"), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected token"), 1) << m_Log.Dump();

    // A changed file is read again into the entries it names; the others stay.
    m_Dir.WriteFile("common/coat_of_arms/coat_of_arms/b.txt", "CCC = { }\n");
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Get()->Reload("common/coat_of_arms/coat_of_arms/b.txt");
    EXPECT_EQ(database->GetCoatOfArmsCount(), 3);
    TGameDatabaseInstance<CCoatOfArmsDatabase>::Destroy();
}

TEST_F(CoatOfArmsDatabaseTest, TheSixListBlocksFillTheirTablesAndMissingColourListsAreReported)
{
    m_Dir.WriteFile("common/coat_of_arms/template_lists/lists.txt",
                    "color_lists = { warm = { 10 = red 5 = orange } }\n"
                    "coat_of_arms_template_lists = { all = { 1 = stripes } }\n"
                    "pattern_texture_lists = { plain = { } }\n"
                    "textured_emblem_texture_lists = { beasts = { } }\n"
                    "colored_emblem_texture_lists = { stars = { } moons = { } }\n"
                    "mask_texture_lists = { masks = { } }\n"
                    "flags = { }\n");
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Create();
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Load();
    const CCoatOfArmsTemplateListsDatabase* lists = GetCoatOfArmsTemplateListsDatabase();
    EXPECT_NE(lists->GetColorList("warm"), nullptr);
    EXPECT_NE(lists->FindTemplateList("all"), nullptr);
    EXPECT_EQ(lists->GetPatternTextureLists().GetSize(), 1);
    EXPECT_EQ(lists->GetTexturedEmblemTextureLists().GetSize(), 1);
    EXPECT_EQ(lists->GetColoredEmblemTextureLists().GetSize(), 2);
    EXPECT_EQ(lists->GetMaskTextureLists().GetSize(), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected token"), 1) << m_Log.Dump();

    EXPECT_EQ(lists->GetColorList("cold"), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to find color list with the name cold."), 1);
    // A load again keeps the lists in their places.
    const auto* warm = lists->GetColorList("warm");
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Get()->Reload(nullptr);
    EXPECT_EQ(lists->GetColorList("warm"), warm);
    TGameDatabaseInstance<CCoatOfArmsTemplateListsDatabase>::Destroy();
}

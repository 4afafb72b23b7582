#include "modifier_icons.h"

#include "defines_registry.h"
#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "kestrom_reload_manager.h"
#include "marrun_text_icon.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char kBom[] = "\xEF\xBB\xBF";
const char kFolder[] = "gfx/modifier_icons";

struct SRegisteredIcon
{
    std::string m_Name;
    std::string m_Picture;
    int32_t m_FontSize;
    CVector2i m_Size;
    CVector2i m_Offset;

    bool operator==(const SRegisteredIcon&) const = default;
};

void PrintTo(const SRegisteredIcon& icon, std::ostream* out)
{
    *out << "{" << icon.m_Name << ", " << icon.m_Picture << ", " << icon.m_FontSize << ", " << icon.m_Size.x << "x"
         << icon.m_Size.y << ", " << icon.m_Offset.x << "," << icon.m_Offset.y << "}";
}

class ModifierIconsTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        CreateKestromReloadManager();
    }
    void TearDown() override
    {
        DestroyModifierIconDatabase();
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }

    void WriteIcons(const std::string& name, const std::string& text)
    {
        m_Dir.WriteFile(std::string(kFolder) + "/" + name, kBom + text);
    }
    void WritePicture(const std::string& path) { m_Dir.WriteFile(path, "picture"); }

    std::vector<std::string> Errors() const { return m_Log.GetTexts(LOG_KESTROM_ERROR); }

    std::vector<SRegisteredIcon> Register(CModifierIconDatabase& database)
    {
        std::vector<SRegisteredIcon> registered;
        database.RegisterModifierIcons(
            [&registered](const std::string& name, const std::string& picture, const SModifierTextIconFrame& frame) {
                registered.push_back({name, picture, frame.m_FontSize, frame.m_Size, frame.m_Offset});
                EXPECT_EQ(frame.m_TextureRect[0], 0.0f);
                EXPECT_EQ(frame.m_TextureRect[1], 0.0f);
                EXPECT_EQ(frame.m_TextureRect[2], 1.0f);
                EXPECT_EQ(frame.m_TextureRect[3], 1.0f);
            });
        return registered;
    }
};
}  // namespace

TEST_F(ModifierIconsTest, EntriesReadTheirPathsAndTheFirstMarkedIconIsTheDefault)
{
    WriteIcons("a.txt", "tax = { positive = \"gfx/tax_pos.dds\" negative = \"gfx/tax_neg.dds\" }\n"
                        "levy = { default = yes positive = \"gfx/levy.dds\" }\n"
                        "morale = { default = yes positive = \"gfx/morale.dds\" }\n");
    WriteIcons("b.txt", "broken = { default = maybe colour = red positive = \"gfx/broken.dds\" }\n");
    CModifierIconDatabase database(kFolder);
    database.Load();
    database.PostLoad();

    ASSERT_EQ(database.GetCount(), 4);
    CModifierIconType* tax = database.GetByKey("tax");
    EXPECT_EQ(tax->GetPositivePath(), "gfx/tax_pos.dds");
    EXPECT_EQ(tax->GetNegativePath(), "gfx/tax_neg.dds");
    EXPECT_FALSE(tax->IsDefault());
    // Only a positive picture: it serves for both.
    CModifierIconType* levy = database.GetByKey("levy");
    EXPECT_EQ(levy->GetNegativePath(), "gfx/levy.dds");
    // Two marked as default: the one read first wins.
    EXPECT_EQ(database.GetDefaultIcon(), levy);
    EXPECT_TRUE(database.GetByKey("morale")->IsDefault());

    // A bad value and an unknown key are reported; the rest of the entry is read.
    CModifierIconType* broken = database.GetByKey("broken");
    EXPECT_FALSE(broken->IsDefault());
    EXPECT_EQ(broken->GetPositivePath(), "gfx/broken.dds");
    const std::string errors = m_Log.GetText();
    EXPECT_NE(errors.find("Malformed token"), std::string::npos) << m_Log.Dump();
    EXPECT_NE(errors.find("Unexpected token"), std::string::npos) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No default modifier icon defined"), 0);

    // Modifiers without an icon of their own take the default.
    EXPECT_EQ(database.GetIconOrDefault("tax"), tax);
    EXPECT_EQ(database.GetIconOrDefault("no_such_modifier"), levy);
}

TEST_F(ModifierIconsTest, WithoutADefaultEachPostLoadLogsOnceAndLookupsFallBackToTheNullIcon)
{
    WriteIcons("a.txt", "tax = { positive = \"gfx/tax.dds\" }\n");
    CModifierIconDatabase database(kFolder);
    database.Load();
    database.PostLoad();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No default modifier icon defined"), 1);
    database.PostLoad();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No default modifier icon defined"), 2);

    CModifierIconType* fallback = database.GetIconOrDefault("unknown");
    EXPECT_FALSE(fallback->IsValid());
    EXPECT_EQ(fallback->GetIndex(), -1);
    EXPECT_EQ(fallback->GetKey(), "");
    EXPECT_EQ(fallback, database.GetDefaultIcon());
}

TEST_F(ModifierIconsTest, RegistrationNamesBothPicturesAndGivesTheirTextIcons)
{
    m_Dir.WriteFile("common/defines/icons.txt", std::string(kBom) +
                                                    "NMarrunIcons = {\n\tMODIFIER_TEXT_ICON_FONT_SIZE = 14\n"
                                                    "\tMODIFIER_TEXT_ICON_SIZE = { 20 18 }\n"
                                                    "\tMODIFIER_TEXT_ICON_OFFSET = { 0 -3 }\n}\n");
    LoadDefines();
    WritePicture("gfx/tax_pos.dds");
    WritePicture("gfx/tax_neg.dds");
    WritePicture("gfx/levy.dds");
    WriteIcons("a.txt", "tax = { default = yes positive = \"gfx/tax_pos.dds\" negative = \"gfx/tax_neg.dds\" }\n"
                        "levy = { positive = \"gfx/levy.dds\" }\n"
                        "ghost = { positive = \"gfx/missing.dds\" }\n"
                        "bare = { }\n");
    CModifierIconDatabase database(kFolder);
    database.Load();
    database.PostLoad();
    m_Log.Clear();

    const std::vector<SRegisteredIcon> registered = Register(database);
    const CVector2i size{20, 18};
    const CVector2i offset{0, -3};
    const std::vector<SRegisteredIcon> expected = {
        {"tax_positive", "gfx/tax_pos.dds", 14, size, offset},
        {"tax_negative", "gfx/tax_neg.dds", 14, size, offset},
        {"levy_positive", "gfx/levy.dds", 14, size, offset},
        {"levy_negative", "gfx/levy.dds", 14, size, offset},
        {"ghost_positive", "", 14, size, offset},
        {"ghost_negative", "", 14, size, offset},
        {"bare_positive", "", 14, size, offset},
        {"bare_negative", "", 14, size, offset},
    };
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Could not find modifier icon: gfx/missing.dds\n",
                                        "Could not find modifier icon: gfx/missing.dds\n",
                                        "Could not find modifier icon: \n", "Could not find modifier icon: \n"}));

    CModifierIconType* tax = database.GetByKey("tax");
    EXPECT_EQ(tax->GetPositiveTextIcon(), "\x16tax_positive!");
    EXPECT_EQ(tax->GetNegativeTextIcon(), "\x16tax_negative!");
    EXPECT_EQ(database.GetByKey("bare")->GetNegativeTextIcon(), MakeTextIcon("bare_negative"));
}

TEST_F(ModifierIconsTest, ReloadRebuildsTheChangedIconsAndChoosesTheDefaultAgain)
{
    WriteIcons("a.txt", "tax = { default = yes positive = \"gfx/tax.dds\" }\nlevy = { positive = \"gfx/levy.dds\" }\n");
    CModifierIconDatabase database(kFolder);
    database.Load();
    database.PostLoad();
    Register(database);
    CModifierIconType* tax = database.GetByKey("tax");
    CModifierIconType* levy = database.GetByKey("levy");
    ASSERT_EQ(database.GetDefaultIcon(), tax);

    WriteIcons("a.txt",
               "tax = { positive = \"gfx/tax2.dds\" }\nlevy = { default = yes positive = \"gfx/levy.dds\" }\n");
    database.Reload((std::string(kFolder) + "/a.txt").c_str());

    // Rebuilt in place: the same objects, new values, text icons gone until the next registration.
    EXPECT_EQ(database.GetByKey("tax"), tax);
    EXPECT_EQ(tax->GetPositivePath(), "gfx/tax2.dds");
    EXPECT_EQ(tax->GetNegativePath(), "gfx/tax2.dds");
    EXPECT_EQ(tax->GetPositiveTextIcon(), "");
    EXPECT_EQ(database.GetDefaultIcon(), levy);
}

TEST_F(ModifierIconsTest, WithoutAConfiguredFolderNothingIsRead)
{
    m_Dir.WriteFile("stray.txt", std::string(kBom) + "stray = { default = yes }\n");
    CModifierIconDatabase database("");
    database.Load();
    database.Reload(nullptr);
    EXPECT_EQ(database.GetCount(), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No folder for modifier icons"), 1) << m_Log.Dump();
}

TEST_F(ModifierIconsTest, StartUpEntryMakesLoadsAndChoosesTheDefaultFromTheConfiguredFolder)
{
    m_Dir.WriteFile("paths.settings", std::string("modifier_icons = \"") + kFolder + "\"\n");
    ReadPathsSettings();
    WriteIcons("a.txt", "tax = { default = yes positive = \"gfx/tax.dds\" }\n");
    AllocateModifierIconNullObject();
    BuildModifierIconNullObject();
    EXPECT_TRUE(TQelNullObject<CModifierIconType>::IsConstructed());

    const SDatabaseObjectFunctions& entry = GetModifierIconDatabaseEntry();
    EXPECT_STREQ(entry.m_Name, "CModifierIconDatabase");
    EXPECT_EQ(entry.m_CanCreate, nullptr);
    CQelArray<SDatabaseObjectFunctions> list;
    list.Add(entry);
    InitializeDatabases(list);

    CModifierIconDatabase* database = GetModifierIconDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->GetFolderPath(), kFolder);
    EXPECT_EQ(database->GetDefaultIcon(), database->GetByKey("tax"));
    EXPECT_TRUE(database->GetDefaultIcon()->IsValid());
    DestroyModifierIconDatabase();
    EXPECT_EQ(GetModifierIconDatabase(), nullptr);
}

TEST(TextIcon, IconNameBetweenControlCharacterAndMark)
{
    EXPECT_EQ(MakeTextIcon("gold"), std::string("\x16gold!"));
    EXPECT_EQ(MakeTextIcon(""), std::string("\x16!"));
}

#include "files/virtualfilesystem.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const std::string kBom = "\xEF\xBB\xBF";

void Parse(const std::string& text, bool replace = false, const char* fileName = "test_l_english.yml")
{
    ParseLocalizationBuffer(text.data(), text.size(), fileName, replace);
}

class LocalizeTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ShutdownLocalization();
        SetCurrentLanguage("l_english");
    }
    void TearDown() override { ShutdownLocalization(); }
};

class LocalizeFolderTest : public CMountedFolderTest
{
protected:
    void TearDown() override
    {
        ShutdownLocalization();
        CMountedFolderTest::TearDown();
    }
    void Write(const std::string& path, const std::string& text) { WriteRealFile(m_Dir.GetPath() / path, kBom + text); }
};
}  // namespace

TEST_F(LocalizeTest, FileLinesAndTheirMessages)
{
    Parse(kBom + "l_english:\n"
                 "  # a comment\n"
                 " \t \n"
                 "  PLAIN:0 \"Plain text\"\n"
                 "  VERSIONLESS: \"No version\" - trailing \"comment\n"
                 "  ESCAPES:1 \"a\\\"b\\\\c\\nd\\te\\xf\"\r\n"
                 "  SPACED :0 \"never\"\n"
                 "  UNQUOTED:0 text\n"
                 "  OPEN:0 \"no end\n"
                 "  :0 \"no key\"\n"
                 "  EMPTY:0 \"\"\n");
    EXPECT_EQ(LocalizeKey("PLAIN"), "Plain text");
    // The value ends at the last quote of the line, whatever stands between.
    EXPECT_EQ(LocalizeKey("VERSIONLESS"), "No version\" - trailing ");
    EXPECT_EQ(LocalizeKey("ESCAPES"), "a\"b\\c\nd\tef");
    EXPECT_FALSE(HasLocalizationKey("SPACED"));
    EXPECT_FALSE(HasLocalizationKey("UNQUOTED"));
    EXPECT_TRUE(HasLocalizationKey("OPEN"));
    EXPECT_EQ(LocalizeKey("OPEN"), "");
    EXPECT_TRUE(HasLocalizationKey("EMPTY"));

    const char* kMessages[] = {
        "Illegal break character (utf32=120) at line 6 and column 28 in test_l_english.yml",
        "Expected colon(:) at line 7 and column 9 in test_l_english.yml",
        "Expected quotation mark (\") at line 8 and column 14 in test_l_english.yml",
        "Expected quotation mark (\") at end of line 9 in test_l_english.yml",
        "Invalid key name at line 10 and column 3 in test_l_english.yml",
    };
    for (const char* message : kMessages)
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, message), 1) << message << "\n" << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 5) << m_Log.Dump();
}

TEST_F(LocalizeTest, FilesWithoutMarkOrLanguageGiveNoKeys)
{
    Parse("l_english:\n KEY:0 \"x\"\n", false, "nobom.yml");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Missing UTF8 BOM in nobom.yml"), 1);
    ShutdownLocalization();
    Parse(kBom + " KEY:0 \"x\"\n");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Trying to import a localization key outside of a language: KEY"), 1);
    EXPECT_FALSE(HasLocalizationKey("KEY"));
}

TEST_F(LocalizeTest, ReferencesAndNestedKeys)
{
    Parse(kBom + "l_english:\n"
                 " GREETING:0 \"Hail, $NAME$ of $PLACE$!\"\n"
                 " PLACE:0 \"the $RIVER$ valley\"\n"
                 " RIVER:0 \"Amber\"\n"
                 " PRICE:0 \"$COST|1$ for $$5\"\n"
                 " ODD:0 \"cost $5\"\n"
                 " LOOP:0 \"[$LOOP$]\"\n"
                 " MARKUP:0 \"#R red#! and ## and @@\"\n");
    struct SCase
    {
        const char* m_Key;
        std::vector<CQelDataLocalizeKeyValuePair> m_Pairs;
        std::string m_Expected;
    };
    const SCase cases[] = {
        {"GREETING", {CQelDataLocalizeKeyValuePair::MakeText("NAME", "Ilsa")}, "Hail, Ilsa of the Amber valley!"},
        // The first pair of a name wins, and a pair can stand for a key.
        {"GREETING",
         {CQelDataLocalizeKeyValuePair::MakeText("NAME", "first"), CQelDataLocalizeKeyValuePair::MakeText("NAME", "x"),
          CQelDataLocalizeKeyValuePair::MakeText("PLACE", "home")},
         "Hail, first of home!"},
        // An unknown reference is a key of its own, and an unknown key reads as itself.
        {"GREETING", {}, "Hail, NAME of the Amber valley!"},
        {"PRICE", {CQelDataLocalizeKeyValuePair::MakeFixedPoint("COST", CFixedPoint::FromRaw(2500))}, "2.5 for $5"},
        {"PRICE", {CQelDataLocalizeKeyValuePair::MakeInt("COST", -3)}, "-3 for $5"},
        {"PRICE", {CQelDataLocalizeKeyValuePair::MakeFloat("COST", 0.25f)}, "0.25 for $5"},
        {"ODD", {}, "cost $5"},
        {"NO_SUCH_KEY", {}, "NO_SUCH_KEY"},
        {"MARKUP", {}, "\x15R red\x15! and # and @"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(LocalizeWithPairs(c.m_Key, c.m_Pairs), c.m_Expected) << c.m_Key;
    EXPECT_EQ(m_Log.Count(8, "Unmatched \"$\" in string \"cost $5\""), 1) << m_Log.Dump();

    // A key that names itself stops at the depth limit.
    const std::string loop = LocalizeKey("LOOP");
    EXPECT_NE(loop.find("MAX_RECURSIVE_DEPTH"), std::string::npos);
    EXPECT_EQ(loop.substr(0, 3), "[[[");

    EXPECT_EQ(LocalizeWithText("GREETING", "NAME", "Ro"), "Hail, Ro of the Amber valley!");
    EXPECT_EQ(LocalizeWithTwoTexts("GREETING", "NAME", "Ro", "PLACE", "Dun"), "Hail, Ro of Dun!");
    EXPECT_EQ(RemoveColorCodes(LocalizeKey("MARKUP")), " red and # and @");
    EXPECT_EQ(MakeIndentString(2), "      ");
    EXPECT_EQ(MakeIndentString(0), "");
}

TEST_F(LocalizeTest, DuplicatesAndReplacements)
{
    Parse(kBom + "l_english:\n KEY:0 \"zeta\"\n");
    Parse(kBom + "l_english:\n KEY:0 \"alpha\"\n", false, "second_l_english.yml");
    EXPECT_EQ(LocalizeKey("KEY"), "alpha");
    EXPECT_EQ(m_Log.Count(8, "l_english: Duplicate localization found, key: KEY, file: second_l_english.yml"), 1);
    Parse(kBom + "l_english:\n KEY:0 \"replaced\"\n", true, "replace/override_l_english.yml");
    EXPECT_EQ(LocalizeKey("KEY"), "replaced");
    EXPECT_EQ(m_Log.Count(8, "Duplicate"), 1);
}

TEST_F(LocalizeTest, DataStatementsOfGlobalFunctions)
{
    StartDataSystem();
    RegisterGlobalDataGetter("TestRulerName", 0, GetDataTypeId<std::string>(),
                             [](const void*, CQelDataValue* value, const SQelDataCallArgs&) {
                                 value->Set(std::string("Ilsa"));
                                 return true;
                             });
    Parse(kBom + "l_english:\n"
                 " RULER:0 \"Ruler: [TestRulerName], [Unknown.Call] for $YEARS$ years\"\n"
                 " OPEN:0 \"before [TestRulerName\"\n");
    std::string out;
    const CQelDataLocalizeKeyValuePair years = CQelDataLocalizeKeyValuePair::MakeInt("YEARS", 12);
    EXPECT_EQ(LocalizeWithData(out, "RULER", &years, 1, nullptr, nullptr), "Ruler: Ilsa, [Unknown.Call] for 12 years");
    EXPECT_EQ(LocalizeDataKeyString("OPEN"), "before ");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unterminated '[' when reading property 'OPEN'"), 1);
    StopDataSystem();
}

TEST_F(LocalizeFolderTest, FoldersLoadTheCurrentLanguageWithReplacementsLast)
{
    Write("localization/languages.yml", "l_english:\n l_english:0 \"English\"\nl_vessan:\n l_vessan:0 \"Vessan\"\n");
    Write("localization/events_l_english.yml", "l_english:\n TITLE:0 \"Old title\"\n ONLY:0 \"here\"\n");
    Write("localization/replace/events_l_english.yml", "l_english:\n TITLE:0 \"New title\"\n");
    Write("localization/events_l_vessan.yml", "l_vessan:\n TITLE:0 \"Vessan title\"\n");

    ASSERT_TRUE(InitLocalization("l_klingon", "localization", "localization/languages.yml"));
    // An unknown language falls back to the first listed one.
    EXPECT_EQ(GetCurrentLanguage(), "l_english");
    EXPECT_EQ(GetLocalizationLanguages(), (std::vector<std::string>{"l_english", "l_vessan"}));
    EXPECT_EQ(LocalizeKey("TITLE"), "New title");
    EXPECT_EQ(LocalizeKey("l_vessan"), "l_vessan");
    EXPECT_EQ(m_Log.Count(8, "Duplicate"), 0) << m_Log.Dump();

    int32_t notified = 0;
    RegisterLocalizationListener(this, [&notified] { ++notified; });
    Write("localization/events_l_english.yml", "l_english:\n TITLE:0 \"Old title\"\n ONLY:0 \"changed\"\n");
    VfsClearListCache();
    EXPECT_TRUE(ReloadLocalization());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(LocalizeKey("ONLY"), "changed");
    EXPECT_EQ(LocalizeKey("TITLE"), "New title");
    EXPECT_TRUE(UnregisterLocalizationListener(this));
    EXPECT_FALSE(UnregisterLocalizationListener(this));

    ASSERT_TRUE(InitLocalization("l_vessan", "localization", "localization/languages.yml"));
    EXPECT_EQ(LocalizeKey("TITLE"), "Vessan title");
    EXPECT_FALSE(HasLocalizationKey("ONLY"));
}

TEST(LocalizeMarkup, ColouredTextsCarryTheirComponents)
{
    struct SCase
    {
        CVector4f m_Color;
        const char* m_Name;
    };
    const SCase kCases[] = {
        {{1.0f, 1.0f, 0.5f, 0.7f}, "COLOR:{1,1,0.5,0.7}"},
        {{0.0f, 0.25f, 0.125f, 1.0f}, "COLOR:{0,0.25,0.125,1}"},
        {{0.1234f, -0.0f, 10.0f, 0.0005f}, "COLOR:{0.123,0,10,0.001}"},
    };
    for (const SCase& c : kCases)
    {
        const std::string text = MakeColoredText(c.m_Color, "Anna");
        EXPECT_EQ(text, std::string("\x15") + c.m_Name + " Anna\x15!");
        EXPECT_EQ(RemoveColorCodes(text), " Anna");
    }
}

TEST_F(LocalizeFolderTest, LanguagesCarryTheirNamesAndASwitchRebuildsTheTextsInTheNewOne)
{
    Write("localization/languages.yml", "l_english:\n l_english:0 \"English\"\nl_vessan:\n l_vessan:0 \"Vessanic\"\n"
                                        "l_quiet:\n");
    Write("localization/events_l_english.yml", "l_english:\n TITLE:0 \"Title\"\n");
    Write("localization/events_l_vessan.yml", "l_vessan:\n TITLE:0 \"Vessan title\"\n");
    ASSERT_TRUE(InitLocalization("l_english", "localization", "localization/languages.yml"));
    EXPECT_EQ(GetLanguageName("l_english"), "English");
    EXPECT_EQ(GetLanguageName("l_vessan"), "Vessanic");
    // A language the list names without a text, and one it does not know, are named by their keys.
    EXPECT_EQ(GetLanguageName("l_quiet"), "l_quiet");
    EXPECT_EQ(GetLanguageName("l_unknown"), "l_unknown");

    int32_t notified = 0;
    RegisterLocalizationListener(this, [&notified] { ++notified; });
    EXPECT_TRUE(SwitchLocalizationLanguage("l_vessan"));
    EXPECT_EQ(GetCurrentLanguage(), "l_vessan");
    EXPECT_EQ(LocalizeKey("TITLE"), "Vessan title");
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(UnregisterLocalizationListener(this));
}

TEST(LocalizeWithoutStore, SwitchingLanguageNeedsAStore)
{
    ShutdownLocalization();
    EXPECT_FALSE(SwitchLocalizationLanguage("l_english"));
    EXPECT_EQ(GetCurrentLanguage(), "");
}

#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"
#include "qel_localization_pool.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class LocalizationPoolTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Table = m_Pool.FindOrCreateLanguage("l_english"); }

    std::string Storage() const { return std::string(m_Pool.GetStorage().begin(), m_Pool.GetStorage().end()); }
    std::vector<std::string> Reports() const { return m_Log.GetTexts(8); }

    CLocalizationPool m_Pool{true};
    CLocalizationTable* m_Table = nullptr;
};

std::string Substitute(const CLocalizationPool& pool, const std::string& text)
{
    std::vector<char> out(text.size() + 1, 'x');
    const int32_t written = pool.CopyWithTextSubstitutions(out.data(), text.c_str());
    EXPECT_EQ(out[written - 1], '\0');
    return std::string(out.data(), static_cast<size_t>(written) - 1);
}

// Two keys of one MurmurHash32, found by search.
const char* const kCollidingKeys[2] = {"KEY_158282", "KEY_274072"};
}  // namespace

TEST(LocalizationPool, SubstitutionsOfMarkupSigns)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Stored;
    };
    const SCase cases[] = {
        {"a#b", "a\x15"
                "b"},
        {"a##b", "a#b"},
        {"@@", "@"},
        {"###", "#\x15"},
        {"@x#", "\x16x\x15"},
        {"", ""},
        // Bytes of longer sequences pass untouched.
        {"\xC3\xA9#", "\xC3\xA9\x15"},
    };
    CLocalizationPool enabled(true);
    CLocalizationPool disabled(false);
    for (const SCase& c : cases)
    {
        EXPECT_EQ(Substitute(enabled, c.m_Text), c.m_Stored) << c.m_Text;
        EXPECT_EQ(Substitute(disabled, c.m_Text), c.m_Text) << c.m_Text;
    }

    // Two-byte code points are taken, longer ones and surrogates are not.
    enabled.AddTextSubstitution(0xE9, 0x17);
    enabled.AddTextSubstitution(0x20AC, 0x18);
    enabled.AddTextSubstitution(0xD800, 0x19);
    EXPECT_EQ(Substitute(enabled, "\xC3\xA9.\xE2\x82\xAC"), "\x17.\xE2\x82\xAC");
    EXPECT_EQ(Substitute(enabled, "\xC3\xA9\xC3\xA9"), "\xC3\xA9");
    // A two-byte sequence at the very end is never compared past the terminator.
    const std::unique_ptr<char[]> exact(new char[3]{'\xC3', '\xA9', '\0'});
    char out[3] = {};
    EXPECT_EQ(enabled.CopyWithTextSubstitutions(out, exact.get()), 2);
    EXPECT_EQ(out[0], '\x17');
}

TEST_F(LocalizationPoolTest, StorageHoldsKeysAndSubstitutedTextsInOrder)
{
    m_Table->AddKey("K1", "a#b", 0, false);
    m_Table->AddKey("EMPTY", "", 0, false);
    m_Table->SortKeys();
    m_Table->AddKey("K1", "new##", 0, true);
    const std::string expected("K1\0a\x15"
                               "b\0EMPTY\0\0K1\0new#\0",
                               22);
    EXPECT_EQ(Storage(), expected);
    m_Table->SortKeys();
    ASSERT_NE(m_Table->FindByKey("EMPTY"), nullptr);
    EXPECT_STREQ(m_Table->FindByKey("EMPTY"), "");
    EXPECT_STREQ(m_Table->FindByKey("K1"), "new#");
    EXPECT_EQ(m_Table->FindByKey("k1"), nullptr);
    EXPECT_STREQ(m_Table->FindByKeyHash(MurmurHash32("K1", 2)), "new#");
}

TEST_F(LocalizationPoolTest, DuplicatesAreReportedOncePerDefinition)
{
    const int32_t first = m_Table->FindOrAddFileName("a_l_english.yml");
    const int32_t second = m_Table->FindOrAddFileName("b_l_english.yml");
    EXPECT_EQ(m_Table->FindOrAddFileName("a_l_english.yml"), first);
    EXPECT_EQ(m_Table->FindOrAddFileName(nullptr), -1);
    EXPECT_EQ(m_Table->GetFileNames().size(), 2u);

    m_Table->AddKey("KEY", "zeta", first, false);
    m_Table->AddKey("KEY", "alpha", second, false);
    m_Table->AddKey("LOOSE", "one", -1, false);
    m_Table->AddKey("LOOSE", "two", -1, false);
    m_Table->AddKey("SINGLE", "x", first, false);
    m_Table->SortKeys();
    EXPECT_EQ(m_Table->GetKeyRecords().size(), 5u);
    EXPECT_STREQ(m_Table->FindByKey("KEY"), "alpha");
    EXPECT_TRUE(m_Table->ReportDuplicates());
    const std::vector<std::string> expected = {
        "l_english: Duplicate localization found, key: KEY, file: a_l_english.yml, value: zeta",
        "l_english: Duplicate localization found, key: KEY, file: b_l_english.yml, value: alpha",
        "l_english: Duplicate localization found, key: LOOSE, file: Unknown, value: one",
        "l_english: Duplicate localization found, key: LOOSE, file: Unknown, value: two",
    };
    std::vector<std::string> reports = Reports();
    std::sort(reports.begin(), reports.end());
    ASSERT_EQ(reports.size(), expected.size()) << m_Log.Dump();
    for (size_t index = 0; index < expected.size(); ++index)
        EXPECT_NE(reports[index].find(expected[index]), std::string::npos) << reports[index];
}

TEST_F(LocalizationPoolTest, ReplaceFilesKeepOneRecord)
{
    const int32_t base = m_Table->FindOrAddFileName("base_l_english.yml");
    const int32_t other = m_Table->FindOrAddFileName("replace/other_l_english.yml");
    m_Table->AddKey("SAME", "old", base, false);
    m_Table->AddKey("OTHER", "old", base, false);
    m_Table->SortKeys();

    EXPECT_EQ(m_Table->ReplaceKey("SAME", "same file", base), 0);
    EXPECT_EQ(m_Table->ReplaceKey("OTHER", "other file", other), 0);
    EXPECT_EQ(m_Table->ReplaceKey("NEW", "added", other), 1);
    m_Table->SortKeys();

    EXPECT_EQ(m_Table->GetKeyRecords().size(), 3u);
    // SAME, OTHER, OTHER again from the other file, NEW.
    ASSERT_EQ(m_Table->GetEntries().size(), 4u);
    EXPECT_STREQ(m_Pool.GetStorageAt(m_Table->GetEntries()[0].m_TextOffset), "same file");
    EXPECT_STREQ(m_Pool.GetStorageAt(m_Table->GetEntries()[1].m_TextOffset), "old");
    EXPECT_EQ(m_Table->GetEntries()[2].m_FileIndex, other);
    EXPECT_STREQ(m_Table->FindByKey("SAME"), "same file");
    EXPECT_STREQ(m_Table->FindByKey("OTHER"), "other file");
    EXPECT_STREQ(m_Table->FindByKey("NEW"), "added");
    EXPECT_FALSE(m_Table->ReportDuplicates());
    EXPECT_TRUE(Reports().empty()) << m_Log.Dump();
}

TEST_F(LocalizationPoolTest, KeysSharingAHashStayApart)
{
    const char* low = kCollidingKeys[0];
    const char* high = kCollidingKeys[1];
    ASSERT_EQ(MurmurHash32(low, std::strlen(low)), MurmurHash32(high, std::strlen(high)));

    // The text of the second key sorts first, so a hash-only search would answer it for both.
    m_Table->AddKey(low, "zz low", 0, false);
    m_Table->AddKey(high, "aa high", 0, false);
    m_Table->SortKeys();
    EXPECT_STREQ(m_Table->FindByKey(low), "zz low");
    EXPECT_STREQ(m_Table->FindByKey(high), "aa high");
    EXPECT_FALSE(m_Table->ReportDuplicates());

    // Replacing one leaves the other.
    EXPECT_EQ(m_Table->ReplaceKey(high, "replaced", 0), 0);
    m_Table->AddKey(low, "again", 0, true);
    m_Table->SortKeys();
    EXPECT_EQ(m_Table->GetKeyRecords().size(), 2u);
    EXPECT_STREQ(m_Table->FindByKey(low), "again");
    EXPECT_STREQ(m_Table->FindByKey(high), "replaced");

    // A real duplicate of one of them is reported alone.
    m_Table->AddKey(high, "dup", 0, false);
    m_Table->SortKeys();
    EXPECT_TRUE(m_Table->ReportDuplicates());
    EXPECT_EQ(m_Log.Count(8, std::string("key: ") + high), 2) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(8, std::string("key: ") + low), 0) << m_Log.Dump();
}

TEST_F(LocalizationPoolTest, StorageLimitRefusesADefinitionWithItsFile)
{
    const int32_t file = m_Table->FindOrAddFileName("big_l_english.yml");
    m_Table->AddKey("FITS", "text", file, false);
    const size_t used = m_Pool.GetStorage().size();
    m_Pool.SetStorageLimit(used + 8);
    m_Table->AddKey("TOO_LONG", "text", file, false);
    EXPECT_EQ(m_Table->ReplaceKey("FITS", "longer text", file), 0);
    EXPECT_EQ(m_Pool.GetStorage().size(), used);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "key 'TOO_LONG' of big_l_english.yml not added"), 1) << m_Log.Dump();
    m_Table->SortKeys();
    EXPECT_EQ(m_Table->FindByKey("TOO_LONG"), nullptr);
    EXPECT_STREQ(m_Table->FindByKey("FITS"), "text");
}

TEST(LocalizationPoolLanguages, TablesAreFoundByNameAndMadeCurrent)
{
    CLocalizationPool* pool = CreateLocalizationPool(true);
    CLocalizationTable* english = pool->FindOrCreateLanguage("l_english");
    EXPECT_EQ(pool->FindOrCreateLanguage("l_english"), english);
    SetCurrentLocalizationLanguage("l_unknown");
    ASSERT_NE(pool->GetCurrentTable(), nullptr);
    EXPECT_EQ(pool->GetCurrentTable()->GetName(), "l_unknown");
    EXPECT_EQ(pool->GetTables().size(), 2u);
    EXPECT_EQ(pool->GetCurrentTable()->FindByKey("l_english"), nullptr);
    char out[8];
    EXPECT_EQ(CopyWithTextSubstitutions(out, "#@"), 3);
    DestroyLocalizationPool();
    EXPECT_EQ(GetLocalizationPool(), nullptr);
}

#include "files/qel_paths.h"
#include "parser/token_tree.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using vfstest::CVfsGameAndUserTest;

class CPathsSettingsTest : public CVfsGameAndUserTest
{
protected:
    void ReadFile(const std::string& content)
    {
        m_TempDir.WriteFile("game/paths.settings", content);
        ReadPathsSettings();
    }

    static int32_t Id(const char* keyword) { return LookupKeywordToken(keyword); }

    static std::string Path(const char* keyword)
    {
        const std::string* path = FindPathSetting(Id(keyword));
        return path ? *path : "<none>";
    }
};

TEST_F(CPathsSettingsTest, StoresPathsByKeywordAndAnswersEmptyForOthers)
{
    Folder("game/map_data/terrain");
    ReadFile("map_data = map_data\nterrain = \"map_data/terrain\"\n");

    EXPECT_EQ(Path("map_data"), "map_data");
    EXPECT_EQ(Path("terrain"), "map_data/terrain");
    EXPECT_EQ(GetPathSetting(Id("terrain")), "map_data/terrain");
    EXPECT_EQ(FindPathSetting(Id("map_objects")), nullptr);
    EXPECT_EQ(GetPathSetting(Id("map_objects")), "");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(CPathsSettingsTest, RepeatedKeyKeepsFirstValueAndNamesFileAndLine)
{
    Folder("game/first");
    ReadFile("borders = first\n\nborders = second\n");

    EXPECT_EQ(Path("borders"), "first");
    EXPECT_EQ(
        m_Log.Count(LOG_KESTROM_ERROR, "Path for \"borders\" defined multiple times:  file: paths.settings line: 3"), 1)
        << m_Log.Dump();
}

TEST_F(CPathsSettingsTest, UnknownKeysAreLoggedAndReadingGoesOn)
{
    Folder("game/a");
    Folder("game/b");
    ReadFile("terain = a\n1234 = a\n\"terrain\" = a\nterrain = a\nmap_data = b\n");

    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "unrecognized token [terain]. Make sure to only used compile-time tokens"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "unrecognized token [1234]"), 1) << m_Log.Dump();
    // Quoted, a keyword's text is a string, not the keyword.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "unrecognized token [terrain]"), 1) << m_Log.Dump();
    EXPECT_EQ(Path("terrain"), "a");
    EXPECT_EQ(Path("map_data"), "b");
}

TEST_F(CPathsSettingsTest, MissingPathIsStoredAndLogged)
{
    ReadFile("loadingscreens = gfx/nowhere\n");

    EXPECT_EQ(Path("loadingscreens"), "gfx/nowhere");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "paths.settings contains a path that does not exist! [loadingscreens = gfx/nowhere]"),
              1)
        << m_Log.Dump();
}

TEST_F(CPathsSettingsTest, EmptyValueIsIgnored)
{
    ReadFile("terrain = \"\"\n");

    EXPECT_EQ(FindPathSetting(Id("terrain")), nullptr);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

// Lines that are not key = path give one message with their place and take no path from a neighbour.
TEST_F(CPathsSettingsTest, MalformedLinesNameFileAndLineAndStoreNothing)
{
    Folder("game/good");
    ReadFile("terrain = good\n"
             "borders good\n"
             "map_objects = { a = b }\n"
             "}\n"
             "{ c = d }\n"
             "map_data = good\n");

    EXPECT_EQ(Path("terrain"), "good");
    EXPECT_EQ(Path("map_data"), "good");
    EXPECT_EQ(FindPathSetting(Id("borders")), nullptr);
    EXPECT_EQ(FindPathSetting(Id("map_objects")), nullptr);
    EXPECT_EQ(FindPathSetting(Id("a")), nullptr);
    EXPECT_EQ(FindPathSetting(Id("c")), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "Expected \"=\" after [borders] in paths.settings: file: paths.settings line: 2"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR,
                          "Expected a path for [map_objects] in paths.settings: file: paths.settings line: 3"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected [}] in paths.settings: file: paths.settings line: 4"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected [{] in paths.settings: file: paths.settings line: 5"), 1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 4u) << m_Log.Dump();
}

TEST_F(CPathsSettingsTest, CutOffFileEndsCleanly)
{
    Folder("game/good");
    for (const char* content : {"terrain = good\nborders =", "terrain = good\nborders", "terrain = good\nborders = {"})
    {
        m_Log.Clear();
        ReadFile(content);
        EXPECT_EQ(Path("terrain"), "good") << content;
        EXPECT_EQ(FindPathSetting(Id("borders")), nullptr) << content;
    }
}

TEST_F(CPathsSettingsTest, MissingFileIsLoggedAndLeavesEveryLookupEmpty)
{
    Folder("game/good");
    ReadFile("terrain = good\n");
    ASSERT_EQ(Path("terrain"), "good");
    std::filesystem::remove(m_Game / "paths.settings");

    ReadPathsSettings();

    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find \"paths.settings\". Files will fail to load."), 1)
        << m_Log.Dump();
    EXPECT_EQ(FindPathSetting(Id("terrain")), nullptr);
    EXPECT_EQ(GetPathSetting(Id("terrain")), "");
}
}  // namespace

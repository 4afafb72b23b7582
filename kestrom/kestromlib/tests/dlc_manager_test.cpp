#include "dlc_manager.h"

#include "content_test_support.h"
#include "log/qel_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using contenttest::CContentTest;
namespace fs = std::filesystem;

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

class CDLCManagerTest : public CContentTest
{
protected:
    void WriteSelection(const std::string& json) { WriteRealFile(m_User / "dlc_load.json", json); }

    // A folder mod "mod/<name>.mod" whose folder "mod/<name>" holds common/shared.txt with its name.
    void AddFolderMod(const std::string& name, const std::string& extra = "")
    {
        WriteGameFile("mod/" + name + ".mod", "name=\"" + name + "\"\npath=\"mod/" + name + "\"\n" + extra);
        WriteGameFile("mod/" + name + "/common/shared.txt", name);
        WriteGameFile("mod/" + name + "/common/only_" + name + ".txt", name);
    }

    void AddDLC(const std::string& name)
    {
        WriteGameFile("dlc/" + name + ".dlc", "name=\"" + name + "\"\npath=\"dlc/" + name + "\"\nsteam_id=1\n");
        WriteGameFile("dlc/" + name + "/common/shared.txt", name);
    }

    // Discovers and mounts with the given selection.
    void Mount(const std::string& selection)
    {
        WriteSelection(selection);
        m_Manager.DiscoverContent();
        m_Manager.MountContent();
    }

    CDLCManager m_Manager;
};

TEST_F(CDLCManagerTest, SelectionFileFields)
{
    struct SCase
    {
        const char* m_Json;
        std::vector<std::string> m_Disabled;
        std::vector<std::string> m_Enabled;
        const char* m_Logged;
    };
    const SCase cases[] = {
        {R"({"disabled_dlcs":["dlc/a.dlc"],"enabled_mods":["mod/x.mod","mod/y.mod"],"other":1})",
         {"dlc/a.dlc"},
         {"mod/x.mod", "mod/y.mod"},
         nullptr},
        {R"({"enabled_mods":[5,"mod/x.mod"]})", {}, {"mod/x.mod"}, "Expect only strings in dlcs/mods arrays."},
        {R"({"ENABLED_MODS":["mod/x.mod"]})", {}, {"mod/x.mod"}, nullptr},
        {"\xEF\xBB\xBF{\"enabled_mods\":[\"mod/x.mod\"]}", {}, {"mod/x.mod"}, nullptr},
        {R"({"enabled_mods":["mod/x.mod")", {}, {}, "'dlc_load.json' is not valid JSON"},
        {R"({"enabled_mods":"mod/x.mod"})", {}, {}, nullptr},
        {"", {}, {}, "'dlc_load.json' is not valid JSON"},
    };
    for (const SCase& entry : cases)
    {
        m_Log.Clear();
        WriteSelection(entry.m_Json);
        std::vector<std::string> disabled{"stale"};
        std::vector<std::string> enabled{"stale"};
        ReadContentSelectionFile(disabled, enabled);
        EXPECT_EQ(disabled, entry.m_Disabled) << entry.m_Json;
        EXPECT_EQ(enabled, entry.m_Enabled) << entry.m_Json;
        if (entry.m_Logged)
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, entry.m_Logged), 1) << entry.m_Json << m_Log.Dump();
        else
            EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << entry.m_Json << m_Log.Dump();
    }

    fs::remove(m_User / "dlc_load.json");
    std::vector<std::string> disabled;
    std::vector<std::string> enabled;
    ReadContentSelectionFile(disabled, enabled);
    EXPECT_TRUE(disabled.empty() && enabled.empty());
}

TEST_F(CDLCManagerTest, SelectionFileSizeLimit)
{
    std::string json = R"({"enabled_mods":["mod/x.mod"]})";
    json.append(static_cast<size_t>(kContentSelectionFileMaxSize) - json.size(), ' ');
    WriteSelection(json);
    std::vector<std::string> disabled;
    std::vector<std::string> enabled;
    ReadContentSelectionFile(disabled, enabled);
    EXPECT_EQ(enabled, std::vector<std::string>{"mod/x.mod"});

    WriteSelection(json + " ");
    ReadContentSelectionFile(disabled, enabled);
    EXPECT_TRUE(enabled.empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "'dlc_load.json' is bigger than 16777217, will not read."), 1)
        << m_Log.Dump();
}

TEST_F(CDLCManagerTest, DiscoveryKeepsValidDescriptorsAndAppliesTheSelection)
{
    AddDLC("a");
    WriteGameFile("dlc/a_copy.dlc", "name=\"a\"\npath=\"dlc/other\"\nsteam_id=2\n");
    WriteGameFile("dlc/nostore.dlc", "name=\"nostore\"\narchive=\"x.zip\"\n");
    AddFolderMod("one");
    AddFolderMod("two");
    AddFolderMod("three");
    WriteGameFile("mod/both.mod", "name=\"both\"\npath=\"mod/both\"\narchive=\"both.zip\"\n");
    WriteGameFile("mod/zipped.mod", "name=\"zipped\"\narchive=\"mod/zipped.zip\"\n");
    WriteSelection(R"({"disabled_dlcs":["dlc/a.dlc"],"enabled_mods":["mod/two.mod","mod/unknown.mod","mod/one.mod"]})");
    m_Manager.DiscoverContent();

    EXPECT_EQ(m_Manager.GetAllDLCNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(m_Manager.FindDLC("a")->m_Path, "dlc/a");
    EXPECT_EQ(m_Manager.FindDLC("a")->m_DescriptorPath, "dlc/a.dlc");
    EXPECT_EQ(m_Manager.FindDLC("a")->m_Root, m_Game.string());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Incorrect DLC descriptor: \"nostore.dlc\""), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Incorrect DLC descriptor"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Incorrect MOD descriptor: \"mod/both.mod\""), 1) << m_Log.Dump();

    EXPECT_EQ(m_Manager.GetAllModNames(), (std::vector<std::string>{"one", "three", "two", "zipped"}));
    EXPECT_EQ(m_Manager.FindMod("one")->m_SourceKind, DLC_SOURCE_MOD_FOLDER);
    EXPECT_EQ(m_Manager.FindMod("zipped")->m_SourceKind, DLC_SOURCE_MOD_ARCHIVE);
    // Three enabled entries, the unknown one in the middle.
    EXPECT_EQ(m_Manager.FindMod("two")->m_LoadDepth, -997);
    EXPECT_EQ(m_Manager.FindMod("one")->m_LoadDepth, -999);
    EXPECT_EQ(m_Manager.FindMod("three")->m_LoadDepth, -1000);

    EXPECT_FALSE(m_Manager.IsDLCActive("a"));
    EXPECT_FALSE(m_Manager.IsDLCActive("missing"));
    EXPECT_TRUE(m_Manager.GetActiveDLCNames().IsEmpty());
    EXPECT_EQ(m_Manager.GetDisabledModNames(), (std::vector<std::string>{"three", "zipped"}));
    EXPECT_FALSE(m_Manager.IsContentActive(*m_Manager.FindMod("three")));
    EXPECT_TRUE(m_Manager.IsContentActive(*m_Manager.FindMod("one")));
    EXPECT_FALSE(m_Manager.IsContentActive(*m_Manager.FindDLC("a")));
    EXPECT_EQ(m_Manager.GetContentListing(), "DLC:\n*\na|dlc/a.dlc\nMod:\none|mod/one.mod\nthree|mod/three.mod\n"
                                             "two|mod/two.mod\nzipped|mod/zipped.mod\n");
}

TEST_F(CDLCManagerTest, DisabledModsMatchFullPathsByTheirLastTwoComponents)
{
    AddFolderMod("one");
    AddFolderMod("two");
    WriteSelection(R"({"enabled_mods":["C:\\Users\\me\\mod\\one.mod","two.mod"]})");
    m_Manager.DiscoverContent();
    EXPECT_EQ(m_Manager.GetDisabledModNames(), std::vector<std::string>{"two"});
    // Mounting compares exactly, so neither is mounted.
    m_Manager.MountContent();
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "<missing>");
}

TEST_F(CDLCManagerTest, LaterModsWinAndDependenciesMountFirst)
{
    AddFolderMod("a");
    AddFolderMod("b");
    Mount(R"({"enabled_mods":["mod/a.mod","mod/b.mod"]})");
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "b");
    EXPECT_EQ(ReadVirtual("common/only_a.txt"), "a");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(CDLCManagerTest, DependencyIsRaisedAboveWhatNeedsIt)
{
    AddFolderMod("a");
    AddFolderMod("b", "dependencies={ a missing }\n");
    Mount(R"({"enabled_mods":["mod/b.mod","mod/a.mod"]})");
    EXPECT_GT(m_Manager.FindMod("a")->m_LoadDepth, m_Manager.FindMod("b")->m_LoadDepth);
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "b");
}

TEST_F(CDLCManagerTest, DLCOrderAndModsNamedByDLC)
{
    AddDLC("a");
    AddDLC("b");
    Mount("{}");
    // Equal depths mount the greater name first, so a's files win.
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "a");
}

TEST_F(CDLCManagerTest, DLCDependingOnAModMountsTheModFirst)
{
    WriteGameFile("dlc/d.dlc", "name=\"d\"\npath=\"dlc/d\"\nsteam_id=1\ndependencies={ m }\n");
    WriteGameFile("dlc/d/common/shared.txt", "d");
    AddFolderMod("m");
    Mount(R"({"enabled_mods":["mod/m.mod"]})");
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "d");
}

TEST_F(CDLCManagerTest, DependencyCyclesEndWithAnError)
{
    struct SCase
    {
        const char* m_First;
        const char* m_Second;
    };
    const SCase cases[] = {
        {"dependencies={ b }\n", "dependencies={ a }\n"},
        {"dependencies={ a }\n", ""},
    };
    for (const SCase& entry : cases)
    {
        m_Log.Clear();
        CDLCManager manager;
        AddFolderMod("a", entry.m_First);
        AddFolderMod("b", entry.m_Second);
        WriteSelection(R"({"enabled_mods":["mod/a.mod","mod/b.mod"]})");
        manager.DiscoverContent();
        manager.MountContent();
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Dependency cycle among DLC/mods"), 1) << m_Log.Dump();
        EXPECT_NE(ReadVirtual("common/only_a.txt"), "<missing>");
        EXPECT_NE(ReadVirtual("common/only_b.txt"), "<missing>");
    }
}

TEST_F(CDLCManagerTest, ZippedModsMountThroughTheFileSystem)
{
    AddFolderMod("folder");
    const fs::path source = m_Root / "zipsource";
    WriteRealFile(source / "common/shared.txt", "zipped");
    WriteRealFile(source / "common/only_zipped.txt", "zipped");
    ASSERT_TRUE(contenttest::MakeZip(m_Game / "mod/zipped.zip", source));
    WriteGameFile("mod/zipped.mod", "name=\"zipped\"\narchive=\"mod/zipped.zip\"\n");
    // An archive given as an absolute path outside the file system.
    const fs::path outside = m_Root / "outside";
    WriteRealFile(outside / "common/shared.txt", "outside");
    ASSERT_TRUE(contenttest::MakeZip(m_Root / "outside.zip", outside));
    WriteGameFile("mod/outside.mod", "name=\"outside\"\narchive=\"" + (m_Root / "outside.zip").string() + "\"\n");

    Mount(R"({"enabled_mods":["mod/outside.mod","mod/folder.mod","mod/zipped.mod"]})");
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "zipped");
    EXPECT_EQ(ReadVirtual("common/only_folder.txt"), "folder");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(CDLCManagerTest, MissingAndEscapingContentIsLoggedAndSkipped)
{
    WriteGameFile("mod/gone.mod",
                  "name=\"gone\"\nlocalizable_name=\"GONE\"\npath=\"mod/gone\"\nreplace_path=\"common\"\n");
    WriteGameFile("mod/nozip.mod", "name=\"nozip\"\narchive=\"mod/nozip.zip\"\n");
    WriteRealFile(m_Root / "secret/common/shared.txt", "secret");
    WriteGameFile("mod/escape.mod", "name=\"escape\"\npath=\"../secret\"\n");
    WriteGameFile("mod/escapezip.mod", "name=\"escapezip\"\narchive=\"mod/../../secret.zip\"\n");
    WriteGameFile("common/shared.txt", "base");
    Mount(R"({"enabled_mods":["mod/gone.mod","mod/nozip.mod","mod/escape.mod","mod/escapezip.mod"]})");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Folder not found for DLC/Mod GONE: "), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find archive for dlc/mod: mod/nozip.zip"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Folder of DLC/Mod escape leaves its folder"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Archive of dlc/mod escapezip leaves its folder"), 1) << m_Log.Dump();
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "base");
}

TEST_F(CDLCManagerTest, ReplacePathListsOnlyTheReplacingContent)
{
    WriteGameFile("common/base_only.txt", "base");
    AddFolderMod("r", "replace_path=\"common\"\n");
    Mount(R"({"enabled_mods":["mod/r.mod"]})");
    std::vector<std::string> names;
    VfsListFilesCached("common", names, ".txt", -1);
    EXPECT_EQ(names, (std::vector<std::string>{"only_r.txt", "shared.txt"}));
}

TEST_F(CDLCManagerTest, ReplacePathOfAnAbsoluteArchiveListsItsContent)
{
    WriteGameFile("common/base_only.txt", "base");
    const fs::path source = m_Root / "workshopsource";
    WriteRealFile(source / "common/shared.txt", "w");
    WriteRealFile(source / "common/only_w.txt", "w");
    ASSERT_TRUE(contenttest::MakeZip(m_Root / "workshop.zip", source));
    WriteGameFile("mod/w.mod",
                  "name=\"w\"\narchive=\"" + (m_Root / "workshop.zip").string() + "\"\nreplace_path=\"common\"\n");
    Mount(R"({"enabled_mods":["mod/w.mod"]})");
    std::vector<std::string> names;
    VfsListFilesCached("common", names, ".txt", -1);
    EXPECT_EQ(names, (std::vector<std::string>{"only_w.txt", "shared.txt"}));
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(CDLCManagerTest, EnabledContentChecksum)
{
    AddFolderMod("f");
    const fs::path source = m_Root / "zipsource";
    WriteRealFile(source / "common/z.txt", "z");
    ASSERT_TRUE(contenttest::MakeZip(m_Game / "mod/z.zip", source));
    WriteGameFile("mod/z.mod", "name=\"z\"\narchive=\"mod/z.zip\"\n");
    WriteGameFile("mod/off.mod", "name=\"off\"\npath=\"mod/f\"\naffects_checksum=no\n");

    const auto checksum = [&](const std::string& selection) {
        WriteSelection(selection);
        CDLCManager manager;
        manager.DiscoverContent();
        return manager.ComputeEnabledContentChecksum();
    };
    EXPECT_EQ(checksum("{}"), kEmptyMd5);
    EXPECT_EQ(checksum(R"({"enabled_mods":["mod/off.mod"]})"), kEmptyMd5);
    const std::string both = checksum(R"({"enabled_mods":["mod/f.mod","mod/z.mod"]})");
    EXPECT_EQ(checksum(R"({"enabled_mods":["mod/f.mod","mod/off.mod","mod/z.mod"]})"), both);
    EXPECT_NE(checksum(R"({"enabled_mods":["mod/z.mod","mod/f.mod"]})"), both);
    EXPECT_NE(checksum(R"({"enabled_mods":["mod/f.mod","mod/z.mod","mod/z.mod"]})"), both);

    // Folder content does not count; archive bytes do.
    WriteGameFile("mod/f/common/shared.txt", "changed");
    EXPECT_EQ(checksum(R"({"enabled_mods":["mod/f.mod","mod/z.mod"]})"), both);
    WriteRealFile(source / "common/z.txt", "Z");
    fs::remove(m_Game / "mod/z.zip");
    ASSERT_TRUE(contenttest::MakeZip(m_Game / "mod/z.zip", source));
    EXPECT_NE(checksum(R"({"enabled_mods":["mod/f.mod","mod/z.mod"]})"), both);
}
}

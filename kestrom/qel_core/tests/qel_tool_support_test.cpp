#include "system/qel_tool_support.h"

#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace vfstest;

namespace
{
class ToolSupport : public CVfsTest
{
protected:
    void SetUp() override
    {
        CVfsTest::SetUp();
        m_Data = Folder("data");
        WriteRealFile(m_Data / "gui/mainmenu.gui", "");
        WriteRealFile(m_Data / "gui/frontend/main_window.gui", "");
        WriteRealFile(m_Data / "gui/ingame.gui", "");
        WriteRealFile(m_Data / "gui/MAIN.layout", "");
        WriteRealFile(m_Data / "gfx/main.gui", "");
        Mount(m_Data);
        VfsClearListCache();
    }
    void TearDown() override
    {
        VfsClearListCache();
        CVfsTest::TearDown();
    }

    fs::path m_Data;
};

// Puts a stand-in "zenity" script alone on PATH for the scope.
class CFakeZenity
{
public:
    CFakeZenity(const fs::path& folder, const std::string& script)
    {
        fs::create_directories(folder);
        if (!script.empty())
        {
            WriteRealFile(folder / "zenity", "#!/bin/sh\n" + script);
            fs::permissions(folder / "zenity", fs::perms::owner_all);
        }
        if (const char* old = std::getenv("PATH"))
            m_OldPath = old;
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~CFakeZenity()
    {
        if (m_OldPath)
            ::setenv("PATH", m_OldPath->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    std::optional<std::string> m_OldPath;
};
}

TEST_F(ToolSupport, SearchTextIgnoresCaseAndOutputIsAppended)
{
    std::vector<std::string> paths = {"kept"};
    ListAssetFiles("gui", paths, {}, "Main", false, ".gui");
    EXPECT_EQ(Sorted(paths), Sorted({"kept", "gui/mainmenu.gui", "gui/frontend/main_window.gui"}));
}

TEST_F(ToolSupport, EmptyOrNullSearchTextKeepsEverything)
{
    const std::vector<std::string> all = {"gui/frontend/main_window.gui", "gui/ingame.gui", "gui/mainmenu.gui"};
    for (const char* search : {static_cast<const char*>(nullptr), ""})
    {
        std::vector<std::string> paths;
        ListAssetFiles("gui", paths, {}, search, true, ".gui");
        EXPECT_EQ(Sorted(paths), all);
    }
    std::vector<std::string> layouts;
    ListAssetFiles("gui", layouts, {}, "main", true, ".layout");
    EXPECT_EQ(layouts, std::vector<std::string>{"gui/MAIN.layout"});

    std::vector<std::string> none;
    ListAssetFiles("missing", none, {}, nullptr, true, ".gui");
    EXPECT_TRUE(none.empty());
}

TEST_F(ToolSupport, PatternsKeepPathsOncePerMatch)
{
    std::vector<std::string> paths;
    ListAssetFiles("gui", paths, {"gui/frontend/*", "*window*"}, nullptr, true, ".gui");
    EXPECT_EQ(paths, (std::vector<std::string>{"gui/frontend/main_window.gui", "gui/frontend/main_window.gui"}));

    paths.clear();
    ListAssetFiles("gui", paths, {"*in*"}, "MENU", true, ".gui");
    EXPECT_EQ(paths, std::vector<std::string>{"gui/mainmenu.gui"});
}

TEST_F(ToolSupport, FreshListsAgainWhereTheCacheDoesNot)
{
    std::vector<std::string> before;
    ListAssetFiles("gui", before, {}, nullptr, false, ".gui");
    WriteRealFile(m_Data / "gui/added.gui", "");

    std::vector<std::string> cached;
    ListAssetFiles("gui", cached, {}, nullptr, false, ".gui");
    EXPECT_EQ(Sorted(cached), Sorted(before));

    std::vector<std::string> fresh;
    ListAssetFiles("gui", fresh, {}, nullptr, true, ".gui");
    EXPECT_EQ(fresh.size(), before.size() + 1);
    EXPECT_NE(std::find(fresh.begin(), fresh.end(), "gui/added.gui"), fresh.end());
}

TEST_F(ToolSupport, FileDialogChoiceCancelAndMissingProgram)
{
    {
        CFakeZenity fake(m_Root / "chooses", "printf '/home/dev/map/provinces.bmp\\n'\n");
        std::string path = "before";
        EXPECT_TRUE(ShowFileOpenDialog(path, false));
        EXPECT_EQ(path, "/home/dev/map/provinces.bmp");
    }
    {
        CFakeZenity fake(m_Root / "cancels", "exit 1\n");
        std::string path = "before";
        EXPECT_FALSE(ShowFileOpenDialog(path, true));
        EXPECT_EQ(path, "before");
        EXPECT_EQ(static_cast<int>(m_Log.GetLines().size()), 0);
    }
    {
        CFakeZenity fake(m_Root / "nothing", "");
        std::string path = "before";
        EXPECT_FALSE(ShowFileOpenDialog(path, true));
        EXPECT_EQ(path, "before");
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No file dialog: zenity is not installed, so no folder can be chosen"),
                  1);
    }
    {
        CFakeZenity fake(m_Root / "fails", "exit 3\n");
        std::string path = "before";
        EXPECT_FALSE(ShowFileOpenDialog(path, false));
        EXPECT_EQ(path, "before");
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The file dialog (zenity) failed; no file was chosen"), 1);
    }
}

TEST_F(ToolSupport, OverlongChosenPathIsRefusedNotCut)
{
    const std::string longPath = "/" + std::string(1023, 'p');
    CFakeZenity fake(m_Root / "long", "printf '%s\\n' '" + longPath + "'\n");
    std::string path = "before";
    EXPECT_FALSE(ShowFileOpenDialog(path, false));
    EXPECT_EQ(path, "before");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "The chosen path is longer than 1023 bytes"), 1);
}

TEST(ToolSupportHooks, ListsAreProcessWideAndSeparate)
{
    int updates = 0;
    int overlays = 0;
    const int key = 0;
    GetAppUtilsUpdateCallbacks().Add(&key, [&updates]() { ++updates; });
    GetDebugOverlayCallbacks().Add(&key, [&overlays]() { ++overlays; });
    EXPECT_EQ(&GetAppUtilsUpdateCallbacks(), &GetAppUtilsUpdateCallbacks());
    GetAppUtilsUpdateCallbacks().InvokeAll();
    GetAppUtilsUpdateCallbacks().InvokeAll();
    GetDebugOverlayCallbacks().InvokeAll();
    GetAppUtilsShutdownCallbacks().InvokeAll();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(overlays, 1);
    GetAppUtilsUpdateCallbacks().RemoveByKey(&key);
    GetDebugOverlayCallbacks().RemoveByKey(&key);
    EXPECT_TRUE(GetAppUtilsUpdateCallbacks().IsEmpty());
    EXPECT_TRUE(GetDebugOverlayCallbacks().IsEmpty());
}

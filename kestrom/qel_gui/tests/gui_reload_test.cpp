// Loading the .gui files of a folder and reloading them: reloadable widget roots rebuild when their file is
// reloaded and keep what their callbacks carry across, the "gui" reloader takes the changed files from the reload
// manager, and the file watcher finds files edited on disk.
#include "files/assetfactory_common.h"
#include "files/qel_file_watcher.h"
#include "files/virtualfilesystem.h"
#include "gui_test_data.h"
#include "gui_test_support.h"
#include "qel_gui_asset_loading.h"
#include "qel_gui_reloadable_widget.h"
#include "qel_gui_widget.h"
#include "qel_gui_widgets.h"

#include <filesystem>

using namespace guitest;

namespace
{
// Dispatches as the engine's manager does: a name alone reloads that category, a category with arguments hands
// them to its dispatchers.
class CTestReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;

    bool Reload(const std::vector<std::string>& arguments, std::string& message) override
    {
        if (arguments.empty())
            return false;
        ++m_Requests;
        if (arguments.size() == 1)
            return CallDispatchers(arguments[0], [](CReloadDispatcher& dispatcher) { return dispatcher.ReloadAll(); });
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        return CallDispatchers(arguments[0],
                               [&rest](CReloadDispatcher& dispatcher) { return dispatcher.ReloadWithArguments(rest); });
    }

    int32_t m_Requests = 0;
};

class CGuiReloadTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        m_Manager = new CTestReloadManager();
        InstallReloadManager(m_Manager);
        m_Context = std::make_unique<CQelGuiContext>();
    }

    void TearDown() override
    {
        m_Roots.clear();
        ClearAssetReloaders();
        m_Context.reset();
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }

    static std::string Window(const std::string& name, float alpha)
    {
        return "window = {\n\tname = \"" + name + "\"\n\talpha = " + FormatGuiFloat(alpha) + "\n}\n";
    }

    // Loads the folder as at start-up, with the "gui" reloader registered.
    void LoadFolder()
    {
        RegisterGuiAssetReloader(m_Context.get());
        m_Context->LoadGuiFiles(false, QEL_GUI_FOLDER, {}, nullptr);
    }

    CQelGuiReloadableWidget<CQelGuiWidget>& Root(const std::string& path, const std::string& name)
    {
        m_Roots.push_back(CreateReloadableWidget(m_Context.get(), path, name));
        return *m_Roots.back();
    }

    CTestReloadManager* m_Manager = nullptr;
    std::unique_ptr<CQelGuiContext> m_Context;
    std::vector<CQelPtr<CQelGuiReloadableWidget<CQelGuiWidget>>> m_Roots;
};

TEST_F(CGuiReloadTest, AChangedFileReloadsOnlyItsRoots)
{
    m_Dir.WriteFile("gui/first.gui", Window("first", 0.5f));
    m_Dir.WriteFile("gui/second.gui", Window("second", 0.5f));
    LoadFolder();
    CQelGuiReloadableWidget<CQelGuiWidget>& first = Root("gui/first.gui", "first");
    CQelGuiReloadableWidget<CQelGuiWidget>& second = Root("gui/second.gui", "second");
    ASSERT_TRUE(first.GetRoot() && second.GetRoot());
    CQelGuiWidget* firstBefore = first.GetRoot();
    CQelGuiWidget* secondBefore = second.GetRoot();

    m_Dir.WriteFile("gui/first.gui", Window("first", 0.25f));
    std::string message;
    EXPECT_TRUE(m_Manager->Reload({"gui", "gui/first.gui"}, message));
    ASSERT_NE(nullptr, first.GetRoot());
    EXPECT_NE(firstBefore, first.GetRoot());
    EXPECT_EQ(0.25f, first.GetRoot()->GetAlpha());
    EXPECT_TRUE(firstBefore->IsDestroyed());
    EXPECT_EQ(secondBefore, second.GetRoot());
    EXPECT_FALSE(secondBefore->IsDestroyed());
}

TEST_F(CGuiReloadTest, AfterReloadCallbacksSeeWhatBeforeReloadStored)
{
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.5f));
    LoadFolder();
    CQelGuiReloadableWidget<CQelGuiWidget>& view = Root("gui/view.gui", "view");
    std::vector<std::string> seen;
    view.GetBeforeReloadCallbacks().Add(nullptr, [](CQelGuiWidget* root, CQelGuiReloadState& state) {
        state.Emplace().Set(std::string(root ? root->GetName() : "none"));
        state.Emplace().Set(7);
    });
    view.GetAfterReloadCallbacks().Add(nullptr, [&seen](CQelGuiWidget* root, CQelGuiReloadState& state) {
        for (const CQelAny<32>& value : state)
        {
            if (const std::string* text = value.GetAs<std::string>())
                seen.push_back(*text);
            else if (const int32_t* number = value.GetAs<int32_t>())
                seen.push_back(std::to_string(*number));
        }
        seen.push_back(root ? "rebuilt" : "missing");
    });
    EXPECT_TRUE(view.Reload());
    EXPECT_EQ((std::vector<std::string>{"view", "7", "rebuilt"}), seen);
    // A definition that is gone leaves no root, and the after-reload callbacks still run.
    m_Dir.WriteFile("gui/view.gui", Window("renamed", 0.5f));
    seen.clear();
    std::string message;
    m_Manager->Reload({"gui", "gui/view.gui"}, message);
    EXPECT_EQ(nullptr, view.GetRoot());
    EXPECT_EQ((std::vector<std::string>{"view", "7", "missing"}), seen);
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Could not find widget 'view' in file 'gui/view.gui'"));
}

// A reload builds a new tree: put in place, its bound properties read the contexts around it and the ones the new
// file gives it, not what the old tree found.
TEST_F(CGuiReloadTest, RebuiltRootsBindToTheirNewContexts)
{
    auto text = [](const std::string& extra) {
        return "window = {\n\tname = \"bound\"\n" + extra +
               "\twidget = {\n\t\tname = \"inner\"\n\t\talpha = \"[TestData.GetAlpha]\"\n\t}\n}\n";
    };
    m_Dir.WriteFile("gui/bound.gui", text(""));
    LoadFolder();
    STestData child;
    child.m_Alpha = 0.25f;
    STestData data;
    data.m_Alpha = 0.5f;
    STestHolder holder{&child};
    SetDataContext(m_Context->GetDefaultLayer(), TestContext(&data), GetDataTypeId<STestData>(), true);
    SetDataContext(m_Context->GetDefaultLayer(), TestContext(&holder), GetDataTypeId<STestHolder>(), true);
    CQelGuiReloadableWidget<CQelGuiWidget>& bound = Root("gui/bound.gui", "bound");
    // Roots are built without parent; the caller puts each build in place, as after every reload below.
    auto placedAlpha = [this, &bound]() {
        CQelGuiWidget* root = bound.GetRoot();
        if (!root)
            return -1.0f;
        root->SetParent(m_Context->GetDefaultLayer());
        m_Context->Update();
        return root->FindChildByPath("inner")->GetAlpha();
    };
    EXPECT_EQ(0.5f, placedAlpha());

    m_Dir.WriteFile("gui/bound.gui", text("\tdatacontext = \"[TestHolder.GetData]\"\n"));
    std::string message;
    EXPECT_TRUE(m_Manager->Reload({"gui", "gui/bound.gui"}, message));
    EXPECT_EQ(0.25f, placedAlpha());

    m_Dir.WriteFile("gui/bound.gui", text(""));
    EXPECT_TRUE(m_Manager->Reload({"gui", "gui/bound.gui"}, message));
    EXPECT_EQ(0.5f, placedAlpha());
}

TEST_F(CGuiReloadTest, ReloadByNameOnly)
{
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.5f) + Window("other", 0.5f));
    LoadFolder();
    CQelGuiReloadableWidget<CQelGuiWidget>& view = Root("gui/view.gui", "view");
    CQelGuiWidget* before = view.GetRoot();
    EXPECT_FALSE(view.ReloadWithArguments({}));
    EXPECT_FALSE(view.ReloadWithArguments({"other"}));
    EXPECT_EQ(before, view.GetRoot());
    EXPECT_TRUE(view.ReloadWithArguments({"view", "ignored"}));
    EXPECT_NE(before, view.GetRoot());
}

TEST_F(CGuiReloadTest, DestroyingTheRootObjectEndsTreeAndRegistration)
{
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.5f));
    LoadFolder();
    CQelGuiWidget* tree = Root("gui/view.gui", "view").GetRoot();
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(m_Manager->HasCategory("gui/view.gui"));
    m_Roots.clear();
    EXPECT_TRUE(tree->IsDestroyed());
    EXPECT_FALSE(m_Manager->HasCategory("gui/view.gui"));
    // A tree destroyed with its context is forgotten by the root object.
    CQelGuiReloadableWidget<CQelGuiWidget>& again = Root("gui/view.gui", "view");
    DestroyWidgetTree(again.GetRoot());
    EXPECT_EQ(nullptr, again.GetRoot());
}

TEST_F(CGuiReloadTest, WithoutReloadManagerRootsWorkButNeverReload)
{
    InstallReloadManager(nullptr);
    m_Manager = nullptr;
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.5f));
    m_Context->LoadGuiFiles(false, QEL_GUI_FOLDER, {}, nullptr);
    CQelGuiReloadableWidget<CQelGuiWidget>& view = Root("gui/view.gui", "view");
    ASSERT_NE(nullptr, view.GetRoot());
    CQelGuiWidget* before = view.GetRoot();
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.25f));
    m_Context->LoadGuiFiles(true, QEL_GUI_FOLDER, {}, "gui/view.gui");
    EXPECT_EQ(before, view.GetRoot());
    EXPECT_EQ(0.5f, view.GetRoot()->GetAlpha());
}

TEST_F(CGuiReloadTest, TheFileWatcherReloadsFilesEditedOnDisk)
{
    m_Dir.WriteFile("gui/view.gui", Window("view", 0.5f));
    LoadFolder();
    CQelGuiReloadableWidget<CQelGuiWidget>& view = Root("gui/view.gui", "view");
    CQelFileWatcher watcher;
    watcher.WatchFolder("gui", QEL_GUI_FOLDER, ".gui");
    EXPECT_EQ(1, watcher.GetWatchedFileCount());
    EXPECT_EQ(0, watcher.Poll());
    // Written until the file system shows a new time or size: the text grows, so the size changes at once.
    m_Dir.WriteFile("gui/view.gui", "# edited\n" + Window("view", 0.25f));
    EXPECT_EQ(1, watcher.Poll());
    ASSERT_NE(nullptr, view.GetRoot());
    EXPECT_EQ(0.25f, view.GetRoot()->GetAlpha());
    EXPECT_EQ(0, watcher.Poll());
    // The interval keeps polls apart.
    EXPECT_EQ(0, watcher.PollEvery(10.0, 1.0));
    m_Dir.WriteFile("gui/view.gui", "# edited again\n" + Window("view", 0.125f));
    EXPECT_EQ(0, watcher.PollEvery(10.5, 1.0));
    EXPECT_EQ(1, watcher.PollEvery(11.0, 1.0));
    EXPECT_EQ(0.125f, view.GetRoot()->GetAlpha());
}

TEST_F(CGuiReloadTest, ReloaderRegistryKeepsOnePerFolder)
{
    RegisterGuiAssetReloader(m_Context.get());
    RegisterGuiAssetReloader(m_Context.get());
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Reloader for 'gui' already registered"));
    EXPECT_EQ(1, GetAssetReloaderCount());
    EXPECT_TRUE(m_Manager->HasCategory("gui"));
    UnregisterGuiAssetReloader();
    EXPECT_EQ(0, GetAssetReloaderCount());
    EXPECT_FALSE(m_Manager->HasCategory("gui"));
    UnregisterGuiAssetReloader();
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "No reloader for 'gui' registered"));
}

// Excluded files are neither read nor modelled; a filter keeps the paths that hold it in any letter case.
TEST_F(CGuiReloadTest, ExclusionsAndFilters)
{
    m_Dir.WriteFile("gui/main.gui", Window("main", 0.5f));
    m_Dir.WriteFile("gui/skip_me.gui", Window("skipped", 0.5f));
    m_Dir.WriteFile("gui/sub/Main_Extra.gui", Window("extra", 0.5f));
    m_Context->LoadGuiFiles(false, QEL_GUI_FOLDER, {"*skip*"}, nullptr);
    CQelGuiFactory& factory = m_Context->GetFactory();
    EXPECT_NE(nullptr, factory.FindGuiAsset("gui/main.gui"));
    EXPECT_NE(nullptr, factory.FindGuiAsset("gui/sub/Main_Extra.gui"));
    EXPECT_EQ(nullptr, factory.FindGuiAsset("gui/skip_me.gui"));
    EXPECT_EQ(nullptr, factory.FindFileModel("gui/skip_me.gui"));

    m_Dir.WriteFile("gui/main.gui", Window("main", 0.25f));
    m_Dir.WriteFile("gui/sub/Main_Extra.gui", Window("extra", 0.25f));
    m_Dir.WriteFile("gui/skip_me.gui", Window("skipped", 0.25f));
    m_Context->LoadGuiFiles(true, QEL_GUI_FOLDER, {}, "MAIN");
    auto alpha = [&factory](const char* path, const char* name) {
        const SQelGuiOptimizedDesc* found = factory.FindWidgetDefinition(path, name);
        const SQelGuiProperty* property = found ? found->FindProperty(LookupKeywordToken("alpha")) : nullptr;
        return property ? *property->m_Value.GetAs<float>() : -1.0f;
    };
    EXPECT_EQ(0.25f, alpha("gui/main.gui", "main"));
    EXPECT_EQ(0.25f, alpha("gui/sub/Main_Extra.gui", "extra"));
    EXPECT_EQ(nullptr, factory.FindGuiAsset("gui/skip_me.gui"));
}

// The engine's own .gui files load without a report, and their windows are whole: the console's test window and the
// default tooltip with its text widget.
TEST_F(CGuiReloadTest, TheEngineGuiFilesBuild)
{
    for (const auto& entry : std::filesystem::directory_iterator(RepositoryRoot() / "kestrom" / "data" / "gui"))
        m_Dir.WriteFile("gui/" + entry.path().filename().string(), ReadRealFile(entry.path()));
    // A context made now finds the engine's shortcuts file beside the .gui files.
    m_Log.Clear();
    m_Context = std::make_unique<CQelGuiContext>();
    LoadFolder();
    CQelGuiReloadableWidget<CQelGuiWidget>& test = Root("gui/test_gui.gui", "test_window");
    ASSERT_NE(nullptr, test.GetRoot());
    EXPECT_NE(nullptr, dynamic_cast<CQelGuiWindow*>(test.GetRoot()));
    EXPECT_NE(nullptr, test.GetRoot()->FindChildByPath("test_panel"));
    EXPECT_NE(nullptr, dynamic_cast<CQelGuiPushButton*>(test.GetRoot()->FindChildByPath("test_button")));
    CQelGuiWidget* tooltip = m_Context->GetFactory().CreateWidgetFromFile(nullptr, "DefaultTooltipWidget", nullptr);
    ASSERT_NE(nullptr, tooltip);
    EXPECT_NE(nullptr, dynamic_cast<CQelGuiTextWidget*>(tooltip->FindChildByPath("TooltipText")));
    DestroyWidgetTree(tooltip);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}
}  // namespace

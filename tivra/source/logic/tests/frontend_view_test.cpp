// The front end's window from the game's own .gui file: built into the default layer, its button shows and hides
// its panel, and a reload of the file builds it again in its place.
#include "frontend_view.h"

#include "files/assetfactory_common.h"
#include "kestrom_reload_manager.h"
#include "log/qel_log.h"
#include "qel_gui_asset_loading.h"
#include "qel_gui_context.h"
#include "qel_gui_widget.h"
#include "qel_gui_widgets.h"
#include "qel_input_event.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
namespace fs = std::filesystem;

fs::path RepositoryRoot()
{
    return fs::path(DRAVIK_TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "..";
}

SQelInputEvent Mouse(int32_t action, const CVector2f& at)
{
    SQelInputEvent record;
    record.m_Kind = QEL_INPUT_MOUSE;
    record.m_MouseAction = action;
    record.m_MouseButton = QEL_MOUSE_BUTTON_LEFT;
    record.m_X = static_cast<int32_t>(at.x);
    record.m_Y = static_cast<int32_t>(at.y);
    return record;
}

class FrontendView : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        CMountedFolderTest::SetUp();
        CreateKestromReloadManager();
        // The shipped files, in a folder of their own: the test edits them.
        m_Dir.WriteFile(FRONTEND_GUI_FILE, ReadRealFile(RepositoryRoot() / "game" / FRONTEND_GUI_FILE));
        for (const auto& entry : fs::directory_iterator(RepositoryRoot() / "kestrom" / "data" / "gui"))
            m_Dir.WriteFile("gui/" + entry.path().filename().string(), ReadRealFile(entry.path()));
        m_Context = std::make_unique<CQelGuiContext>();
        m_Context->SetScreenSize({1280.0f, 720.0f});
        RegisterGuiAssetReloader(m_Context.get());
        m_Context->LoadGuiFiles(false, QEL_GUI_FOLDER, {}, nullptr);
    }

    void TearDown() override
    {
        m_View.reset();
        UnregisterGuiAssetReloader();
        ClearAssetReloaders();
        m_Context.reset();
        InstallReloadManager(nullptr);
        CMountedFolderTest::TearDown();
    }

    // A left click on the widget's middle, then the frame's update.
    void Click(CQelGuiWidget* widget)
    {
        const CVector2f middle = widget->MapToScreen(widget->GetSize() * 0.5f);
        CQelArray<SQelInputEvent> records;
        records.Add(Mouse(QEL_MOUSE_ACTION_MOVED, middle));
        records.Add(Mouse(QEL_MOUSE_ACTION_PRESSED, middle));
        records.Add(Mouse(QEL_MOUSE_ACTION_RELEASED, middle));
        m_Context->HandleInput(records);
        m_Context->Update();
    }

    std::unique_ptr<CQelGuiContext> m_Context;
    std::unique_ptr<CFrontendGuiIdlerGfx> m_View;
};

TEST_F(FrontendView, TheButtonTogglesThePanelAndAReloadRebuildsTheWindow)
{
    m_View = std::make_unique<CFrontendGuiIdlerGfx>(m_Context.get());
    m_View->OnActivate();
    CQelGuiWidget* window = m_View->GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(m_Context->GetDefaultLayer(), window->GetParent());
    CQelGuiWidget* panel = window->FindChildByPath("frontend_panel");
    auto* picture = dynamic_cast<CQelGuiIcon*>(window->FindWidgetRecursive("frontend_picture"));
    auto* button = dynamic_cast<CQelGuiPushButton*>(window->FindChildByPath("frontend_button"));
    ASSERT_TRUE(panel && picture && button);
    EXPECT_EQ(CVector2f(40.0f, 40.0f), window->GetPosition());
    EXPECT_EQ(CVector2f(400.0f, 300.0f), window->GetSize());
    EXPECT_EQ(CVector2f(20.0f, 20.0f), picture->GetPosition());
    m_Context->Update();
    EXPECT_FALSE(panel->IsHidden());

    Click(button);
    EXPECT_FALSE(m_View->IsPanelShown());
    EXPECT_TRUE(panel->IsHidden());
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_DEBUG, "Front end panel hidden"));
    Click(button);
    EXPECT_TRUE(m_View->IsPanelShown());
    EXPECT_FALSE(panel->IsHidden());

    // The file edited: only the window is built again, where the old one was.
    std::string text = ReadRealFile(m_Dir.GetPath() / FRONTEND_GUI_FILE);
    const size_t size = text.find("size = { 400 300 }");
    ASSERT_NE(std::string::npos, size);
    text.replace(size, 18, "size = { 500 320 }");
    m_Dir.WriteFile(FRONTEND_GUI_FILE, text);
    std::string message;
    EXPECT_TRUE(GetReloadManager()->Reload({"gui", FRONTEND_GUI_FILE}, message)) << message;
    CQelGuiWidget* rebuilt = m_View->GetWindow();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_TRUE(window->IsDestroyed());
    EXPECT_EQ(m_Context->GetDefaultLayer(), rebuilt->GetParent());
    EXPECT_EQ(CVector2f(500.0f, 320.0f), rebuilt->GetSize());
    EXPECT_EQ(2, m_Log.Count(LOG_KESTROM_DEBUG, "Front end window built from 'gui/frontend.gui'"));
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();

    m_View->OnDeactivate();
    EXPECT_EQ(nullptr, m_View->GetWindow());
    EXPECT_TRUE(rebuilt->IsDestroyed());
}
}  // namespace

// Widget trees built from the fixture files: every definition of each file is created on a layer of an 800 x 600
// screen, updated once and dumped (kind, name, class, geometry, the state its properties left, gfx type) against a
// golden text; and the cases in which creation refuses a description.
#include "gui_test_data.h"
#include "gui_test_support.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_gfx_types.h"
#include "qel_gui_widget.h"
#include "qel_gui_widgets.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

using namespace guitest;

namespace
{
bool UpdatingGoldens()
{
    const char* update = std::getenv("DRAVIK_UPDATE_GOLDEN");
    return update && update[0] == '1';
}

std::string ClassName(const void* object, const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

std::string Number(float value)
{
    return FormatGuiFloat(value);
}

void DumpWidget(CQelGuiWidget& widget, int indent, std::ostringstream& out)
{
    out << std::string(static_cast<size_t>(indent) * 2, ' ')
        << (widget.GetKind() ? GetGuiKeywordText(widget.GetKind()) : "0") << " \"" << widget.GetName() << "\" "
        << ClassName(&widget, typeid(widget)) << " pos=" << Number(widget.GetPosition().x) << ","
        << Number(widget.GetPosition().y) << " size=" << Number(widget.GetSize().x) << ","
        << Number(widget.GetSize().y);
    if (widget.IsHidden())
        out << " hidden";
    if (widget.IsDisabled())
        out << " disabled";
    if (!widget.IsTransparent())
        out << " input";
    if (widget.GetAlpha() != 1.0f)
        out << " alpha=" << Number(widget.GetAlpha());
    if (widget.GetScale() != 1.0f)
        out << " scale=" << Number(widget.GetScale());
    if (widget.GetParentAnchor() != QelGui::ANCHOR_TOP_LEFT || widget.GetWidgetAnchor() != QelGui::ANCHOR_TOP_LEFT)
        out << " anchors=" << widget.GetParentAnchor() << "/" << widget.GetWidgetAnchor();
    if (!widget.GetWidgetId().empty())
        out << " id=" << widget.GetWidgetId();
    if (CQelGuiGfxType* gfx = widget.GetGfxType())
    {
        out << " gfx=" << GetGuiKeywordText(gfx->GetToken()) << ":" << ClassName(gfx, typeid(*gfx));
        if (const auto* sprite = dynamic_cast<CQelGuiGfxTypeImageSprite*>(gfx); sprite && sprite->m_Paint.m_Texture)
            out << " texture=" << sprite->m_Paint.m_Texture->m_Path;
        if (const auto* bound = dynamic_cast<CQelGuiGfxTypeTextbox*>(gfx); bound && !bound->GetWidget())
            out << " (unbound)";
    }
    if (!widget.GetBackgrounds().IsEmpty())
        out << " backgrounds=" << widget.GetBackgrounds().GetSize();
    if (const auto* text = dynamic_cast<CQelGuiTextWidget*>(&widget); text && !text->GetText().empty())
        out << " text=\"" << text->GetText() << "\"";
    if (widget.GetTooltipTexts() && !widget.GetTooltipTexts()->m_Tooltip.empty())
        out << " tooltip=\"" << widget.GetTooltipTexts()->m_Tooltip << "\"";
    if (widget.GetTooltipWidgetDesc())
        out << " tooltipwidget";
    if (const SQelGuiWidgetDataProperties* record = widget.GetDataProperties())
        out << " bound=" << record->m_VisibilityBound.GetSize() << "/" << record->m_Bound.GetSize() << "/"
            << record->m_TooltipBound.GetSize() << " contexts=" << record->m_DataContexts.GetSize();
    if (const auto* window = dynamic_cast<CQelGuiWindow*>(&widget);
        window && window->GetReorderOnMouse() != QelGui::EReorderOnMouse::Never)
        out << " reorder=" << static_cast<int>(window->GetReorderOnMouse());
    if (const auto* check = dynamic_cast<CQelGuiCheckButton*>(&widget); check && check->IsChecked())
        out << " checked";
    if (const auto* box = dynamic_cast<CQelGuiBoxLayout*>(&widget))
        out << " direction=" << box->GetDirection();
    if (const auto* bar = dynamic_cast<CQelGuiProgressBar*>(&widget))
        out << " progress=" << Number(bar->GetValue()) << "/" << Number(bar->GetMinimum()) << ".."
            << Number(bar->GetMaximum());
    if (const auto* pages = dynamic_cast<CQelGuiStackedWidget*>(&widget))
        out << " page=" << pages->GetCurrentPage();
    if (const auto* container = dynamic_cast<CQelGuiContainer*>(&widget); container && container->IgnoresInvisible())
        out << " ignoreinvisible";
    if (const auto* area = dynamic_cast<CQelGuiScrollArea*>(&widget); area && area->GetContentWidget())
        out << " content=" << area->GetContentWidget()->GetName();
    if (const auto* margins = dynamic_cast<CQelGuiMarginWidget*>(&widget))
        out << " margins=" << Number(margins->GetMargins().m_Left) << "," << Number(margins->GetMargins().m_Right)
            << "," << Number(margins->GetMargins().m_Top) << "," << Number(margins->GetMargins().m_Bottom);
    out << "\n";
    for (CQelGuiWidget* child : widget.GetChildren())
        DumpWidget(*child, indent + 1, out);
}

// Every definition of the file built, updated once and dumped, after the errors of creation.
std::string BuildAndDump(CScopedRecordingLogger& log, const std::string& path, const std::string& source)
{
    CQelGuiContext context;
    context.SetScreenSize({800.0f, 600.0f});
    context.ReadGuiFile(path, source.data(), source.size(), false);
    context.ApplyLoadedGui(false);
    log.Clear();
    std::ostringstream trees;
    if (const CQelGuiFactory::SGuiAsset* asset = context.GetFactory().FindGuiAsset(path))
    {
        for (const SQelGuiOptimizedDesc& definition : asset->m_Optimized.m_Children)
            context.GetFactory().CreateWidgetTree(definition, context.GetDefaultLayer());
    }
    context.Update();
    for (CQelGuiWidget* widget : context.GetDefaultLayer()->GetChildren())
        DumpWidget(*widget, 0, trees);
    std::string text = "== log\n";
    for (const SRecordedLogLine& line : log.GetLines())
    {
        if (line.m_Category == LOG_KESTROM_ERROR && line.m_File.find("/qel_gui/") != std::string::npos)
            text += line.m_Text + (line.m_Text.empty() || line.m_Text.back() != '\n' ? "\n" : "");
    }
    return text + "== widgets\n" + trees.str();
}

std::vector<std::string> ListFixtures()
{
    std::vector<std::string> names;
    for (const char* group : {"good", "rewritten", "malformed", "cyclic", "widgets"})
    {
        for (const auto& entry : fs::directory_iterator(TestDataDir() / group))
        {
            if (entry.path().extension() == ".gui")
                names.push_back(std::string(group) + "/" + entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CGuiWidgetTreeTest : public CRecordingLoggerTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(CGuiWidgetTreeTest, BuildsToGolden)
{
    const std::string name = GetParam();
    const std::string actual =
        BuildAndDump(m_Log, "gui/" + name + ".gui", ReadRealFile(TestDataDir() / (name + ".gui")));
    const fs::path golden = TestDataDir() / "golden" / (name + ".tree");
    if (UpdatingGoldens())
    {
        WriteRealFile(golden, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with DRAVIK_UPDATE_GOLDEN=1 to make it";
    EXPECT_EQ(ReadRealFile(golden), actual) << "against " << golden;
}

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CGuiWidgetTreeTest, ::testing::ValuesIn(ListFixtures()), FixtureTestName);

class CGuiCreationTest : public CGuiTest
{
protected:
    CGuiCreationTest() { m_Context.SetScreenSize({800.0f, 600.0f}); }
};

// What creation refuses, with the message it leaves.
TEST_F(CGuiCreationTest, RefusedDescriptionsAreReported)
{
    Load("window = {\n\tname = \"w\"\n\tbackground = {\n\t\tcolor = { 1 0 0 1 }\n\t}\n}\n");
    const SQelGuiOptimizedDesc* window = Widget("w");
    ASSERT_NE(nullptr, window);
    m_Log.Clear();
    // The file's top description names no kind.
    EXPECT_EQ(nullptr, Factory().CreateWidgetTree(*Widget(nullptr), nullptr));
    // A block of a widget-valued property is no widget kind of its own.
    const SQelGuiOptimizedDesc* background = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(window->m_Properties[0]);
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(nullptr, Factory().CreateWidgetTree(*background, nullptr));
    EXPECT_EQ(nullptr, Factory().CreateWidgetFromFile("gui/test.gui", "missing", nullptr));
    EXPECT_EQ(nullptr, Factory().CreateWidgetOfType("no_such_type", nullptr));
    EXPECT_EQ(std::string(GetGuiKeywordText(0)) + " is not a valid type - gui/test.gui:1\n" +
                  "Could not find a registered widget of type 'background' for widget '' - gui/test.gui:3\n" +
                  "Could not find widget 'missing' in file 'gui/test.gui'\n" + "Unknown type 'no_such_type'\n",
              Errors());
}

// A child that cannot be made is missing; its siblings are still made, in order.
TEST_F(CGuiCreationTest, UnknownChildrenLeaveTheirSiblings)
{
    Load("window = {\n\tname = \"w\"\n\twidget = { name = \"a\" }\n\tmystery = { name = \"m\" }\n"
         "\twidget = { name = \"b\" }\n}\n");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "'mystery' is not a valid widget/property - gui/test.gui:4"));
    CQelGuiWidget* window = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(2, window->GetChildren().GetSize());
    EXPECT_EQ("a", window->GetChildren()[0]->GetName());
    EXPECT_EQ("b", window->GetChildren()[1]->GetName());
}

TEST_F(CGuiCreationTest, TypesAreFoundInAnyCase)
{
    Load("types T\n{\n\ttype MyWindow = window {\n\t\tsize = { 30 40 }\n\t}\n}\n");
    CQelGuiWidget* widget = Factory().CreateWidgetOfType("mywindow", nullptr);
    ASSERT_NE(nullptr, widget);
    EXPECT_NE(nullptr, dynamic_cast<CQelGuiWindow*>(widget));
    EXPECT_EQ(30.0f, widget->GetSize().x);
    DestroyWidgetTree(widget);
}

// "oncreate" runs once the widget's children exist and its properties are applied; the hook of the editor is
// called only while one is installed.
TEST_F(CGuiCreationTest, CreationCallbacksRunLast)
{
    Load("window = {\n\tname = \"w\"\n\tsize = { 50 60 }\n\toncreate = \"[TestData.Created]\"\n"
         "\twidget = {\n\t\tname = \"inner\"\n\t\toncreate = \"[TestData.Created]\"\n\t}\n}\n");
    STestData data;
    // The context comes from an ancestor: both widgets find it there.
    SetDataContext(m_Context.GetDefaultLayer(), TestContext(&data), GetDataTypeId<STestData>(), true);
    std::vector<std::pair<std::string, uint64_t>> created;
    SetGuiWidgetCreatedHook(
        [&created](CQelGuiWidget* widget, uint64_t id) { created.emplace_back(widget->GetName(), id); });
    CQelGuiWidget* window = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    SetGuiWidgetCreatedHook(nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ((std::vector<std::string>{"inner", "w"}), data.m_Created);
    ASSERT_EQ(2u, created.size());
    EXPECT_EQ("w", created[1].first);
    EXPECT_EQ(Widget("w")->m_DebugData->m_Id, created[1].second);
    // Without a hook creation goes on as before.
    EXPECT_NE(nullptr, Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer()));
    EXPECT_EQ(4u, data.m_Created.size());
}

// A widget that names only a parent anchor also takes it as its own; sizes in percent follow the parent until a
// plain size is given.
TEST_F(CGuiCreationTest, AnchorsAndPercentSizes)
{
    Load("window = {\n\tname = \"w\"\n\tsize = { 200 100 }\n\twidget = {\n\t\tname = \"corner\"\n"
         "\t\tsize = { 20 10 }\n\t\tparentanchor = bottom|right\n\t\tposition = { -5 -5 }\n\t}\n"
         "\twidget = {\n\t\tname = \"half\"\n\t\tsize = { 50% 50% }\n\t}\n}\n");
    CQelGuiWidget* window = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, window);
    CQelGuiWidget* corner = window->FindChildByPath("corner");
    CQelGuiWidget* half = window->FindChildByPath("half");
    ASSERT_TRUE(corner && half);
    EXPECT_EQ(corner->GetParentAnchor(), corner->GetWidgetAnchor());
    const SRectf rect = corner->GetScreenRect();
    EXPECT_EQ(200.0f - 5.0f, rect.x + rect.width);
    EXPECT_EQ(100.0f - 5.0f, rect.y + rect.height);
    EXPECT_EQ(100.0f, half->GetSize().x);
    EXPECT_TRUE(half->HasPercentSize());
    window->Resize({400.0f, 200.0f}, QelGui::ANCHOR_TOP_LEFT, true, true);
    EXPECT_EQ(200.0f, half->GetSize().x);
    SQelGuiProperty size;
    size.m_Token = LookupKeywordToken("size");
    size.m_Value.Set(CQelGuiPercentValue<2, float>{{30.0f, 20.0f}, {false, false}});
    EXPECT_TRUE(half->SetProperty(size));
    EXPECT_FALSE(half->HasPercentSize());
}

// Properties the widget base does not take are reported with their place; the rest still apply.
TEST_F(CGuiCreationTest, UnhandledPropertiesAreReported)
{
    Load("widget = {\n\tname = \"w\"\n\tchecked = yes\n\tscripted_debug_id = 4\n\talpha = 0.5\n"
         "\tonclick = \"[TestData.Click]\"\n}\n");
    m_Log.Clear();
    CQelGuiWidget* widget = Factory().CreateWidgetFromFile("gui/test.gui", "w", m_Context.GetDefaultLayer());
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(0.5f, widget->GetAlpha());
    const int32_t checked = LookupKeywordToken("checked");
    const int32_t debugId = LookupKeywordToken("scripted_debug_id");
    const int32_t onclick = LookupKeywordToken("onclick");
    EXPECT_EQ("Property 'checked'(" + std::to_string(checked) + ") not handled - gui/test.gui:3\n" +
                  "scripted_debug_id only valid for debugging - gui/test.gui:4\n" + "Property 'scripted_debug_id'(" +
                  std::to_string(debugId) + ") not handled - gui/test.gui:4\n" + "Callback property 'onclick'(" +
                  std::to_string(onclick) + ") not handled\n" + "Error setting properties for 'w' (widget) - " +
                  "gui/test.gui:1\n",
              Errors());
}
}  // namespace

// Resolution: the order in which types, templates and a description apply, merged children, recursive
// definitions, the duplicate rule of optimized descriptions, and definitions that reach themselves.
#include "gui_test_data.h"
#include "gui_test_support.h"
#include "settings/qel_commandline.h"
#include "settings/qel_reload_manager.h"

using namespace guitest;

namespace
{
class CGuiResolveTest : public CGuiTest
{
protected:
    std::string Resolved(const char* name, const char* path = "gui/test.gui")
    {
        const SQelGuiOptimizedDesc* widget = Widget(name, path);
        if (!widget)
            return "<none>";
        CDumper dumper(false);
        return dumper.Optimized(*widget, 0);
    }
};

TEST_F(CGuiResolveTest, LaterDefinitionsWin)
{
    Load("types T\n{\n\ttype t1 = button {\n\t\talpha = 0.1\n\t\tscale = 1\n\t}\n\ttype t2 = t1 {\n\t\talpha = 0.2\n"
         "\t}\n}\ntemplate a\n{\n\tfontsize = 1\n\tspacing = 1\n}\ntemplate b\n{\n\tfontsize = 2\n}\n"
         "t2 = {\n\tname = \"w\"\n\tusing = a\n\tusing = b\n\tspacing = 3\n}\n");
    EXPECT_EQ("kind=button name=\"w\"\n"
              "  alpha: float 0.2\n"
              "  scale: float 1\n"
              "  fontsize: unsigned 2\n"
              "  spacing: float 3\n",
              Resolved("w"));
    EXPECT_EQ("", Errors());
}

TEST_F(CGuiResolveTest, UnknownKindsAndTemplatesAreReported)
{
    Load("window = {\n\tname = \"w\"\n\tusing = nowhere\n\tno_such_kind = {\n\t\tname = \"gone\"\n\t}\n\tbutton = {\n"
         "\t\tname = \"stays\"\n\t}\n}\n");
    EXPECT_EQ("Could not find template 'nowhere' - gui/test.gui:1\n"
              "'no_such_kind' is not a valid widget/property - gui/test.gui:4\n",
              Errors());
    EXPECT_EQ("kind=window name=\"w\"\n  child\n    kind=button name=\"stays\"\n", Resolved("w"));
}

TEST_F(CGuiResolveTest, ChildrenOfOneNameMerge)
{
    Load("template t\n{\n\tbutton = {\n\t\tname = \"x\"\n\t\talpha = 0.5\n\t\tscale = 2\n\t}\n}\n"
         "window = {\n\tname = \"w\"\n\tusing = t\n\tbutton = {\n\t\tname = \"x\"\n\t\talpha = 1\n\t}\n}\n");
    const SQelGuiOptimizedDesc* merged = Widget("w.x");
    ASSERT_NE(nullptr, merged);
    EXPECT_EQ(1u, static_cast<size_t>(Widget("w")->m_Children.GetSize()));
    EXPECT_EQ(1.0f, *merged->m_Properties[0].m_Value.GetAs<float>());
    EXPECT_EQ(2.0f, *merged->m_Properties[1].m_Value.GetAs<float>());
    // The merged child carries the place of the description that named it last.
    EXPECT_EQ(12, merged->m_DebugData->m_Line);
}

TEST_F(CGuiResolveTest, OverriddenChildIsReportedOnRequest)
{
    const char* const argv[] = {"dravik", "-gui_template_override_errors"};
    ASSERT_TRUE(CreateCommandLine(2, argv));
    Load("template t\n{\n\tbutton = {\n\t\tname = \"x\"\n\t}\n}\nwindow = {\n\tusing = t\n\tbutton = {\n"
         "\t\tname = \"x\"\n\t}\n}\n");
    DestroyCommandLine();
    EXPECT_EQ("Child 'x' already exists added at gui/test.gui:3 - gui/test.gui:9\n", Errors());
}

TEST_F(CGuiResolveTest, RecursiveDefinitionExpandsOnce)
{
    // Three levels of the same definition inside itself, through a template.
    Load("template node\n{\n\tcontainer = {\n\t\tname = \"n\"\n\t\trecursive = yes\n\t\tcontainer = {\n"
         "\t\t\tname = \"inner\"\n\t\t\tusing = node\n\t\t}\n\t}\n}\n"
         "tree = {\n\tname = \"t\"\n\tusing = node\n}\n");
    EXPECT_EQ("", Errors());
    const SQelGuiOptimizedDesc* outer = Widget("t.n");
    ASSERT_NE(nullptr, outer);
    const auto* expansion = GetGuiPropertyPointer<CQelPtr<SQelGuiRecursiveDesc>>(outer->m_Properties[0]);
    ASSERT_NE(nullptr, expansion);
    EXPECT_TRUE((*expansion)->m_IsOptimized);
    // The expansion holds the full content; the occurrence inside it refers back to the same expansion.
    const SQelGuiOptimizedDesc& content = (*expansion)->m_Optimized;
    ASSERT_EQ(1, content.m_Children.GetSize());
    const SQelGuiOptimizedDesc& inner = content.m_Children[0];
    ASSERT_EQ(1, inner.m_Children.GetSize());
    const auto* again = GetGuiPropertyPointer<CQelPtr<SQelGuiRecursiveDesc>>(inner.m_Children[0].m_Properties[0]);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(expansion->Get(), again->Get());
}

TEST_F(CGuiResolveTest, OptimizedDescriptionRefusesSecondValues)
{
    SQelGuiResolvedDesc resolved;
    resolved.m_DebugData = new SQelGuiDebugData(5, new SQelGuiSharedFilename("gui/dup.gui"));
    SQelGuiOptimizedDesc optimized(resolved);
    SQelGuiProperty alpha;
    alpha.m_Token = LookupKeywordToken("alpha");
    alpha.m_Value.Set(0.5f);
    EXPECT_TRUE(optimized.AddProperty(alpha, false));
    const SQelDataStatement getAlpha = CompileTestStatement("TestData.GetAlpha");
    EXPECT_FALSE(optimized.AddBoundProperty({alpha.m_Token, getAlpha, nullptr, nullptr}, false));
    EXPECT_EQ("Duplicate property 'alpha'(" + std::to_string(alpha.m_Token) + ") - gui/dup.gui:5\n", Errors());
    EXPECT_TRUE(optimized.AddBoundProperty({alpha.m_Token, getAlpha, nullptr, nullptr}, true));
    const int32_t onclick = LookupKeywordToken("onclick");
    EXPECT_TRUE(optimized.AddStatementEntry({onclick, CompileTestStatement("TestData.Click", true)}, true));
    EXPECT_TRUE(optimized.AddStatementEntry({onclick, CompileTestStatement("TestData.Created", true)}, true));
    EXPECT_FALSE(optimized.AddProperty(alpha, false));
    ASSERT_EQ(2, optimized.m_StatementEntries.GetSize());
    EXPECT_EQ("TestData.Created", optimized.m_StatementEntries[1].m_Statement.GetText());
}

TEST_F(CGuiResolveTest, NameComesOnlyFromANameProperty)
{
    Load("template t\n{\n\tscale = 2\n}\nwindow = {\n\tname = \"w\"\n\tblock \"b\"\n\t{\n\t}\n}\n");
    SQelGuiResolvedDesc resolved;
    EXPECT_TRUE(Factory().ResolveDesc(Factory().FindTemplate("t")->m_Desc, resolved, false));
    EXPECT_EQ("", resolved.m_Name);
    SQelGuiOptimizedDesc optimized(resolved);
    Factory().Optimize(resolved, optimized);
    EXPECT_EQ("", optimized.m_Name);
    EXPECT_EQ(1, optimized.m_Properties.GetSize());
}

// Definitions that reach themselves are refused where the loop closes, naming file and line.
TEST_F(CGuiResolveTest, LoopsEndWithADefinitionError)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Report;
    };
    const SCase kCases[] = {
        {"types T\n{\n\ttype ta = tb {\n\t}\n\ttype tb = ta {\n\t}\n}\nta = {\n\tname = \"w\"\n}\n",
         "Type 'ta' is already being applied: a type cannot be based on or contain itself - gui/loop.gui:5"},
        {"types T\n{\n\ttype Same = same {\n\t}\n}\nsame = {\n\tname = \"w\"\n}\n",
         "Type 'Same' is already being applied: a type cannot be based on or contain itself - gui/loop.gui:3"},
        {"template x\n{\n\tusing = y\n}\ntemplate y\n{\n\tusing = x\n}\nwindow = {\n\tname = \"w\"\n\tusing = x\n}\n",
         "Template 'x' is already being applied: a template cannot use itself - gui/loop.gui:5"},
        {"template x\n{\n\tbutton = {\n\t\tusing = x\n\t}\n}\nwindow = {\n\tname = \"w\"\n\tusing = x\n}\n",
         "Template 'x' is already being applied: a template cannot use itself - gui/loop.gui:3"},
    };
    for (const SCase& test : kCases)
    {
        CQelGuiContext context;
        m_Log.Clear();
        const std::string text = test.m_Text;
        context.ReadGuiFile("gui/loop.gui", text.data(), text.size(), false);
        context.ApplyLoadedGui(false);
        EXPECT_NE(std::string::npos, Errors().find(test.m_Report)) << test.m_Text << "\n" << Errors();
    }
}

TEST_F(CGuiResolveTest, LongChainsStopAtTheLimit)
{
    // Each type based on the next: deeper than the limit, without a loop.
    std::string types = "types Chain\n{\n";
    for (int index = 0; index < 300; ++index)
        types += "\ttype chain" + std::to_string(index) + " = chain" + std::to_string(index + 1) + " {\n\t}\n";
    types +=
        "\ttype chain300 = button {\n\t}\n}\nchain0 = {\n\tname = \"deep\"\n}\nchain100 = {\n\tname = \"fine\"\n}\n";
    Load(types);
    EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, "Types, templates and blocks nested deeper than 256 levels"), 1);
    EXPECT_EQ(nullptr, Widget("deep"));
    EXPECT_NE(nullptr, Widget("fine"));

    // Templates whose child uses the next template: descriptions nested deeper than the limit.
    std::string templates;
    for (int index = 0; index < 300; ++index)
        templates += "template level" + std::to_string(index) + "\n{\n\tcontainer = {\n\t\tusing = level" +
                     std::to_string(index + 1) + "\n\t}\n}\n";
    templates += "template level300\n{\n}\nwindow = {\n\tname = \"nested\"\n\tusing = level0\n}\n";
    m_Log.Clear();
    Load(templates, "gui/nested.gui");
    EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, "Description nested deeper than 256 levels - gui/nested.gui:"), 1);
    EXPECT_NE(nullptr, Widget("nested", "gui/nested.gui"));
}

class CRecordingReloadManager : public CReloadManager
{
public:
    bool Reload(const std::string& name) override
    {
        m_Reloaded.push_back(name);
        return true;
    }
    bool Reload(const std::vector<std::string>& arguments, std::string& message) override { return false; }

    std::vector<std::string> m_Reloaded;
};

TEST_F(CGuiResolveTest, ReloadRebuildsViewsOfChangedFiles)
{
    Load("window = {\n\tname = \"a\"\n}\n", "gui/a.gui");
    Load("window = {\n\tname = \"b\"\n}\n", "gui/b.gui");
    CRecordingReloadManager* manager = new CRecordingReloadManager();
    InstallReloadManager(manager);
    Load("window = {\n\tname = \"a\"\n\talpha = 0.5\n}\n", "gui/a.gui", true);
    EXPECT_EQ(std::vector<std::string>{"gui/a.gui"}, manager->m_Reloaded);
    EXPECT_EQ(1, Widget("a", "gui/a.gui")->m_Properties.GetSize());
    // A template read again with new content resolves every file again.
    manager->m_Reloaded.clear();
    Load("template t\n{\n\tscale = 2\n}\n", "gui/t.gui", true);
    std::sort(manager->m_Reloaded.begin(), manager->m_Reloaded.end());
    EXPECT_EQ((std::vector<std::string>{"gui/a.gui", "gui/b.gui", "gui/t.gui"}), manager->m_Reloaded);
    InstallReloadManager(nullptr);
}
}  // namespace

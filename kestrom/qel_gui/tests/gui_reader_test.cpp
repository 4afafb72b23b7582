// The .gui grammar: definitions, the short child form, data statements, statements without "=", duplicates and
// the form of the reader's error messages.
#include "gui_test_support.h"

using namespace guitest;

namespace
{
class CGuiReaderTest : public CGuiTest
{
protected:
    // The description of the first child of the file's top description.
    const SQelGuiFileDesc* FirstChild(const std::string& path = "gui/test.gui")
    {
        const SQelGuiFileDesc* top = TopDesc(path);
        if (!top)
            return nullptr;
        for (const SQelGuiProperty& property : top->m_Properties)
        {
            if (const SQelGuiFileDesc* child = property.m_Value.GetAs<SQelGuiFileDesc>())
                return child;
        }
        return nullptr;
    }

    // The keywords of a description's properties, in order.
    static std::string Keys(const SQelGuiFileDesc& desc)
    {
        std::string keys;
        for (const SQelGuiProperty& property : desc.m_Properties)
            keys += std::string(keys.empty() ? "" : " ") + GetGuiKeywordText(property.m_Token);
        return keys;
    }
};

TEST_F(CGuiReaderTest, ReportsReaderErrorsWithFileAndLine)
{
    EXPECT_TRUE(Read("window = {\n\tname = \"w\"\n\ttypes = {\n\t}\n\tfoo_kind = {\n\t\ttexticon = { }\n\t}\n}\n"));
    // Inside a description "texticon" is no section: it is a child whose kind resolution checks.
    EXPECT_EQ("", Errors());

    EXPECT_FALSE(Read("template = {\n\talpha = 1\n}\n", "gui/error.gui"));
    EXPECT_EQ("Error: \"Unexpected token: template, near line: 1\n\" in file: \"gui/error.gui\" near line: 3\n",
              Errors());
    // Errors among the top statements keep the file from becoming a GUI asset.
    EXPECT_EQ(nullptr, Factory().FindGuiAsset("gui/error.gui"));
}

TEST_F(CGuiReaderTest, ErrorsInsideADescriptionKeepTheFile)
{
    EXPECT_TRUE(Read("window = {\n\tname = \"w\"\n\tcolor = { 1 2 3 }\n}\n"));
    EXPECT_NE(nullptr, Factory().FindGuiAsset("gui/test.gui"));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Malformed token"));
}

TEST_F(CGuiReaderTest, DefinitionsAndTheirNames)
{
    Read("types Outer\n{\n\ttype spaced button {\n\t}\n\ttypes Inner\n\t{\n\t\tlocal_type inner_one = icon {\n"
         "\t\t}\n\t}\n}\n"
         "local_template kept_local\n{\n\talpha = 1\n}\n"
         "window = {\n\tblock\n\t{\n\t}\n\tblock = {\n\t}\n\tblock \"twice\"\n\t{\n\t}\n\tblock "
         "\"twice\"\n\t{\n\t}\n}\n");
    EXPECT_EQ("", Errors());
    // A type without "=" reads like one with it; nested sections join their group names.
    const CQelGuiFactory::STypeDesc* spaced = Factory().FindType("spaced");
    ASSERT_NE(nullptr, spaced);
    EXPECT_EQ("button", spaced->m_BaseTypeName);
    EXPECT_EQ("button", spaced->m_Desc.m_TypeName);
    EXPECT_EQ("Outer", spaced->m_GroupName);
    ASSERT_NE(nullptr, Factory().FindType("inner_one"));
    EXPECT_EQ("Outer:Inner", Factory().FindType("inner_one")->m_GroupName);
    // A local template is a template like any other.
    ASSERT_NE(nullptr, Factory().FindTemplate("kept_local"));
    EXPECT_EQ("template", Factory().FindTemplate("kept_local")->m_Desc.m_TypeName);
    // Blocks without a name have an empty one; two blocks of one name both stay.
    const SQelGuiFileDesc* window = FirstChild();
    ASSERT_NE(nullptr, window);
    std::vector<std::string> names;
    for (const SQelGuiProperty& property : window->m_Properties)
        names.push_back(property.m_Value.GetAs<SQelGuiBlockDesc>()->m_Name);
    EXPECT_EQ((std::vector<std::string>{"", "", "twice", "twice"}), names);
}

TEST_F(CGuiReaderTest, DefinitionsThatNeedANameRefuseABlockAfterTheKey)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Reported;
        const char* m_Name;
    };
    const SCase kCases[] = {
        {"template\n\t{\n\t}", "Unexpected token: template", "after"},
        {"blockoverride {\n\t}", "Unexpected token: blockoverride", "after"},
        // What follows a name that has no block is read as the next statement.
        {"template named\n\tname = \"x\"", "Unexpected token: template", "x"},
    };
    for (const SCase& test : kCases)
    {
        m_Log.Clear();
        Read(std::string("window = {\n\t") + test.m_Statement + "\n\tname = \"after\"\n}\n");
        EXPECT_NE(std::string::npos, Errors().find(test.m_Reported)) << test.m_Statement << "\n" << Errors();
        const SQelGuiFileDesc* window = FirstChild();
        ASSERT_NE(nullptr, window) << test.m_Statement;
        EXPECT_EQ(test.m_Name, window->GetName()) << test.m_Statement;
    }
}

TEST_F(CGuiReaderTest, ShortChildFormAppliesOneTemplate)
{
    Read("window = {\n\tbutton = framed\n\ticon = \"quoted name\"\n}\n");
    const SQelGuiFileDesc* window = FirstChild();
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(2, window->m_Properties.GetSize());
    const SQelGuiFileDesc* button = window->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>();
    ASSERT_NE(nullptr, button);
    EXPECT_EQ("button", button->m_TypeName);
    EXPECT_TRUE(button->m_Properties.IsEmpty());
    ASSERT_EQ(1, button->m_UsingNames.GetSize());
    EXPECT_EQ("framed", button->m_UsingNames[0]);
    EXPECT_EQ("quoted name", window->m_Properties[1].m_Value.GetAs<SQelGuiFileDesc>()->m_UsingNames[0]);
}

TEST_F(CGuiReaderTest, DataStatementsInSquareBrackets)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Expected;
    };
    // For a key that takes data statements quoting makes no difference; other keys read the text.
    const SCase kCases[] = {
        {"visible = [Obj.IsShown]", "data [Obj.IsShown]"},
        {"visible = \"[Obj.IsShown]\"", "data [Obj.IsShown]"},
        {"visible = \"[]\"", "data []"},
        {"visible = \"[\"", "bool no"},
        {"text = \"[Obj.GetName]\"", "text \"[Obj.GetName]\""},
        {"onclick = \"[Obj.Close]\"", "callback [Obj.Close]"},
        {"datacontext = \"[Obj.GetChild]\"", "text \"[Obj.GetChild]\""},
        {"size = \"[Obj.GetSize]\"", "data [Obj.GetSize]"},
    };
    for (const SCase& test : kCases)
    {
        Read(std::string("window = {\n\t") + test.m_Statement + "\n}\n");
        const SQelGuiFileDesc* window = FirstChild();
        ASSERT_NE(nullptr, window) << test.m_Statement;
        ASSERT_EQ(1, window->m_Properties.GetSize()) << test.m_Statement;
        CDumper dumper(false);
        EXPECT_EQ(test.m_Expected, dumper.Value(window->m_Properties[0].m_Value, 0)) << test.m_Statement;
    }
}

TEST_F(CGuiReaderTest, CallbacksNeedBracketsAndKeepEveryValue)
{
    Read("window = {\n\tonclick = Close\n\tonclick = \"[A]\"\n\tonclick = \"[B]\"\n\tonclick = { x = y }\n"
         "\tname = \"after\"\n}\n");
    EXPECT_EQ(2, m_Log.Count(LOG_KESTROM_ERROR, "failed reading callback, at line"));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "failed reading callback, at line 2 in file gui/test.gui"));
    const SQelGuiFileDesc* window = FirstChild();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("onclick onclick name", Keys(*window));
}

TEST_F(CGuiReaderTest, SecondValueOfASingleValuedKeyIsRefused)
{
    Read("window = {\n\tname = \"first\"\n\tshortcut = \"a\"\n\tname = \"second\"\n\tshortcut = \"b\"\n}\n");
    const SQelGuiFileDesc* window = FirstChild();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ("first", window->GetName());
    EXPECT_EQ("name shortcut shortcut", Keys(*window));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Duplicate property 'name'(27) - gui/test.gui:4\n"));
}

// A statement written without its "=" is reported and skipped, and never takes another statement's value.
TEST_F(CGuiReaderTest, StatementWithoutAssignmentIsSkipped)
{
    struct SCase
    {
        const char* m_Body;
        const char* m_Keys;
    };
    const SCase kCases[] = {
        // The value on the key's line goes with it.
        {"\tname \"lost\"\n\talpha = 0.5\n", "alpha"},
        {"\tbutton {\n\t\tname = \"inner\"\n\t}\n\talpha = 0.5\n", "alpha"},
        // On the next line it starts the next statement.
        {"\tname\n\talpha = 0.5\n", "alpha"},
        {"\tusing\n\talpha = 0.5\n", "alpha"},
        // A closing brace still closes the block.
        {"\tbutton = {\n\t\tname\n\t}\n\talpha = 0.5\n", "widget alpha"},
        {"\tname }\n\talpha = 0.5\n", ""},
        // Other operators are no "=" either.
        {"\tvisible > yes\n\talpha = 0.5\n", "alpha"},
        {"\tbutton < {\n\t\tname = \"inner\"\n\t}\n\talpha = 0.5\n", "alpha"},
    };
    for (const SCase& test : kCases)
    {
        m_Log.Clear();
        Read(std::string("window = {\n\tscale = 1\n") + test.m_Body + "}\n", "gui/skip.gui");
        const SQelGuiFileDesc* window = FirstChild("gui/skip.gui");
        ASSERT_NE(nullptr, window) << test.m_Body;
        EXPECT_EQ(std::string("scale") + (test.m_Keys[0] ? " " : "") + test.m_Keys, Keys(*window)) << test.m_Body;
        EXPECT_NE("", Errors()) << test.m_Body;
        for (const SQelGuiProperty& property : window->m_Properties)
        {
            const float* value = property.m_Value.GetAs<float>();
            EXPECT_TRUE(!value || *value == 1.0f || *value == 0.5f) << test.m_Body;
        }
    }
}

TEST_F(CGuiReaderTest, FileOfTypesAndSectionsIsNoGuiAsset)
{
    EXPECT_TRUE(Read("types Only\n{\n\ttype lone = button {\n\t}\n}\ntextformatting = {\n}\n"));
    EXPECT_EQ(nullptr, Factory().FindGuiAsset("gui/test.gui"));
    EXPECT_NE(nullptr, Factory().FindType("lone"));
}

TEST_F(CGuiReaderTest, DebugDataNamesTheStatement)
{
    Read("\n# comment\nwindow = {\n\n\tname = \"w\"\n}\n", "gui/places.gui");
    const SQelGuiFileDesc* top = TopDesc("gui/places.gui");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(1, top->m_DebugData->m_Line);
    EXPECT_STREQ("gui/places.gui", GetGuiDebugFileName(top->m_DebugData.Get()));
    const SQelGuiFileDesc* window = FirstChild("gui/places.gui");
    EXPECT_EQ(3, window->m_DebugData->m_Line);
    EXPECT_EQ(5, window->m_Properties[0].m_DebugData->m_Line);
    // One shared file name for every definition of the file, and a new id for each.
    EXPECT_EQ(top->m_DebugData->m_File.Get(), window->m_DebugData->m_File.Get());
    EXPECT_LT(top->m_DebugData->m_Id, window->m_DebugData->m_Id);
}

TEST_F(CGuiReaderTest, ScriptedVariablesResolveInValues)
{
    Read("@wide = 300\nwindow = {\n\t@half = 0.5\n\tsize = { @wide 20 }\n\talpha = @half\n\tname = @missing\n}\n");
    const SQelGuiFileDesc* window = FirstChild();
    ASSERT_NE(nullptr, window);
    CDumper dumper(false);
    EXPECT_EQ("percent2 300 20", dumper.Value(window->m_Properties[0].m_Value, 0));
    EXPECT_EQ("float 0.5", dumper.Value(window->m_Properties[1].m_Value, 0));
    // A name that no variable has stays as written.
    EXPECT_EQ("@missing", window->GetName());
}

TEST_F(CGuiReaderTest, ByteOrderMarkIsDropped)
{
    EXPECT_TRUE(Read("\xEF\xBB\xBFwindow = {\n\tname = \"marked\"\n}\n"));
    ASSERT_NE(nullptr, FirstChild());
    EXPECT_EQ("window", FirstChild()->m_TypeName);
}
}  // namespace

namespace
{
class CGuiLoadTest : public CMountedFolderTest
{
};

TEST_F(CGuiLoadTest, LoadsFilesOfTheVirtualFileSystem)
{
    m_Dir.WriteFile("gui/loaded.gui", "\xEF\xBB\xBFwindow = {\n\tname = \"loaded\"\n}\n");
    CQelGuiContext context;
    EXPECT_TRUE(context.LoadGuiFile("gui/loaded.gui", false));
    context.ApplyLoadedGui(false);
    EXPECT_NE(nullptr, context.GetFactory().FindWidgetDefinition("gui/loaded.gui", "loaded"));
    // A file that is not there is logged by the file system and reads nothing.
    EXPECT_FALSE(context.LoadGuiFile("gui/missing.gui", false));
    EXPECT_EQ(nullptr, context.GetFactory().FindFileModel("gui/missing.gui"));
}
}  // namespace

// The file model: a file written back keeps its statements, comments and layout; changes made to descriptions
// (deleted, added and reordered definitions) reach the written file.
#include "gui_test_support.h"

using namespace guitest;

namespace
{
class CGuiFileModelTest : public CGuiTest
{
protected:
    // The window description of the file's top, to change as an editor would.
    SQelGuiFileDesc& EditableWindow(int32_t index = 0)
    {
        CQelGuiFactory::SGuiAsset* asset = Factory().FindGuiAsset("gui/test.gui");
        return *asset->m_Desc.m_Properties[index].m_Value.GetAs<SQelGuiFileDesc>();
    }

    static std::string WithCrLf(const std::string& text)
    {
        std::string result;
        for (const char c : text)
        {
            if (c == '\n')
                result += '\r';
            result += c;
        }
        return result;
    }
};

TEST_F(CGuiFileModelTest, UnchangedFileIsWrittenAsItWasRead)
{
    const std::string text = "# Header comment\n"
                             "types Group\n"
                             "{\n"
                             "\ttype kind = button {\n"
                             "\t\talpha = 0.5\n"
                             "\t}\n"
                             "}\n"
                             "\n"
                             "template look\n"
                             "{\n"
                             "\t# inside\n"
                             "\tscale = 2\n"
                             "}\n"
                             "window = {\n"
                             "\tname = \"w\" # trailing\n"
                             "\tusing = look\n"
                             "\tblock \"b\"\n"
                             "\t{\n"
                             "\t}\n"
                             "\tbutton = look\n"
                             "\tkind = {\n"
                             "\t\tvisible = [IsShown]\n"
                             "\t}\n"
                             "}\n"
                             "# Last line\n";
    Read(text);
    EXPECT_EQ(WithCrLf(text), Write());
}

TEST_F(CGuiFileModelTest, IndentationBecomesTabsAndSharedLinesStayApart)
{
    Read("window = {\n    name = \"w\"    alpha = 0.5\n  button = {name=\"b\"}\n}");
    EXPECT_EQ(WithCrLf("window = {\n\tname = \"w\" alpha = 0.5\n\tbutton = { name = \"b\" }\n}"), Write());
}

TEST_F(CGuiFileModelTest, LocalDefinitionsKeepTheirKeywords)
{
    const std::string text = "types T\n{\n\tlocal_type inner = icon {\n\t}\n}\nlocal_template look\n{\n}\n";
    Read(text);
    EXPECT_EQ(WithCrLf(text), Write());
}

TEST_F(CGuiFileModelTest, DeletedChildVanishesWithItsComments)
{
    Read("window = {\n\tname = \"w\"\n\t# the first child\n\tbutton = {\n\t\tname = \"gone\"\n\t}\n"
         "\t# the second child\n\ticon = {\n\t\tname = \"kept\"\n\t}\n}\n");
    EditableWindow().m_Properties.EraseAt(1);
    EXPECT_EQ(WithCrLf("window = {\n\tname = \"w\"\n\t# the second child\n\ticon = {\n\t\tname = \"kept\"\n\t}\n}\n"),
              Write());
}

TEST_F(CGuiFileModelTest, AddedPropertyGoesBeforeTheFirstChild)
{
    Read("window = {\n\tname = \"w\"\n\tbutton = {\n\t}\n}\n");
    SQelGuiFileDesc& window = EditableWindow();
    // Each definition made in the editor has a place of its own.
    window.AddTypedProperty(LookupKeywordToken("alpha"), 0.5f, false,
                            new SQelGuiDebugData(0, window.m_DebugData->m_File));
    window.AddTypedProperty(LookupKeywordToken("font"), std::string("Added"), false,
                            new SQelGuiDebugData(0, window.m_DebugData->m_File));
    EXPECT_EQ(WithCrLf("window = {\n\tname = \"w\"\n\talpha = 0.5\n\tfont = \"Added\"\n\tbutton = {\n\t}\n}\n"),
              Write());
    EXPECT_EQ(2, m_Log.Count(LOG_KESTROM_DEBUG, "Added GuiFile node for: "));
}

TEST_F(CGuiFileModelTest, AddedChildGetsABlockOfItsOwn)
{
    Read("window = {\n\tname = \"w\"\n\tbutton = {\n\t}\n}\n");
    SQelGuiFileDesc& window = EditableWindow();
    SQelGuiFileDesc child;
    child.m_TypeName = "icon";
    child.m_DebugData = new SQelGuiDebugData(0, window.m_DebugData->m_File);
    child.AddTypedProperty(GUI_TOKEN_NAME, std::string("new"), false, new SQelGuiDebugData(0, nullptr));
    window.AddTypedProperty(GUI_TOKEN_WIDGET, std::move(child), true, new SQelGuiDebugData(0, nullptr));
    // The property holding the child shares nothing with the child's own place: the node finds it by the
    // property's place.
    EXPECT_EQ(WithCrLf("window = {\n\tname = \"w\"\n\tbutton = {\n\t}\n\ticon = {\n\t\tname = \"new\"\n\t}\n}\n"),
              Write());
}

TEST_F(CGuiFileModelTest, ReorderedChildrenSwapTheirBlocks)
{
    Read("window = {\n\tbutton = {\n\t\tname = \"first\"\n\t}\n\tusing = look\n\ticon = {\n\t\tname = \"second\"\n"
         "\t}\n}\ntemplate look\n{\n}\n");
    SQelGuiFileDesc& window = EditableWindow();
    std::swap(window.m_Properties[0], window.m_Properties[2]);
    EXPECT_EQ(WithCrLf("window = {\n\ticon = {\n\t\tname = \"second\"\n\t}\n\tusing = look\n\tbutton = {\n"
                       "\t\tname = \"first\"\n\t}\n}\ntemplate look\n{\n}\n"),
              Write());
}

TEST_F(CGuiFileModelTest, ShortFormChildGivenContent)
{
    Read("window = {\n\tbutton = look\n}\n");
    SQelGuiFileDesc& button = *EditableWindow().m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>();
    button.AddTypedProperty(LookupKeywordToken("alpha"), 0.5f, false, new SQelGuiDebugData(0, nullptr));
    const std::string written = Write();
    EXPECT_EQ(WithCrLf("window = {\n\tbutton = {\n\t\tusing = look\n\t\talpha = 0.5\n\t}\n}\n"), written);
    // It reads back as the same child.
    Read(written, "gui/again.gui");
    const SQelGuiFileDesc* again = TopDesc("gui/again.gui");
    ASSERT_NE(nullptr, again);
    const SQelGuiFileDesc& reread =
        *again->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>()->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>();
    EXPECT_EQ(1, reread.m_UsingNames.GetSize());
}

TEST_F(CGuiFileModelTest, FileOfTypesOnlyIsWrittenWhole)
{
    const std::string text = "types T\n{\n\ttype kind = button {\n\t}\n}\ntexticon = {\n\ticon = \"coin\"\n}\n";
    Read(text);
    ASSERT_EQ(nullptr, Factory().FindGuiAsset("gui/test.gui"));
    bool written = false;
    EXPECT_EQ(WithCrLf(text), WriteModel(m_Context, "gui/test.gui", &written));
    EXPECT_TRUE(written);
}

TEST_F(CGuiFileModelTest, FileWithoutItsDescriptionIsNotWritten)
{
    // Errors among the file's own statements keep it from being registered; its widgets cannot be written.
    Read("window = {\n\tname = \"w\"\n}\ntemplate = {\n}\n");
    bool written = true;
    EXPECT_EQ("", WriteModel(m_Context, "gui/test.gui", &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Couldn't find file description for gui/test.gui"));
}

TEST_F(CGuiFileModelTest, NodesLeaveTheIndexWithTheirFile)
{
    const std::string text = "window = {\n\tname = \"w\"\n\tbutton = {\n\t\talpha = 0.5\n\t}\n}\n";
    Read(text);
    const int32_t afterFirst = GuiFile::GetIndexedNodeCount();
    const uint64_t windowId = EditableWindow().m_DebugData->m_Id;
    EXPECT_NE(nullptr, GuiFile::FindIndexedNode(windowId));
    for (int round = 0; round < 5; ++round)
        Read(text, "gui/test.gui", true);
    EXPECT_EQ(afterFirst, GuiFile::GetIndexedNodeCount());
    EXPECT_EQ(nullptr, GuiFile::FindIndexedNode(windowId));
}
}  // namespace

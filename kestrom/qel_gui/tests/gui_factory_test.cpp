// The GUI factory: registered entries and their duplicates, definitions by name, re-reading files, finding
// definitions by path and name, and the description writers.
#include "gui_test_support.h"
#include "qel_data_factory.h"
#include "qel_gui_register_types.h"

using namespace guitest;

namespace
{
class CGuiFactoryTest : public CGuiTest
{
};

TEST_F(CGuiFactoryTest, EngineRegistersItsPropertiesSorted)
{
    const std::vector<CQelGuiFactory::SPropertyEntry>& entries = Factory().GetPropertyEntries();
    EXPECT_EQ(240u, entries.size());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& left, const auto& right) { return left.m_Token < right.m_Token; }));
    for (const CQelGuiFactory::SPropertyEntry& entry : entries)
    {
        EXPECT_EQ(entry.m_Keyword, GetGuiKeywordText(entry.m_Token));
        // Every entry converts; reading is left to the file reader only for the structural keys and kinds.
        EXPECT_TRUE(entry.m_Convert || entry.m_IsCallback) << entry.m_Keyword;
    }

    struct SCase
    {
        const char* m_Keyword;
        bool m_IsWidget;
        bool m_AcceptsData;
        bool m_AllowMultiple;
        bool m_IsCallback;
    };
    const SCase kCases[] = {
        {"visible", false, true, false, false},  {"add_color", false, true, true, false},
        {"text", false, false, false, false},    {"datacontext", false, false, true, false},
        {"background", true, true, true, false}, {"tooltipwidget", true, true, false, false},
        {"onclick", false, true, true, true},    {"shortcut", false, true, true, false},
        {"using", false, false, true, false},    {"format_override", false, true, true, false},
    };
    for (const SCase& test : kCases)
    {
        const CQelGuiFactory::SPropertyEntry* entry = Factory().FindPropertyEntry(LookupKeywordToken(test.m_Keyword));
        ASSERT_NE(nullptr, entry) << test.m_Keyword;
        EXPECT_EQ(test.m_IsWidget, entry->m_IsWidget) << test.m_Keyword;
        EXPECT_EQ(test.m_AcceptsData, entry->m_AcceptsData) << test.m_Keyword;
        EXPECT_EQ(test.m_AllowMultiple, entry->m_AllowMultiple) << test.m_Keyword;
        EXPECT_EQ(test.m_IsCallback, entry->m_IsCallback) << test.m_Keyword;
    }
    // Keywords keep the letter case of the keyword table.
    EXPECT_STREQ("spriteType", Factory().FindPropertyEntry(LookupKeywordToken("SPRITETYPE"))->m_Keyword.c_str());
    const CQelGuiFactory::SPropertyEntry* texture = Factory().FindPropertyEntry(LookupKeywordToken("texture"));
    EXPECT_EQ(GetDataTypeId<std::string>(), texture->m_ValueTypeId);
    EXPECT_EQ(GetDataTypeId<CQelPtr<SQelGuiTexture>>(), texture->m_SecondTypeId);
}

TEST_F(CGuiFactoryTest, FirstRegistrationOfATokenStays)
{
    const int32_t visible = LookupKeywordToken("visible");
    CQelGuiFactory::SPropertyEntry entry;
    entry.m_Token = visible;
    entry.m_AllowMultiple = true;
    EXPECT_FALSE(Factory().RegisterProperty(entry));
    EXPECT_FALSE(Factory().RegisterWidgetProperty(visible, true));
    EXPECT_FALSE(Factory().RegisterCallbackProperty(visible));
    EXPECT_EQ(3,
              m_Log.Count(LOG_KESTROM_ERROR, "Property 'visible'(" + std::to_string(visible) + ") already registered"));
    EXPECT_FALSE(Factory().FindPropertyEntry(visible)->m_AllowMultiple);

    const int32_t button = LookupKeywordToken("button");
    EXPECT_FALSE(Factory().RegisterWidget(button, nullptr, nullptr, 1));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Widget '" + std::to_string(button) + "' already registered"));
    EXPECT_FALSE(Factory().RegisterGfxType(LookupKeywordToken("buttongfx"), nullptr, nullptr));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "GfxType '712' already registered"));
    EXPECT_EQ(nullptr, Factory().FindPropertyEntry(LookupKeywordToken("window")));
}

TEST_F(CGuiFactoryTest, QueuedRegistrationsRunForEveryFactory)
{
    const int32_t token = LookupKeywordToken("webwindowgfx");
    GetPendingFactoryRegistrations().Add(
        [token](CQelGuiFactory* factory) { factory->RegisterGfxType(token, nullptr, nullptr); });
    {
        CQelGuiContext context;
        EXPECT_NE(nullptr, context.GetFactory().FindGfxTypeEntry(token));
        EXPECT_EQ(240u, context.GetFactory().GetPropertyEntries().size());
    }
    // Only the engine's own registration stays queued for the other tests.
    GetPendingFactoryRegistrations().EraseAt(GetPendingFactoryRegistrations().GetSize() - 1);
    EXPECT_EQ(nullptr, Factory().FindGfxTypeEntry(token));
}

TEST_F(CGuiFactoryTest, TypesInAnyCaseTemplatesExactly)
{
    Read("types T\n{\n\ttype Button_Like = button {\n\t}\n}\ntemplate Foo\n{\n}\n");
    EXPECT_NE(nullptr, Factory().FindType("BUTTON_LIKE"));
    EXPECT_NE(nullptr, Factory().FindTemplate("Foo"));
    EXPECT_EQ(nullptr, Factory().FindTemplate("foo"));
}

// A type refused at start-up keeps its first definition whole: base, group and file included.
TEST_F(CGuiFactoryTest, RefusedDuplicateTypeLeavesTheFirstWhole)
{
    Read("types First\n{\n\ttype twice = button {\n\t\talpha = 0.1\n\t}\n}\n", "gui/first.gui");
    Read("types Second\n{\n\ttype TWICE = icon {\n\t\talpha = 0.2\n\t}\n}\n", "gui/second.gui");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Type 'TWICE' already registered at 'gui/first.gui'(3)"));
    const CQelGuiFactory::STypeDesc* type = Factory().FindType("twice");
    ASSERT_NE(nullptr, type);
    EXPECT_EQ("twice", type->m_Name);
    EXPECT_EQ("button", type->m_BaseTypeName);
    EXPECT_EQ("button", type->m_Desc.m_TypeName);
    EXPECT_EQ("First", type->m_GroupName);
    EXPECT_EQ("gui/first.gui", type->m_FilePath);

    Read("template look\n{\n\tscale = 1\n}\n", "gui/first_look.gui");
    Read("template look\n{\n\tscale = 2\n}\n", "gui/second_look.gui");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Template 'look' already registered at 'gui/first_look.gui'(1)"));
    EXPECT_EQ(1.0f, *Factory().FindTemplate("look")->m_Desc.m_Properties[0].m_Value.GetAs<float>());
}

TEST_F(CGuiFactoryTest, RereadingReplacesOrOnlyMovesDefinitions)
{
    const std::string first = "types T\n{\n\ttype kept = button {\n\t\talpha = 0.5\n\t}\n}\n";
    Load(first);
    ASSERT_FALSE(Factory().IsChanged());

    // Unchanged: only the places move, and nothing needs resolving again.
    Read("\n\n" + first, "gui/test.gui", true);
    EXPECT_FALSE(Factory().IsChanged());
    EXPECT_EQ(5, Factory().FindType("kept")->m_Desc.m_DebugData->m_Line);
    EXPECT_EQ(6, Factory().FindType("kept")->m_Desc.m_Properties[0].m_DebugData->m_Line);

    // Changed: the new definition replaces the old one.
    Read("types T\n{\n\ttype kept = button {\n\t\talpha = 0.25\n\t}\n}\n", "gui/test.gui", true);
    EXPECT_TRUE(Factory().IsChanged());
    EXPECT_EQ(0.25f, *Factory().FindType("kept")->m_Desc.m_Properties[0].m_Value.GetAs<float>());

    // A local type read again after a global one does not take back what the global one asked for.
    Read("types T\n{\n\tlocal_type kept = button {\n\t\talpha = 0.75\n\t}\n}\n", "gui/test.gui", true);
    EXPECT_TRUE(Factory().IsChanged());
    Factory().SetChanged(false);
    Read("types T\n{\n\tlocal_type kept = button {\n\t\talpha = 0.8\n\t}\n}\n", "gui/test.gui", true);
    EXPECT_FALSE(Factory().IsChanged());
}

TEST_F(CGuiFactoryTest, GuiAssetRegisteredTwice)
{
    Read("button = {\n\tname = \"first\"\n}\n");
    Read("button = {\n\tname = \"second\"\n}\n");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "GUI asset 'gui/test.gui' already registered"));
    m_Context.ApplyLoadedGui(false);
    EXPECT_NE(nullptr, Widget("second"));
    EXPECT_EQ(nullptr, Widget("first"));
}

TEST_F(CGuiFactoryTest, FindsDefinitionsByDottedNames)
{
    Load("window = {\n\tname = \"a\"\n\tbutton = {\n\t\tname = \"b\"\n\t}\n\tcontainer = {\n\t\ticon = {\n"
         "\t\t\tname = \"b\"\n\t\t}\n\t}\n}\n",
         "gui/one.gui");
    Load("window = {\n\tname = \"other\"\n}\n", "gui/two.gui");
    ASSERT_NE(nullptr, Widget("a.b", "gui/one.gui"));
    EXPECT_EQ(LookupKeywordToken("button"), Widget("a.b", "gui/one.gui")->m_WidgetKind);
    // An empty part matches a child without a name.
    ASSERT_NE(nullptr, Widget("a..b", "gui/one.gui"));
    EXPECT_EQ(LookupKeywordToken("icon"), Widget("a..b", "gui/one.gui")->m_WidgetKind);
    EXPECT_EQ(nullptr, Widget("a.c", "gui/one.gui"));
    EXPECT_EQ(nullptr, Widget("a", "gui/two.gui"));
    EXPECT_EQ(nullptr, Widget("a", "gui/none.gui"));
    // Without a path every file is searched.
    EXPECT_NE(nullptr, Factory().FindWidgetDefinition(nullptr, "other"));
    EXPECT_EQ(&Factory().FindGuiAsset("gui/one.gui")->m_Optimized, Widget(nullptr, "gui/one.gui"));
}

TEST_F(CGuiFactoryTest, WritesDescriptionsAsText)
{
    Read("template look\n{\n\tscale = 2\n}\nwindow = {\n\tusing = look\n\tname = \"w\"\n\tvisible = \"[IsShown]\"\n"
         "\tbutton = {\n\t\talpha = 0.5\n\t}\n\tblock \"b\"\n\t{\n\t\tcolor = { 1 0 0 1 }\n\t}\n\t"
         "tooltipwidget = {\n\t\tmargin = { 2 3 }\n\t}\n}\n");
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    CWriter writer(&file);
    Factory().WriteChildDesc(&m_Context, writer, *TopDesc()->m_Properties[1].m_Value.GetAs<SQelGuiFileDesc>(), false);
    EXPECT_EQ("window = {\n"
              "\tusing = look\n"
              "\tname = \"w\"\n"
              "\tvisible = \"[IsShown]\"\n"
              "\n"
              "\tbutton = {\n"
              "\t\talpha = 0.5\n"
              "\t}\n"
              "\tblock \"b\"\n"
              "\t{\n"
              "\t\tcolor = { 1 0 0 1 }\n"
              "\t}\n"
              "\n"
              "\ttooltipwidget = {\n"
              "\t\tmargin = { 2 3 }\n"
              "\t}\n"
              "}\n",
              std::string(bytes.GetData(), bytes.GetData() + bytes.GetSize()));
}
}  // namespace

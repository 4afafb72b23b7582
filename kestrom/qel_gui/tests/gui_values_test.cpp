// Value kinds: what each reads from a statement, what it stores when the value cannot be read, the keyword
// enumerations and flag sets, typed access, the written forms and the report form of definition errors.
#include "gui_test_support.h"
#include "qel_gui_extra_values.h"

using namespace guitest;

namespace
{
class CGuiValuesTest : public CGuiTest
{
protected:
    // The value a statement stores in a widget, as dumped, and the reader's errors for it.
    std::string ReadValue(const std::string& statement)
    {
        m_Log.Clear();
        Read("window = {\n\t" + statement + "\n}\n", "gui/value.gui");
        const SQelGuiFileDesc* top = TopDesc("gui/value.gui");
        const SQelGuiFileDesc* window = top ? top->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>() : nullptr;
        if (!window || window->m_Properties.IsEmpty())
            return "<none>";
        CDumper dumper(false);
        return dumper.Value(window->m_Properties[0].m_Value, 0);
    }

    // The value a statement leaves in the optimized description.
    std::string ConvertedValue(const std::string& statement)
    {
        m_Log.Clear();
        Load("window = {\n\tname = \"w\"\n\t" + statement + "\n}\n", "gui/converted.gui", true);
        const SQelGuiOptimizedDesc* window = Widget("w", "gui/converted.gui");
        if (!window || window->m_Properties.IsEmpty())
            return "<none>";
        CDumper dumper(false);
        return dumper.Value(window->m_Properties[0].m_Value, 0);
    }
};

TEST_F(CGuiValuesTest, ReadsEachKind)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Stored;
        // Empty when the value reads cleanly.
        const char* m_Error;
    };
    const SCase kCases[] = {
        {"visible = YES", "bool yes", ""},
        {"visible = maybe", "bool no", "Malformed token: maybe"},
        {"visible = { yes }", "bool no", "Malformed token: {"},
        {"frame = 0x10", "int 16", ""},
        {"frame = 010", "int 8", ""},
        {"frame = -7", "int -7", ""},
        {"frame = seven", "int 0", "Malformed token: seven"},
        {"fontsize = 12", "unsigned 12", ""},
        {"alpha = 0.75", "float 0.75", ""},
        {"alpha = .5", "float 0.5", ""},
        {"alpha = half", "float 0", "Malformed token: half"},
        {"minimumsize = { 10 20 }", "vector2f 10 20", ""},
        {"minimumsize = { 10 }", "vector2f 10 0", ""},
        {"minimumsize = { 1 2 3 }", "vector2f 1 2", "Cannot read this many items into array: 3"},
        {"minimumsize = 5", "vector2f 0 0", "expected { after \"minimumsize\", got: 5"},
        {"framesize = { 4 x }", "vector2i 4 0", "Malformed token: x"},
        {"color = { 1 0.5 0 1 }", "vector4f 1 0.5 0 1", ""},
        {"color = { 1 1 1 }", "vector4f 1 1 1 0", "Malformed token: }"},
        {"color = { 1 1 1 1 1 }", "vector4f 1 1 1 1", "Malformed token: 1"},
        {"color = red", "vector4f 0 0 0 0", "Malformed token: red"},
        {"addcolumn = 50%", "percent 50%", ""},
        {"addcolumn = 12.5", "percent 12.5", ""},
        {"addcolumn = wide%", "percent 0%", ""},
        {"size = { 50% 20 }", "percent2 50% 20", ""},
        {"size = { 10 }", "percent2 10 0", ""},
        {"size = 10", "<none>", "Malformed token: 10"},
        {"name = \"Two\nLines\"", "text \"Unreadable String\"", "Malformed token: Two\nLines"},
        {"name = { a }", "text \"\"", "Malformed token: {"},
        {"format_override = { \"Bold\" \"Heading\" }", "format_override bold -> heading", ""},
        {"format_override = { \"a\" }", "format_override a -> ", ""},
        {"format_override = { \"a\" \"b\" \"c\" }", "format_override a -> b", "Cannot read this many items"},
        {"taborder = { \"one\" two }", "texts \"one\" \"two\"", ""},
        {"textures = { \"a.dds\" }", "<unknown value>", ""},
        {"recursive = yes", "bool yes", ""},
        {"constantbuffers = { 1 }", "<none>", ""},
    };
    for (const SCase& test : kCases)
    {
        const std::string stored = ReadValue(test.m_Statement);
        if (std::string(test.m_Stored) != "<unknown value>")
        {
            EXPECT_EQ(test.m_Stored, stored) << test.m_Statement;
        }
        if (test.m_Error[0])
        {
            EXPECT_NE(std::string::npos, Errors().find(test.m_Error)) << test.m_Statement << "\n" << Errors();
        }
        else
        {
            EXPECT_EQ(std::string::npos, Errors().find("Error: ")) << test.m_Statement << "\n" << Errors();
        }
    }
}

TEST_F(CGuiValuesTest, PercentPairKeepsTwoComponents)
{
    EXPECT_EQ("percent2 1 2", ReadValue("size = { 1 2 3 }"));
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Index out of bounds for gui percent value 2 >= 2 at: file: "
                                                "gui/value.gui line: 2"));
}

TEST_F(CGuiValuesTest, RecursiveMustBeYes)
{
    Read("window = {\n\trecursive = no\n}\n");
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "recursive property must be yes - gui/test.gui:2"));
    // The definition is marked recursive all the same.
    EXPECT_EQ(1, TopDesc()->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>()->m_Recursive);
}

TEST_F(CGuiValuesTest, FloatAndPercentForms)
{
    const std::pair<float, const char*> kFloats[] = {{1.5f, "1.5"},     {2.0f, "2"},     {0.0f, "0"},
                                                     {-0.25f, "-0.25"}, {100.0f, "100"}, {0.1f, "0.1"}};
    for (const auto& [value, text] : kFloats)
        EXPECT_EQ(text, FormatGuiFloat(value)) << text;
    EXPECT_EQ("50%", FormatPercentComponent(0.5f, true));
    EXPECT_EQ("12.5", FormatPercentComponent(12.5f, false));
    // Every percentage a file can hold reads back as the same value from the form written.
    for (int hundredths = -1000; hundredths <= 10000; hundredths += 7)
    {
        float value = 0.0f;
        bool percent = false;
        ParsePercentComponent((std::to_string(hundredths / 100.0) + "%").c_str(), value, percent);
        float again = 0.0f;
        bool againPercent = false;
        ParsePercentComponent(FormatPercentComponent(value, true).c_str(), again, againPercent);
        EXPECT_EQ(value, again) << hundredths;
        EXPECT_TRUE(againPercent);
    }
}

TEST_F(CGuiValuesTest, KeywordEnumerations)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Stored;
        const char* m_Report;
    };
    const SCase kCases[] = {
        {"layoutpolicy_horizontal = \" Expanding \"", "QelGui::ELayoutPolicy 5", ""},
        {"layoutpolicy_horizontal = sideways", "QelGui::ELayoutPolicy 0", "Unknown layoutpolicy 'sideways'"},
        {"button_trigger = never", "QelGui::EButtonTrigger 2", "Unknown button trigger 'never'"},
        {"inherit_visibility = perhaps", "QelGui::EInheritVisibilityMode 3", "Unknown inherit visibility mode"},
        {"inherit_visibility = no", "QelGui::EInheritVisibilityMode 0", ""},
        {"focuspolicy = \"click|tab\"", "int 0", "Unknown focus policy 'click|tab'"},
        {"focuspolicy = all", "int 3", ""},
        {"parentanchor = top", "int 17", ""},
        {"parentanchor = \"left|right|top\"", "int 17", "Unknown horizontal anchor in 'left|right|top'"},
        {"parentanchor = center", "int 68", ""},
        {"parentanchor = \"left|top|bottom\"", "int 17", "Unknown vertical anchor in 'left|top|bottom'"},
        {"parentanchor = \"left|\"", "int 17", "Unknown anchor ''"},
        {"align = right", "int 194", ""},
        {"align = \"right|top|nobaseline\"", "int 18", ""},
        {"align = \"hcenter|vcenter\"", "int 196", ""},
        {"align = \"\"", "int 193", "Unknown alignment ''"},
        {"mirror = \"horizontal|none|vertical\"", "int 2", ""},
        {"filter_mouse = \"left|none\"", "uint8 1", ""},
        {"filter_mouse = all", "uint8 255", ""},
        {"filter_mouse = middle", "uint8 0", "Unknown mouse filter option 'middle'"},
        {"tooltip_type = Mouse", "tooltip_placement 0", ""},
        {"spriteType = \"CorneredStretched\"", "sprite_type 1", ""},
        {"spriteType = wavy", "<none>", "Unknown sprite type 'wavy'"},
        {"anchor_horizontalbehavior = bounce", "<none>", "Unknown tooltip behavior 'bounce'"},
    };
    for (const SCase& test : kCases)
    {
        EXPECT_EQ(test.m_Stored, ConvertedValue(test.m_Statement)) << test.m_Statement;
        if (test.m_Report[0])
        {
            EXPECT_NE(std::string::npos, Errors().find(test.m_Report)) << test.m_Statement << "\n" << Errors();
        }
        else
        {
            EXPECT_EQ("", Errors()) << test.m_Statement;
        }
    }
}

TEST_F(CGuiValuesTest, ConvertersOfSpecialKeys)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Stored;
        const char* m_Report;
    };
    const SCase kCases[] = {
        {"text = \"\"", "<none>", ""},
        {"datamodel = \"Rows\"", "<none>", "Invalid data property 'Rows' - gui/converted.gui:3"},
        {"gfxtype = nosuchgfx", "<none>", "Failed converting property 'gfxtype'(711) - gui/converted.gui:3"},
        {"texture = \"\"", "<none>", "Empty texture path"},
        {"intersectionmask = yes", "<none>", "Missing texture property for intersectionmask"},
        {"intersectionmask = no", "<none>", ""},
        {"tooltip_type = \"nobody\"", "<none>", "Could not resolve tooltip_type 'nobody'"},
        {"onclick = \"[ ]\"", "<none>", "Failed parsing data statement ' ' for property 'onclick'(775)"},
    };
    for (const SCase& test : kCases)
    {
        EXPECT_EQ(test.m_Stored, ConvertedValue(test.m_Statement)) << test.m_Statement;
        if (test.m_Report[0])
        {
            EXPECT_NE(std::string::npos, Errors().find(test.m_Report)) << test.m_Statement << "\n" << Errors();
        }
    }
    // The gfx type leaves no property: it becomes the description's gfx type.
    ConvertedValue("gfxtype = ButtonGfx");
    EXPECT_EQ(LookupKeywordToken("buttongfx"), Widget("w", "gui/converted.gui")->m_GfxType);
}

TEST_F(CGuiValuesTest, NamedTooltipProviders)
{
    class CProvider : public CQelGuiTooltipCallback
    {
    };
    Factory().AddTooltipCallback("shipping", new CProvider());
    EXPECT_EQ("tooltip_callback", ConvertedValue("tooltip_type = Shipping"));
    EXPECT_EQ(nullptr, Factory().FindTooltipCallback("Shipping"));
    EXPECT_NE(nullptr, Factory().FindTooltipCallback("shipping"));
}

TEST_F(CGuiValuesTest, TypedAccess)
{
    SQelGuiProperty property;
    property.m_Value.Set(2.5f);
    int32_t wrong = 7;
    EXPECT_FALSE(GetGuiPropertyValue(property, wrong));
    EXPECT_EQ(7, wrong);
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "property has wrong type"));
    float right = 0.0f;
    EXPECT_TRUE(GetGuiPropertyValue(property, right));
    EXPECT_EQ(2.5f, right);
    EXPECT_TRUE(SetGuiPropertyValue(property, 4.0f));
    EXPECT_FALSE(SetGuiPropertyValue(property, 4));
    EXPECT_EQ(4.0f, *GetGuiPropertyPointer<float>(property));
    EXPECT_EQ(nullptr, GetGuiPropertyPointer<int32_t>(property));

    struct STarget
    {
        float m_Value = 0.0f;
        void SetValue(float value) { m_Value = value; }
    } target;
    EXPECT_TRUE(ApplyGuiPropertyValue<float>(property, target, &STarget::SetValue));
    EXPECT_EQ(4.0f, target.m_Value);
    EXPECT_TRUE(ApplyGuiPropertyValue<float>(property, target,
                                             [](STarget& object, float value) { object.m_Value = value * 2.0f; }));
    EXPECT_EQ(8.0f, target.m_Value);

    // Texts are copied up to their first NUL.
    property.m_Value.Set(std::string("head\0tail", 9));
    std::string text;
    EXPECT_TRUE(GetGuiPropertyString(property, text));
    EXPECT_EQ("head", text);
}

TEST_F(CGuiValuesTest, DefinitionErrorForm)
{
    CQelPtr<SQelGuiDebugData> place(new SQelGuiDebugData(12, new SQelGuiSharedFilename("gui/example.gui")));
    QEL_GUI_DEFINITION_ERROR(place.Get(), "Unknown elide '%s'", "lft");
    QEL_GUI_DEFINITION_ERROR(nullptr, "No place for %d", 3);
    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unknown elide 'lft' - gui/example.gui:12\n", lines[0]);
    EXPECT_EQ("No place for 3 - Unknown:0\n", lines[1]);
    // A message longer than the buffer is cut, never overrun.
    QEL_GUI_DEFINITION_ERROR(place.Get(), "%s", std::string(10000, 'x').c_str());
    EXPECT_EQ(4095u, m_Log.GetTexts(LOG_KESTROM_ERROR)[2].size());
}

TEST_F(CGuiValuesTest, WrittenForms)
{
    struct SCase
    {
        const char* m_Statement;
        const char* m_Written;
    };
    // Each value written through its property's writer, as the factory's description writer does.
    const SCase kCases[] = {
        {"visible = YES", "visible = yes"},
        {"alpha = 0.50", "alpha = 0.5"},
        {"frame = 0x10", "frame = 16"},
        {"minimumsize = { 1.0 2.5 }", "minimumsize = { 1 2.5 }"},
        {"color = { 1 0 0 1 }", "color = { 1 0 0 1 }"},
        {"size = { 50% 20 }", "size = { 50% 20 }"},
        {"addrow = 33%", "addrow = 33%"},
        {"name = plain", "name = \"plain\""},
        {"parentanchor = \"top|left\"", "parentanchor = top|left"},
        {"stackmode = top", "stackmode = \"top\""},
        {"align = \"left top\"", "align = \"left top\""},
        {"taborder = { a b }", "taborder = { \"a\" \"b\" }"},
        {"format_override = { A B }", "format_override = { \"a\" \"b\" }"},
        {"recursive = yes", "recursive = yes"},
    };
    for (const SCase& test : kCases)
    {
        Read(std::string("window = {\n\t") + test.m_Statement + "\n}\n");
        const SQelGuiProperty& property = TopDesc()->m_Properties[0].m_Value.GetAs<SQelGuiFileDesc>()->m_Properties[0];
        CQelArray<uint8_t> bytes;
        CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
        CWriter writer(&file);
        const CQelGuiFactory::SPropertyEntry* entry = Factory().FindPropertyEntry(property.m_Token);
        ASSERT_NE(nullptr, entry) << test.m_Statement;
        ASSERT_TRUE(entry->m_Write(&m_Context, writer, property)) << test.m_Statement;
        EXPECT_EQ(test.m_Written, std::string(bytes.GetData(), bytes.GetData() + bytes.GetSize())) << test.m_Statement;
    }
}
}  // namespace

namespace
{
TEST(CGuiExtraValuesTest, OneValuePerType)
{
    CQelGuiExtraValues values;
    EXPECT_FALSE(HasExtraValue<float>(values));
    EXPECT_EQ(1.5f, *SetExtraValue<float>(values, 1.5f));
    SetExtraValue<std::string>(values, "text");
    SetExtraValue<int32_t>(values, 3);
    // Setting again assigns over the value of that type.
    SetExtraValue<float>(values, 2.5f);
    EXPECT_EQ(3, values.GetSize());
    EXPECT_EQ(2.5f, *FindExtraValue<float>(values));
    EXPECT_TRUE(RemoveExtraValue<float>(values));
    EXPECT_FALSE(RemoveExtraValue<float>(values));
    // The later values moved up, in order.
    ASSERT_EQ(2, values.GetSize());
    EXPECT_EQ("text", *values[0].GetAs<std::string>());
    EXPECT_EQ(3, *values[1].GetAs<int32_t>());
    GetOrAddExtraValue<bool>(values) = true;
    EXPECT_TRUE(*FindExtraValue<bool>(values));
    EXPECT_EQ(3, GetOrAddExtraValue<int32_t>(values));
}
}  // namespace

#include "math/qel_fixed_point.h"
#include "qel_testing.h"
#include "script_scope.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace scripttest;

namespace
{
std::string Text(const CScopeObjectReference& reference)
{
    return std::to_string(reference.m_Type) + "/" + std::to_string(reference.m_Data) + "/" +
           std::to_string(reference.m_Identity);
}

CScopeObjectReference ReadReference(const std::string& block)
{
    CScopeObjectReference reference;
    CScopeObjectReferenceReader reader(&reference);
    Read(reader, "object = " + block, false);
    return reference;
}

CScopeObjectReference RoundTrip(const CScopeObjectReference& reference, bool binary)
{
    CScopeObjectReference read;
    CScopeObjectReferenceReader reader(&read);
    Read(reader, Write(CScopeObjectReferenceWriter(&reference), binary), binary);
    return read;
}
}  // namespace

TEST(ScopeReference, RoundTripsInBothForms)
{
    const CScopeObjectReference cases[] = {
        CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(1500)),
        CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-2250)),
        CScopeObjectReference::MakeBool(true),
        CScopeObjectReference::MakeFlag(GetOrAssignScriptNameId("scope_test_flag")),
        CScopeObjectReference::MakeColor(0x80FF2010),
        Country(42),
        CScopeObjectReference::MakeGame(kCountry, 7, 3),
    };
    for (const bool binary : {false, true})
    {
        for (const CScopeObjectReference& reference : cases)
            EXPECT_EQ(Text(RoundTrip(reference, binary)), Text(reference))
                << (binary ? "binary " : "text ") << Text(reference);
    }

    // A value writes "type" and "identity" only.
    const CScopeObjectReference value = CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(1500));
    const std::string text = Write(CScopeObjectReferenceWriter(&value), false);
    EXPECT_NE(text.find("type=value"), std::string::npos) << text;
    EXPECT_NE(text.find("identity=1500"), std::string::npos) << text;
    EXPECT_EQ(text.find("data"), std::string::npos) << text;

    // Without the game's keyword hook a game type is written as its number, and still read back.
    CScopedScriptSetup noHooks{SScriptSystemSetup()};
    const CScopeObjectReference country = Country(9);
    EXPECT_NE(Write(CScopeObjectReferenceWriter(&country), false).find("type=5"), std::string::npos);
    EXPECT_EQ(Text(RoundTrip(country, false)), Text(country));
}

TEST(ScopeReference, ReadingBlocks)
{
    struct SCase
    {
        const char* m_Block;
        CScopeObjectReference m_Expected;
    };
    const SCase cases[] = {
        {"{ type = value identity = 1500 }", {SCOPE_TYPE_VALUE, 0, 1500}},
        // "none" empties what was read before it; what comes after stays.
        {"{ identity = 7 data = 3 type = none }", {}},
        {"{ type = none identity = 7 }", {SCOPE_TYPE_NONE, 0, 7}},
        {"{ identity = 9 type = 5 }", {kCountry, 0, 9}},
        {"{ type = country identity = 9 data = 2 }", {kCountry, 2, 9}},
        {"{ type = yes }", {SCOPE_TYPE_BOOL, 0, 0}},
        {"{ type = boolean identity = 1 }", {SCOPE_TYPE_BOOL, 0, 1}},
        {"{ type = color identity = 255 }", {SCOPE_TYPE_COLOR, 0, 255}},
        {"{ identity = 4 type = 70000 }", {static_cast<uint16_t>(70000 & 0xFFFF), 0, 4}},
        // An unknown keyword is no type: the reference is emptied.
        {"{ identity = 4 type = marsh }", {}},
        // Other keys are ignored.
        {"{ type = value identity = 5 colour = 3 }", {SCOPE_TYPE_VALUE, 0, 5}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Text(ReadReference(c.m_Block)), Text(c.m_Expected)) << c.m_Block;

    CScopedRecordingLogger log;
    // A malformed number stores 0 and is reported.
    EXPECT_EQ(Text(ReadReference("{ type = value identity = abc data = x }")), "1/0/0");
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Malformed token: abc"), 1) << log.Dump();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Malformed token: x"), 1) << log.Dump();
}

TEST(ScopeReference, FlagsAreWrittenByName)
{
    const uint16_t id = GetOrAssignScriptNameId("scope_test_flag_by_name");
    const CScopeObjectReference flag = CScopeObjectReference::MakeFlag(id);
    EXPECT_NE(Write(CScopeObjectReferenceWriter(&flag), false).find("flag=\"scope_test_flag_by_name\""),
              std::string::npos);
    const CScopeObjectReference read = ReadReference("{ flag = \"scope_test_other_flag\" }");
    EXPECT_EQ(Text(read), Text(CScopeObjectReference::MakeFlag(FindScriptNameId("scope_test_other_flag"))));

    // An id the name table does not hold is written as the empty name, which reads back as the empty name's id.
    const CScopeObjectReference unknown = CScopeObjectReference::MakeFlag(SCRIPT_NAME_ID_NONE - 1);
    const std::string text = Write(CScopeObjectReferenceWriter(&unknown), false);
    EXPECT_NE(text.find("flag=\"\""), std::string::npos) << text;
    CScopeObjectReference readUnknown;
    CScopeObjectReferenceReader reader(&readUnknown);
    Read(reader, text, false);
    EXPECT_EQ(Text(readUnknown), Text(CScopeObjectReference::MakeFlag(FindScriptNameId(""))));
}

TEST(ScopeReference, ValidityAndDisplayTexts)
{
    struct SCase
    {
        CScopeObjectReference m_Reference;
        bool m_Valid;
        const char* m_Text;
    };
    const uint16_t flag = GetOrAssignScriptNameId("scope_text_flag");
    const std::string flagText = "flag scope_text_flag (" + std::to_string(flag) + ")";
    const SCase cases[] = {
        {{}, false, "empty"},
        {CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-2500)), true, "value -2.5"},
        {CScopeObjectReference::MakeBool(true), true, "yes"},
        {CScopeObjectReference::MakeBool(false), true, "no"},
        {CScopeObjectReference::MakeFlag(flag), true, flagText.c_str()},
        {CScopeObjectReference::MakeFlag(SCRIPT_NAME_ID_NONE), false, "flag  (65535)"},
        {CScopeObjectReference::MakeColor(0xFF00FF80), true, "rgba 0 1 0.501 1"},
        {Country(3), true, "Country 3"},
        {Country(0), false, "Country 0"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(c.m_Reference.IsValid(), c.m_Valid) << c.m_Text;
        EXPECT_EQ(GetScopeValueText(c.m_Reference), c.m_Text);
    }

    // Without the game's hooks game types are invalid and have no text.
    CScopedScriptSetup noHooks{SScriptSystemSetup()};
    EXPECT_FALSE(Country(3).IsValid());
    EXPECT_EQ(GetScopeValueText(Country(3)), "");
}

TEST(ScopeReferenceList, RoundTripAndRemoval)
{
    CScopeObjectReferenceList list;
    list.m_Name = GetOrAssignScriptNameId("scope_test_list");
    list.AddUnique(Country(1));
    list.AddUnique(Country(2));
    list.AddUnique(Country(1));
    list.AddUnique(CScopeObjectReference::MakeBool(true));
    ASSERT_EQ(list.m_Items.GetSize(), 3);
    for (const bool binary : {false, true})
    {
        CScopeObjectReferenceList read;
        Read(read, Write(list, binary), binary);
        EXPECT_EQ(read.m_Name, list.m_Name);
        ASSERT_EQ(read.m_Items.GetSize(), 3);
        for (int32_t index = 0; index < 3; ++index)
            EXPECT_EQ(read.m_Items[index], list.m_Items[index]);
    }

    // A list name no script uses is not made by reading it: it reads as no name.
    CScopeObjectReferenceList unnamed;
    Read(unnamed, "object = { name = \"scope_test_list_nobody_uses\" }", false);
    EXPECT_EQ(unnamed.m_Name, SCRIPT_NAME_ID_NONE);
    EXPECT_EQ(FindScriptNameId("scope_test_list_nobody_uses"), SCRIPT_NAME_ID_NONE);

    // Removal takes the first equal item (all three fields) and keeps the order.
    CQelArray<CScopeObjectReference> items;
    for (const CScopeObjectReference& item :
         {Country(1), CScopeObjectReference::MakeGame(kCountry, 1, 4), Country(2), Country(1)})
        items.Add(item);
    EXPECT_FALSE(RemoveScopeReference(items, Country(9)));
    EXPECT_TRUE(RemoveScopeReference(items, Country(1)));
    ASSERT_EQ(items.GetSize(), 3);
    EXPECT_EQ(items[0], CScopeObjectReference::MakeGame(kCountry, 1, 4));
    EXPECT_EQ(items[1], Country(2));
    EXPECT_EQ(items[2], Country(1));
}

TEST(ScopeContext, ChildContextsMoveTheCurrentScopeToPrevious)
{
    const CEventScope outer{Country(1), nullptr};
    const CEventScope inner{Country(2), nullptr};
    const SScopeContext context{&outer, nullptr, nullptr, nullptr};
    const SScopeContext child = MakeChildScopeContext(context, &inner);
    EXPECT_EQ(child.m_Current, &inner);
    EXPECT_EQ(child.m_Prev, &outer);
    EXPECT_EQ(child.m_Top, context.m_Top);
    EXPECT_EQ(child.m_Saved, context.m_Saved);
}

#include "script_object.h"

#include "effect_description_visitor.h"
#include "link_registry.h"
#include "parser/keyword_table.h"
#include "parser/token_tree.h"
#include "qel_testing.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// "test_liege": the country a country or province answers to.
class CTestLiegeLink : public CMarrunLinkBehavior
{
public:
    CTestLiegeLink() : CMarrunLinkBehavior("test_liege", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override { return CEventScope{Country(1), nullptr}; }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(kCountry); }
};

// "test_land_or_liege": a province or a country.
class CTestLandOrLiegeBehavior : public CMarrunLinkBehavior
{
public:
    CTestLandOrLiegeBehavior() : CMarrunLinkBehavior("test_land_or_liege", false, false) {}
    CEventScope Resolve(const SLinkResolveContext&) const override { return CEventScope{Province(2), nullptr}; }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(kCountry) | ScopeTypeToMask(kProvince); }
};

CTestLiegeLink s_LiegeLink;
CTestLandOrLiegeBehavior s_LandOrLiegeLink;
const bool s_Registered =
    GetLinkRegistry().RegisterLinkBehavior(&s_LiegeLink) && GetLinkRegistry().RegisterLinkBehavior(&s_LandOrLiegeLink);

// A value that must be a province.
class CProvinceObject : public CMarrunScriptScopeObjectBase
{
public:
    uint16_t GetScopeType() const override { return kProvince; }
};
}  // namespace

TEST(ScriptObject, ScopeObjectsCheckWhatTheirChainYields)
{
    ASSERT_TRUE(s_Registered);
    struct SCase
    {
        const char* m_Text;
        bool m_Valid;
        const char* m_Reason;
    };
    const SCase cases[] = {
        {"root.test_liege", false, "scope type country, expected province"},
        {"test_land_or_liege", true, "scope type country, province, expected province"},
        // Links that may yield anything are taken on trust.
        {"scope:somewhere", true, "scope type none, expected province"},
        // No chain at all is no scope.
        {"12", false, "scope type none, expected province"},
    };
    for (const SCase& c : cases)
    {
        CProvinceObject object;
        EXPECT_TRUE(
            object.Read(SScriptToken(c.m_Text[0] == '1' ? SCRIPT_TOKEN_NUMBER : SCRIPT_TOKEN_STRING, c.m_Text)));
        EXPECT_EQ(object.GetText(), c.m_Text);
        EXPECT_EQ(object.IsValid(nullptr), c.m_Valid) << c.m_Text;
        EXPECT_EQ(object.GetInvalidReason(nullptr), c.m_Reason) << c.m_Text;
        EXPECT_EQ(object.GetDescription(), "province scope");
    }

    // A number is kept as the number and the text; the chain stays untouched.
    CProvinceObject number;
    number.Read(SScriptToken(SCRIPT_TOKEN_NUMBER, "12"));
    EXPECT_EQ(number.GetNumber(), 12);
    EXPECT_FALSE(number.GetTarget().IsSet());

    // The object triggers report an invalid value with their keyword and location.
    CScopedRecordingLogger log;
    CProvinceObject wrong;
    wrong.Read(SScriptToken(SCRIPT_TOKEN_STRING, "root.test_liege"));
    EXPECT_FALSE(
        wrong.ReportInvalid("target", GetOrCreateKeywordToken("test_owns_land"), " file: objects.txt line: 3"));
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{" file: objects.txt line: 3: test_owns_land: target: Value 'root.test_liege' is "
                                       "invalid: scope type country, expected province\n"});
}

TEST(EffectDescriptionVisitor, RecordsLinesBlocksAndValues)
{
    CMarrunEffectDescriptionVisitor visitor(3);
    EXPECT_EQ(visitor.GetMode(), 3);
    const int first = 1;
    const int second = 2;
    const int data = 3;

    // Values and removals before any line: logged, nothing happens.
    CScopedRecordingLogger log;
    visitor.RemoveLastLine();
    visitor.AddIntValue("AMOUNT", 5);
    visitor.AddTextValue("NAME", "early");
    EXPECT_EQ(visitor.GetLineCount(), 0);
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              (std::vector<std::string>{"Effect description: AddIntValue 'AMOUNT' without a line to add it to\n",
                                        "Effect description: AddTextValue 'NAME' without a line to add it to\n"}));

    // A close without an open block is a line of its own and leaves the stack empty.
    visitor.CloseBlock();
    EXPECT_TRUE(visitor.GetOpenBlocks().IsEmpty());
    visitor.OpenBlockVariant(&first, 7, "if_block");
    visitor.AddLine(&first, &second, nullptr, &data, "add_gold", nullptr);
    visitor.AddIntValue("AMOUNT", 5);
    visitor.AddFixedPointValue("RATE", CFixedPoint::FromRaw(1500));
    visitor.AddLineVariant(nullptr, nullptr, nullptr, nullptr, "removed", "second");
    visitor.RemoveLastLine();
    visitor.AddMarker(&second);
    ASSERT_EQ(visitor.GetOpenBlocks().GetSize(), 1);
    EXPECT_EQ(visitor.GetOpenBlocks()[0].m_Object, &first);
    EXPECT_EQ(visitor.GetOpenBlocks()[0].m_Value, 7);
    visitor.CloseBlockVariant();
    EXPECT_TRUE(visitor.GetOpenBlocks().IsEmpty());

    const CQelArray<SEffectDescriptionData>& lines = visitor.GetLines();
    ASSERT_EQ(visitor.GetLineCount(), 5);
    EXPECT_TRUE(lines[0].m_BlockEnd);
    EXPECT_TRUE(lines[1].m_BlockStart);
    EXPECT_TRUE(lines[1].m_BlockVariant);
    EXPECT_EQ(lines[1].m_BlockValue, 7);
    EXPECT_EQ(lines[1].m_Key, "if_block");
    EXPECT_EQ(lines[2].m_Objects[0], &first);
    EXPECT_EQ(lines[2].m_Objects[1], &second);
    EXPECT_EQ(lines[2].m_Objects[2], nullptr);
    EXPECT_EQ(lines[2].m_Data, &data);
    EXPECT_EQ(lines[2].m_Key, "add_gold");
    EXPECT_EQ(lines[2].m_SecondText, "");
    ASSERT_NE(lines[2].m_Values, nullptr);
    ASSERT_EQ(lines[2].m_Values->size(), 2u);
    EXPECT_STREQ((*lines[2].m_Values)[0].GetName(), "AMOUNT");
    EXPECT_EQ((*lines[2].m_Values)[1].m_FixedPoint, 1500);
    EXPECT_TRUE(lines[3].m_Marker);
    EXPECT_EQ(lines[3].m_Objects[0], &second);
    EXPECT_EQ(lines[3].m_Values, nullptr);
    EXPECT_TRUE(lines[4].m_BlockEnd);
    EXPECT_TRUE(lines[4].m_BlockVariant);

    // The dummy records nothing.
    CDummyEffectDescriptionVisitor dummy;
    dummy.AddLineVariant(&first, nullptr, nullptr, nullptr, "line", nullptr);
    dummy.AddIntValue("AMOUNT", 1);
    EXPECT_EQ(dummy.GetLineCount(), 0);
}

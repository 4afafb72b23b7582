#include "trigger_description.h"

#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "parser/token_tree.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace scripttest;
using namespace NMarrunTriggerDescription;

namespace
{
// "described_id = N": whether the current country is N; its description carries N and the scope it compared.
class CDescribedIdTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetIntValue(m_Id); }
    bool DoEvaluate(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&,
                    CSavedEventTargets&) const override
    {
        return static_cast<int32_t>(scope.m_Scope.m_Identity) == m_Id;
    }
    void AddDescriptionValues(const CEventScope& scope, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&,
                              bool, STriggerDescriptionRecord& record) const override
    {
        record.m_Values.push_back(CQelDataLocalizeKeyValuePair::MakeInt("NUM", m_Id));
        record.m_SecondScope = scope.m_Scope;
    }
    int32_t m_Id = 0;
};

const bool s_Registered = [] {
    RegisterTrigger("described_id", new CTriggerEntry<CDescribedIdTrigger>("the country's id, described"));
    return true;
}();

std::unique_ptr<CAndTrigger> ReadChecks(const std::string& statements)
{
    CScript script("checks = { " + statements + " }", false, "any.txt");
    script.Reader().ReadNext();
    auto trigger = std::make_unique<CAndTrigger>();
    trigger->SetKeywordToken(GetOrCreateKeywordToken("and"));
    trigger->SetLocation(" file: any.txt line: 1");
    trigger->Read(script.Reader(), kCountry);
    return trigger;
}
}  // namespace

TEST(TriggerDescription, AnAndOfThreeLeavesIsOneNodeWithThreeLeaves)
{
    ASSERT_TRUE(s_Registered);
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("described_id = 4 described_id = 5 described_id = 4");
    CMarrunTopScope top;
    top.SetRoot(Country(4));
    CDefaultVisitor root;
    EXPECT_EQ(root.GetRecord().m_NodeKind, ETriggerDescriptionNodeKind::And);
    EXPECT_NE(root.GetRecord().m_Trigger, nullptr);
    EXPECT_FALSE(DescribeInTopScope(*checks, top, root));
    ASSERT_EQ(root.GetChildren().GetSize(), 1);
    const CDefaultVisitor& node = *root.GetChildren()[0];
    EXPECT_EQ(node.GetRecord().m_Trigger, checks.get());
    EXPECT_EQ(node.GetRecord().m_NodeKind, ETriggerDescriptionNodeKind::And);
    EXPECT_EQ(node.GetMet(), 0);
    ASSERT_EQ(node.GetChildren().GetSize(), 3);
    const int32_t met[] = {1, 0, 1};
    const int32_t ids[] = {4, 5, 4};
    for (int32_t index = 0; index < 3; ++index)
    {
        const CDefaultVisitor& leaf = *node.GetChildren()[index];
        EXPECT_EQ(leaf.GetRecord().m_Trigger, checks->GetChildren()[index]);
        EXPECT_EQ(leaf.GetRecord().m_NodeKind, ETriggerDescriptionNodeKind::Leaf);
        EXPECT_EQ(leaf.GetMet(), met[index]) << index;
        ASSERT_EQ(leaf.GetRecord().m_Values.size(), 1u);
        EXPECT_EQ(leaf.GetRecord().m_Values[0].m_Value.m_Int, ids[index]);
        EXPECT_EQ(leaf.GetRecord().m_SecondScope, Country(4));
        EXPECT_TRUE(leaf.GetChildren().IsEmpty());
    }

    // Negated, a condition that fails is met.
    CDefaultVisitor negated;
    CSavedEventTargets saved(&top);
    checks->Describe(top.GetRoot(), nullptr, top, saved, true, negated);
    EXPECT_EQ(negated.GetChildren()[0]->GetMet(), 1);
    EXPECT_EQ(negated.GetChildren()[0]->GetChildren()[1]->GetMet(), 1);
    EXPECT_TRUE(negated.GetChildren()[0]->GetChildren()[1]->GetRecord().m_Negate);
}

TEST(TriggerDescription, MembersOfAnAnyTriggerMergeIntoOneTree)
{
    const std::unique_ptr<CAndTrigger> checks = ReadChecks("described_id = 4");
    CMarrunTopScope top;
    top.SetRoot(Country(1));
    CSavedEventTargets saved(&top);
    const std::string location = " file: any.txt line: 1";
    STriggerDescriptionRecord anyRecord;
    anyRecord.m_Trigger = checks.get();
    anyRecord.m_NodeKind = ETriggerDescriptionNodeKind::And;
    CAllTriggerVisitor merged(anyRecord, &location);

    CScopedRecordingLogger log;
    for (const uint32_t member : {4u, 4u, 5u})
    {
        const CEventScope scope{Country(member), nullptr};
        checks->Describe(scope, nullptr, top, saved, false, merged);
    }
    // The third member compared another scope: warned once, and its result still counts.
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              std::vector<std::string>{"described_id: Scope dependent values in localization inside an any trigger; "
                                       "consider using a custom_tooltip; at  file: any.txt line: 1\n"});
    ASSERT_EQ(merged.GetChildren().GetSize(), 1);
    const CAllTriggerVisitor& node = merged.GetChildren()[0];
    ASSERT_EQ(node.GetChildren().GetSize(), 1);
    EXPECT_TRUE(node.GetChildren()[0].HasResult());
    EXPECT_FALSE(node.GetChildren()[0].GetResult());
    EXPECT_FALSE(node.GetResult());

    // Replayed, every condition shows once with the merged result.
    merged.SetResult(false);
    CDefaultVisitor root;
    merged.Replay(root);
    ASSERT_EQ(root.GetChildren().GetSize(), 1);
    const CDefaultVisitor& any = *root.GetChildren()[0];
    ASSERT_EQ(any.GetChildren().GetSize(), 1);
    const CDefaultVisitor& andNode = *any.GetChildren()[0];
    EXPECT_EQ(andNode.GetMet(), 0);
    ASSERT_EQ(andNode.GetChildren().GetSize(), 1);
    EXPECT_EQ(andNode.GetChildren()[0]->GetRecord().m_Trigger, checks->GetChildren()[0]);
    EXPECT_EQ(andNode.GetChildren()[0]->GetMet(), 0);

    // A custom text names the condition; without any name and location the warning says what it can.
    log.Clear();
    CAllTriggerVisitor unnamed(anyRecord, nullptr);
    STriggerDescriptionRecord record;
    record.m_SecondScope = Country(1);
    unnamed.AddLeaf(record, true);
    record.m_SecondScope = Country(2);
    unnamed.AddLeaf(record, true);
    record.m_CustomText = "custom";
    unnamed.AddLeaf(record, false);
    EXPECT_EQ(log.GetTexts(LOG_KESTROM_ERROR),
              (std::vector<std::string>{
                  "Scope dependent values in localization inside an any trigger; consider using a custom_tooltip; "
                  "at ???\n",
                  "custom: Scope dependent values in localization inside an any trigger; consider using a "
                  "custom_tooltip; at ???\n"}));
    ASSERT_EQ(unnamed.GetChildren().GetSize(), 1);
    EXPECT_FALSE(unnamed.GetChildren()[0].GetResult());
}

#include "event_target.h"

#include "link_registry.h"
#include "marrun_top_scope.h"
#include "math/qel_fixed_point.h"
#include "parser/token_tree.h"
#include "qel_testing.h"
#include "saved_event_targets.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace scripttest;

namespace
{
// From a country to the province with its id + 100.
class CTestCapitalLink : public CMarrunLinkBehavior
{
public:
    CTestCapitalLink() : CMarrunLinkBehavior("test_capital", false, false) {}
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return CEventScope{Province(context.m_Current.m_Scope.m_Identity + 100), nullptr};
    }
    uint64_t GetInputScopes() const override { return ScopeTypeToMask(kCountry); }
    uint64_t GetOutputScopes() const override { return ScopeTypeToMask(kProvince); }
    void ResolveStatic(SEventTargetLink& link, const std::string& location) const override { ++s_Bound; }

    static inline int32_t s_Bound = 0;
};

// "test_named:<text>": the country whose id is the length of the text; data is needed.
class CTestNamedLink : public CMarrunLinkBehavior
{
public:
    CTestNamedLink() : CMarrunLinkBehavior("test_named", true, false) {}
    bool ParseData(const char* text, SEventTargetLink& link) const override
    {
        link.m_Data = std::string(text).size();
        return link.m_Data > 0;
    }
    CEventScope Resolve(const SLinkResolveContext& context) const override
    {
        return CEventScope{Country(static_cast<uint32_t>(context.m_Link->m_Data)), nullptr};
    }
};

CTestCapitalLink s_CapitalLink;
CTestNamedLink s_NamedLink;
const bool s_Registered =
    GetLinkRegistry().RegisterLinkBehavior(&s_CapitalLink) && GetLinkRegistry().RegisterLinkBehavior(&s_NamedLink);

const std::string kLocation = " file: events/test.txt line: 3";

class EventTargetTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Registered);
        // Targets made here wait in the queue, as while scripts are read.
        GetLinkRegistry().ResetResolvedForTests();
    }
    void TearDown() override { GetLinkRegistry().ResolveAll(); }
};

std::string Keywords(const CMarrunEventTarget& target)
{
    std::string text;
    for (const SEventTargetLink& link : target.GetLinks())
        text += std::string(text.empty() ? "" : ",") + link.m_Behavior->GetKeyword();
    return text;
}
}  // namespace

TEST_F(EventTargetTest, Grammar)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Links;
        int32_t m_Consumed;
        bool m_Accepted;
        // A line the parse logs, or null for none.
        const char* m_Logged;
    };
    const SCase cases[] = {
        {"", "", 0, false, nullptr},
        {"root", "root", 4, true, nullptr},
        {"prev.root.this", "prev,root,this", 14, true, nullptr},
        // The point of a number stays in its part.
        {"1.5", "value", 3, true, nullptr},
        {"-2.25", "value", 5, true, nullptr},
        {".5", "value", 2, true, nullptr},
        {"1.5.this", "value,this", 8, true, nullptr},
        {"1.5.x", "value", 4, false, "Failed to find a valid event target link 'x'"},
        {"root.nowhere", "root", 5, false, "Failed to find a valid event target link 'nowhere'"},
        // An empty part is refused, not taken as the number 0.
        {"root.", "root", 5, false, "Failed to find a valid event target link ''"},
        {"root..", "root", 5, false, "Failed to find a valid event target link '.'"},
        {"root..this", "root", 5, false, "Failed to find a valid event target link '.this'"},
        {"-", "", 0, false, "Failed to find a valid event target link '-'"},
        // Parentheses keep their dots.
        {"test_named(a.b).test_capital", "test_named,test_capital", 28, true, nullptr},
        {"test_named:abc", "test_named", 14, true, nullptr},
        {"scope:chain_target", "scope", 18, true, nullptr},
        {"root:x", "", 0, false, "Feeding data into an event target link that doesn't require data. Link root"},
        {"scope", "", 0, false, "No data specified for an event target link that requires data. Link scope"},
        {"test_named:", "", 0, false, "Failed to parse data for event target link. Link: test_named"},
        // Provinces do not lead on to capitals.
        {"test_capital.test_capital", "test_capital", 13, false,
         "Link 'test_capital' followed by 'test_capital' are not compatible. Output from the first is 'province', "
         "while input to the second is 'country'."},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        CMarrunEventTarget target;
        bool accepted = false;
        target.TryConstructFromText(c.m_Text, &kLocation, accepted, false);
        EXPECT_EQ(Keywords(target), c.m_Links) << c.m_Text;
        EXPECT_EQ(accepted, c.m_Accepted) << c.m_Text;
        CMarrunEventTarget parsed;
        EXPECT_EQ(parsed.Parse(c.m_Text, &kLocation, false), c.m_Consumed) << c.m_Text;
        if (c.m_Logged)
            EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, c.m_Logged), 1) << c.m_Text << "\n" << m_Log.Dump();
        else
            EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << c.m_Text << "\n" << m_Log.Dump();

        // ConstructFromText keeps nothing of a text it does not accept.
        CMarrunEventTarget constructed;
        constructed.ConstructFromText(c.m_Text, &kLocation);
        EXPECT_EQ(constructed.IsSet(), c.m_Accepted) << c.m_Text;
    }
}

TEST_F(EventTargetTest, QuietParsesAndMessagesWithoutLocation)
{
    CMarrunEventTarget target;
    bool accepted = true;
    target.TryConstructFromText("nowhere.root", &kLocation, accepted, true);
    EXPECT_FALSE(accepted);
    target.TryConstructFromText("root.nowhere", &kLocation, accepted, true);
    EXPECT_FALSE(accepted);
    // Quiet covers the first part only.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "nowhere"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "'nowhere' at ' file: events/test.txt line: 3'"), 1) << m_Log.Dump();
    m_Log.Clear();
    target.TryConstructFromText("root.nowhere", nullptr, accepted, false);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(EventTargetTest, Resolving)
{
    CMarrunTopScope top;
    top.SetRoot(Country(1));
    top.AddFrom(Country(2));
    top.SaveEventTarget("resolve_target", Country(7));
    CSavedEventTargets saved(&top);
    const CEventScope previous{Country(3), nullptr};
    const CEventScope current{Country(4), nullptr};
    auto resolve = [&](const char* text, const CEventScope& from, const CEventScope* prev) {
        CMarrunEventTarget target;
        target.ConstructFromText(text, &kLocation);
        return target.Resolve(from, prev, &top, &saved, &kLocation, false).m_Scope;
    };
    EXPECT_EQ(resolve("root", current, &previous), Country(1));
    EXPECT_EQ(resolve("root.from", current, &previous), Country(2));
    // From at the outermost scope and prev without a previous scope give the current scope.
    EXPECT_EQ(resolve("from", current, &previous), Country(4));
    EXPECT_EQ(resolve("prev", current, nullptr), Country(4));
    EXPECT_EQ(resolve("prev", current, &previous), Country(3));
    EXPECT_EQ(resolve("this.test_capital", current, nullptr), Province(104));
    EXPECT_EQ(resolve("-2.5", current, nullptr), CScopeObjectReference::MakeValue(CFixedPoint::FromRaw(-2500)));
    EXPECT_EQ(resolve("scope:resolve_target", current, nullptr), Country(7));
    // The execution's own save hides the top scope's of the same name.
    saved.AddTarget(FindScriptNameId("resolve_target"), Country(8), false, nullptr, false);
    EXPECT_EQ(resolve("scope:resolve_target", current, nullptr), Country(8));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    // A link that cannot take the current scope: the mismatch, and nothing.
    const CEventScope province{Province(5), nullptr};
    EXPECT_EQ(resolve("test_capital", province, nullptr), CScopeObjectReference());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event target link 'test_capital' did not get a matching scope type. "
                                             "Expected 'country', but got 'province' at location file: "
                                             "events/test.txt line: 3"),
              1)
        << m_Log.Dump();
    // From an unset scope the check is left to the link.
    EXPECT_EQ(resolve("test_capital", CEventScope(), nullptr), Province(100));
    m_Log.Clear();
    EXPECT_EQ(resolve("scope:resolve_never_saved", current, nullptr), CScopeObjectReference());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Undefined event target 'resolve_never_saved' at location"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event target link 'scope' returned an unset scope at location"), 1);
    // Quietly, nothing is logged.
    m_Log.Clear();
    CMarrunEventTarget quiet;
    quiet.ConstructFromText("scope:resolve_never_saved", &kLocation);
    EXPECT_FALSE(quiet.Resolve(current, nullptr, &top, &saved, &kLocation, true).IsSet());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0);
    EXPECT_FALSE(CMarrunEventTarget().Resolve(current, nullptr, &top, &saved, nullptr, false).IsSet());

    // The static check walks the masks of the chain.
    CMarrunEventTarget capital;
    capital.ConstructFromText("test_capital", &kLocation);
    EXPECT_TRUE(capital.CheckScopeTypes(ScopeTypeToMask(kCountry), &kLocation));
    EXPECT_FALSE(capital.CheckScopeTypes(ScopeTypeToMask(kProvince), &kLocation));
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Invalid scope types for event target link, link: test_capital at"), 1);
    EXPECT_TRUE(capital.CheckScopeTypes(0, &kLocation));
}

TEST_F(EventTargetTest, QueueRemovalAndTransfer)
{
    CMarrunLinkRegistry& registry = GetLinkRegistry();
    const int32_t before = registry.GetQueueSize();
    auto* first = new CMarrunEventTarget;
    CMarrunEventTarget second;
    CMarrunEventTarget third;
    first->ConstructFromText("this.test_capital", &kLocation);
    second.ConstructFromText("root", &kLocation);
    third.ConstructFromText("prev", &kLocation);
    CMarrunEventTarget refused;
    refused.ConstructFromText("root.nowhere", nullptr);
    ASSERT_EQ(registry.GetQueueSize(), before + 3);
    EXPECT_EQ(refused.GetRegistryIndex(), -1);

    // The last entry takes the place of a destroyed target.
    const int32_t firstIndex = first->GetRegistryIndex();
    delete first;
    EXPECT_EQ(registry.GetQueueSize(), before + 2);
    EXPECT_EQ(third.GetRegistryIndex(), firstIndex);
    EXPECT_EQ(registry.GetQueuedTarget(firstIndex), &third);

    // A move hands the slot over; the moved-from target leaves the queue alone afterwards.
    const int32_t secondIndex = second.GetRegistryIndex();
    {
        CMarrunEventTarget moved(std::move(second));
        EXPECT_EQ(moved.GetRegistryIndex(), secondIndex);
        EXPECT_EQ(second.GetRegistryIndex(), -1);
        EXPECT_EQ(registry.GetQueuedTarget(secondIndex), &moved);
        CMarrunEventTarget assigned;
        assigned.ConstructFromText("this", &kLocation);
        EXPECT_EQ(registry.GetQueueSize(), before + 3);
        assigned = std::move(moved);
        EXPECT_EQ(registry.GetQueueSize(), before + 2);
        EXPECT_EQ(registry.GetQueuedTarget(assigned.GetRegistryIndex()), &assigned);
        EXPECT_EQ(Keywords(assigned), "root");
    }
    EXPECT_EQ(registry.GetQueueSize(), before + 1);

    // Binding runs every queued link once and empties the queue; later targets are bound at once.
    CMarrunEventTarget capital;
    capital.ConstructFromText("test_capital", &kLocation);
    const int32_t bound = CTestCapitalLink::s_Bound;
    registry.ResolveAll();
    EXPECT_EQ(CTestCapitalLink::s_Bound, bound + 1);
    EXPECT_EQ(registry.GetQueueSize(), 0);
    EXPECT_EQ(capital.GetRegistryIndex(), -1);
    CMarrunEventTarget late;
    late.ConstructFromText("test_capital", &kLocation);
    EXPECT_EQ(CTestCapitalLink::s_Bound, bound + 2);
    EXPECT_EQ(late.GetRegistryIndex(), -1);
}

TEST(LinkRegistry, TablesDuplicatesAndWildCards)
{
    class CTestLink : public CMarrunLinkBehavior
    {
    public:
        CTestLink(const char* keyword, bool data, bool wildCard, uint32_t id)
            : CMarrunLinkBehavior(keyword, data, wildCard), m_Id(id)
        {
        }
        bool ParseData(const char* text, SEventTargetLink& link) const override { return true; }
        bool MatchesWildCard(const char* text) const override { return std::string(text) == "anything"; }
        CEventScope Resolve(const SLinkResolveContext&) const override { return CEventScope{Country(m_Id), nullptr}; }
        uint32_t m_Id;
    };
    CScopedRecordingLogger log;
    CMarrunLinkRegistry registry;
    EXPECT_EQ(registry.GetDocumentation(), "Event Target Documentation:");

    // A keyword far up the token range grows the table once.
    const CTestLink far("test_link_far_up", false, false, 1);
    registry.RegisterLinkBehavior(&far);
    EXPECT_EQ(registry.CreateLink("test_link_far_up", &kLocation, false).m_Behavior, &far);

    // A keyword with and without data: two tables, chosen by whether data is written.
    const CTestLink plain("test_link_shared", false, false, 2);
    const CTestLink withData("test_link_shared", true, false, 3);
    registry.RegisterLinkBehavior(&plain);
    registry.RegisterLinkBehavior(&withData);
    EXPECT_EQ(registry.CreateLink("test_link_shared", &kLocation, false).m_Behavior, &plain);
    EXPECT_EQ(registry.CreateLink("test_link_shared:x", &kLocation, false).m_Behavior, &withData);

    // The newest registration wins; a replaced wild card leaves the wild-card list.
    const CTestLink firstWild("test_link_wild", false, true, 4);
    const CTestLink secondWild("test_link_wild", false, true, 5);
    registry.RegisterLinkBehavior(&firstWild);
    registry.RegisterLinkBehavior(&secondWild);
    EXPECT_EQ(registry.CreateLink("anything", &kLocation, false).m_Behavior, &secondWild);
    ASSERT_EQ(registry.GetDuplicateTokens().GetSize(), 1);
    registry.ReportDuplicates();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR,
                        "Attempting to register a duplicate link behavior: test_link_wild. Using newest definition."),
              1);

    const std::string documentation = registry.GetDocumentation();
    EXPECT_NE(documentation.find("\n\n--------------------\n\ntest_link_wild - eventtarget_link_desc_test_link_wild\n"
                                 "Wild Card: yes"),
              std::string::npos)
        << documentation;
    EXPECT_NE(documentation.find("test_link_shared - eventtarget_link_desc_test_link_shared\nRequires Data: yes"),
              std::string::npos)
        << documentation;
    // Links without data come first.
    EXPECT_LT(documentation.find("test_link_far_up"), documentation.find("Requires Data"));
}

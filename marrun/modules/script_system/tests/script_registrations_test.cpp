#include "script_registrations.h"

#include "containers/qel_null_object.h"
#include "custom_text.h"
#include "link_registry.h"
#include "marrun_command.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "scripted_gui.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace scripttest;

namespace
{
TEST(ScriptRegistrations, TheModuleRegistersOnceAndInItsOrder)
{
    CScopedRecordingLogger log;
    const int32_t duplicates = GetLinkRegistry().GetDuplicateTokens().GetSize();
    // The module's static initialiser ran before the tests; InitScriptSystem and later calls register nothing again.
    RegisterScriptSystemModule();
    ResetScriptSystemForTests();
    InitScriptSystem(MakeTestSetup());
    EXPECT_EQ(GetLinkRegistry().GetDuplicateTokens().GetSize(), duplicates);

    struct SCase
    {
        const char* m_Part;
        const char* m_Keyword;
    };
    const SCase links[] = {
        {"red", "red"},    {"brightness", "brightness"}, {"root", "root"}, {"scope:somebody", "scope"}, {"12", "value"},
        {"-0.5", "value"},
    };
    for (const SCase& c : links)
    {
        const SEventTargetLink link = GetLinkRegistry().CreateLink(c.m_Part, nullptr, true);
        ASSERT_NE(link.m_Behavior, nullptr) << c.m_Part;
        EXPECT_STREQ(link.m_Behavior->GetKeyword(), c.m_Keyword) << c.m_Part;
    }
    for (const char* trigger : {"and", "trigger_if", "trigger_else_if", "trigger_else", "is_color"})
        EXPECT_TRUE(GetTriggerRegistry().HasTrigger(LookupKeywordToken(trigger))) << trigger;
    std::unique_ptr<CMarrunCommandBase> command(CreateCommand(MARRUN_TOKEN_SCRIPTED_GUI_COMMAND));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetType(), MARRUN_TOKEN_SCRIPTED_GUI_COMMAND);
}

// A wild card for names, as a game registers after the shared ones.
class CTestNameLink : public CMarrunLinkBehavior
{
public:
    explicit CTestNameLink(const char* keyword) : CMarrunLinkBehavior(keyword, false, true) {}
    bool MatchesWildCard(const char* text) const override
    {
        for (const char* c = text; *c; ++c)
        {
            if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '.' && *c != '-')
                return false;
        }
        return *text != 0;
    }
    bool ParseData(const char*, SEventTargetLink&) const override { return true; }
    CEventScope Resolve(const SLinkResolveContext&) const override { return CEventScope(); }
};

TEST(ScriptRegistrations, WildCardsAreAskedInRegistrationOrderAndDuplicatesReportedOnce)
{
    CScopedRecordingLogger log;
    const CMarrunLinkBehavior* number = GetLinkRegistry().CreateLink("7", nullptr, true).m_Behavior;
    ASSERT_NE(number, nullptr);
    CMarrunLinkRegistry registry;
    const CTestNameLink names("test_named_wild");
    const CTestNameLink newerNames("test_named_wild");
    // Numbers first, then the names that a later module adds: "7" is a number although the names take it too.
    registry.RegisterLinkBehavior(number);
    registry.RegisterLinkBehavior(&names);
    EXPECT_EQ(registry.CreateLink("7", nullptr, true).m_Behavior, number);
    EXPECT_EQ(registry.CreateLink("-1.5", nullptr, true).m_Behavior, number);
    EXPECT_EQ(registry.CreateLink("my_value", nullptr, true).m_Behavior, &names);

    // Registered again, the name wild card stays after the numbers.
    registry.RegisterLinkBehavior(&newerNames);
    EXPECT_EQ(registry.CreateLink("7", nullptr, true).m_Behavior, number);
    EXPECT_EQ(registry.CreateLink("my_value", nullptr, true).m_Behavior, &newerNames);
    for (int32_t postLoad = 0; postLoad < 3; ++postLoad)
        registry.ReportDuplicates();
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Attempting to register a duplicate link behavior: test_named_wild"), 1)
        << log.Dump();
}

TEST(ScriptRegistrations, TriggersOfNullObjectsStayOutOfTheValidation)
{
    const int32_t live = GetTriggerRegistry().GetLiveCount();
    for (const SScriptNullObjectCreator& creator : GetScriptNullObjectCreators())
    {
        creator.m_Reserve();
        creator.m_Construct();
    }
    ASSERT_TRUE(TQelNullObject<CMarrunScriptedGui>::IsConstructed());
    EXPECT_EQ(TQelNullObject<CMarrunScriptedGui>::GetPage()->m_ProtectionState, kNullObjectReadOnly);
    EXPECT_EQ(GetTriggerRegistry().GetLiveCount(), live);
    // The validation writes to every live trigger: one on a read-only page would fault.
    GetTriggerRegistry().ValidateAll();
    EXPECT_TRUE(FindScriptedGui("nothing").GetIsValid().Evaluate(CMarrunTopScope()));
}
}  // namespace

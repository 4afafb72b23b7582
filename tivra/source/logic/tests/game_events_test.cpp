#include "game_events.h"

#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "qel_testing.h"
#include "scripted_trigger.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace
{
constexpr uint32_t kGameLog = 65536;

// "test_flag = yes|no".
class CTestFlagTrigger : public CMarrunTrigger
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetBoolValue(m_Value); }
    bool DoEvaluate(const CEventScope&, const CEventScope*, const CMarrunTopScope&, CSavedEventTargets&) const override
    {
        return m_Value;
    }
    bool m_Value = false;
};

const bool s_Registered = RegisterTrigger("test_flag", new CTriggerEntry<CTestFlagTrigger>("yes or no"));

class GameEventsTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MountTestContentFolder(std::filesystem::path(DRAVIK_TEST_DATA_DIR) / "event_tree"));
        m_Manager.Load();
    }
    void TearDown() override { UnmountTestContent(); }

    // The error lines in the order they were logged.
    std::vector<std::string> Errors() const { return m_Log.GetTexts(LOG_KESTROM_ERROR); }

    CEventManager m_Manager;
};

TEST_F(GameEventsTest, NamespacesGiveIdsInDeclarationOrderAndKeepTheirFirstBase)
{
    EXPECT_EQ(m_Manager.GetEvent(1000001)->GetName(), "a.1");
    EXPECT_EQ(m_Manager.GetEvent(1010001)->GetName(), "b.1");
    EXPECT_EQ(m_Manager.GetEvent(1020001)->GetName(), "c.1");
    // The tree's last file declares "a" again: its events join a's ids, and no line says the base changed.
    EXPECT_EQ(m_Manager.GetEvent(1000004)->GetName(), "a.4");
    EXPECT_EQ(m_Manager.GetEvent(1000005)->GetName(), "a.5");
    EXPECT_EQ(m_Log.Count(kGameLog, ">=== NAMESPACE > 'a' is set to #1000000"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(kGameLog, ">=== NAMESPACE > 'b' is set to #1010000"), 1);
    EXPECT_EQ(m_Log.Count(kGameLog, "NAMESPACE > 'a'"), 1);
    EXPECT_EQ(m_Log.Count(kGameLog, "Events loaded events/01_a.txt' #3"), 1);
    // The scripted trigger between a.4 and a.5 is no event.
    EXPECT_EQ(m_Log.Count(kGameLog, "Events loaded events/sub/05_again.txt' #2"), 1);
    EXPECT_EQ(m_Manager.GetEventId("a_scripted_check"), 0);

    const CQelArray<SEventNamespace> namespaces = m_Manager.GetNamespaces();
    ASSERT_EQ(namespaces.GetSize(), 4);
    const std::pair<const char*, int32_t> expected[] = {
        {"on_action_namespace", 990000}, {"a", 1000000}, {"b", 1010000}, {"c", 1020000}};
    for (int32_t index = 0; index < 4; ++index)
    {
        EXPECT_EQ(namespaces[index].m_Name, expected[index].first);
        EXPECT_EQ(namespaces[index].m_BaseId, expected[index].second);
    }
    EXPECT_EQ(m_Manager.GetOnActionEventId("on_action_namespace.7"), 990007);
    EXPECT_EQ(m_Manager.GetEventId("on_action_namespace.7"), 990007);
    EXPECT_EQ(m_Manager.GetOnActionEventId("anything.8"), 990008);
}

TEST_F(GameEventsTest, InvalidNamesAreReportedWithTheirLinesAndNotKept)
{
    struct SCase
    {
        const char* m_Name;
        const char* m_Reason;
        int32_t m_Line;
    };
    const SCase cases[] = {
        {"c.0", "'0' is not a valid event ID, can't be 0", 2},
        {"c.10000", "'10000' is not a valid event ID, has to be < 10000", 3},
        // Its id would fall into the namespace declared before c.
        {"c.-5", "'-5' is not a valid event ID, can't be negative", 4},
        {"c.b.3", "Failed to split namespaced event ID, needs to be in the form of 'namespace.integer' was 'c.b.3'", 5},
        {"x.5", "'x.5' does not have a valid namespace", 6},
        {"0", "'0' is not a valid event ID, can't be 0", 7},
    };
    const std::vector<std::string> errors = Errors();
    for (const SCase& c : cases)
    {
        const std::string skipped = std::string("Event '") + c.m_Name +
                                    "' is skipped: file: events/03_invalid.txt line: " + std::to_string(c.m_Line);
        bool found = false;
        for (size_t index = 1; index < errors.size(); ++index)
        {
            if (errors[index].find(skipped) != std::string::npos)
            {
                found = true;
                EXPECT_NE(errors[index - 1].find(c.m_Reason), std::string::npos)
                    << c.m_Name << ": " << errors[index - 1];
            }
        }
        EXPECT_TRUE(found) << c.m_Name << "\n" << m_Log.Dump();
    }
    // An event that is no block is reported and not read: the statements after it are still read as events.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed token: 5, near line: 8"), 1) << m_Log.Dump();
    EXPECT_EQ(m_Manager.GetEvent(1020007), m_Manager.GetNullEvent());
    // Only the valid one of the file was kept, and no event holds the id 0.
    EXPECT_EQ(m_Log.Count(kGameLog, "Events loaded events/03_invalid.txt' #1"), 1);
    EXPECT_EQ(m_Manager.GetEvent(1029999)->GetName(), "c.9999");
    EXPECT_EQ(m_Manager.GetEvent(0), m_Manager.GetNullEvent());
    EXPECT_NE(m_Manager.GetNullEvent(), nullptr);
}

TEST_F(GameEventsTest, DuplicateIdsAreReportedInLoadOrderAndBothStay)
{
    std::vector<std::string> duplicates;
    for (const std::string& line : Errors())
    {
        if (line.find("share the same id") != std::string::npos)
            duplicates.push_back(line);
    }
    ASSERT_EQ(duplicates.size(), 2u) << m_Log.Dump();
    EXPECT_NE(duplicates[0].find("Event 0042 and 42 share the same id (after namespaces have been calculated)"),
              std::string::npos);
    EXPECT_NE(duplicates[1].find("Event c.01 and c.1 share the same id"), std::string::npos);
    // The first loaded is found.
    EXPECT_EQ(m_Manager.GetEvent(42)->GetName(), "42");
    EXPECT_EQ(m_Manager.GetEvent(1020001)->GetName(), "c.1");
}

TEST_F(GameEventsTest, ScriptedTriggersOfEventFilesJoinTheTemplates)
{
    CreateScriptedTriggerTemplateDatabase();
    m_Manager.Reload(nullptr);
    const CMarrunScriptedTriggerTemplateDatabase* templates = GetScriptedTriggerTemplateDatabase();
    EXPECT_TRUE(templates->GetByKey("a_scripted_check")->IsValid());
    // The name may be a scripted variable.
    EXPECT_TRUE(templates->GetByKey("a_named_check")->IsValid());
    EXPECT_EQ(m_Manager.GetEventCount(), 12);
    DestroyScriptedTriggerTemplateDatabase();
}

TEST_F(GameEventsTest, MissingTextsOfShownEventsAreReported)
{
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event #a.3 is missing a title in events/01_a.txt"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event #a.3 is missing a desc"), 0);
    // Hidden events are never shown.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event #a.2 "), 0);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Event #a.1 "), 0);
}

TEST_F(GameEventsTest, TwoTriggerBlocksBothCount)
{
    EXPECT_EQ(
        m_Log.Count(LOG_KESTROM_ERROR, "There is more than one '_Trigger' defined: file: events/02_b.txt line: 6"), 1)
        << m_Log.Dump();
    const CMarrunTopScope top;
    EXPECT_FALSE(m_Manager.GetEvent(1010001)->IsTriggered(top));
    EXPECT_TRUE(m_Manager.GetEvent(1010002)->IsTriggered(top));
    const CMarrunEvent* first = m_Manager.GetEvent(1010001);
    EXPECT_EQ(first->GetSourceFile(), "events/02_b.txt");
    EXPECT_EQ(first->GetSourceLine(), 2);
    ASSERT_EQ(first->GetOptions().GetSize(), 1);
}

TEST_F(GameEventsTest, AReloadRebuildsEventsInPlaceUnderTheirIds)
{
    CMarrunEvent* before = m_Manager.GetEvent(1010002);
    const int32_t count = m_Manager.GetEventCount();
    m_Manager.Reload("events/02_b.txt");
    EXPECT_EQ(m_Manager.GetEvent(1010002), before);
    EXPECT_EQ(before->GetId(), 1010002);
    EXPECT_EQ(before->GetName(), "b.2");
    EXPECT_EQ(m_Manager.GetEventCount(), count);
    EXPECT_EQ(m_Manager.GetNamespaces().GetSize(), 4);
    // A reload is no second definition.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Overriding"), 0);
}

TEST_F(GameEventsTest, LookupsFromAnotherThreadGoOnWhileEventsReload)
{
    CMarrunEvent* const expected = m_Manager.GetEvent(1010001);
    CMarrunEvent* const null = m_Manager.GetNullEvent();
    std::atomic<bool> stop{false};
    std::atomic<int32_t> wrong{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            if (m_Manager.GetEvent(1010001) != expected || m_Manager.GetEvent(1010003) != null)
                wrong.fetch_add(1);
        }
    });
    for (int32_t reload = 0; reload < 20; ++reload)
        m_Manager.Reload(nullptr);
    stop.store(true);
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(GameEventsTest, GetEventAgreesWithAMapOfTheLoadedEvents)
{
    std::map<int32_t, std::string> expected;
    const std::pair<int32_t, const char*> loaded[] = {
        {1000001, "a.1"}, {1000002, "a.2"}, {1000003, "a.3"}, {1000004, "a.4"},    {1000005, "a.5"},
        {1010001, "b.1"}, {1010002, "b.2"}, {1020001, "c.1"}, {1029999, "c.9999"}, {42, "42"}};
    for (const auto& [id, name] : loaded)
        expected.emplace(id, name);
    ASSERT_EQ(m_Manager.GetEventCount(), 12);
    for (const auto& [id, name] : expected)
    {
        for (const int32_t probe : {id - 1, id, id + 1})
        {
            const auto found = expected.find(probe);
            const CMarrunEvent* event = m_Manager.GetEvent(probe);
            if (found == expected.end())
                EXPECT_EQ(event, m_Manager.GetNullEvent()) << probe;
            else
                EXPECT_EQ(event->GetName(), found->second) << probe;
        }
    }
    for (const int32_t probe : {INT32_MIN, -1, 0, 990001, INT32_MAX})
        EXPECT_EQ(m_Manager.GetEvent(probe), m_Manager.GetNullEvent()) << probe;
}
}  // namespace

#include "saved_event_targets.h"

#include "marrun_top_scope.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <string>

using namespace scripttest;

namespace
{
uint16_t Name(const char* name)
{
    return GetOrAssignScriptNameId(name);
}

const char* const kWarning = "Trying to add a temporary target scratch_x with the same name as a permanent top scope "
                             "target";
}  // namespace

TEST(SavedEventTargets, TemporaryTargetsHidingPermanentOnes)
{
    const uint16_t x = Name("scratch_x");
    const std::string location = " file: events/a.txt line: 4";
    struct SCase
    {
        const char* m_What;
        CScopeObjectReference m_Permanent;
        bool m_Persistent;
        bool m_Warn;
        const std::string* m_Location;
        int32_t m_Warnings;
        bool m_WithLocation;
    };
    const SCase cases[] = {
        {"temporary over a country", Country(1), false, true, &location, 1, true},
        {"without a location", Country(1), false, true, nullptr, 1, false},
        {"persistent", Country(1), true, true, &location, 0, false},
        {"not warned", Country(1), false, false, &location, 0, false},
        {"over an empty target", CScopeObjectReference(), false, true, &location, 0, false},
    };
    for (const SCase& c : cases)
    {
        CScopedRecordingLogger log;
        CMarrunTopScope top;
        top.SaveEventTarget(x, c.m_Permanent);
        CSavedEventTargets saved(&top);
        saved.AddTarget(x, Country(2), c.m_Persistent, c.m_Location, c.m_Warn);
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, kWarning), c.m_Warnings) << c.m_What << "\n" << log.Dump();
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, ", at  file: events/a.txt line: 4"), c.m_WithLocation ? 1 : 0)
            << c.m_What;
        // The save holds in the scratch; the top scope keeps its own target.
        EXPECT_EQ(saved.GetTarget(x), Country(2)) << c.m_What;
        EXPECT_EQ(top.FindSavedEventTarget(x)->m_Reference, c.m_Permanent) << c.m_What;
        // Saved again: warned again.
        saved.AddTarget(x, Country(3), c.m_Persistent, c.m_Location, c.m_Warn);
        EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, kWarning), 2 * c.m_Warnings) << c.m_What;
        // Removed from the scratch, the top scope's target shows again.
        saved.RemoveTarget(x);
        EXPECT_EQ(saved.GetTarget(x), c.m_Permanent) << c.m_What;
    }
    CSavedEventTargets withoutTop(nullptr);
    EXPECT_EQ(withoutTop.GetTarget(x), CScopeObjectReference());
    withoutTop.AddTarget(SCRIPT_NAME_ID_NONE, Country(1), true);
    EXPECT_TRUE(withoutTop.GetAddedTargets().IsEmpty());
}

TEST(SavedEventTargets, ListsStartFromTheTopScopes)
{
    const uint16_t list = Name("scratch_list");
    CMarrunTopScope top;
    top.AddToSavedList(list, Country(1));
    CSavedEventTargets saved(&top);
    EXPECT_EQ(saved.FindList(list), top.FindSavedList(list));
    saved.AddToList(list, Country(2), false);
    saved.AddToList(list, Country(2), false);
    ASSERT_NE(saved.FindList(list), top.FindSavedList(list));
    EXPECT_EQ(saved.FindList(list)->m_Items.GetSize(), 2);
    EXPECT_EQ(top.FindSavedList(list)->m_Items.GetSize(), 1);
    // Once persistent, a list stays persistent; an emptied list stays.
    saved.AddToList(list, Country(3), true);
    saved.RemoveFromList(list, Country(1), false);
    saved.RemoveFromList(list, Country(2), false);
    saved.RemoveFromList(list, Country(3), false);
    ASSERT_EQ(saved.GetAddedLists().GetSize(), 1);
    EXPECT_TRUE(saved.GetAddedLists()[0].m_Persistent);
    EXPECT_TRUE(saved.FindList(list)->m_Items.IsEmpty());
    EXPECT_EQ(saved.FindList(Name("scratch_no_list")), nullptr);
}

TEST(SavedEventTargets, Commits)
{
    const uint16_t target = Name("commit_target");
    const uint16_t temporary = Name("commit_temporary");
    const uint16_t list = Name("commit_list");
    struct SCase
    {
        const char* m_What;
        bool m_All;
        bool m_TopHoldsBoth;
        bool m_Persistent;
        // Afterwards: the top scope's target, whether it holds the temporary target, and its list's size.
        CScopeObjectReference m_Target;
        bool m_HasTemporary;
        int32_t m_ListSize;
    };
    const SCase cases[] = {
        {"all into an empty top scope", true, false, false, Country(5), true, 2},
        {"all over existing ones", true, true, false, Country(5), true, 2},
        {"persistent into an empty top scope", false, false, true, Country(5), false, 2},
        {"persistent over existing ones", false, true, true, Country(5), false, 2},
        {"persistent with nothing persistent", false, true, false, Country(1), false, 1},
        {"nothing persistent into an empty top scope", false, false, false, CScopeObjectReference(), false, 0},
    };
    for (const SCase& c : cases)
    {
        const CMarrunTopScope evaluated;
        CSavedEventTargets saved(&evaluated);
        saved.AddTarget(target, Country(5), c.m_Persistent);
        saved.AddTarget(temporary, Country(6), false);
        saved.AddToList(list, Country(7), c.m_Persistent);
        saved.AddToList(list, Country(8), false);

        CMarrunTopScope into;
        if (c.m_TopHoldsBoth)
        {
            into.SaveEventTarget(target, Country(1));
            into.AddToSavedList(list, Country(1));
        }
        if (c.m_All)
            saved.CommitAll(into);
        else
            saved.CommitPersistent(into);
        const SSavedEventTarget* committed = into.FindSavedEventTarget(target);
        EXPECT_EQ(committed ? committed->m_Reference : CScopeObjectReference(), c.m_Target) << c.m_What;
        EXPECT_EQ(into.FindSavedEventTarget(temporary) != nullptr, c.m_HasTemporary) << c.m_What;
        const CScopeObjectReferenceList* committedList = into.FindSavedList(list);
        EXPECT_EQ(committedList ? committedList->m_Items.GetSize() : 0, c.m_ListSize) << c.m_What;
        EXPECT_EQ(into.GetSavedLists().GetSize(), c.m_ListSize > 0 ? 1 : 0) << c.m_What;
        // The scratch is not changed by committing.
        EXPECT_EQ(saved.GetAddedTargets().GetSize(), 2) << c.m_What;
    }
}

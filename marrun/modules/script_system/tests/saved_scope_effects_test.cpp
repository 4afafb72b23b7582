// The effects that name scopes and lists within an execution, what of it the top scope keeps afterwards, and the
// assertion effects.
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "qel_testing.h"
#include "script_system_test_support.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace scripttest;

namespace
{
class SavedScopeEffectsTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { m_Top.SetRoot(Country(7)); }

    static std::unique_ptr<CMarrunEffectBlock> ReadEffects(const std::string& text)
    {
        CScript script("effect = {\n" + text + "\n}", false, "scopes.txt");
        script.Reader().ReadNext();
        auto block = std::make_unique<CMarrunEffectBlock>();
        block->Read(script.Reader(), kCountry);
        return block;
    }

    void Run(const std::string& text) { ReadEffects(text)->ExecuteForTopScope(m_Top); }

    // The identity the top scope keeps under the name, 0 for none.
    uint32_t Kept(const char* name) const
    {
        const SSavedEventTarget* target = m_Top.FindSavedEventTarget(GetOrAssignScriptNameId(name));
        return target ? target->m_Reference.m_Identity : 0;
    }

    // The identities of the list the top scope keeps under the name; null when it keeps none.
    std::unique_ptr<std::vector<uint32_t>> KeptList(const char* name) const
    {
        const CScopeObjectReferenceList* list = m_Top.FindSavedList(GetOrAssignScriptNameId(name));
        if (!list)
            return nullptr;
        auto ids = std::make_unique<std::vector<uint32_t>>();
        for (const CScopeObjectReference& item : list->m_Items)
            ids->push_back(item.m_Identity);
        return ids;
    }

    CMarrunTopScope m_Top;
};

TEST_F(SavedScopeEffectsTest, SavedScopesKeepOrForget)
{
    Run("save_scope_as = kept\nsave_temporary_scope_as = passing\n"
        "save_scope_as = turned\nsave_temporary_scope_as = turned");
    EXPECT_EQ(Kept("kept"), 7u);
    EXPECT_EQ(Kept("passing"), 0u);
    // A temporary save after a kept one of the same execution leaves the name temporary.
    EXPECT_EQ(Kept("turned"), 0u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();

    // A temporary save over a kept name is reported, seen by later statements, and leaves the kept one.
    m_Top.SaveEventTarget("friend", Country(3));
    Run("scope:friend = { save_temporary_scope_as = kept }\nscope:kept = { save_scope_as = seen }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Trying to add a temporary target kept with the same name as a permanent "
                                             "top scope target, at  file: scopes.txt line: 2"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(Kept("seen"), 3u);
    EXPECT_EQ(Kept("kept"), 7u);

    // Clearing forgets what this execution saved; a name kept earlier is still reachable.
    m_Log.Clear();
    Run("save_scope_as = fresh\nclear_saved_scope = fresh\nclear_saved_scope = friend\n"
        "scope:friend = { save_scope_as = still }\nclear_saved_scope = never_saved");
    EXPECT_EQ(Kept("fresh"), 0u);
    EXPECT_EQ(Kept("still"), 3u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(SavedScopeEffectsTest, ListsKeepOrForget)
{
    m_Top.SaveEventTarget("friend", Country(3));
    Run("add_to_list = twice\nadd_to_list = twice\n"
        "add_to_list = stays\nadd_to_temporary_list = stays\n"
        "add_to_temporary_list = passing\n"
        "add_to_temporary_list = promoted\nscope:friend = { add_to_list = promoted }");
    ASSERT_NE(KeptList("twice"), nullptr);
    EXPECT_EQ(*KeptList("twice"), std::vector<uint32_t>{7});
    ASSERT_NE(KeptList("stays"), nullptr);
    EXPECT_EQ(KeptList("passing"), nullptr);
    ASSERT_NE(KeptList("promoted"), nullptr);
    EXPECT_EQ(*KeptList("promoted"), (std::vector<uint32_t>{7, 3}));

    // A temporary add to a kept list works on a copy: the kept list stays as it was.
    Run("scope:friend = { add_to_temporary_list = twice }");
    EXPECT_EQ(*KeptList("twice"), std::vector<uint32_t>{7});

    // Removing writes the shortened list back; a temporary list it touches becomes kept.
    Run("remove_from_list = promoted\nadd_to_temporary_list = made\nscope:friend = { add_to_temporary_list = made }\n"
        "remove_from_list = made\nremove_from_list = nothing_here");
    EXPECT_EQ(*KeptList("promoted"), std::vector<uint32_t>{3});
    ASSERT_NE(KeptList("made"), nullptr);
    EXPECT_EQ(*KeptList("made"), std::vector<uint32_t>{3});
    ASSERT_NE(KeptList("nothing_here"), nullptr);
    EXPECT_TRUE(KeptList("nothing_here")->empty());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(SavedScopeEffectsTest, TooltipsKeepNothingAndPrintNothing)
{
    const auto block = ReadEffects("save_scope_as = shown\nadd_to_list = shown_list\nremove_from_list = shown_list");
    std::string text;
    block->GetTooltipForScope(text, m_Top);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Kept("shown"), 0u);
    EXPECT_EQ(KeptList("shown_list"), nullptr);
}

TEST_F(SavedScopeEffectsTest, NamesAndAssertions)
{
    Run("save_scope_as = a.b\nadd_to_list = c:d");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "save_scope_as : invalid script name a.b used, at:  file: scopes.txt "
                                             "line: 2"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "add_to_list : invalid script name c:d used, at: "), 1) << m_Log.Dump();
    // Used all the same.
    EXPECT_EQ(Kept("a.b"), 7u);

    // Assertions let execution go on whatever their limit says.
    m_Log.Clear();
    Run("assert_if = { limit = { exists = root } text = holds }\nassert_if = { limit = { exists = scope:nobody } }\n"
        "assert_read = \"read this\"\nsave_scope_as = after");
    EXPECT_EQ(Kept("after"), 7u);
    m_Log.Clear();
    ReadEffects("assert_if = { colour = red }");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Failed to read 'red' for 'assert_if' at  file: scopes.txt line: 2"), 1)
        << m_Log.Dump();
}
}  // namespace

#include "qel_testing.h"
#include "settings/qel_script_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The number of names given out so far: the first id that reads as the fallback.
uint32_t CountScriptNames()
{
    uint32_t low = 0;
    uint32_t high = SCRIPT_NAME_ID_LIMIT;
    while (low < high)
    {
        const uint32_t middle = (low + high) / 2;
        if (&GetScriptNameById(static_cast<uint16_t>(middle)) == &GetScriptNameById(SCRIPT_NAME_ID_NONE))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Names never used before in this process, so the tests also hold when repeated.
std::string FreshName(const std::string& base)
{
    static int32_t s_Counter = 0;
    return "test_" + std::to_string(++s_Counter) + "_" + base;
}
}  // namespace

TEST(ScriptNames, IdsFollowTheOrderOfFirstUse)
{
    const std::string firstName = FreshName("first");
    const std::string secondName = FreshName("second");
    const uint32_t before = CountScriptNames();
    EXPECT_EQ(FindScriptNameId(firstName), SCRIPT_NAME_ID_NONE);
    const uint16_t first = GetOrAssignScriptNameId(firstName);
    EXPECT_EQ(first, before);  // the first name ever assigned gets 0
    EXPECT_EQ(GetOrAssignScriptNameId(secondName), before + 1);
    EXPECT_EQ(GetOrAssignScriptNameId(firstName), first);
    EXPECT_EQ(FindScriptNameId(firstName), first);
    EXPECT_EQ(FindScriptNameId(FreshName("third")), SCRIPT_NAME_ID_NONE);
    EXPECT_EQ(GetScriptNameById(first), firstName);

    // Letter case matters, and the empty text is a name like any other.
    std::string upperName = firstName;
    for (char& c : upperName)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const uint16_t upper = GetOrAssignScriptNameId(upperName);
    EXPECT_NE(upper, first);
    const uint16_t empty = GetOrAssignScriptNameId("");
    EXPECT_NE(empty, SCRIPT_NAME_ID_NONE);
    EXPECT_EQ(FindScriptNameId(""), empty);
    EXPECT_EQ(GetScriptNameById(empty), "");

    // Names hold any bytes, including zero bytes.
    const std::string prefix = FreshName("zero");
    const std::string withZero = prefix + std::string("\0b", 2);
    const uint16_t zeroId = GetOrAssignScriptNameId(withZero);
    EXPECT_NE(zeroId, GetOrAssignScriptNameId(prefix));
    EXPECT_EQ(GetScriptNameById(zeroId), withZero);
}

TEST(ScriptNames, UnknownIdsGiveTheFallbackName)
{
    EXPECT_EQ(GetScriptNameById(SCRIPT_NAME_ID_NONE), "ERROR_FLAG_INDEX");
    const uint32_t count = CountScriptNames();
    EXPECT_EQ(GetScriptNameById(static_cast<uint16_t>(count)), "ERROR_FLAG_INDEX");
    EXPECT_EQ(GetScriptNameById(60000), "ERROR_FLAG_INDEX");
}

TEST(ScriptNames, NamesStayInPlaceWhileTheTableGrows)
{
    const std::string keptName = FreshName("kept");
    const std::string& kept = GetScriptNameById(GetOrAssignScriptNameId(keptName));
    const std::string* address = &kept;
    const std::string prefix = FreshName("place_");
    for (int32_t index = 0; index < 2000; ++index)
        GetOrAssignScriptNameId(prefix + std::to_string(index));
    EXPECT_EQ(&GetScriptNameById(FindScriptNameId(keptName)), address);
    EXPECT_EQ(kept, keptName);
}

TEST(ScriptNames, ThreadsAssigningTheSameNamesAgreeOnTheirIds)
{
    const std::string prefix = FreshName("thread_");
    const uint32_t before = CountScriptNames();
    constexpr int32_t kNames = 500;
    std::vector<std::vector<uint16_t>> seen(8, std::vector<uint16_t>(kNames));
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < 8; ++thread)
    {
        threads.emplace_back([thread, &seen, &prefix] {
            for (int32_t index = 0; index < kNames; ++index)
            {
                // Every thread walks the names from its own starting point, half of them backwards.
                const int32_t step = thread % 2 ? kNames - 1 - index : index;
                const int32_t name = (step + thread * 37) % kNames;
                seen[thread][name] = GetOrAssignScriptNameId(prefix + std::to_string(name));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint16_t> ids;
    for (int32_t name = 0; name < kNames; ++name)
    {
        for (int32_t thread = 1; thread < 8; ++thread)
            EXPECT_EQ(seen[thread][name], seen[0][name]) << name;
        ids.insert(seen[0][name]);
        EXPECT_EQ(GetScriptNameById(seen[0][name]), prefix + std::to_string(name));
    }
    // Dense: the new names took exactly the next ids.
    ASSERT_EQ(ids.size(), static_cast<size_t>(kNames));
    EXPECT_EQ(*ids.begin(), before);
    EXPECT_EQ(*ids.rbegin(), before + kNames - 1);
}

TEST(ScriptNamesDeathTest, AtMost65535NamesExist)
{
    // Filling the table happens in a child process, so the other tests keep a table with room.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CRecordingLogger* log = new CRecordingLogger;
            InstallGlobalLogger(log);
            const std::string prefix = FreshName("fill_");
            for (uint32_t count = CountScriptNames(); count < SCRIPT_NAME_ID_LIMIT; ++count)
            {
                if (GetOrAssignScriptNameId(prefix + std::to_string(count)) != count)
                    std::exit(1);
            }
            const std::string oneMore = FreshName("one_more");
            const bool full = GetOrAssignScriptNameId(oneMore) == SCRIPT_NAME_ID_NONE &&
                              FindScriptNameId(oneMore) == SCRIPT_NAME_ID_NONE &&
                              GetScriptNameById(65534) == prefix + "65534" &&
                              GetOrAssignScriptNameId(prefix + "65534") == 65534;
            if (!full)
                std::exit(2);
            // The first refusal is logged with its name, later ones are not.
            GetOrAssignScriptNameId(FreshName("and_another"));
            const std::vector<std::string> errors = log->GetTexts(LOG_KESTROM_ERROR);
            const bool loggedOnce =
                errors.size() == 1 && errors[0].find("The script name table is full (65535 names): '" + oneMore +
                                                     "' and every later new name get no id") != std::string::npos;
            std::exit(loggedOnce ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

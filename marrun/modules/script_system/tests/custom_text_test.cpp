#include "custom_text.h"

#include "marrun_top_scope.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace scripttest;

namespace
{
const char kTexts[] = "\xEF\xBB\xBF"
                      "greeting = {\n"
                      "\ttype = country\n"
                      "\ttext = { localization_key = greet_never trigger = { test_always = no } }\n"
                      "\ttext = { localization_key = greet_three trigger = { test_country_id = 3 } }\n"
                      "\ttext = { localization_key = greet_any weight_multiplier = { base = 100 } }\n"
                      "\ttext = { localization_key = greet_fallback fallback = yes }\n"
                      "}\n"
                      "nobody = {\n"
                      "\ttype = country\n"
                      "\ttext = { localization_key = plain trigger = { test_always = no } }\n"
                      "\ttext = { localization_key = first_fallback trigger = { test_always = no } fallback = yes }\n"
                      "\ttext = { localization_key = second_fallback trigger = { test_always = no } fallback = yes }\n"
                      "}\n"
                      "zero_weights = {\n"
                      "\ttype = country\n"
                      "\trandom_valid = yes\n"
                      "\ttext = { localization_key = left weight_multiplier = { base = 0 } }\n"
                      "\ttext = { localization_key = right weight_multiplier = { base = 0 } }\n"
                      "}\n"
                      "one_weighed = {\n"
                      "\ttype = country\n"
                      "\trandom_valid = yes\n"
                      "\ttext = { localization_key = never_weighed weight_multiplier = { base = 0 } }\n"
                      "\ttext = { localization_key = weighed weight_multiplier = { base = 2 }\n"
                      "\t\tweight_multiplier = { max = 1 } }\n"
                      "}\n"
                      "untyped = {\n"
                      "\ttext = { localization_key = untyped_text trigger = { test_always = yes } }\n"
                      "\ttype = country\n"
                      "}\n"
                      "no_type = {\n"
                      "\ttext = { localization_key = no_type_text }\n"
                      "}\n";

class CustomTextTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        m_Dir.WriteFile("common/customizable_localization/texts.txt", kTexts);
        CreateCustomTextDatabase();
        GetCustomTextDatabase()->Load();
        SetCurrentLanguage("l_english");
        const std::string texts = "\xEF\xBB\xBFl_english:\n"
                                  " greet_three:0 \"Hail, third realm\"\n"
                                  " greet_any:0 \"Greetings\"\n";
        ParseLocalizationBuffer(texts.data(), texts.size(), "custom_l_english.yml", false);
    }
    void TearDown() override
    {
        DestroyCustomTextDatabase();
        CMountedFolderTest::TearDown();
    }

    std::string Select(const char* type, uint32_t country)
    {
        CMarrunTopScope top;
        top.SetRoot(Country(country));
        return SelectCustomTextEntry(*GetCustomTextDatabase()->GetByKey(type), top);
    }

    CScopedScriptSetup m_Setup{[] {
        SScriptSystemSetup setup = MakeTestSetup();
        setup.m_TypeKeywordToScopeType = [](int32_t token, CReader&) -> uint16_t {
            return token == CountryKeyword() ? kCountry : 0;
        };
        return setup;
    }()};
};

TEST_F(CustomTextTest, TheFirstEntryThatHoldsElseTheFirstFallback)
{
    // The first that holds wins, whatever the weights of later ones.
    EXPECT_EQ(Select("greeting", 3), "greet_three");
    EXPECT_EQ(Select("greeting", 4), "greet_any");
    // No condition holds: the first fallback, although its own condition fails.
    EXPECT_EQ(Select("nobody", 4), "first_fallback");

    CMarrunTopScope top;
    top.SetRoot(Country(3));
    EXPECT_EQ(GetCustomizableLocalization("greeting", top, kCountry), "Hail, third realm");
    top.SetRoot(Country(4));
    EXPECT_EQ(GetCustomizableLocalization("greeting", top, kCountry), "Greetings");
    // Another scope type, or a key without a type, gives nothing.
    EXPECT_EQ(GetCustomizableLocalization("greeting", top, kProvince), "");
    EXPECT_EQ(GetCustomizableLocalization("no_such_text", top, kCountry), "");
}

TEST_F(CustomTextTest, RandomTypesPickByWeightOrByTheDrawWhenNoneWeighs)
{
    SetCustomTextRandomState(SRandomState{5, 1234});
    for (uint32_t draw = 5; draw < 15; ++draw)
    {
        const uint32_t r = DeterministicRandomValue(1234, draw);
        EXPECT_EQ(Select("zero_weights", 3), r % 2 == 0 ? "left" : "right") << draw;
        EXPECT_EQ(GetCustomTextRandomState().m_Count, draw + 1);
    }
    // A weight of 0 is never picked while another weighs; the second multiplier block reads into the first.
    for (int32_t pick = 0; pick < 10; ++pick)
        EXPECT_EQ(Select("one_weighed", 3), "weighed");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "There is more than one '_pWeight' defined: file: "
                                             "common/customizable_localization/texts.txt line: 25"),
              1)
        << m_Log.Dump();
    // One candidate draws nothing.
    const uint32_t count = GetCustomTextRandomState().m_Count;
    Select("greeting", 3);
    EXPECT_EQ(GetCustomTextRandomState().m_Count, count);
}

TEST_F(CustomTextTest, TypesWithoutAScopeTypeAreReported)
{
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Invalid/missing scope type for custom localization 'no_type', at file: "
                                             "'common/customizable_localization/texts.txt', line: '31'"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "'untyped'"), 0);
    // Entries made before the type key was read take scope type 0.
    const CMarrunCustomTextType* untyped = GetCustomTextDatabase()->GetByKey("untyped");
    EXPECT_EQ(untyped->GetScopeType(), kCountry);
    EXPECT_EQ(untyped->GetEntries()[0].GetScopeType(), 0);
    CMarrunTopScope top;
    EXPECT_EQ(GetCustomizableLocalization("no_type", top, 0), "no_type_text");
    EXPECT_EQ(GetCustomizableLocalization("no_type", top, kCountry), "");
}

TEST_F(CustomTextTest, ThreadsDrawAndTheDailyResetKeepTheStateWhole)
{
    SetCustomTextRandomState(SRandomState{0, 99});
    constexpr int32_t kThreads = 8;
    constexpr int32_t kPicks = 500;
    std::vector<std::thread> threads;
    for (int32_t thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back([this] {
            for (int32_t pick = 0; pick < kPicks; ++pick)
                Select("zero_weights", 3);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every draw advanced the counter once: none was lost between threads.
    EXPECT_EQ(GetCustomTextRandomState().m_Count, static_cast<uint32_t>(kThreads * kPicks));
    EXPECT_EQ(GetCustomTextRandomState().m_Seed, 99u);

    // Resets while threads draw never mix the seed of one state with another.
    std::atomic<bool> stop{false};
    std::thread drawer([&] {
        while (!stop.load())
            Select("zero_weights", 3);
    });
    for (uint32_t day = 0; day < 200; ++day)
        ResetCustomTextRandomCounter(day * 1000);
    stop.store(true);
    drawer.join();
    EXPECT_EQ(GetCustomTextRandomState().m_Seed, 99u);
}
}  // namespace

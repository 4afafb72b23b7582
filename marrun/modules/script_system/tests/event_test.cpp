#include "dynamic_description.h"
#include "marrun_event.h"
#include "marrun_event_option.h"
#include "marrun_top_scope.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace scripttest;

namespace
{
// "test_count = N" adds N to the count; "test_country_count" does the same and needs a country.
int32_t g_Count = 0;

class CTestCountEffect : public CMarrunEffect
{
public:
    void Read(CReader& reader, uint16_t) override { reader.GetIntValue(m_Amount); }
    void Execute(const SScopeContext&, SRandomState&, bool&) const override { g_Count += m_Amount; }
    std::string GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const override
    {
        return "count " + std::to_string(m_Amount);
    }
    int32_t m_Amount = 0;
};

class CTestCountryCountEffect : public CTestCountEffect
{
public:
    uint16_t GetScopeType() const override { return kCountry; }
};

const bool s_Registered = [] {
    GetEffectRegistry().RegisterEffect("test_count", new CEffectEntry<CTestCountEffect>("adds to the count"));
    GetEffectRegistry().RegisterEffect("test_country_count",
                                       new CEffectEntry<CTestCountryCountEffect>("adds to the count in a country"));
    return true;
}();

class CTestOption : public CMarrunEventOption
{
public:
    using CMarrunEventOption::CMarrunEventOption;
    std::string GetTooltip(const CMarrunTopScope& top) const override
    {
        std::string text;
        GetEffect().GetTooltipForScope(text, top);
        return text;
    }
};

class CTestEvent : public CMarrunEvent
{
public:
    CTestEvent() : CMarrunEvent(kProvince) {}
    bool ReadMember(CReader& reader, int32_t key) override
    {
        if (std::string(reader.GetKey().GetText()) != "option")
            return CMarrunEvent::ReadMember(reader, key);
        CTestOption* option = new CTestOption(m_ScopeType);
        option->Read(reader);
        AddOption(option);
        return true;
    }
};

class EventTest : public CRecordingLoggerTest
{
protected:
    void Read(CTestEvent& event, const std::string& block)
    {
        CScript script("e.1 = {\n" + block + "\n}", false, "events/e.txt");
        script.Reader().ReadNext();
        event.Read(script.Reader());
    }
    void SetUp() override { g_Count = 0; }
};

TEST_F(EventTest, OptionsRunTheirEffectsThenTheAfterEffect)
{
    CTestEvent event;
    Read(event, "option = { test_count = 1 }\noption = { test_count = 10 }\nafter = { test_count = 100 }\n"
                "immediate = { test_count = 1000 }");
    CMarrunTopScope top;
    struct SCase
    {
        int32_t m_Index;
        int32_t m_Count;
    };
    const SCase cases[] = {{0, 101}, {1, 110}, {2, 100}, {-1, 100}};
    for (const SCase& c : cases)
    {
        g_Count = 0;
        event.ExecuteOption(top, c.m_Index);
        EXPECT_EQ(g_Count, c.m_Count) << c.m_Index;
    }
    EXPECT_EQ(event.GetOptionTooltip(top, 1), "count 10\ncount 100");
    EXPECT_EQ(event.GetImmediateTooltip(top), "count 1000");
    EXPECT_EQ(event.GetAfterTooltip(top), "count 100");
}

TEST_F(EventTest, KeysOfTheEventBlock)
{
    CTestEvent event;
    Read(event,
         "soundeffect = none\npicture = harbour\nmajor = YES\nhidden = perhaps\nweight_multiplier = { base = 3 }\n"
         "immediate = { test_count = 1 }\nimmediate = { test_count = 2 }\nnot_an_event_key = 4\n"
         "major_trigger = { test_always = no }\nmajor_trigger = { test_always = yes }");
    EXPECT_TRUE(event.HasNoSound());
    EXPECT_EQ(event.GetSoundEffect(), "");
    EXPECT_EQ(event.GetPicture(), "harbour");
    EXPECT_TRUE(event.IsMajor());
    EXPECT_FALSE(event.IsHidden());
    CMarrunTopScope top;
    EXPECT_EQ(event.GetWeightMultiplier().Evaluate(top).GetRaw(), 3000);
    // A second immediate block adds its effects to the first.
    ASSERT_NE(event.GetImmediate(), nullptr);
    EXPECT_EQ(event.GetImmediate()->GetChildren().GetSize(), 2);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "There is more than one '_Immediate' defined: file: events/e.txt line: 8"),
              1)
        << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed token: perhaps"), 1);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unexpected token: not_an_event_key"), 1);
    // The major trigger is replaced, and is no part of the trigger test.
    EXPECT_EQ(event.GetMajorTrigger().GetChildren().GetSize(), 1);
    EXPECT_TRUE(event.IsTriggered(top));
}

TEST_F(EventTest, TheEffectsScopeTypeComesFromTheFirstBlockThatNamesOne)
{
    struct SCase
    {
        const char* m_Block;
        uint16_t m_Type;
    };
    const SCase cases[] = {
        {"", kProvince},
        {"option = { test_count = 1 }", kProvince},
        {"option = { test_count = 1 }\noption = { test_country_count = 1 }", kCountry},
        {"after = { test_count = 1 test_country_count = 2 }", kCountry},
        {"on_trigger_fail = { test_country_count = 2 }", kCountry},
    };
    for (const SCase& c : cases)
    {
        CTestEvent event;
        Read(event, c.m_Block);
        EXPECT_EQ(event.GetEffectsScopeType(), c.m_Type) << c.m_Block;
    }
}

TEST_F(EventTest, TitlesAndDescsAreDynamicDescriptions)
{
    SetCurrentLanguage("l_english");
    const std::string texts = "\xEF\xBB\xBFl_english:\n"
                              " e_title:0 \"The harbour\"\n"
                              " e_first:0 \"Ships arrive.\"\n"
                              " e_second:0 \"Ships leave.\"\n"
                              " e_third:0 \"Nothing moves.\"\n";
    ParseLocalizationBuffer(texts.data(), texts.size(), "events_l_english.yml", false);
    CTestEvent event;
    Read(event, "title = e_title\ntitle = ignored\n"
                "desc = { first_valid = { triggered_desc = { trigger = { test_always = no } desc = e_first }\n"
                "desc = e_second }\ndesc = e_third }");
    CMarrunTopScope top;
    EXPECT_EQ(event.GetTitleText(top), "The harbour");
    CQelArray<std::string> used;
    EXPECT_EQ(event.GetDescText(top, &used), "Ships leave. Nothing moves.");
    ASSERT_EQ(used.GetSize(), 2);
    EXPECT_EQ(used[0], "e_second");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "There is more than one '_Title' defined"), 1) << m_Log.Dump();
    CTestEvent empty;
    EXPECT_EQ(empty.GetTitleText(top), "");
}
}  // namespace

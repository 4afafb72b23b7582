#include "marrun_event_option.h"
#include "marrun_top_scope.h"
#include "qel_localize.h"
#include "qel_testing.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace
{
// The hash of option names written out in Python from its description, as an oracle.
const char kHashModel[] = R"(
import sys
M = 0xFFFFFFFF
def mix(x):
    x ^= x >> 8
    x = (x + 0x68E31DA4) & M
    x ^= (x << 8) & M
    x = (x * 0x1B56C4E9) & M
    x ^= x >> 8
    x = (x * 0x92D68CA2) & M
    x ^= x >> 8
    return x
for seed in sys.argv[1:]:
    x = mix((0x5EA6BA9F + int(seed) * 0xB5297A4D) & M)
    x = mix((x * 0xB5297A4D) & M)
    print(x & 0x7FFFFFFF)
print("END")
)";

class CTestOption : public CMarrunEventOption
{
public:
    CTestOption() : CMarrunEventOption(kCountry) {}
    std::string GetTooltip(const CMarrunTopScope&) const override { return "tooltip"; }
};

class EventOptionTest : public CRecordingLoggerTest
{
protected:
    static void SetUpTestSuite()
    {
        SetCurrentLanguage("l_english");
        const std::string texts = "\xEF\xBB\xBFl_english:\n"
                                  " opt_a:0 \"Agree\"\n"
                                  " opt_b:0 \"Bargain\"\n"
                                  " opt_c:0 \"Call guards\"\n";
        ParseLocalizationBuffer(texts.data(), texts.size(), "options_l_english.yml", false);
    }

    // Reads "option = { ... }" of a file of several lines.
    void Read(CTestOption& option, const std::string& block)
    {
        CScript script("option = {\n" + block + "\n}", false, "events/options.txt");
        script.Reader().ReadNext();
        option.Read(script.Reader());
    }

    CMarrunTopScope Top(int32_t seed)
    {
        CMarrunTopScope top;
        top.SetRoot(Country(7));
        top.SetSeed(seed);
        return top;
    }
};

TEST_F(EventOptionTest, TheNameHashAgreesWithItsModel)
{
    const std::vector<std::string> seeds = {"0", "1", "2", "3", "77", "65535", "4294967295"};
    std::vector<std::string> arguments = {"-c", kHashModel};
    arguments.insert(arguments.end(), seeds.begin(), seeds.end());
    const std::vector<std::string> model = RunPython(arguments);
    ASSERT_EQ(model.size(), seeds.size()) << "python3 did not answer";
    for (size_t index = 0; index < seeds.size(); ++index)
        EXPECT_EQ(std::to_string(HashOptionNameSeed(static_cast<uint32_t>(std::stoul(seeds[index])))), model[index])
            << "seed " << seeds[index];
    EXPECT_EQ(HashOptionNameSeed(0), 1269729622u);
    EXPECT_EQ(HashOptionNameSeed(2), 1739092617u);
}

TEST_F(EventOptionTest, NamesShownFollowTheirTriggersAndTheSeed)
{
    struct SCase
    {
        const char* m_Names;
        int32_t m_Seed;
        const char* m_Shown;
    };
    const SCase cases[] = {
        {"", 0, ""},
        // One entry is shown whatever its trigger says.
        {"name = { text = opt_a trigger = { test_always = no } }", 0, "Agree"},
        {"name = { text = opt_a trigger = { test_always = no } }\nname = { text = opt_b trigger = { test_always = yes "
         "} }",
         0, "Bargain"},
        // A plain name has an empty trigger, which holds.
        {"name = opt_a\nname = { text = opt_b trigger = { test_always = no } }", 2, "Agree"},
        {"name = { text = opt_a trigger = { test_always = no } }\nname = { text = opt_b trigger = { test_always = no } "
         "}",
         2, "Agree"},
        // The seed picks among the entries that hold: seed 0 hashes to 1,269,729,622 and seed 2 to 1,739,092,617.
        {"name = opt_a\nname = opt_b", 0, "Agree"},
        {"name = opt_a\nname = opt_b", 2, "Bargain"},
        {"name = opt_a\nname = opt_b\nname = opt_c", 0, "Bargain"},
        {"name = opt_a\nname = opt_b\nname = opt_c", 2, "Agree"},
        {"name = { text = opt_a trigger = { test_always = no } }\nname = opt_b\nname = opt_c", 0, "Bargain"},
        {"name = { text = opt_a trigger = { test_always = no } }\nname = opt_b\nname = opt_c", 2, "Call guards"},
    };
    for (const SCase& c : cases)
    {
        CTestOption option;
        Read(option, c.m_Names);
        const CMarrunTopScope top = Top(c.m_Seed);
        EXPECT_EQ(option.GetName(top), c.m_Shown) << c.m_Names << " seed " << c.m_Seed;
        // The same top scope always shows the same name.
        EXPECT_EQ(option.GetName(top), option.GetName(Top(c.m_Seed))) << c.m_Names;
    }
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, ""), 0) << m_Log.Dump();
}

TEST_F(EventOptionTest, FlagsTriggersAndEffectsOfTheBlock)
{
    CTestOption option;
    Read(option, "trigger = { test_always = no }\ntrigger = { test_always = yes }\nfallback = YES\nexclusive = yes\n"
                 "original_recipient_only = maybe\nai_chance = { factor = 3 base = 2 }\nno_such_effect = { a = b }");
    // A second trigger replaces the first.
    EXPECT_TRUE(option.GetTrigger().Evaluate(Top(0)));
    EXPECT_EQ(option.GetTrigger().GetChildren().GetSize(), 1);
    EXPECT_TRUE(option.IsFallback());
    EXPECT_TRUE(option.IsExclusive());
    EXPECT_FALSE(option.IsOriginalRecipientOnly());
    EXPECT_TRUE(option.HasOriginalRecipientOnly());
    EXPECT_EQ(option.GetAiChance().GetFactor().GetRaw(), 3000);
    EXPECT_EQ(option.GetAiChance().Evaluate(Top(0)).GetRaw(), 2000);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Malformed token: maybe"), 1) << m_Log.Dump();
    // Unknown keys are effects; the effect reader reports them.
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Unknown effect no_such_effect at"), 1) << m_Log.Dump();
}

TEST_F(EventOptionTest, ExclusiveOptionsWithoutATriggerAreReported)
{
    struct SCase
    {
        const char* m_Block;
        int m_Lines;
    };
    const SCase cases[] = {
        {"exclusive = yes", 1},
        {"exclusive = yes\ntrigger = { test_always = yes }", 0},
        {"exclusive = no", 0},
        {"trigger = { }\nexclusive = yes", 1},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        CTestOption option;
        Read(option, c.m_Block);
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "No trigger for exclusive event option events/options.txt: 1, no "
                                                 "regular options will be shown."),
                  c.m_Lines)
            << c.m_Block << "\n"
            << m_Log.Dump();
    }
}
}  // namespace

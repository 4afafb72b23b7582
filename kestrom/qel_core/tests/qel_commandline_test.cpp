#include "settings/qel_commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct SExpected
{
    const char* name;
    const char* value;
};

struct SCase
{
    std::vector<const char*> args;
    std::vector<SExpected> options;  // in sorted order
};

std::vector<SExpected> OptionsOf(const CQelCommandLine& commandLine)
{
    std::vector<SExpected> result;
    for (const CQelCommandLine::SOption& option : commandLine.GetOptions())
        result.push_back({option.m_Name.c_str(), option.m_Value.c_str()});
    return result;
}

std::string Describe(const std::vector<const char*>& args)
{
    std::string text;
    for (const char* arg : args)
        text += std::string("[") + arg + "] ";
    return text;
}
}  // namespace

TEST(CommandLine, GrammarCases)
{
    const SCase cases[] = {
        {{"-userdir=C:/My Games/x", "-debug"}, {{"debug", ""}, {"userdir", "C:/My Games/x"}}},
        {{"-userdir=\"C:/My Games/x\"", "-debug"}, {{"debug", ""}, {"userdir", "C:/My Games/x"}}},
        {{"--a=b=c"}, {{"a", "b=c"}}},
        {{"+foo", "bar"}, {{"foo", "bar"}}},
        {{"w=1"}, {{"w", "1"}}},
        {{"-a=", "b"}, {{"a=", "b"}}},
        {{"-a", "-b"}, {{"a", ""}, {"b", ""}}},
        {{"-a", "\"b c\""}, {{"a", ""}, {"b c", ""}}},
        {{"-x-y"}, {{"x-y", ""}}},
        {{"/opengl"}, {{"opengl", ""}}},
        {{"+opengl"}, {{"opengl", ""}}},
        {{"--opengl"}, {{"opengl", ""}}},
        {{"-OpenGL"}, {{"OpenGL", ""}}},
        {{"-"}, {}},
        {{"-=x"}, {}},
        {{"-b", "-ab", "-a"}, {{"a", ""}, {"ab", ""}, {"b", ""}}},
        {{"-value=-5"}, {{"value", "-5"}}},
        {{"-a=1", "", "-b"}, {{"a", "1"}, {"b", ""}}},
    };
    for (const SCase& c : cases)
    {
        std::vector<const char*> argv = {"dravik"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CQelCommandLine commandLine;
        ASSERT_TRUE(commandLine.ParseArguments(static_cast<int>(argv.size()), argv.data())) << Describe(c.args);
        const std::vector<SExpected> got = OptionsOf(commandLine);
        ASSERT_EQ(got.size(), c.options.size()) << Describe(c.args);
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_STREQ(got[i].name, c.options[i].name) << Describe(c.args);
            EXPECT_STREQ(got[i].value, c.options[i].value) << Describe(c.args);
        }
    }
}

TEST(CommandLine, LookupsAreExactAndFindTheFirstOccurrence)
{
    const char* argv[] = {"dravik", "-taskthreads=4", "-taskthreads=8", "-OpenGL", "-nographics"};
    CQelCommandLine commandLine;
    ASSERT_TRUE(commandLine.ParseArguments(5, argv));

    std::string value = "untouched";
    EXPECT_TRUE(commandLine.FindOptionValue("taskthreads", value));
    EXPECT_EQ(value, "4");
    EXPECT_FALSE(commandLine.HasOption("opengl"));
    EXPECT_TRUE(commandLine.HasOption("OpenGL"));

    value = "untouched";
    EXPECT_FALSE(commandLine.GetOptionValue("missing", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(commandLine.GetOptionValue("nographics", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(commandLine.HasOption("task"));
}

TEST(CommandLine, NoArgumentsGiveAnEmptySet)
{
    const char* argv[] = {"dravik"};
    CQelCommandLine commandLine;
    EXPECT_TRUE(commandLine.ParseArguments(1, argv));
    EXPECT_TRUE(commandLine.GetOptions().IsEmpty());
    EXPECT_EQ(commandLine.ToText(), "");
}

TEST(CommandLine, UnmatchedQuoteClearsEverything)
{
    CQelCommandLine commandLine;
    EXPECT_FALSE(commandLine.Parse("-a=1 -b \"unclosed"));
    EXPECT_TRUE(commandLine.GetOptions().IsEmpty());

    const char* argv[] = {"dravik", "-a", "-b=\"x"};
    EXPECT_FALSE(CreateCommandLine(3, argv));
    ASSERT_NE(GetCommandLine(), nullptr);
    EXPECT_TRUE(GetCommandLine()->GetOptions().IsEmpty());
    DestroyCommandLine();
    EXPECT_EQ(GetCommandLine(), nullptr);
}

TEST(CommandLine, ToTextListsSortedOptions)
{
    CQelCommandLine commandLine;
    ASSERT_TRUE(commandLine.Parse("-b -a=1"));
    EXPECT_EQ(commandLine.ToText(), "--a=\"1\" --b");
}

// Hostile .gui files: deep nesting, loops, huge numbers, files cut off anywhere and token soup end in log lines,
// never in a crash, an endless loop or a read outside the file.
#include "gui_test_support.h"

#include <random>

using namespace guitest;

namespace
{
class CGuiHostileTest : public CRecordingLoggerTest
{
protected:
    // Reads, resolves, writes and reads the written text again, each in a fresh context.
    void Survive(const std::string& text, const std::string& path = "gui/hostile.gui")
    {
        std::string written;
        {
            CQelGuiContext context;
            context.ReadGuiFile(path, text.data(), text.size(), false);
            context.ApplyLoadedGui(false);
            written = WriteModel(context, path);
        }
        CQelGuiContext context;
        context.ReadGuiFile(path, written.data(), written.size(), false);
        context.ApplyLoadedGui(false);
    }
};

std::string Nested(int levels)
{
    std::string text;
    for (int level = 0; level < levels; ++level)
        text += "widget = {\n";
    text += "name = \"deepest\"\n";
    for (int level = 0; level < levels; ++level)
        text += "}\n";
    return text;
}

TEST_F(CGuiHostileTest, NestingIsCappedAt256Levels)
{
    {
        CQelGuiContext context;
        const std::string text = Nested(256);
        context.ReadGuiFile("gui/deep.gui", text.data(), text.size(), false);
        context.ApplyLoadedGui(false);
        EXPECT_EQ(0, m_Log.Count(LOG_KESTROM_ERROR, "nested deeper"));
        // The deepest child is the only one with a name: an empty part matches each unnamed one above it.
        const std::string name = std::string(255, '.') + "deepest";
        EXPECT_NE(nullptr, context.GetFactory().FindWidgetDefinition("gui/deep.gui", name.c_str()));
    }
    const std::string text = Nested(257);
    Survive(text, "gui/deeper.gui");
    // Reported when the file is read; the written file no longer holds what was refused.
    EXPECT_EQ(1, m_Log.Count(LOG_KESTROM_ERROR, "Description nested deeper than 256 levels, skipped - "
                                                "gui/deeper.gui:257\n"));
}

TEST_F(CGuiHostileTest, VeryDeepNestingIsSkippedWithoutRecursion)
{
    Survive(Nested(100000));
    EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, "nested deeper than 256 levels"), 1);
    Survive(std::string(100000, '{') + std::string(100000, '}'));
    Survive("window = " + std::string(200000, '{'));
    EXPECT_GE(m_Log.Count(LOG_KESTROM_ERROR, "Block not closed before the end of the file"), 1);
}

TEST_F(CGuiHostileTest, HugeAndStrangeNumbers)
{
    Survive("window = {\n\talpha = 1e999\n\tscale = -1e999\n\tdelay = nan\n\tframe = 99999999999999999999\n"
            "\tupframe = -99999999999999999999\n\tfontsize = -99999999999999999999\n"
            "\tsize = { 1e40% -1e999 }\n\tposition = { nan% 1e-50% }\n\taddcolumn = 1e999%\n"
            "\tcolor = { 1e999 -1e999 nan inf }\n\tminimumsize = { 1e39 3.4e38 }\n"
            "\tframesize = { 99999999999 -99999999999 }\n\tselectedindex = { 0x7FFFFFFFFFFF 1 }\n}\n");
    EXPECT_EQ(0, m_Log.Count(LOG_KESTROM_ERROR, "Couldn't find file description"));
}

TEST_F(CGuiHostileTest, BytesThatAreNoText)
{
    Survive(std::string("window = {\0 name = \"a\0b\" \xff\xfe alpha = 0.5 }\n", 43));
    Survive(std::string("\0\0\0{\0}\0", 8));
    Survive("window = { name = \"unterminated }\n");
    Survive("window = { name = \"\\q\" }\n");
}

TEST_F(CGuiHostileTest, FilesCutOffAnywhere)
{
    for (const char* fixture : {"good/example.gui", "good/values.gui", "good/sections.gui", "good/blocks.gui"})
    {
        const std::string text = ReadRealFile(TestDataDir() / fixture);
        ASSERT_FALSE(text.empty()) << fixture;
        // About a hundred cuts per file, at places that move through every kind of token.
        for (size_t length = 0; length < text.size(); length += text.size() / 97 + 1)
        {
            m_Log.Clear();
            Survive(text.substr(0, length));
        }
    }
}

TEST_F(CGuiHostileTest, TokenSoup)
{
    const char* const kTokens[] = {
        "{",
        "}",
        "=",
        " = ",
        "window",
        "button",
        "name",
        "\"x\"",
        "template",
        "types",
        "type",
        "block",
        "blockoverride",
        "using",
        "@v",
        "@v = 1",
        "@[v + 1]",
        "[a]",
        "\"[b]\"",
        "recursive",
        "yes",
        "no",
        "# c\n",
        "\n",
        "1.5",
        "50%",
        "left|top",
        "texticon",
        "iconsize",
        "widgetsettings",
        "target",
        "local_type",
        "local_template",
        "size",
        "color",
        "onclick",
        "tooltipwidget",
        "background",
        "item",
        "textformatting",
        "format",
        ">",
        "<=",
        "\"",
        "alpha",
        "{ 1 2 }",
        "parentanchor",
        "recursive_desc",
    };
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
    for (int file = 0; file < 150; ++file)
    {
        std::string text;
        for (int token = 0; token < 120; ++token)
            text += std::string(kTokens[pick(random)]) + " ";
        m_Log.Clear();
        Survive(text);
    }
}
}  // namespace

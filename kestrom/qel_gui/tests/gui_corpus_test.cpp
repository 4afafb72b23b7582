// The fixture corpus: every file is read and resolved into a dump compared with its golden file, written back,
// read again to the same dump, and its written text compared with the source (or with the golden written text
// where writing changes it on purpose), ignoring indentation and line ends.
#include "gui_test_support.h"
#include "platform_process.h"

#include <cstdlib>

using namespace guitest;

namespace
{
bool UpdatingGoldens()
{
    const char* update = std::getenv("DRAVIK_UPDATE_GOLDEN");
    return update && update[0] == '1';
}

std::string DumpSections(CQelGuiContext& context, CDumper& dumper)
{
    std::ostringstream out;
    std::map<std::string, std::string> formats;
    context.GetTextFormatter().ForEachFormat(
        [&](const std::string& name, const std::string& format) { formats[name] = format; });
    for (const auto& [name, format] : formats)
        out << "format " << name << " = \"" << format << "\"\n";
    std::map<std::string, const CQelArray<CQelTextFormatter::SIconSize>*> icons;
    context.GetTextFormatter().ForEachIcon(
        [&](const std::string& name, const CQelArray<CQelTextFormatter::SIconSize>& sizes) { icons[name] = &sizes; });
    for (const auto& [name, sizes] : icons)
    {
        out << "icon " << name << "\n";
        for (const CQelTextFormatter::SIconSize& size : *sizes)
        {
            out << "  size texture=\"" << size.m_Texture->m_Path << "\" fontsize=" << size.m_FontSize
                << " size=" << size.m_Size[0] << "," << size.m_Size[1] << " offset=" << size.m_Offset[0] << ","
                << size.m_Offset[1] << " uv=" << FormatGuiFloat(size.m_UvRect[0]) << ","
                << FormatGuiFloat(size.m_UvRect[1]) << "," << FormatGuiFloat(size.m_UvRect[2]) << ","
                << FormatGuiFloat(size.m_UvRect[3]) << "\n";
        }
    }
    std::map<std::string, const CQelGuiWidgetSettingsRegistry::SSettings*> settings;
    context.GetWidgetSettingsRegistry().ForEach(
        [&](const std::string& name, const CQelGuiWidgetSettingsRegistry::SSettings& found) {
            settings[name] = &found;
        });
    for (const auto& [name, found] : settings)
    {
        out << "widgetsettings " << name << "\n";
        for (const CQelGuiWidgetSettingsRegistry::STarget& target : found->m_Targets)
            out << "  target \"" << target.m_Name << "\"\n" << dumper.Optimized(target.m_Optimized, 2);
    }
    return out.str();
}

// Everything a load left behind; with places, also its error log.
std::string DumpLoad(CQelGuiContext& context, bool places, const std::vector<std::string>& errors)
{
    CDumper dumper(places);
    std::string text;
    if (places)
    {
        text += "== log\n";
        for (const std::string& line : errors)
            text += line + (line.empty() || line.back() != '\n' ? "\n" : "");
    }
    text += "== definitions\n" + dumper.Factory(context);
    text += "== sections\n" + DumpSections(context, dumper);
    return text;
}

bool SameIgnoringSpace(const fs::path& left, const fs::path& right)
{
    const std::string leftText = left.string();
    const std::string rightText = right.string();
    const char* argv[] = {"diff", "-w", "--strip-trailing-cr", leftText.c_str(), rightText.c_str(), nullptr};
    int exitCode = -1;
    return PlatformStartProcess(argv, true, &exitCode) && exitCode == 0;
}

void ExpectMatchesGolden(const fs::path& golden, const std::string& actual)
{
    if (UpdatingGoldens())
    {
        WriteRealFile(golden, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with DRAVIK_UPDATE_GOLDEN=1 to make it";
    EXPECT_EQ(ReadRealFile(golden), actual) << "against " << golden;
}

std::vector<std::string> ListFixtures()
{
    std::vector<std::string> names;
    for (const char* group : {"good", "rewritten", "malformed", "cyclic"})
    {
        for (const auto& entry : fs::directory_iterator(TestDataDir() / group))
        {
            if (entry.path().extension() == ".gui")
                names.push_back(std::string(group) + "/" + entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Loads, writes, reloads and compares one file; the written text is left in the folder for the diff.
struct SRoundTrip
{
    std::string m_FirstDump;
    std::string m_FirstPlainDump;
    std::string m_SecondPlainDump;
    std::string m_Written;
    bool m_WriteSucceeded = false;
    std::vector<std::string> m_ReadErrors;
};

SRoundTrip RoundTrip(CScopedRecordingLogger& log, const std::string& path, const std::string& source)
{
    SRoundTrip result;
    {
        CQelGuiContext context;
        log.Clear();
        context.ReadGuiFile(path, source.data(), source.size(), false);
        for (const std::string& line : log.GetTexts(LOG_KESTROM_ERROR))
        {
            if (line.rfind("Error: ", 0) == 0)
                result.m_ReadErrors.push_back(line);
        }
        context.ApplyLoadedGui(false);
        // What the GUI reported; other modules (the texture cache) report in their own words.
        std::vector<std::string> errors;
        for (const SRecordedLogLine& line : log.GetLines())
        {
            if (line.m_Category == LOG_KESTROM_ERROR && line.m_File.find("/qel_gui/") != std::string::npos)
                errors.push_back(line.m_Text);
        }
        result.m_FirstDump = DumpLoad(context, true, errors);
        result.m_FirstPlainDump = DumpLoad(context, false, errors);
        result.m_Written = WriteModel(context, path, &result.m_WriteSucceeded);
    }
    CQelGuiContext context;
    context.ReadGuiFile(path, result.m_Written.data(), result.m_Written.size(), false);
    context.ApplyLoadedGui(false);
    result.m_SecondPlainDump = DumpLoad(context, false, {});
    return result;
}

class CGuiCorpusTest : public CRecordingLoggerTest, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(CGuiCorpusTest, ResolvesToGoldenAndRoundTrips)
{
    const std::string name = GetParam();
    const fs::path source = TestDataDir() / (name + ".gui");
    const SRoundTrip trip = RoundTrip(m_Log, "gui/" + name + ".gui", ReadRealFile(source));

    ExpectMatchesGolden(TestDataDir() / "golden" / (name + ".dump"), trip.m_FirstDump);
    ASSERT_TRUE(trip.m_WriteSucceeded) << m_Log.Dump();
    EXPECT_EQ(trip.m_FirstPlainDump, trip.m_SecondPlainDump) << "written:\n" << trip.m_Written;

    CScopedTempDir temp;
    const fs::path written = fs::path(temp.GetPath()) / "written.gui";
    WriteRealFile(written, trip.m_Written);
    const fs::path goldenWritten = TestDataDir() / "golden" / (name + ".written");
    if (UpdatingGoldens())
    {
        if (!SameIgnoringSpace(source, written))
            WriteRealFile(goldenWritten, trip.m_Written);
        else
            fs::remove(goldenWritten);
        return;
    }
    // Files whose written form differs from their source on purpose have a golden written text.
    const fs::path expected = fs::exists(goldenWritten) ? goldenWritten : source;
    EXPECT_TRUE(SameIgnoringSpace(expected, written)) << "written:\n" << trip.m_Written;
}

std::string FixtureTestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CGuiCorpusTest, ::testing::ValuesIn(ListFixtures()), FixtureTestName);

class CGuiShippedFilesTest : public CRecordingLoggerTest
{
};

// Every .gui file the project ships reads without a reader error and writes back to the same descriptions.
TEST_F(CGuiShippedFilesTest, ReadAndRoundTrip)
{
    const fs::path root = RepositoryRoot();
    for (const char* folder : {"game", "marrun/data", "kestrom/data"})
    {
        if (!fs::exists(root / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder))
        {
            if (entry.path().extension() != ".gui")
                continue;
            const std::string path = fs::relative(entry.path(), root / folder).generic_string();
            const SRoundTrip trip = RoundTrip(m_Log, path, ReadRealFile(entry.path()));
            EXPECT_TRUE(trip.m_ReadErrors.empty()) << path << ":\n" << trip.m_ReadErrors.front();
            EXPECT_TRUE(trip.m_WriteSucceeded) << path;
            EXPECT_EQ(trip.m_FirstPlainDump, trip.m_SecondPlainDump) << path;
        }
    }
}
}  // namespace

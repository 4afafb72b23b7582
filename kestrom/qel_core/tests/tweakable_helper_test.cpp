#include "files/file.h"
#include "math/qel_vector.h"
#include "settings/qel_console_command.h"
#include "settings/qel_reload_manager.h"
#include "settings/qel_tweakable.h"
#include "settings/qel_tweakable_helper.h"
#include "vfs_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vfstest;

namespace
{
// A reload manager that only dispatches categories, enough to reach the tweak files.
class CCategoryReloadManager : public CReloadManager
{
public:
    bool Reload(const std::vector<std::string>& arguments, std::string& message) override
    {
        return CallDispatchers(arguments.at(0), [](CReloadDispatcher& dispatcher) { return dispatcher.ReloadAll(); });
    }
};

class TweakFile : public CVfsGameAndUserTest
{
protected:
    void SetUp() override
    {
        CVfsGameAndUserTest::SetUp();
        InstallReloadManager(new CCategoryReloadManager);
    }
    void TearDown() override
    {
        InstallReloadManager(nullptr);
        CVfsGameAndUserTest::TearDown();
    }

    SConsoleCommandResult Console(const std::vector<std::string>& words)
    {
        SConsoleCommandResult result;
        m_Registry.Execute(result, words);
        return result;
    }

    CConsoleCommandRegistry m_Registry;
};
}

TEST_F(TweakFile, SaveAndResetThroughTheConsole)
{
    float depth = 1.5f;
    float tiny = 0.0000001f;
    int count = 7;
    std::string texture = "gfx/\"bottom\".dds";
    CVector2f scale{0.25f, -2.0f};
    CVector3f color{1.0f, 0.0f, 0.0f};
    int resets = 0;
    CQelTweakFileHelper helper("River", "gfx/map/rivers/rivers.settings", "Rivers", [&resets] { ++resets; });
    helper.AddFloat("MaxDepth", &depth, 0.0f, 10.0f);
    helper.AddFloat("Tiny", &tiny, 0.0f, 1.0f);
    helper.AddInt("Count", &count, 0, 100);
    helper.AddString("Bottom.DiffuseTexture", &texture);
    helper.AddVector2("FlowNormalUvScale", &scale);
    helper.AddColor("Tint", &color);

    ASSERT_NE(FindTweakable("river.maxdepth"), nullptr);
    ASSERT_NE(FindTweakable("River.FlowNormalUvScale.y"), nullptr);

    const SConsoleCommandResult saved = Console({"river.save", "any", "words"});
    EXPECT_TRUE(saved.m_Success);
    EXPECT_EQ(saved.m_Message, "Called ");
    const std::string text = ReadRealFile(m_User / "gfx/map/rivers/rivers.settings");
    EXPECT_EQ(text.substr(0, text.find("\"Tint\"")), "\"MaxDepth\" = 1.500000\r\n"
                                                     "\"Tiny\" = 0.000000\r\n"
                                                     "\"Count\" = 7\r\n"
                                                     "\"Bottom.DiffuseTexture\" = \"gfx/\\\"bottom\\\".dds\"\r\n"
                                                     "\"FlowNormalUvScale\" = { 0.250000 -2.000000 }\r\n")
        << text;
    EXPECT_EQ(text.substr(text.find("\"Tint\"")), "\"Tint\" = hsv{ 0.000000 1.000000 1.000000 }\r\n");

    depth = 3.0f;
    count = 1;
    texture.clear();
    scale = {};
    color = {};
    const SConsoleCommandResult reset = Console({"River.ResetFromDisk"});
    EXPECT_TRUE(reset.m_Success) << reset.m_Message;
    EXPECT_EQ(depth, 1.5f);
    EXPECT_EQ(tiny, 0.0f);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(texture, "gfx/\"bottom\".dds");
    EXPECT_EQ(scale, (CVector2f{0.25f, -2.0f}));
    EXPECT_NEAR(color.x, 1.0f, 1e-5f);
    EXPECT_NEAR(color.y, 0.0f, 1e-5f);
    EXPECT_EQ(resets, 1);

    // The reload category reaches the same reset.
    depth = 2.0f;
    std::string message;
    EXPECT_TRUE(GetReloadManager()->Reload({"Rivers", "x"}, message));
    EXPECT_EQ(depth, 1.5f);
    EXPECT_EQ(resets, 2);
    EXPECT_FALSE(m_Log.Contains("Could not")) << m_Log.Dump();
}

TEST_F(TweakFile, AFailedSaveIsTheConsoleAnswer)
{
    // A folder where the file should be: the open for writing fails.
    fs::create_directories(m_User / "gfx/map/water/water.settings");
    float gloss = 0.5f;
    CQelTweakFileHelper helper("Water", "gfx/map/water/water.settings", "Water", nullptr);
    helper.AddFloat("WaterGlossBase", &gloss, 0.0f, 1.0f);
    SConsoleCommandResult result;
    EXPECT_NO_THROW(result = Console({"Water.Save"}));
    EXPECT_FALSE(result.m_Success);
    EXPECT_NE(result.m_Message.find("Could not open file: gfx/map/water/water.settings"), std::string::npos)
        << result.m_Message;
    // Called directly, the file error reaches the caller.
    EXPECT_THROW(helper.Save(helper.GetFilePath()), CFileException);
}

TEST_F(TweakFile, AMissingFileIsReportedAsMissing)
{
    int resets = 0;
    float gloss = 0.5f;
    CQelTweakFileHelper helper("Water", "gfx/map/water/water.settings", "Water", [&resets] { ++resets; });
    helper.AddFloat("WaterGlossBase", &gloss, 0.0f, 1.0f);
    const SConsoleCommandResult result = Console({"Water.ResetFromDisk"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_NE(result.m_Message.find("Could not find 'gfx/map/water/water.settings'"), std::string::npos)
        << result.m_Message;
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(helper.ResetFromDisk());
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(gloss, 0.5f);
    EXPECT_TRUE(m_Log.Contains("Could not find 'gfx/map/water/water.settings'"));
}

TEST_F(TweakFile, KeysMatchExactlyAndUnknownKeysAreReported)
{
    fs::create_directories(m_Game / "tweak");
    std::ofstream(m_Game / "tweak/test.settings", std::ios::binary)
        << "\xEF\xBB\xBF\"First\" = 1.0\r\n\"second\" = 2.0\r\n\"Second\" = 3.0\r\nRemoved = { 1 2 }\r\n"
           "\"Third\" = 4.0\r\n";
    float first = 0.0f;
    float second = 0.0f;
    float third = 0.0f;
    CQelTweakVariablesHelper helper("Test");
    helper.AddFloat("First", &first, 0.0f, 10.0f);
    helper.AddFloat("Second", &second, 0.0f, 10.0f);
    helper.AddFloat("Third", &third, 0.0f, 10.0f);
    float duplicate = 0.0f;
    helper.AddFloat("Third", &duplicate, 0.0f, 10.0f);
    EXPECT_TRUE(m_Log.Contains("'Test' already contains 'Third'"));
    EXPECT_TRUE(helper.LoadFile("tweak/test.settings"));
    // The byte-order mark stays part of the first key.
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 3.0f);
    EXPECT_EQ(third, 4.0f);
    EXPECT_EQ(duplicate, 0.0f);
    EXPECT_TRUE(m_Log.Contains("Could not match variable 'Removed'")) << m_Log.Dump();
    EXPECT_TRUE(m_Log.Contains("Could not match variable 'second' in ' file: tweak/test.settings line: 2'"))
        << m_Log.Dump();
}

TEST_F(TweakFile, DestructionRemovesEveryConsoleVariable)
{
    float value = 0.0f;
    CVector2f pair;
    {
        CQelTweakFileHelper helper("Gone", "gone.settings", "Gone", nullptr);
        helper.AddFloat("Value", &value, 0.0f, 1.0f);
        helper.AddVector2("Pair", &pair);
    }
    for (const char* name : {"Gone.Value", "Gone.Pair.x", "Gone.Pair.y", "Gone.Save", "Gone.ResetFromDisk"})
        EXPECT_EQ(FindTweakable(name), nullptr) << name;
    EXPECT_FALSE(GetReloadManager()->HasCategory("Gone"));

    // A second object of the group built before the first is destroyed leaves the group without the callbacks.
    CQelTweakFileHelper* first = new CQelTweakFileHelper("Twice", "twice.settings", "Twice", nullptr);
    CQelTweakFileHelper second("Twice", "twice.settings", "Twice", nullptr);
    delete first;
    EXPECT_EQ(FindTweakable("Twice.Save"), nullptr);
    EXPECT_EQ(FindTweakable("Twice.ResetFromDisk"), nullptr);
    second.AddFloat("Value", &value, 0.0f, 1.0f);
    EXPECT_NE(FindTweakable("Twice.Value"), nullptr);
}

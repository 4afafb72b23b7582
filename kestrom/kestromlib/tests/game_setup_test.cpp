#include "qel_build_revision.h"
#include "qel_game_setup.h"

#include <gtest/gtest.h>

namespace
{
class CBareSetup : public CQelGameSetup
{
public:
    const char* GetName() const override { return "Bare"; }
    const char* GetArchiveName() const override { return "bare.qel"; }
    void ChooseContent() override {}
    void GetBuildRevisions(std::vector<SBuildRevision>& revisions) const override {}
};

CQelGameSetup* MakeBareSetup()
{
    return new CBareSetup;
}

TEST(GameSetupTest, EngineBaseAnswersAndPublishesItself)
{
    EXPECT_EQ(GetGameSetup(), nullptr);
    {
        CBareSetup setup;
        EXPECT_EQ(GetGameSetup(), &setup);
        // Without its own identifier a setup reports its name.
        EXPECT_STREQ(setup.GetGameId(), "Bare");
        EXPECT_STREQ(setup.GetVersion(), "TestVersion");
        EXPECT_FALSE(setup.UsesProgramFolderAsUserFolder());
        EXPECT_FALSE(setup.AllowsWindowModeChange());
        EXPECT_TRUE(setup.IsCrashReportEnabled());
        // No program with graphics: no window.
        setup.CreateWindows();
        EXPECT_EQ(setup.GetWindows().GetSize(), 0);
    }
    EXPECT_EQ(GetGameSetup(), nullptr);
}

TEST(GameSetupTest, FactoryMakesTheRegisteredSetupAndNoneWithoutOne)
{
    SetGameSetupFactory(nullptr);
    EXPECT_EQ(CreateGameSetup(), nullptr);

    SetGameSetupFactory(&MakeBareSetup);
    CQelGameSetup* setup = CreateGameSetup();
    ASSERT_NE(setup, nullptr);
    EXPECT_STREQ(setup->GetArchiveName(), "bare.qel");
    EXPECT_EQ(GetGameSetup(), setup);
    delete setup;
    EXPECT_EQ(GetGameSetup(), nullptr);
    SetGameSetupFactory(nullptr);
}
}

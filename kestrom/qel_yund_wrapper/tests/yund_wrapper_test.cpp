#include "log/qel_log.h"
#include "qel_testing.h"
#include "qel_yund_wrapper.h"
#include "yund_api.h"
#include "yund_social.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class YundWrapper : public CRecordingLoggerTest
{
protected:
    void TearDown() override
    {
        GetYundWrapper().Shutdown();
        CRecordingLoggerTest::TearDown();
    }

    static SYundInitParams Record(const char* gameId)
    {
        SYundInitParams record;
        std::memset(&record, 0, sizeof(record));
        std::strcpy(record.m_GameId, gameId);
        std::strcpy(record.m_Version, "0.1.0");
        std::strcpy(record.m_Platform, "steam");
        return record;
    }
};
}  // namespace

TEST_F(YundWrapper, StartSetsUpTheSessionOnce)
{
    const uint64_t handle = InitYundWrapper(Record("dravik_zarn"));
    ASSERT_NE(handle, 0u);
    SYundStandinState state = GetYundStandinState();
    EXPECT_EQ(state.m_Handle, handle);
    EXPECT_EQ(state.m_SocialLogLevel, 1);
    EXPECT_EQ(state.m_FileStorageIndex, "yund_filestorage");
    EXPECT_EQ(GetYundWrapper().GetGameId(), "dravik_zarn");
    EXPECT_EQ(GetYundWrapper().GetVersion(), "0.1.0");

    EXPECT_EQ(InitYundWrapper(Record("another")), handle);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Yund SDK Already Initialized!"), 1);
    EXPECT_EQ(GetYundStandinState().m_GameId, "dravik_zarn");

    GetYundWrapper().RunCallbacks();
    GetYundWrapper().RunCallbacks();
    // A handle that is not the session's is ignored.
    Yund_RunCallbacks(handle + 1);
    EXPECT_EQ(GetYundStandinState().m_CallbackRuns, 2u);

    GetYundWrapper().Shutdown();
    EXPECT_EQ(GetYundWrapper().GetHandle(), 0u);
    EXPECT_EQ(GetYundStandinState().m_Handle, 0u);
    // After the end a new session may start.
    EXPECT_NE(InitYundWrapper(Record("dravik_zarn")), 0u);
}

TEST_F(YundWrapper, ARecordWithoutGameIsRefusedAndLeavesTheWrapperFree)
{
    EXPECT_EQ(InitYundWrapper(Record("")), 0u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "the start record names no game"), 1);
    // An identifier that fills its field without a NUL is no identifier either.
    SYundInitParams unterminated = Record("x");
    std::memset(unterminated.m_GameId, 'x', sizeof(unterminated.m_GameId));
    EXPECT_EQ(Yund_Initialize(&unterminated), 0u);
    EXPECT_EQ(Yund_Initialize(nullptr), 0u);
    EXPECT_NE(InitYundWrapper(Record("dravik_zarn")), 0u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Already Initialized"), 0);
}

TEST(YundSocial, StartsAndStops)
{
    CYundSocialInterface social;
    EXPECT_FALSE(social.IsRunning());
    social.Start();
    EXPECT_TRUE(social.IsRunning());
    social.Stop();
    EXPECT_FALSE(social.IsRunning());
}

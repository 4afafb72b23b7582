#include "application_test_support.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "marrun_players.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

using namespace apptest;

namespace
{
constexpr uint32_t kLogMultiplayer = 0x10004;

struct SPlayable : CMarrunPlayable
{
    explicit SPlayable(int32_t id) : m_Id(id) {}
    int32_t GetPlayableId() const override { return m_Id; }
    int32_t m_Id;
};

// Playables by index; an index it does not hold gives none.
struct SContainer : CMarrunPlayableContainer
{
    std::map<int32_t, SPlayable> m_Playables;
    const CMarrunPlayable* GetPlayableAt(int32_t index) const override
    {
        auto found = m_Playables.find(index);
        return found == m_Playables.end() ? nullptr : &found->second;
    }
};

bool IsFreeForOtherThreads(std::recursive_mutex& mutex)
{
    return std::async(std::launch::async,
                      [&mutex]() {
                          if (!mutex.try_lock())
                              return false;
                          mutex.unlock();
                          return true;
                      })
        .get();
}

class PlayersTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Container.m_Playables.emplace(0, SPlayable(100));
        m_Container.m_Playables.emplace(1, SPlayable(200));
        m_Container.m_Playables.emplace(2, SPlayable(-1));
        m_Idler = m_App.Enter("game", MARRUN_IDLER_INGAME);
        m_Idler->AddIdlerEventListener(MARRUN_EVENT_PLAYER_LEFT, this, [this](int32_t, int32_t argument, void* data) {
            auto* left = static_cast<SMarrunPlayerLeftData*>(data);
            m_Left.push_back(left->m_Name + " " + std::to_string(argument) + " " + std::to_string(left->m_PlayableId));
            m_MutexFreeDuringEvent.push_back(IsFreeForOtherThreads(m_App.GetGameStateMutex()));
        });
    }

    CMarrunPlayer* Add(const char* name, int32_t id, int32_t index, bool preferred, bool local = false)
    {
        auto* player = new CMarrunPlayer(name, id);
        if (index >= 0)
        {
            player->m_PlayableSource = &m_Container;
            player->m_PlayableIndex = index;
        }
        if (!preferred)
            player->m_Flags &= ~MARRUN_PLAYER_FLAG_PREFERRED;
        m_App.AddPlayer(player, local);
        return player;
    }

    CMarrunPlayers& Players() { return m_App.LockPlayerListForWrite(); }

    TCalls m_Calls;
    CTestApplication m_App{m_Calls};
    SContainer m_Container;
    CMarrunIdler* m_Idler = nullptr;
    TCalls m_Left;
    std::vector<bool> m_MutexFreeDuringEvent;
};

TEST_F(PlayersTest, ANewPlayerStartsWithoutPlayables)
{
    CMarrunPlayer player("Ann", 4);
    EXPECT_EQ(player.m_SecondName, "Ann");
    EXPECT_EQ(player.m_Flags, 5);
    EXPECT_EQ(player.m_PlayableIndex, -1);
    EXPECT_EQ(player.m_ObservedIndex, -1);
    EXPECT_EQ(player.m_Tick, 0);
    EXPECT_EQ(&GetPlayable(player), &GetNullPlayable());
    EXPECT_EQ(GetNullPlayable().GetPlayableId(), -1);

    // A source without a playable at the index counts as none.
    player.m_PlayableSource = &m_Container;
    player.m_PlayableIndex = 77;
    EXPECT_EQ(&GetPlayable(player), &GetNullPlayable());
}

TEST_F(PlayersTest, FindByPlayablePrefersFlaggedPlayersAndNeverMatchesMinusOne)
{
    CMarrunPlayer* first = Add("first", 1, 0, false);
    CMarrunPlayer* second = Add("second", 2, 0, true);
    CMarrunPlayer* only = Add("only", 3, 1, false);
    Add("none", 4, 2, true);
    Add("nothing", 5, -1, true);
    CMarrunPlayers& players = m_App.LockPlayerList();
    EXPECT_EQ(players.FindByPlayable(100), second);
    EXPECT_EQ(players.FindByPlayable(200), only);
    EXPECT_EQ(players.FindByPlayable(300), nullptr);
    EXPECT_EQ(players.FindByPlayable(-1), nullptr);
    second->m_Flags &= ~MARRUN_PLAYER_FLAG_PREFERRED;
    EXPECT_EQ(players.FindByPlayable(100), first);
    m_App.UnlockPlayerList();
}

TEST_F(PlayersTest, RemovePlayerPostsPlayerLeftAndClearsTheLocalIdOnlyForTheLocalPlayer)
{
    CMarrunPlayer* local = Add("me", 1, 0, true, true);
    CMarrunPlayer* other = Add("you", 2, 1, true);
    Add("them", 3, -1, true);
    CMarrunPlayers& players = Players();

    EXPECT_TRUE(players.RemovePlayer(other));
    EXPECT_EQ(players.GetLocalPlayerId(), 1);
    EXPECT_TRUE(players.RemovePlayer(local));
    EXPECT_EQ(players.GetLocalPlayerId(), 0);
    ASSERT_EQ(players.GetSize(), 1);
    EXPECT_EQ(players.GetAt(0)->m_Name, "them");
    EXPECT_EQ(m_Left, (TCalls{"you 2 200", "me 1 100"}));

    CMarrunPlayer stranger("stranger", 9);
    EXPECT_FALSE(players.RemovePlayer(&stranger));
    EXPECT_EQ(m_Left.size(), 2u);
    m_App.UnlockPlayerList();
}

TEST_F(PlayersTest, DeleteAllPlayersExceptLocalPostsAnEventPerRemotePlayer)
{
    Add("r1", 2, 0, true);
    Add("me", 1, 1, true, true);
    Add("r2", 3, -1, true);
    Add("r3", 4, 0, true);
    m_App.LockPlayerList().DeleteAllPlayersExceptLocal();
    m_App.UnlockPlayerList();
    CMarrunPlayers& players = m_App.LockPlayerList();
    m_App.UnlockPlayerList();
    EXPECT_EQ(m_Left, (TCalls{"r1 2 100", "r2 3 -1", "r3 4 100"}));
    ASSERT_EQ(players.GetSize(), 1);
    EXPECT_EQ(players.GetAt(0)->m_Name, "me");
    EXPECT_EQ(players.GetLocalPlayerId(), 1);
    EXPECT_TRUE(m_Log.Contains("CMarrunPlayers:::DeleteAllPlayersExceptLocal - #4 players")) << m_Log.Dump();

    players.DeleteAllPlayers();
    EXPECT_EQ(players.GetSize(), 0);
    EXPECT_EQ(players.GetLocalPlayerId(), 0);
    EXPECT_EQ(m_Left.size(), 3u);
    EXPECT_TRUE(m_Log.Contains("CMarrunPlayers:::DeleteAllPlayers - #1 players")) << m_Log.Dump();
}

TEST_F(PlayersTest, ListChangesHoldTheMutexEvenWhenTheCallerTookNone)
{
    CMarrunPlayer* remote = Add("remote", 2, 0, true);
    Add("other", 3, 0, true);
    Add("me", 1, 1, true, true);
    // Under an interface guard a reader skips the mutex; the guard's holder has it, so a change made from there
    // still runs with the mutex held. From a thread without a hold, the change takes it.
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_INTERFACE, 0, MARRUN_GAME_STATE_SITE);
        CMarrunPlayers& players = m_App.LockPlayerList();
        EXPECT_TRUE(players.RemovePlayer(remote));
        m_App.UnlockPlayerList();
    }
    CMarrunPlayers* players = &m_App.LockPlayerList();
    m_App.UnlockPlayerList();
    std::async(std::launch::async, [players]() { players->DeleteAllPlayersExceptLocal(); }).get();
    EXPECT_EQ(m_MutexFreeDuringEvent, (std::vector<bool>{false, false}));
    EXPECT_TRUE(IsFreeForOtherThreads(m_App.GetGameStateMutex()));
}

TEST_F(PlayersTest, SetLocalPlayerIdChangesTheLocalPlayerOrLogsItsAbsence)
{
    Add("me", 0, 0, true);
    Add("you", 7, 1, true);
    CMarrunPlayers& players = Players();

    // Local id 0 names the player whose id is 0.
    players.SetLocalPlayerId(12);
    EXPECT_EQ(players.GetLocalPlayerId(), 12);
    EXPECT_EQ(players.GetAt(0)->m_Id, 12);
    EXPECT_EQ(m_Log.GetTexts(kLogMultiplayer).back(), "[INFO] Changing local player ID from: 0 to: 12\n");

    players.DeleteAllPlayers();
    Add("you", 7, 1, true);
    players.SetLocalPlayerId(13);
    EXPECT_EQ(players.GetLocalPlayerId(), 0);
    EXPECT_EQ(players.GetAt(0)->m_Id, 7);
    EXPECT_EQ(m_Log.GetTexts(kLogMultiplayer).back(),
              "[ERROR] Tried to update local player ID for non-existent player: 13\n");
    m_App.UnlockPlayerList();
}

TEST_F(PlayersTest, TheIdlerFindsTheLocalPlayerAndItsPlayables)
{
    EXPECT_EQ(m_Idler->FindLocalPlayer(), nullptr);
    EXPECT_EQ(&m_Idler->GetLocalPlayable(), &GetNullPlayable());

    CMarrunPlayer* me = Add("me", 1, 0, true, true);
    Add("you", 2, 1, true);
    EXPECT_EQ(m_Idler->FindLocalPlayer(), me);
    EXPECT_EQ(m_Idler->GetLocalPlayable().GetPlayableId(), 100);
    EXPECT_EQ(m_Idler->GetLocalPlayerPlayable().GetPlayableId(), 100);

    me->m_ObservedSource = &m_Container;
    me->m_ObservedIndex = 1;
    me->m_Flags |= MARRUN_PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(m_Idler->GetLocalPlayable().GetPlayableId(), 200);
    EXPECT_EQ(m_Idler->GetLocalPlayerPlayable().GetPlayableId(), 100);

    me->m_PlayableIndex = -1;
    EXPECT_EQ(&m_Idler->GetLocalPlayerPlayable(), &GetNullPlayable());
    EXPECT_TRUE(IsFreeForOtherThreads(m_App.GetGameStateMutex()));
}
}  // namespace

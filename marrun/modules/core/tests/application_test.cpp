#include "application_test_support.h"
#include "marrun_gamestate.h"
#include "marrun_social.h"
#include "parser/keyword_table.h"
#include "qel_context_owner.h"
#include "qel_testing.h"
#include "settings/qel_console_command.h"
#include "yund_social.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace apptest;

namespace
{
// Whether another thread could take the mutex right now (a recursive mutex always lets its holder in again).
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

class MarrunApplicationTest : public CRecordingLoggerTest
{
protected:
    TCalls m_Calls;
    CTestApplication m_App{m_Calls};
};

TEST_F(MarrunApplicationTest, AnIdlerSwitchActivatesBothPartsAndTheFrameUpdatesLogicBeforeGraphics)
{
    CMarrunIdler* front = m_App.Enter("front", MARRUN_IDLER_FRONTEND);
    EXPECT_EQ(GetCurrentMarrunIdler(), front);
    EXPECT_EQ(m_App.m_Calls,
              (TCalls{"front.logic.activate", "front.gfx.activate", "front.gfx.context", "front.gfx.enter"}));

    m_App.m_Calls.clear();
    m_App.StartGame(nullptr);
    m_App.Update();
    EXPECT_EQ(m_App.m_Calls,
              (TCalls{"front.logic.update", "front.gfx.update", "front.logic.deactivate", "front.gfx.deactivate",
                      "front.gfx.exit", "front.logic.destroyed", "front.gfx.destroyed", "StartGame.logic.activate",
                      "StartGame.gfx.activate", "StartGame.gfx.context", "StartGame.gfx.enter"}));
    EXPECT_EQ(GetCurrentMarrunIdler(), m_App.GetCurrentIdler());
    EXPECT_EQ(m_App.GetIdlerKind(), MARRUN_IDLER_INGAME);
}

TEST_F(MarrunApplicationTest, DeletingAnIdlerThatIsNotCurrentLeavesTheCurrentOne)
{
    CMarrunIdler* front = m_App.Enter("front", MARRUN_IDLER_FRONTEND);
    delete m_App.MakeIdler("other");
    EXPECT_EQ(GetCurrentMarrunIdler(), front);
}

TEST(MarrunApplicationLifetime, TheApplicationDeletesTheIdlerPartsGraphicsFirst)
{
    TCalls calls;
    {
        CTestApplication application(calls);
        application.Enter("front", MARRUN_IDLER_FRONTEND);
        // A pending idler's parts go as well, and players still held are deleted with the application.
        application.SetPendingIdler(application.MakeIdler("next"));
        application.AddPlayer(new CMarrunPlayer("left over", 3), true);
        calls.clear();
    }
    EXPECT_EQ(calls,
              (TCalls{"front.gfx.destroyed", "front.logic.destroyed", "next.gfx.destroyed", "next.logic.destroyed"}));
    EXPECT_EQ(GetCurrentMarrunIdler(), nullptr);
    EXPECT_EQ(GetMarrunApplication(), nullptr);
}

TEST_F(MarrunApplicationTest, IdlerEventsReachBothPartsThenTheListenersOfTheirId)
{
    CMarrunIdler* idler = m_App.Enter("front", MARRUN_IDLER_FRONTEND);
    m_App.m_Calls.clear();
    TCalls& calls = m_App.m_Calls;
    int ownerA = 0;
    int ownerB = 0;
    idler->AddIdlerEventListener(MARRUN_EVENT_PLAYER_LEFT, &ownerA, [&calls](int32_t id, int32_t argument, void*) {
        calls.push_back("A " + std::to_string(id) + " " + std::to_string(argument));
    });
    idler->AddIdlerEventListener(MARRUN_EVENT_PLAYER_LEFT, &ownerB, [&calls, idler, &ownerB](int32_t, int32_t, void*) {
        calls.push_back("B");
        // A listener may add an entry for another id while its own list runs.
        idler->AddIdlerEventListener(MARRUN_EVENT_QUIT_GAME, &ownerB,
                                     [&calls](int32_t, int32_t, void*) { calls.push_back("B quit"); });
    });
    idler->AddEventListener(MARRUN_EVENT_PLAYER_LEFT, &ownerA, [&calls](SMarrunIdlerEvent& event) {
        calls.push_back("A object " + std::to_string(event.m_Id));
    });

    idler->PostIdlerEvent(MARRUN_EVENT_PLAYER_LEFT, 7, nullptr);
    EXPECT_EQ(calls, (TCalls{"front.logic.idler_event 1441 7", "front.gfx.idler_event 1441 7", "A 1441 7", "B"}));

    calls.clear();
    idler->PostIdlerEvent(MARRUN_EVENT_QUIT_GAME, 0, nullptr);
    idler->PostIdlerEvent(MARRUN_EVENT_JOIN_SERVER, 1, nullptr);
    EXPECT_EQ(calls, (TCalls{"front.logic.idler_event 10859 0", "front.gfx.idler_event 10859 0", "B quit",
                             "front.logic.idler_event 10862 1", "front.gfx.idler_event 10862 1"}));

    calls.clear();
    SMarrunIdlerEvent event(MARRUN_EVENT_PLAYER_LEFT);
    idler->HandleEvent(event);
    EXPECT_EQ(calls, (TCalls{"front.logic.event 1441", "front.gfx.event 1441", "A object 1441"}));

    // Removing an owner that never registered changes nothing; removing A takes both of its functions.
    int stranger = 0;
    idler->RemoveEventListeners(MARRUN_EVENT_PLAYER_LEFT, &stranger);
    idler->RemoveEventListeners(12345, &ownerA);
    idler->RemoveEventListeners(MARRUN_EVENT_PLAYER_LEFT, &ownerA);
    calls.clear();
    idler->PostIdlerEvent(MARRUN_EVENT_PLAYER_LEFT, 2, nullptr);
    idler->HandleEvent(event);
    EXPECT_EQ(calls, (TCalls{"front.logic.idler_event 1441 2", "front.gfx.idler_event 1441 2", "B",
                             "front.logic.event 1441", "front.gfx.event 1441"}));
}

TEST_F(MarrunApplicationTest, TheEventIdsAreTheKeywordsOfTheirNames)
{
    const struct
    {
        int32_t m_Id;
        const char* m_Name;
    } kEvents[] = {
        {MARRUN_EVENT_PLAYER_LEFT, "player_left"},
        {MARRUN_EVENT_QUIT_GAME, "quit_game_message"},
        {MARRUN_EVENT_START_NEW_GAME, "start_new_game_message"},
        {MARRUN_EVENT_LOAD_SAVE_GAME, "load_save_game_message"},
        {MARRUN_EVENT_JOIN_SERVER, "join_server_message"},
    };
    for (const auto& event : kEvents)
        EXPECT_STREQ(FindKeywordTokenEntry(event.m_Id)->GetText(), event.m_Name);
}

TEST_F(MarrunApplicationTest, MapEditorCommandAnswersByIdlerKind)
{
    m_App.Init();
    const CConsoleCommandRegistry* registry = CConsoleCommandRegistry::GetGlobal();
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->FindCommand("map_editor"), nullptr);
    EXPECT_FALSE(registry->FindCommand("map_editor")->m_Released);
    EXPECT_STREQ(registry->FindCommand("map_editor")->m_Help, "Toggle map editor");

    const struct
    {
        int32_t m_Kind;
        bool m_Success;
        const char* m_Message;
        const char* m_Request;
        int32_t m_KindAfter;
    } kCases[] = {
        {MARRUN_IDLER_FRONTEND, false, "Failed", nullptr, MARRUN_IDLER_FRONTEND},
        {MARRUN_IDLER_NONE, false, "Failed", nullptr, MARRUN_IDLER_NONE},
        {MARRUN_IDLER_LOAD_SAVEGAME, false, "Failed", nullptr, MARRUN_IDLER_LOAD_SAVEGAME},
        {MARRUN_IDLER_INGAME, true, "Success!", "GoToMapEditor", MARRUN_IDLER_MAP_EDITOR},
        {MARRUN_IDLER_MAP_EDITOR, true, "Success!", "StartGame", MARRUN_IDLER_INGAME},
    };
    for (const auto& row : kCases)
    {
        SCOPED_TRACE(row.m_Kind);
        m_App.SetIdlerKind(row.m_Kind);
        m_App.m_Requests.clear();
        SConsoleCommandResult result;
        registry->Execute(result, {"map_editor"});
        EXPECT_EQ(result.m_Success, row.m_Success);
        EXPECT_EQ(result.m_Message, row.m_Message);
        EXPECT_EQ(m_App.m_Requests, row.m_Request ? TCalls{row.m_Request} : TCalls{});
        EXPECT_EQ(m_App.GetIdlerKind(), row.m_KindAfter);
    }
}

TEST(MarrunApplicationCommand, MapEditorWithoutAnApplication)
{
    {
        TCalls calls;
        CTestApplication application(calls);
        application.Init();
    }
    ASSERT_EQ(GetMarrunApplication(), nullptr);
    SConsoleCommandResult result;
    CConsoleCommandRegistry::GetGlobal()->Execute(result, {"map_editor"});
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "No marrun application");
}

TEST_F(MarrunApplicationTest, InitAgainReplacesTheSocialObjectAndRegistersTheCommandOnce)
{
    m_App.Init();
    CMarrunSocial* first = m_App.GetSocial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSocialInterface(), nullptr) << "no platform context, no social system";
    m_App.Init();
    ASSERT_NE(m_App.GetSocial(), nullptr);

    int32_t registrations = 0;
    for (const SConsoleCommand& command : CConsoleCommandRegistry::GetGlobal()->GetCommands())
        registrations += std::string(command.m_Name) == "map_editor" ? 1 : 0;
    EXPECT_EQ(registrations, 1);
}

// The social object listens to the platform context's social system; the frame purges friends that went away.
TEST(MarrunApplicationSocial, TheFramePurgesFriendsThatWentAway)
{
    CContextOwner owner;
    InitSocial(owner);
    CYundSocialInterface& social = *owner.GetSocialSystem()->m_Interface;
    {
        TCalls calls;
        CTestApplication app(calls);
        app.SetContextOwner(&owner);
        app.Init();
        ASSERT_EQ(app.GetSocial()->GetSocialInterface(), &social);
        social.SetFriend("a1", "Anna", ESocialPresence::Available);
        social.SetFriend("b2", "bob", ESocialPresence::Away);
        social.RunCallbacks();
        CMarrunFriends& friends = app.GetSocial()->GetFriends();
        ASSERT_EQ(friends.GetFriends().GetSize(), 2);

        social.RemoveFriend("a1");
        social.RunCallbacks();
        EXPECT_EQ(friends.GetFriends().GetSize(), 2);
        app.Update();
        ASSERT_EQ(friends.GetFriends().GetSize(), 1);
        EXPECT_EQ(friends.GetFriends()[0]->m_Name, "bob");
        app.SetContextOwner(nullptr);
    }
    ShutdownSocial(owner);
}

TEST_F(MarrunApplicationTest, AddPlayerSetsTheLocalIdOnlyWhenAsked)
{
    m_App.AddPlayer(new CMarrunPlayer("host", 5), true);
    m_App.AddPlayer(new CMarrunPlayer("guest", 9), false);
    CMarrunPlayers& players = m_App.LockPlayerList();
    EXPECT_EQ(players.GetLocalPlayerId(), 5);
    ASSERT_EQ(players.GetSize(), 2);
    EXPECT_EQ(players.GetAt(1)->m_Name, "guest");
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(m_App.GetGameStateMutex()));

    // A null player is refused with a log line.
    m_App.AddPlayer(nullptr, true);
    EXPECT_EQ(m_App.LockPlayerList().GetLocalPlayerId(), 5);
    m_App.UnlockPlayerList();
    EXPECT_TRUE(m_Log.Contains("null player")) << m_Log.Dump();
}

TEST_F(MarrunApplicationTest, TheGameStateGuardTakesTheApplicationsMutex)
{
    EXPECT_EQ(&GetGameStateMutex(), &m_App.GetGameStateMutex());
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    EXPECT_FALSE(IsFreeForOtherThreads(m_App.GetGameStateMutex()));
}

TEST(MarrunApplicationMutex, WithoutAnApplicationTheGuardUsesTheProcessMutex)
{
    std::recursive_mutex* owned = nullptr;
    {
        TCalls calls;
        CTestApplication application(calls);
        owned = &application.GetGameStateMutex();
        EXPECT_EQ(&GetGameStateMutex(), owned);
    }
    EXPECT_NE(&GetGameStateMutex(), owned);
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    EXPECT_FALSE(IsFreeForOtherThreads(GetGameStateMutex()));
}

TEST_F(MarrunApplicationTest, LockPlayerListSkipsTheMutexUnderAnInterfaceGuard)
{
    std::recursive_mutex& mutex = m_App.GetGameStateMutex();

    // Without a guard it locks and the unlock releases.
    m_App.LockPlayerList();
    EXPECT_FALSE(IsFreeForOtherThreads(mutex));
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));

    // Under an interface guard it does not lock, and the matching unlock does not unlock even after the guard
    // (and its shared-hold flag) has gone.
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_INTERFACE, 0, MARRUN_GAME_STATE_SITE);
        m_App.LockPlayerList();
    }
    EXPECT_FALSE(IsGameStateSharedHold());
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));

    // A command-side guard does not raise the flag: the list is locked as usual.
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
        m_App.LockPlayerList();
    }
    EXPECT_FALSE(IsFreeForOtherThreads(mutex));
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));

    // The write lock always locks.
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_INTERFACE, 0, MARRUN_GAME_STATE_SITE);
        m_App.LockPlayerListForWrite();
    }
    EXPECT_FALSE(IsFreeForOtherThreads(mutex));
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));
}

TEST_F(MarrunApplicationTest, NestedPlayerListHoldsEachUndoWhatTheyDid)
{
    std::recursive_mutex& mutex = m_App.GetGameStateMutex();
    m_App.LockPlayerList();
    {
        CGameStateLockGuard guard(GAME_STATE_ACCESS_INTERFACE, 0, MARRUN_GAME_STATE_SITE);
        m_App.LockPlayerList();
        m_App.UnlockPlayerList();
    }
    // The outer hold locked, so its unlock must release.
    EXPECT_FALSE(IsFreeForOtherThreads(mutex));
    m_App.UnlockPlayerList();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));

    // An unlock without a lock is refused, not passed to the mutex.
    m_App.UnlockPlayerList();
    EXPECT_TRUE(m_Log.Contains("UnlockPlayerList without a matching lock")) << m_Log.Dump();
    EXPECT_TRUE(IsFreeForOtherThreads(mutex));
}

TEST_F(MarrunApplicationTest, IsControlledByPlayerFindsThePlayableUnderTheLock)
{
    struct SPlayable : CMarrunPlayable
    {
        int32_t m_Id;
        explicit SPlayable(int32_t id) : m_Id(id) {}
        int32_t GetPlayableId() const override { return m_Id; }
    };
    struct SContainer : CMarrunPlayableContainer
    {
        SPlayable m_Playable{40};
        const CMarrunPlayable* GetPlayableAt(int32_t index) const override
        {
            return index == 0 ? &m_Playable : nullptr;
        }
    } container;
    auto* player = new CMarrunPlayer("p", 1);
    player->m_PlayableSource = &container;
    player->m_PlayableIndex = 0;
    m_App.AddPlayer(player, true);
    EXPECT_TRUE(m_App.IsControlledByPlayer(SPlayable(40)));
    EXPECT_FALSE(m_App.IsControlledByPlayer(SPlayable(41)));
    EXPECT_FALSE(m_App.IsControlledByPlayer(GetNullPlayable()));
    EXPECT_TRUE(IsFreeForOtherThreads(m_App.GetGameStateMutex()));
}

TEST_F(MarrunApplicationTest, IsPausedByIdlerAsksThePartsOnlyWithOnePlayerAtMost)
{
    CMarrunIdler* idler = m_App.Enter("game", MARRUN_IDLER_INGAME);
    auto* logic = static_cast<CRecordingLogic*>(idler->GetLogic());
    auto* graphics = static_cast<CRecordingGfx*>(idler->GetGraphics());
    EXPECT_FALSE(idler->IsPausedByIdler());
    graphics->m_WantsPause = true;
    EXPECT_TRUE(idler->IsPausedByIdler());
    graphics->m_WantsPause = false;
    logic->m_WantsPause = true;
    m_App.AddPlayer(new CMarrunPlayer("one", 1), true);
    EXPECT_TRUE(idler->IsPausedByIdler());
    m_App.AddPlayer(new CMarrunPlayer("two", 2), false);
    graphics->m_WantsPause = true;
    EXPECT_FALSE(idler->IsPausedByIdler());

    CMarrunIdler bare(&m_App, nullptr, nullptr);
    EXPECT_FALSE(bare.IsPausedByIdler());
    EXPECT_TRUE(bare.IsPaused());
}

TEST_F(MarrunApplicationTest, SaveGameToMemoryWithoutAManagerFailsWithALogLine)
{
    CRecordingLogic logic("x", m_App.m_Calls);
    CQelArray<uint8_t> bytes;
    EXPECT_FALSE(logic.SaveGameToMemory(bytes));
    EXPECT_TRUE(m_Log.Contains("no savegame manager")) << m_Log.Dump();
}

TEST(MarrunSocialRequestQueue, StartsQueuedRequestsAndDeletesFinishedOnes)
{
    struct SRequest : CMarrunSocialRequest
    {
        SRequest(TCalls& calls, std::string name, CMarrunSocialRequestQueue* followUpQueue = nullptr)
            : m_Calls(&calls), m_Name(std::move(name)), m_FollowUpQueue(followUpQueue)
        {
        }
        ~SRequest() override { m_Calls->push_back(m_Name + " deleted"); }
        void Start() override
        {
            m_Calls->push_back(m_Name + " started");
            // Queuing a follow-up from inside the update must not hang on the queue's lock.
            if (m_FollowUpQueue)
                m_FollowUpQueue->Push(new SRequest(*m_Calls, m_Name + "+"));
        }
        bool IsFinished() const override { return m_Finished; }

        TCalls* m_Calls;
        std::string m_Name;
        CMarrunSocialRequestQueue* m_FollowUpQueue;
        bool m_Finished = false;
    };
    TCalls calls;
    {
        CMarrunSocialRequestQueue queue;
        auto* first = new SRequest(calls, "a", &queue);
        queue.Push(first);
        UpdateSocialRequestQueue(queue);
        EXPECT_EQ(calls, (TCalls{"a started"}));
        EXPECT_EQ(queue.GetRunningCount(), 1);
        EXPECT_EQ(queue.GetQueuedCount(), 1);

        first->m_Finished = true;
        UpdateSocialRequestQueue(queue);
        EXPECT_EQ(calls, (TCalls{"a started", "a+ started", "a deleted"}));
        EXPECT_EQ(queue.GetRunningCount(), 1);
        calls.clear();
    }
    EXPECT_EQ(calls, (TCalls{"a+ deleted"}));
}
}  // namespace

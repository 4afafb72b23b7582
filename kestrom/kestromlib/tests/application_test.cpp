#include "files/checksum.h"
#include "platform_signals.h"
#include "qel_application.h"
#include "qel_application_tweakables.h"
#include "qel_context_owner.h"
#include "qel_events.h"
#include "qel_runner.h"
#include "qel_testing.h"
#include "sdl_session.h"
#include "settings/qel_tweakable.h"
#include "system/qel_clock.h"
#include "system/qel_system_utils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;
int64_t s_NowNanoseconds = 0;

int64_t FakeNow()
{
    return s_NowNanoseconds;
}

class CRecordingPump : public CQelEvents
{
public:
    bool PumpEvents(CQelEventHandler* handler, CMouse*, CKeyBoard*, CTouchDevice*, CQelGameControllerGroup*) override
    {
        s_Calls.push_back("pump");
        const bool quit = m_QuitNext;
        m_QuitNext = false;
        return quit;
    }
    void DrainEvents() override {}
    void SetDropFileCallback(void*, TDropFileCallback) override {}
    void PushQuitEvent() override { m_QuitNext = true; }
    void StartTextInput(int32_t, int32_t, int32_t, int32_t) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() override { return false; }
    void SetTextInputRect(int32_t, int32_t, int32_t, int32_t) override {}

    bool m_QuitNext = false;
};

class CRecordingIdler : public CIdler
{
public:
    explicit CRecordingIdler(std::string name) : m_Name(std::move(name)) {}
    ~CRecordingIdler() override { s_Calls.push_back(m_Name + ".destroyed"); }

    void OnInputEvent(const SQelInputEvent&) override {}
    void OnQuit() override { Record("quit"); }
    void Update(bool applicationFrame) override
    {
        Record(applicationFrame ? "update" : "update(false)");
        if (m_OnUpdate)
            m_OnUpdate();
    }
    void SetContext(CMouse*, CKeyBoard*, CQelGameControllerGroup*) override { Record("context"); }
    void OnEnter() override { Record("enter"); }
    void OnExit() override { Record("exit"); }
    void OnEntered() override { Record("entered"); }
    void Activate() override { Record("activate"); }
    void Deactivate() override { Record("deactivate"); }

    std::function<void()> m_OnUpdate;

private:
    void Record(const char* what) { s_Calls.push_back(m_Name + "." + what); }

    std::string m_Name;
};

class CRecordingApplication : public CApplication
{
public:
    CRecordingApplication() : CApplication("Test", SApplicationModeFlags{}) {}
    void UpdateApplication() override { s_Calls.push_back("application"); }
    void Frame() { Update(); }
};

class Application : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_NowNanoseconds = 5'000'000'000;
        m_Clock.Start();
        m_Application.SetEventPump(&m_Pump);
        m_Application.SetClock(&m_Clock);
    }

    // Makes the idler current through one frame and forgets the calls of that frame.
    CRecordingIdler* Enter(const char* name)
    {
        auto* idler = new CRecordingIdler(name);
        m_Application.SetPendingIdler(idler);
        m_Application.Frame();
        s_Calls.clear();
        return idler;
    }

    CRecordingPump m_Pump;
    CHighPerformanceClock m_Clock{FakeNow};
    CRecordingApplication m_Application;
};

using TCalls = std::vector<std::string>;
}  // namespace

TEST_F(Application, AFrameRunsItsStepsInOrderAndSwitchesAtItsEnd)
{
    CRecordingIdler* first = Enter("A");
    first->m_OnUpdate = [this] { m_Application.SetPendingIdler(new CRecordingIdler("B")); };
    m_Application.Frame();
    EXPECT_EQ(s_Calls, (TCalls{"pump", "application", "A.update", "A.deactivate", "A.exit", "A.destroyed", "B.activate",
                               "B.context", "B.enter", "B.entered"}));
    EXPECT_FALSE(m_Application.IsSwitchPending());
    EXPECT_EQ(m_Application.GetPreviousIdler(), nullptr);

    s_Calls.clear();
    m_Application.Frame();
    EXPECT_EQ(s_Calls, (TCalls{"pump", "application", "B.update"}));
}

TEST_F(Application, AFrameDeliversTheMatchmakingsCallbacksBeforeTheEvents)
{
    // Records its event passes among the frame's calls.
    class CRecordingMatchmaking : public IMatchmakingContext
    {
    public:
        bool IsReady() override { return true; }
        bool IsConnected() override { return false; }
        void ProcessEvents() override { s_Calls.push_back("matchmaking"); }
    };
    SetMatchmakingContextFactory([](int32_t) -> IMatchmakingContext* { return new CRecordingMatchmaking(); });
    CContextOwner owner;
    InitMatchmakingContext(owner, true);
    SetMatchmakingContextFactory(nullptr);
    m_Application.SetContextOwner(&owner);
    Enter("A");
    m_Application.Frame();
    m_Application.SetContextOwner(nullptr);
    EXPECT_EQ(s_Calls, (TCalls{"matchmaking", "pump", "application", "A.update"}));
}

TEST_F(Application, ASwitchRequestedBetweenFramesWaitsForTheEndOfTheNextFrame)
{
    CRecordingIdler* first = Enter("A");
    m_Application.SetPendingIdler(new CRecordingIdler("B"));
    EXPECT_EQ(m_Application.GetCurrentIdler(), first);
    m_Application.Frame();
    // The old idler still had its frame.
    EXPECT_EQ(s_Calls, (TCalls{"pump", "application", "A.update", "A.deactivate", "A.exit", "A.destroyed", "B.activate",
                               "B.context", "B.enter", "B.entered"}));
}

TEST_F(Application, AnEarlierPendingIdlerIsReplacedAndTheKeptPreviousStays)
{
    CRecordingIdler* first = Enter("A");
    m_Application.SetPendingIdler(new CRecordingIdler("B"));
    m_Application.SetPendingIdler(new CRecordingIdler("C"));
    EXPECT_EQ(s_Calls, (TCalls{"B.destroyed"}));
    m_Application.SetKeepPrevious(true);
    m_Application.Frame();
    EXPECT_EQ(m_Application.GetPreviousIdler(), first);
}

TEST_F(Application, TheFirstDeltaIsTheFixedFrameTimeAndLaterOnesFollowTheClock)
{
    // The clock has run a while when the first frame comes; that frame still gets the fixed time.
    s_NowNanoseconds += 3'000'000'000;
    Enter("A");
    EXPECT_FLOAT_EQ(static_cast<float>(m_Application.GetFrameDelta()), 1.0f / 60.0f);
    s_NowNanoseconds += 250'000'000;
    m_Application.Frame();
    EXPECT_NEAR(m_Application.GetFrameDelta(), 0.25, 1e-9);
    EXPECT_NEAR(m_Application.GetFrameEnd(), m_Application.GetFrameStart(), 1e-9);
}

TEST_F(Application, TheFrameCounterNeverBecomesZero)
{
    m_Application.SetFrameCounter(std::numeric_limits<uint64_t>::max());
    m_Application.Frame();
    EXPECT_EQ(GetFrameNumber(), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(m_Application.GetFrameCounter(), 1u);
    m_Application.Frame();
    EXPECT_EQ(GetFrameNumber(), 1u);
    EXPECT_EQ(m_Application.GetFrameCounter(), 2u);
    m_Application.SetFrameCounter(0);
    EXPECT_EQ(m_Application.GetFrameCounter(), 1u);
}

TEST_F(Application, WithoutListenersAnOsQuitEndsInItsOwnFrame)
{
    Enter("A");
    CScopedRecordingLogger logger;
    m_Pump.PushQuitEvent();
    m_Application.Frame();
    EXPECT_TRUE(m_Application.IsQuitConfirmed());
    EXPECT_TRUE(m_Application.IsQuitting());
    EXPECT_TRUE(logger.Contains("Quit: Quit event from os"));
    // Neither the updates nor a switch run in that frame, and no later frame runs.
    EXPECT_EQ(s_Calls, (TCalls{"pump", "A.quit"}));
    m_Application.Frame();
    EXPECT_EQ(s_Calls.size(), 2u);
}

TEST_F(Application, ASignalIsAnOsQuit)
{
    Enter("A");
    PlatformInstallQuitSignalHandlers();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    m_Application.Frame();
    PlatformRemoveQuitSignalHandlers();
    EXPECT_TRUE(m_Application.IsQuitConfirmed());
}

TEST_F(Application, AListenerHoldingItsTokenKeepsTheProgramRunning)
{
    Enter("A");
    CQuitHandshake& handshake = m_Application.GetQuitHandshake();
    CQelPtr<CShutdownController> held;
    int secondAsked = 0;
    int firstOwner = 0;
    int secondOwner = 0;
    handshake.AddListener(&firstOwner, [&](CQelPtr<CShutdownController> token) {
        EXPECT_TRUE(token->Hold());
        held = token;
    });
    handshake.AddListener(&secondOwner, [&](CQelPtr<CShutdownController>) { ++secondAsked; });

    m_Pump.PushQuitEvent();
    m_Application.Frame();
    EXPECT_EQ(handshake.GetState(), QUIT_HANDSHAKE_HELD);
    EXPECT_EQ(secondAsked, 0);
    s_Calls.clear();
    m_Application.Frame();
    EXPECT_FALSE(m_Application.IsQuitting());
    EXPECT_EQ(s_Calls, (TCalls{"pump", "application", "A.update"}));

    // Letting go of the token without an answer goes on with the next listener, who agrees.
    held.Reset();
    EXPECT_EQ(handshake.GetState(), QUIT_HANDSHAKE_ASKING);
    m_Application.Frame();
    EXPECT_EQ(secondAsked, 1);
    EXPECT_TRUE(m_Application.IsQuitConfirmed());
}

TEST_F(Application, ACancelledQuitStartsOverWithNewTokensAndOldTokensAreIgnored)
{
    Enter("A");
    CQuitHandshake& handshake = m_Application.GetQuitHandshake();
    std::vector<CQelPtr<CShutdownController>> tokens;
    int owner = 0;
    handshake.AddListener(&owner, [&](CQelPtr<CShutdownController> token) {
        token->Hold();
        tokens.push_back(token);
    });

    m_Pump.PushQuitEvent();
    m_Application.Frame();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens[0]->Cancel());
    EXPECT_EQ(handshake.GetState(), QUIT_HANDSHAKE_IDLE);
    m_Application.Frame();
    EXPECT_FALSE(m_Application.IsQuitting());

    m_Pump.PushQuitEvent();
    m_Application.Frame();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_GT(tokens[1]->GetId(), tokens[0]->GetId());
    EXPECT_FALSE(tokens[0]->Proceed());
    EXPECT_FALSE(tokens[0]->Cancel());
    EXPECT_EQ(handshake.GetState(), QUIT_HANDSHAKE_HELD);
    EXPECT_TRUE(tokens[1]->Proceed());
    tokens.clear();
    m_Application.Frame();
    EXPECT_TRUE(m_Application.IsQuitConfirmed());
}

TEST_F(Application, RemovingAListenerDuringTheHandshakeNeitherSkipsNorRepeats)
{
    Enter("A");
    CQuitHandshake& handshake = m_Application.GetQuitHandshake();
    std::vector<std::string> asked;
    int owners[3] = {};
    CQelPtr<CShutdownController> held;
    handshake.AddListener(&owners[0], [&](CQelPtr<CShutdownController>) { asked.push_back("first"); });
    handshake.AddListener(&owners[1], [&](CQelPtr<CShutdownController> token) {
        asked.push_back("second");
        token->Hold();
        held = token;
    });
    handshake.AddListener(&owners[2], [&](CQelPtr<CShutdownController>) { asked.push_back("third"); });

    m_Pump.PushQuitEvent();
    m_Application.Frame();
    // The first listener goes away while the second holds the quit.
    handshake.RemoveListener(&owners[0]);
    held->Proceed();
    held.Reset();
    m_Application.Frame();
    EXPECT_EQ(asked, (TCalls{"first", "second", "third"}));
    EXPECT_TRUE(m_Application.IsQuitConfirmed());
}

// Listeners that change the list while they are asked: nobody else is skipped or asked twice.
TEST(QuitHandshake, AListenerRemovingItselfOrALaterAddedOneSkipsNobody)
{
    struct SCase
    {
        const char* m_Name;
        // Run by the first listener when asked.
        std::function<void(CQuitHandshake&, std::vector<std::string>&, int*)> m_FirstAction;
        TCalls m_Expected;
    };
    const SCase cases[] = {
        {"removes itself",
         [](CQuitHandshake& handshake, std::vector<std::string>&, int* owners) {
             handshake.RemoveListener(&owners[0]);
         },
         {"A", "B", "C"}},
        {"adds a listener and removes it again",
         [](CQuitHandshake& handshake, std::vector<std::string>& asked, int* owners) {
             handshake.AddListener(&owners[3], [&asked](CQelPtr<CShutdownController>) { asked.push_back("D"); });
             handshake.RemoveListener(&owners[3]);
         },
         {"A", "B", "C"}},
        {"removes the one after it",
         [](CQuitHandshake& handshake, std::vector<std::string>&, int* owners) {
             handshake.RemoveListener(&owners[1]);
         },
         {"A", "C"}},
    };
    for (const SCase& testCase : cases)
    {
        SCOPED_TRACE(testCase.m_Name);
        CQelPtr<CQuitHandshake> handshake(new CQuitHandshake);
        std::vector<std::string> asked;
        int owners[4] = {};
        handshake->AddListener(&owners[0], [&](CQelPtr<CShutdownController>) {
            asked.push_back("A");
            testCase.m_FirstAction(*handshake, asked, owners);
        });
        handshake->AddListener(&owners[1], [&](CQelPtr<CShutdownController>) { asked.push_back("B"); });
        handshake->AddListener(&owners[2], [&](CQelPtr<CShutdownController>) { asked.push_back("C"); });
        handshake->Begin();
        handshake->Advance();
        EXPECT_EQ(asked, testCase.m_Expected);
        EXPECT_EQ(handshake->GetState(), QUIT_HANDSHAKE_AGREED);
    }
}

TEST_F(Application, AQuitFromInsideIsLoggedAndEndsTheLoop)
{
    CScopedRecordingLogger logger;
    EXPECT_FALSE(ApplicationQuit(nullptr));
    EXPECT_TRUE(ApplicationQuit(&m_Application));
    EXPECT_TRUE(m_Application.IsQuitting());
    EXPECT_TRUE(logger.Contains("Quit: Quit from inside game"));
    s_Calls.clear();
    m_Application.Frame();
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(Application, ADevelopStartNeverMatchesANormalOne)
{
    CApplication normal("Normal", SApplicationModeFlags{});
    SApplicationModeFlags developFlags;
    developFlags.m_Develop = true;
    CApplication develop("Develop", developFlags);
    normal.ComputeChecksums(true);
    develop.ComputeChecksums(true);
    EXPECT_NE(normal.GetChecksum().GetDataDigestText(), develop.GetChecksum().GetDataDigestText());
    EXPECT_EQ(normal.GetApplicationChecksumText(),
              "TestVersion (" + normal.GetChecksum().GetDataDigestText().substr(28) + ")");
}

TEST(ApplicationTweakables, AreRegisteredWithTheirDefaultsAndTheScaleIsNeverClamped)
{
    for (const char* name : {"Update.Particles", "Update.Animations", "ApplicationUtils.Update"})
    {
        CTweakable* variable = FindTweakable(name);
        ASSERT_NE(variable, nullptr) << name;
        EXPECT_TRUE(variable->IsKind<CTweakableBool>()) << name;
    }
    EXPECT_TRUE(IsParticleUpdateOn());
    EXPECT_TRUE(IsAnimationUpdateOn());
    EXPECT_TRUE(IsApplicationUtilsUpdateOn());
    CTweakable* scale = FindTweakable("deltatimescale");
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(GetDeltaTimeScale(), 1.0f);
    scale->SetFromText("-1000000");
    EXPECT_FLOAT_EQ(GetDeltaTimeScale(), -1000000.0f);
    scale->SetFromText("1");
    FindTweakable("Update.Particles")->SetFromText("false");
    EXPECT_FALSE(IsParticleUpdateOn());
    EXPECT_TRUE(IsAnimationUpdateOn());
    FindTweakable("Update.Particles")->SetFromText("true");
}

TEST(ApplicationTweakables, TheVersionDisplayShowsTheDigestTail)
{
    CChecksum unfinished("1.2.0");
    EXPECT_EQ(GetGameVersionDisplay(unfinished), "1.2.0 ()");
    CChecksum finished("1.2.0");
    finished.Finalize();
    const std::string& digest = finished.GetDataDigestText();
    ASSERT_GE(digest.size(), 5u);
    EXPECT_EQ(GetGameVersionDisplay(finished), "1.2.0 (" + digest.substr(digest.size() - 4) + ")");
}

// ---------------------------------------------------------------------------------------------------------------
// Runners

namespace
{
class CRecordingRunner : public CQelRunner
{
public:
    void Init() override { s_Calls.push_back("init"); }
    void Shutdown() override { s_Calls.push_back("shutdown"); }
    void Step(double elapsedSeconds) override
    {
        m_Steps.push_back(elapsedSeconds);
        s_NowNanoseconds += 10'000'000;
        if (m_Steps.size() == 3)
            GetRunnerHost()->m_Running = false;
    }
    ~CRecordingRunner() override { s_Calls.push_back("deleted"); }

    std::vector<double> m_Steps;
};

class Runners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_NowNanoseconds = 1'000'000'000;
        m_Clock.Start();
        SetRunnerHost(&m_Host);
    }
    void TearDown() override { SetRunnerHost(nullptr); }

    CHighPerformanceClock m_Clock{FakeNow};
    CQelRunnerHost m_Host;
};
}  // namespace

TEST_F(Runners, TheLoopStepsUntilStoppedWithTheTimeBetweenStepsThenShutsDown)
{
    auto* runner = new CRecordingRunner;
    m_Host.AddRunner(runner);
    m_Host.m_Running = true;
    InitRunners(m_Host);
    // Time passes between the start-up and the loop; the first step does not see it.
    s_NowNanoseconds += 5'000'000'000;
    RunRunners(m_Host, &m_Clock);
    ASSERT_EQ(runner->m_Steps.size(), 3u);
    EXPECT_NEAR(runner->m_Steps[0], 0.0, 1e-9);
    EXPECT_NEAR(runner->m_Steps[1], 0.01, 1e-9);
    EXPECT_EQ(s_Calls, (TCalls{"init", "shutdown"}));
}

TEST_F(Runners, AnApplicationThatQuitBeforeItsFirstStepIsSteppedOnceAndShutDownOnce)
{
    CRecordingPump pump;
    auto* application = new CRecordingApplication;
    application->SetEventPump(&pump);
    application->RequestQuit();
    m_Host.AddRunner(new CQelLegacyApplicationRunner(application));
    m_Host.m_Running = true;
    RunRunners(m_Host, &m_Clock);
    EXPECT_FALSE(m_Host.m_Running);
    // Its update returned at once: no pump, no idler.
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(Runners, TheLegacyRunnerEndsTheLoopAfterAnOsQuit)
{
    CRecordingPump pump;
    auto* application = new CRecordingApplication;
    application->SetEventPump(&pump);
    application->SetPendingIdler(new CRecordingIdler("A"));
    m_Host.AddRunner(new CQelLegacyApplicationRunner(application));
    m_Host.m_Running = true;
    InitRunners(m_Host);
    EXPECT_EQ(application->GetWorkingBufferSize(), 52428800u);
    pump.m_QuitNext = false;
    // Three frames, then the operating system asks.
    int frames = 0;
    static_cast<CRecordingIdler*>(application->GetPendingIdler())->m_OnUpdate = [&] {
        if (++frames == 3)
            pump.PushQuitEvent();
    };
    RunRunners(m_Host, &m_Clock);
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(application->IsQuitConfirmed());
}

TEST(ApplicationOverSdl, SdlsQuitEventEndsTheFrameLoop)
{
    EnableThreadInfo(true);
    InitCurrentThreadInfo();
    SetCurrentThreadIsMain(true);
    {
        CScopedDummySdl sdl(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        ASSERT_TRUE(sdl.IsStarted());
        CSdlEvents pump;
        CRecordingApplication application;
        application.SetEventPump(&pump);
        application.SetPendingIdler(new CRecordingIdler("A"));
        application.Frame();
        application.Frame();
        EXPECT_FALSE(application.IsQuitting());
        pump.PushQuitEvent();
        application.Frame();
        EXPECT_TRUE(application.IsQuitConfirmed());
    }
    SetCurrentThreadIsMain(false);
    EnableThreadInfo(false);
}

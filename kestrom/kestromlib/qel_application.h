// The engine's application object: it owns the current idler, runs one frame per main-loop pass, keeps the frame
// clock and counter, and runs the quit handshake through which open editors can hold an operating-system quit
// until the user has answered.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "qel_event_handler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CChecksum;
class CClock;
class CContextOwner;
class CQelEvents;
class CQelFileWatcher;
class CShutdownController;

// States of the quit handshake.
constexpr int32_t QUIT_HANDSHAKE_IDLE = 0;
constexpr int32_t QUIT_HANDSHAKE_ASKING = 1;
constexpr int32_t QUIT_HANDSHAKE_HELD = 2;
constexpr int32_t QUIT_HANDSHAKE_AGREED = 3;

// Called with the token; a listener that keeps the token holds the quit until it decides.
using TQuitListenerFunction = std::function<void(CQelPtr<CShutdownController> token)>;

// The handshake's record. Reference counted so that a token a listener still keeps never outlives it.
class CQuitHandshake : public CQelRefCounted
{
public:
    struct SListener
    {
        const void* m_Owner = nullptr;
        TQuitListenerFunction m_Function;
    };

    // Listeners are asked in the order added.
    void AddListener(const void* owner, TQuitListenerFunction function);
    // Removes the first listener of that owner; a handshake in progress neither skips nor repeats a listener.
    void RemoveListener(const void* owner);
    // The operating system asked to quit: from idle the handshake starts asking.
    void Begin();
    // Hands a new token to each listener in turn while the state is asking; agreed after the last one.
    void Advance();

    int32_t GetState() const { return m_State; }
    int32_t GetTokenCounter() const { return m_TokenCounter; }
    int32_t GetListenerCount() const { return m_Listeners.GetSize(); }

private:
    friend class CShutdownController;

    CQelArray<SListener> m_Listeners;
    int32_t m_State = QUIT_HANDSHAKE_IDLE;
    int32_t m_TokenCounter = 0;
    int32_t m_Index = -1;
    int32_t m_Limit = 0;
};

// The token handed to a quit listener. Only the newest token can change the handshake.
class CShutdownController : public CQelRefCounted
{
public:
    CShutdownController(int32_t id, CQuitHandshake* handshake);
    // Releasing a token that holds the quit lets the handshake go on with the next listener.
    ~CShutdownController() override;

    int32_t GetId() const { return m_Id; }
    bool IsCurrent() const;
    // Holds the quit to ask the user; false when the token is not the current one.
    bool Hold();
    // The user's answers to a held quit: cancel it, or let the handshake go on. False when not holding.
    bool Cancel();
    bool Proceed();

private:
    int32_t m_Id;
    CQelPtr<CQuitHandshake> m_Handshake;
};

// The four mode flags of the launch flags, copied at construction.
struct SApplicationModeFlags
{
    bool m_DebugMode = false;
    bool m_ReleaseMode = false;
    bool m_Develop = false;
    bool m_DebugOrDevelop = false;
};

class CApplication : public IQelApplicationWindowHooks
{
public:
    // The checksum carries the version name (the setup's version).
    CApplication(const std::string& name, const SApplicationModeFlags& modeFlags,
                 const std::string& versionName = "TestVersion");
    CApplication(const CApplication&) = delete;
    CApplication& operator=(const CApplication&) = delete;
    ~CApplication() override;

    // One frame, unless quitting.
    virtual void Update();
    virtual void Init();
    virtual void Shutdown();
    virtual void UpdateApplication() {}
    virtual void OnInit() {}
    virtual void OnShutdown() {}
    virtual float GetFixedFrameTime() const { return 1.0f / 60.0f; }
    // Once: with useExisting only the checksums gathered so far, else the files of "checksum_manifest.txt".
    virtual bool ComputeChecksums(bool useExisting);

    // Takes the idler; it becomes current at the end of the frame in which this is called (the next one when
    // called between frames). An earlier pending idler is deleted.
    void SetPendingIdler(CIdler* idler);
    // Keeps the replaced idler alive as the previous idler after the next switch.
    void SetKeepPrevious(bool keep) { m_KeepPrevious = keep; }
    void RequestQuit();

    void OnResize(int32_t width, int32_t height) override;
    void ToggleFullscreen() override;
    void SetResizeEnabled(bool enabled) override { m_ResizeEnabled = enabled; }
    void SetFullscreenToggleAllowed(bool allowed) { m_FullscreenToggleAllowed = allowed; }
    void AddResizeCallback(std::function<void(int32_t width, int32_t height)> callback);

    CQuitHandshake& GetQuitHandshake() { return *m_QuitHandshake; }
    bool IsQuitting() const { return m_Quit; }
    bool IsQuitConfirmed() const { return m_QuitConfirmed; }
    CIdler* GetCurrentIdler() const { return m_CurrentIdler.get(); }
    CIdler* GetPreviousIdler() const { return m_PreviousIdler.get(); }
    CIdler* GetPendingIdler() const { return m_PendingIdler.get(); }
    bool IsSwitchPending() const { return m_SwitchPending; }
    const std::string& GetName() const { return m_Name; }
    double GetFrameStart() const { return m_FrameStart; }
    double GetFrameEnd() const { return m_FrameEnd; }
    double GetFrameDelta() const { return m_FrameDelta; }
    uint64_t GetFrameCounter() const { return m_FrameCounter; }
    // Never 0: 0 is taken as 1.
    void SetFrameCounter(uint64_t counter) { m_FrameCounter = counter == 0 ? 1 : counter; }
    const SApplicationModeFlags& GetModeFlags() const { return m_ModeFlags; }
    CChecksum& GetChecksum() { return *m_Checksum; }
    // The version name and the last four digits of the data digest, for example "1.2.0 (3f9a)".
    std::string GetApplicationChecksumText() const;
    size_t GetWorkingBufferSize() const { return m_WorkingBufferSize; }
    // The size Init allocates for the work buffer (52428800 bytes unless set before Init).
    void SetWorkingBufferSize(size_t size) { m_WantedWorkingBufferSize = size; }

    // The game setup's context owner at construction (none without a setup); its controller group goes to the
    // program at Init.
    CContextOwner* GetContextOwner() const { return m_ContextOwner; }
    void SetContextOwner(CContextOwner* owner) { m_ContextOwner = owner; }

    // Where the frame reads its events and time; the process's event pump and global clock unless set.
    void SetEventPump(CQelEvents* pump) { m_EventPump = pump; }
    void SetClock(CClock* clock) { m_Clock = clock; }

    // The .gui files left out of the start-up load ("*" matches any run of characters).
    virtual std::vector<std::string> GetGuiExclusions() const { return {}; }
    // Present while the program runs with the file watcher on.
    CQelFileWatcher* GetFileWatcher() const { return m_FileWatcher.get(); }

protected:
    void DoFrame();

private:
    void SwitchToPendingIdler();
    // The GUI context's "gui" folder: its reloader registered, its files loaded once, and the file watcher started
    // when asked for.
    void StartGuiAssets();
    void StopGuiAssets();
    CQelEvents* GetFrameEventPump() const;
    double ReadClock() const;

    CQelArray<std::function<void(int32_t width, int32_t height)>> m_ResizeCallbacks;
    std::unique_ptr<CIdler> m_CurrentIdler;
    bool m_SwitchPending = false;
    std::string m_Name;
    std::unique_ptr<CIdler> m_PendingIdler;
    std::unique_ptr<CIdler> m_PreviousIdler;
    bool m_KeepPrevious = false;
    bool m_Quit = false;
    CQelPtr<CQuitHandshake> m_QuitHandshake;
    SApplicationModeFlags m_ModeFlags;
    bool m_ResizeEnabled = false;
    std::unique_ptr<CChecksum> m_Checksum;
    bool m_ChecksumsDone = false;
    bool m_QuitConfirmed = false;
    bool m_FullscreenToggleAllowed = false;
    double m_FrameStart = 0.0;
    double m_FrameEnd = 0.0;
    double m_FrameDelta = 0.0;
    uint64_t m_FrameCounter = 1;
    std::unique_ptr<uint8_t[]> m_WorkingBuffer;
    size_t m_WorkingBufferSize = 0;
    size_t m_WantedWorkingBufferSize;
    int32_t m_LastWidth = -1;
    int32_t m_LastHeight = -1;
    CQelEvents* m_EventPump = nullptr;
    CClock* m_Clock = nullptr;
    CContextOwner* m_ContextOwner = nullptr;
    bool m_GuiReloaderRegistered = false;
    std::unique_ptr<CQelFileWatcher> m_FileWatcher;
};

// The processor the main thread is tied to, given the processors the process may use (one bit each): of n usable
// processors the (n / 2 + 1)-th counted from the lowest; -1 with fewer than two.
int32_t ChooseMainThreadProcessor(uint64_t processMask);
// Ties the calling thread to that processor; nothing with fewer than two usable processors.
void PinMainThread();

// The application object while one exists, else null.
CApplication* GetApplication();
// The frame counter of the frame that runs, copied at its start.
uint32_t GetFrameNumber();

// The context owner: creates, updates each frame and frees the process's platform contexts: the graphics device,
// the audio instance, the game controllers, the network back end with its matchmaking context, the social system
// and the online-services session. The game setup holds it.
#pragma once

#include "gfx_render_type.h"
#include "math/qel_vector.h"
#include "qel_matchmaking.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCamera;
class CGfxMasterContextInterface;
class CQelAudio2;
class CQelGuiContext;
class CQelCommandLine;
class CQelGameControllerGroup;
class CYundSocialInterface;
class IQelGraphicsDevice;
class CTextureReloader;
struct SAudio2CreateParams;
struct SYundInitParams;

constexpr int32_t NETWORK_BACKEND_QELMP = 1;
constexpr int32_t NETWORK_BACKEND_STEAM = 2;

// How long a start-up without graphics waits for the "qelmp" matchmaking before it gives up.
constexpr double MATCHMAKING_WAIT_LIMIT_SECONDS = 60.0;

// Tests put their own maker in; an empty function restores CreateMatchmakingContext.
using TMatchmakingContextFactory = std::function<IMatchmakingContext*(int32_t kind)>;
void SetMatchmakingContextFactory(TMatchmakingContextFactory factory);

// What decides the renderer: the program's graphics, the options "opengl", "dx11", "testrenderer" and
// "randomrenderer", and the value of "SETTING_RENDERER".
struct SRendererChoice
{
    bool m_Graphics = true;
    bool m_OpenGlOption = false;
    bool m_Dx11Option = false;
    bool m_TestRendererOption = false;
    bool m_RandomRendererOption = false;
    EGfxRenderType m_Setting = GFX_RENDER_TYPE_DX11;
};

SRendererChoice ReadRendererChoice(const CQelCommandLine* commandLine, bool graphics, EGfxRenderType setting);
// Null without graphics; else the first option that applies in the order above, a random choice by the lowest
// bit of the counter (logged), or the setting.
EGfxRenderType ChooseRenderType(const SRendererChoice& choice, uint64_t counter);
// The back end of a render type: Direct3D 0, OpenGL 1, and the null back end for the program without graphics (4)
// and for the test renderer (2); none for any other kind.
CGfxMasterContextInterface* CreateMasterContext(EGfxRenderType kind);

// Picks the renderer, makes the back end and the graphics device on the window singleton's window, starts the
// device-lifetime callbacks and makes the window's swap chain the device's main one. False after the log line and
// the message "Failed creating render backend." (no device is left); the caller ends the program.
bool CreateGraphicsBackend();
// Shuts the graphics device down and deletes it; nothing without one.
void DestroyGraphicsBackend();

using TAudioFactory = CQelAudio2* (*)(const SAudio2CreateParams& params);
// Makes the audio instance once: the FMOD back end with graphics, the silent one without; when the factory gives
// none, the silent back end after a log line. True when this call made it.
bool CreateAudioInstance(bool graphics, TAudioFactory factory = nullptr);

// Fills the online-services start record (zeroed first). Texts longer than their field are cut and stay
// NUL-terminated.
void BuildOnlineServicesStartRecord(SYundInitParams& record, const char* gameId, const char* version,
                                    const char* platformUserId);

// Sends the "startup_timer" event with the seconds the start-up took.
void SendStartupTimerTelemetry(uint64_t onlineHandle, double seconds);

// Decimal text of the value.
std::string UInt64ToText(uint64_t value);

struct SSocialSystem
{
    bool m_Initialised = false;
    std::unique_ptr<CYundSocialInterface> m_Interface;
};

class CContextOwner
{
public:
    CContextOwner();
    // Frees what is still held.
    ~CContextOwner();
    CContextOwner(const CContextOwner&) = delete;
    CContextOwner& operator=(const CContextOwner&) = delete;

    // In order: graphics device, audio instance, game controllers, network back end and matchmaking, social
    // system. False when the graphics device failed; nothing after it is made then.
    bool InitContexts();
    // The reverse; each context that was never made is skipped.
    void ShutdownContexts();
    // Ends the graphics device this owner made; the shutdown calls it before the windows go, so that the render
    // thread lets go of a window's context while the window exists. A second call does nothing.
    void ShutdownGraphics();
    // Ends the online-services session when one is open.
    void ShutdownOnlineServices();
    // The GUI context: made after the input devices and the graphics device, with the drawer attached once the
    // device exists; null before InitContexts and after ShutdownContexts.
    CQelGuiContext* GetGuiContext() const { return m_GuiContext.get(); }
    // The window's client size changed: the GUI covers the new size.
    void OnWindowResized(int32_t width, int32_t height);

    int32_t GetNetworkBackendKind() const { return m_NetworkBackendKind; }
    IMatchmakingContext* GetMatchmakingContext() const { return m_Matchmaking.get(); }
    SSocialSystem* GetSocialSystem() const { return m_SocialSystem.get(); }
    uint64_t GetOnlineServicesHandle() const { return m_OnlineServicesHandle; }
    CQelGameControllerGroup* GetControllerGroup() const { return m_ControllerGroup.get(); }
    // Where the last update placed the listener.
    const CVector3f& GetListenerPosition() const { return m_ListenerPosition; }
    const CVector3f& GetListenerForward() const { return m_ListenerForward; }

private:
    friend void ChooseNetworkBackend(CContextOwner& owner, const CQelCommandLine* commandLine);
    friend void InitMatchmakingContext(CContextOwner& owner, bool graphics, double waitLimitSeconds);
    friend void InitSocial(CContextOwner& owner);
    friend void ShutdownSocial(CContextOwner& owner);
    friend void InitOnlineServices(CContextOwner& owner, const char* gameId, const char* version);
    friend void UpdateContexts(CContextOwner& owner, float delta, float realDelta, const CCamera* const* cameras,
                               int32_t cameraCount, int32_t cameraIndex);

    int32_t m_NetworkBackendKind = 0;
    std::unique_ptr<IMatchmakingContext> m_Matchmaking;
    std::unique_ptr<SSocialSystem> m_SocialSystem;
    std::unique_ptr<CQelGameControllerGroup> m_ControllerGroup;
    std::unique_ptr<IQelGraphicsDevice> m_GraphicsDeviceBridge;
    // Registered under its reload category while the device exists.
    std::unique_ptr<CTextureReloader> m_TextureReloader;
    std::unique_ptr<CQelGuiContext> m_GuiContext;
    uint64_t m_OnlineServicesHandle = 0;
    bool m_OwnsGraphicsDevice = false;
    bool m_OwnsAudio = false;
    CVector3f m_ListenerPosition{1.0f, 0.0f, 0.0f};
    CVector3f m_ListenerForward{-1.0f, 0.0f, 0.0f};
};

// The GUI context of the program's input devices, with a drawer when a graphics device exists, covering the
// window's client size. Its console commands are registered for it.
std::unique_ptr<CQelGuiContext> CreateGuiContext();
// Runs the console teardown (dummy widgets go, the GUI commands let go of the context), then destroys the context.
void DestroyGuiContext(std::unique_ptr<CQelGuiContext>& context);

// Kind 1 with the option "qelmp", else kind 2 ("steam" changes nothing; no command line gives 2).
void ChooseNetworkBackend(CContextOwner& owner, const CQelCommandLine* commandLine);
// Makes the matchmaking context once. Without graphics and with "qelmp" it waits until the context is ready or
// connected, at most the limit; without a context there is nothing to wait for, which is logged.
void InitMatchmakingContext(CContextOwner& owner, bool graphics,
                            double waitLimitSeconds = MATCHMAKING_WAIT_LIMIT_SECONDS);
void InitSocial(CContextOwner& owner);
void ShutdownSocial(CContextOwner& owner);
// Logs "Universe: steam", builds the start record and opens the session; its handle is kept.
void InitOnlineServices(CContextOwner& owner, const char* gameId, const char* version);
// The per-frame update: listener, audio, game controllers. cameraIndex -1 is no camera.
void UpdateContexts(CContextOwner& owner, float delta, float realDelta, const CCamera* const* cameras,
                    int32_t cameraCount, int32_t cameraIndex);

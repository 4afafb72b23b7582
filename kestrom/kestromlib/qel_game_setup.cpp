#include "qel_game_setup.h"

#include "log/qel_log.h"
#include "qel_application_window.h"
#include "qel_context_owner.h"
#include "qel_engine_settings.h"
#include "qel_graphics_settings.h"
#include "qel_launch_flags.h"
#include "qel_program.h"
#include "qel_system_settings.h"
#include "settings/qel_commandline.h"
#include "settings/qel_settings.h"

#include <SDL.h>

#include <atomic>
#include <string>

namespace
{
std::atomic<CQelGameSetup*> s_GameSetup{nullptr};
TGameSetupFactory s_GameSetupFactory = nullptr;
}

CQelGameSetup::CQelGameSetup() : m_ContextOwner(std::make_unique<CContextOwner>())
{
    s_GameSetup.store(this, std::memory_order_release);
}

CQelGameSetup::~CQelGameSetup()
{
    // Only the published setup clears the pointer: a second one made by mistake must not hide the first.
    CQelGameSetup* expected = this;
    s_GameSetup.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    DisconnectWindowFromGraphicsSettings(this);
    DestroyWindows();
    m_ContextOwner.reset();
    // A program still holding the settings must not keep a dangling pointer to them.
    CQelProgram* program = GetProgram();
    if (m_SystemSettings && program && program->GetSystemSettings() == m_SystemSettings.get())
        program->SetSystemSettings(nullptr);
    m_SystemSettings.reset();
}

CSystemSettings* CQelGameSetup::GetSystemSettings()
{
    if (!m_SystemSettings)
        m_SystemSettings = std::make_unique<CSystemSettings>();
    return m_SystemSettings.get();
}

bool CQelGameSetup::InitSdlAndProgram()
{
    // SIGINT and SIGTERM stay with the engine's handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
    {
        QEL_LOG_ERROR("SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

    // After the video part: the graphics settings list the displays now, the resolutions once the file is read.
    CSystemSettings* systemSettings = GetSystemSettings();
    systemSettings->m_Started = true;
    if (CQelSettingsManager* settings = GetSettingsManager())
        settings->LoadSettingsFile();
    if (CLogger* logger = GetGlobalLogger())
        ApplyEditorSettingsToLogger(*logger);

    CreateSystemAndClock();
    CQelProgram* program = CreateProgram(systemSettings);
    CreateInputDevices(program, SInputDeviceChoice{}, MakeInputDeviceSettings(g_NoGraphics));

    if (!videoStarted && program->HasGraphics())
    {
        QEL_LOG_ERROR("SDL_InitSubsystem( SDL_INIT_VIDEO ) failed.\n");
        return false;
    }
    return true;
}

bool CQelGameSetup::InitPlatformServices()
{
    InitOnlineServices(*m_ContextOwner, GetGameId(), GetVersion());
    return m_ContextOwner->InitContexts();
}

void CQelGameSetup::CreateWindows()
{
    CQelProgram* program = GetProgram();
    if (!program || !program->HasGraphics())
        return;
    m_Windows.Add(new CQelApplicationWindowSDL(BuildWindowDescription(GetName(), MakeWindowSettings())));
}

void CQelGameSetup::HandleCommandLine(int32_t argc, const char* const* argv)
{
    // Each option as its name, or its name, '=' and its value.
    const CQelCommandLine* commandLine = GetCommandLine();
    if (!commandLine)
        return;
    for (const CQelCommandLine::SOption& option : commandLine->GetOptions())
        ParseEngineLaunchFlag(option.m_Value.empty() ? option.m_Name : option.m_Name + "=" + option.m_Value);
}

void CQelGameSetup::DestroyWindows()
{
    for (CQelApplicationWindow* window : m_Windows)
        delete window;
    m_Windows.Clear();
}

CQelGameSetup* GetGameSetup()
{
    return s_GameSetup.load(std::memory_order_acquire);
}

void SetGameSetupFactory(TGameSetupFactory factory)
{
    s_GameSetupFactory = factory;
}

CQelGameSetup* CreateGameSetup()
{
    if (!s_GameSetupFactory)
    {
        QEL_LOG_ERROR("No game setup is registered");
        return nullptr;
    }
    return s_GameSetupFactory();
}

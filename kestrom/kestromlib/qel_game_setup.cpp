#include "qel_game_setup.h"

#include "qel_application_window.h"
#include "qel_commandline.h"
#include "qel_context_owner.h"
#include "qel_launch_flags.h"
#include "qel_log.h"
#include "qel_program.h"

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
    DestroyWindows();
    m_ContextOwner.reset();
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
    const SQelWindowSettings windowSettings;
    m_Windows.Add(new CQelApplicationWindowSDL(BuildWindowDescription(GetName(), windowSettings)));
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

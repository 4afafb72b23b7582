#include "game_console_idlers.h"

#include "files/file.h"
#include "frontend_view.h"
#include "log/qel_log.h"
#include "marrun_host_options.h"

CFrontendConsoleIdler::CFrontendConsoleIdler(CMarrunApplication* application)
    : CMarrunIdler(application, new CFrontendConsoleIdlerLogic, new CFrontendGuiIdlerGfx)
{
}

CPendingConsoleIdler::CPendingConsoleIdler(CMarrunApplication* application, const char* what)
    : CMarrunIdler(application, nullptr, nullptr), m_What(what)
{
}

void CPendingConsoleIdler::Activate()
{
    CMarrunIdler::Activate();
    QEL_LOG_ERROR("%s is not available in this build: the game waits in this state", m_What);
}

CGenerateFromBookmarkConsoleIdler::CGenerateFromBookmarkConsoleIdler(CMarrunApplication* application,
                                                                     std::unique_ptr<SMarrunHostOptions> options)
    : CPendingConsoleIdler(application, "Generating a new game"), m_Options(std::move(options))
{
}

CLoadSavegameConsoleIdler::CLoadSavegameConsoleIdler(CMarrunApplication* application, std::unique_ptr<CFile> file,
                                                     std::unique_ptr<SMarrunHostOptions> options)
    : CPendingConsoleIdler(application, "Loading a savegame"), m_File(std::move(file)), m_Options(std::move(options))
{
}

CJoinServerConsoleIdler::CJoinServerConsoleIdler(CMarrunApplication* application, const SMarrunServerEntry& server,
                                                 const std::string& password)
    : CPendingConsoleIdler(application, "Joining a server"), m_Server(server), m_Password(password)
{
}

CJoinServerConsoleIdler::CJoinServerConsoleIdler(CMarrunApplication* application, const std::string& address,
                                                 const std::string& password)
    : CPendingConsoleIdler(application, "Joining a server"), m_Address(address), m_Password(password)
{
}

CIngameConsoleIdler::CIngameConsoleIdler(CMarrunApplication* application, CQelGameSetup* setup)
    : CPendingConsoleIdler(application, "Playing a game"), m_Setup(setup)
{
}

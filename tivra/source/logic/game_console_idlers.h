// The console idlers of the game application: one per state of the program (front end, new game, loading a save,
// joining a server, in game). The front end runs the shared front-end logic and shows its window; the other four,
// without a graphics part, keep what they were made with until their logics come with the in-game clock and play.
#pragma once

#include "files/file.h"
#include "marrun_frontend_idler_logic.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_server_entry.h"

#include <memory>
#include <string>

class CMarrunApplication;
class CQelGameSetup;

class CFrontendConsoleIdlerLogic : public CMarrunFrontendIdlerLogic
{
};

class CFrontendConsoleIdler : public CMarrunIdler
{
public:
    explicit CFrontendConsoleIdler(CMarrunApplication* application);
};

// A console idler whose logic is yet to come: on activation it says so once in the error log.
class CPendingConsoleIdler : public CMarrunIdler
{
public:
    CPendingConsoleIdler(CMarrunApplication* application, const char* what);

    void Activate() override;

private:
    const char* m_What;
};

class CGenerateFromBookmarkConsoleIdler : public CPendingConsoleIdler
{
public:
    CGenerateFromBookmarkConsoleIdler(CMarrunApplication* application, std::unique_ptr<SMarrunHostOptions> options);

    std::unique_ptr<SMarrunHostOptions> m_Options;
};

class CLoadSavegameConsoleIdler : public CPendingConsoleIdler
{
public:
    CLoadSavegameConsoleIdler(CMarrunApplication* application, std::unique_ptr<CFile> file,
                              std::unique_ptr<SMarrunHostOptions> options);

    std::unique_ptr<CFile> m_File;
    std::unique_ptr<SMarrunHostOptions> m_Options;
};

class CJoinServerConsoleIdler : public CPendingConsoleIdler
{
public:
    CJoinServerConsoleIdler(CMarrunApplication* application, const SMarrunServerEntry& server,
                            const std::string& password);
    CJoinServerConsoleIdler(CMarrunApplication* application, const std::string& address, const std::string& password);

    SMarrunServerEntry m_Server;
    std::string m_Address;
    // Never logged.
    std::string m_Password;
};

class CIngameConsoleIdler : public CPendingConsoleIdler
{
public:
    CIngameConsoleIdler(CMarrunApplication* application, CQelGameSetup* setup);

    CQelGameSetup* m_Setup;
};

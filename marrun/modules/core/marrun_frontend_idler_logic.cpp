#include "marrun_frontend_idler_logic.h"

#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_application.h"
#include "marrun_console_output.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_launch_state.h"
#include "marrun_message_queue.h"
#include "marrun_save_format.h"
#include "marrun_savegame_manager.h"
#include "marrun_server_entry.h"
#include "marrun_social.h"
#include "platform_local_date.h"
#include "qel_game_setup.h"
#include "remotefile.h"
#include "settings/qel_commandline.h"

#include <cstdio>
#include <limits>

namespace
{
bool HasOption(const char* name)
{
    const CQelCommandLine* commandLine = GetCommandLine();
    return commandLine && commandLine->HasOption(name);
}

bool FindOption(const char* name, std::string& value)
{
    const CQelCommandLine* commandLine = GetCommandLine();
    return commandLine && commandLine->FindOptionValue(name, value);
}

// Start requests while a switch is pending are dropped with their options.
void StartNewGameUnlessPending(std::unique_ptr<SMarrunHostOptions> options)
{
    CMarrunApplication* application = GetMarrunApplication();
    if (!application || application->IsSwitchPending())
        return;
    application->StartNewGame(std::move(options));
}
}  // namespace

int32_t ParseLeadingInt(const std::string& text)
{
    size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r')))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    // Accumulated as a 64-bit value and clamped: a long number must not overflow.
    int64_t value = 0;
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
    {
        value = value * 10 + (text[position] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value >= kLimit ? kLimit - 1 : value);
}

void CMarrunFrontendIdlerLogic::OnActivate()
{
    CMarrunApplication* application = GetMarrunApplication();
    if (!application)
        return;
    CGameStateLockGuard guard(GAME_STATE_ACCESS_COMMAND, 1, MARRUN_GAME_STATE_SITE);
    application->LockPlayerListForWrite().DeleteAllPlayers();
    application->UnlockPlayerList();
}

void CMarrunFrontendIdlerLogic::OnIdlerEvent(int32_t id, int32_t argument, void* data)
{
    switch (id)
    {
    case MARRUN_EVENT_QUIT_GAME:
        QEL_LOG_DEBUG("Quit: Idler message");
        QuitFromInsideGame();
        break;
    case MARRUN_EVENT_START_NEW_GAME:
        StartNewGameUnlessPending(std::unique_ptr<SMarrunHostOptions>(static_cast<SMarrunHostOptions*>(data)));
        break;
    case MARRUN_EVENT_LOAD_SAVE_GAME:
        if (!data)
        {
            QEL_LOG_ERROR("A load savegame message without a savegame was ignored");
            break;
        }
        LoadFromDescriptor(*static_cast<const CMarrunSaveGameDescriptorBase*>(data), nullptr);
        break;
    case MARRUN_EVENT_JOIN_SERVER:
    {
        const auto* entry = static_cast<const SMarrunServerEntry*>(data);
        CMarrunApplication* application = GetMarrunApplication();
        if (!entry)
        {
            QEL_LOG_ERROR("A join server message without a server was ignored");
            break;
        }
        if (application)
            application->JoinServerEntry(*entry, entry->m_Password);
        break;
    }
    default: break;
    }
}

bool CMarrunFrontendIdlerLogic::HandleEvent(SMarrunIdlerEvent& event)
{
    if (event.m_Id != MARRUN_EVENT_LOAD_SAVE_GAME)
        return false;
    auto* load = dynamic_cast<SMarrunLoadSaveGameEvent*>(&event);
    if (!load || !load->m_Descriptor)
    {
        QEL_LOG_ERROR("A load savegame event without a savegame was ignored");
        return false;
    }
    LoadFromDescriptor(*load->m_Descriptor, std::move(load->m_Options));
    return true;
}

void CMarrunFrontendIdlerLogic::QuitFromInsideGame()
{
    QEL_LOG_DEBUG("Quit: Quit from inside game");
    if (CMarrunApplication* application = GetMarrunApplication())
        application->RequestQuit();
}

void CMarrunFrontendIdlerLogic::LoadFromDescriptor(const CMarrunSaveGameDescriptorBase& descriptor,
                                                   std::unique_ptr<SMarrunHostOptions> options)
{
    if (!descriptor.IsFromCloud())
    {
        LoadSavegameFile(descriptor.GetSavePath(), std::move(options));
        return;
    }
    std::unique_ptr<CFile> file;
    try
    {
        file = std::make_unique<CRemoteFile>(descriptor.GetSavePath(), 0);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("The cloud savegame could not be opened: %s", exception.Describe().c_str());
        ReportSaveFileNotFound(descriptor.GetSavePath());
        return;
    }
    if (CMarrunApplication* application = GetMarrunApplication())
        application->LoadSavegame(std::move(file), std::move(options));
}

void CMarrunFrontendIdlerLogic::LoadSavegameFile(const std::string& path, std::unique_ptr<SMarrunHostOptions> options)
{
    if (path.empty() || !VfsExists(path.c_str()))
    {
        ReportSaveFileNotFound(path);
        return;
    }
    std::unique_ptr<CFile> file;
    try
    {
        file = std::make_unique<CArchiveFile>(path, FILE_MODE_TEXT, VFS_MODE_READ);
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("The savegame could not be opened: %s", exception.Describe().c_str());
        ReportSaveFileNotFound(path);
        return;
    }
    if (CMarrunApplication* application = GetMarrunApplication())
        application->LoadSavegame(std::move(file), std::move(options));
}

void CMarrunFrontendIdlerLogic::ReportSaveFileNotFound(const std::string& path)
{
    std::fputs("Save file not found: ", stdout);
    WriteServerLogLine("Save file not found: ");
    PrintServerMessage(path);
}

void CMarrunFrontendIdlerLogic::PrintServerMessage(const std::string& text)
{
    PrintServerLine(text);
}

void CMarrunFrontendIdlerLogic::LoadDailySave()
{
    SMarrunLaunchState& state = GetMarrunLaunchState();
    state.m_LoadDailySave = false;
    const SPlatformLocalDateTime now = PlatformGetLocalDateTime();
    const std::string name =
        "Daily_" + std::to_string(now.m_Year) + "_" + std::to_string(now.m_Month) + "_" + std::to_string(now.m_Day);
    CMarrunApplication* application = GetMarrunApplication();
    CMarrunSaveGameManagerBase* manager = application ? application->GetSaveGameManager() : nullptr;
    const std::string path = manager ? manager->FullPath(name) : std::string();
    if (!path.empty() && VfsExists(path.c_str()))
    {
        LoadSavegameFile(path, nullptr);
        return;
    }
    state.m_DailySaveName = name;
    StartNewGameUnlessPending(nullptr);
}

void CMarrunFrontendIdlerLogic::AutoRun()
{
    SMarrunLaunchState& state = GetMarrunLaunchState();
    if (state.m_AutoRunDone)
        return;
    CMarrunApplication* application = GetMarrunApplication();

    std::string serverName;
    if (FindOption("host_server", serverName))
    {
        auto options = std::make_unique<CMarrunIngameInitOptions>();
        options->m_AutoHost = 1;
        options->m_Mode = 2;
        options->m_ServerName = serverName;
        FindOption("server_password", options->m_Password);
        std::string number;
        if (FindOption("auto_run_num_players", number))
            options->m_NumPlayers = ParseLeadingInt(number);
        if (FindOption("auto_run_start_delay_sec", number))
            options->m_StartDelaySeconds = ParseLeadingInt(number);
        options->m_HotJoinAutoAccept = 1;
        PrintServerMessage("Auto-hosting server: " + serverName);
        if (!state.m_SavegameToLoad.empty())
        {
            const std::string name = state.m_SavegameToLoad;
            state.m_SavegameToLoad.clear();
            PrintServerMessage("Hosting save: " + name);
            // "loadsave" names a save in the save folder; a path that exists as given is taken as it is.
            CMarrunSaveGameManagerBase* manager = application ? application->GetSaveGameManager() : nullptr;
            const std::string path = VfsExists(name.c_str()) || !manager ? name : manager->FullPath(name);
            LoadSavegameFile(path, std::move(options));
        }
        else
        {
            PrintServerMessage("Starting new game");
            StartNewGameUnlessPending(std::move(options));
        }
    }

    std::string address;
    if (FindOption("join_server", address))
    {
        std::string password;
        FindOption("server_password", password);
        PrintServerMessage("Auto-joining server: " + address);
        if (application)
            application->JoinServer(address, password);
    }
    state.m_AutoRunDone = true;
}

void CMarrunFrontendIdlerLogic::Update()
{
    CMarrunApplication* application = GetMarrunApplication();
    if (application)
    {
        UpdateSocialRequestQueue(application->GetSocialRequestQueue());
        application->GetMessageQueue().Process();
    }

    SMarrunLaunchState& state = GetMarrunLaunchState();
    if (!state.m_StartupDone)
    {
        state.m_StartupDone = true;
        if (HasOption("continuelastsave"))
        {
            SMostRecentSaveInfo lastSave;
            if (SMostRecentSaveInfo::ReadContinueFile(lastSave) && !lastSave.m_Title.empty())
                state.m_SavegameToLoad = lastSave.m_Title;
        }
        else
        {
            FindOption("loadsave", state.m_SavegameToLoad);
        }
    }

    if (HasOption("mapeditor"))
    {
        state.m_AutoStart = true;
        state.m_LoadDailySave = false;
        state.m_SavegameToLoad.clear();
    }

    AutoRun();

    if (state.m_Test || state.m_HandsOff || state.m_TestSave || state.m_AutoStart || state.m_LoadDailySave ||
        !state.m_SavegameToLoad.empty())
    {
        state.m_AutoStart = false;
        if (state.m_Test || state.m_TestSave)
            state.m_TestRunValue = 0;
        if (state.m_LoadDailySave)
        {
            LoadDailySave();
        }
        else if (!state.m_SavegameToLoad.empty())
        {
            const std::string name = state.m_SavegameToLoad;
            state.m_SavegameToLoad.clear();
            CMarrunSaveGameManagerBase* manager = application ? application->GetSaveGameManager() : nullptr;
            std::unique_ptr<CMarrunSaveGameDescriptorBase> descriptor =
                manager ? manager->GetSaveInfo(name, manager->GetSaveFolder(), manager->GetExtension()) : nullptr;
            if (descriptor)
                LoadFromDescriptor(*descriptor, nullptr);
            else
                QEL_LOG_ERROR("Could not load save game [%s]. Going to main menu.", name.c_str());
        }
        else
        {
            StartNewGameUnlessPending(nullptr);
        }
    }

    // The server named by the connect launch arguments; cleared before the join so that it is asked for once.
    CQelGameSetup* setup = GetGameSetup();
    if (setup && setup->GetConnectRequest().HoldsServer())
    {
        const std::string password = setup->GetConnectPassword();
        SMarrunServerEntry entry;
        entry.m_Address = setup->GetConnectRequest().m_Address;
        setup->ClearConnectRequest();
        if (application)
            application->JoinServerEntry(entry, password);
    }
}

#include "marrun_application.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "marrun_gamestate.h"
#include "marrun_host_options.h"
#include "marrun_idler.h"
#include "marrun_message_queue.h"
#include "marrun_savegame_manager.h"
#include "marrun_social.h"
#include "qel_context_owner.h"
#include "settings/qel_console_command.h"
#include "yund_social.h"

#include <vector>

namespace
{
// One entry per LockPlayerList or LockPlayerListForWrite of this thread still open: whether it skipped the mutex.
// A stack rather than one flag, so that nested holds each undo exactly what they did.
thread_local std::vector<bool> t_PlayerListSkips;

SConsoleCommandResult* MapEditorCommand(SConsoleCommandResult& result, const std::vector<std::string>&)
{
    CMarrunApplication* application = GetMarrunApplication();
    if (!application)
    {
        result.m_Success = false;
        result.m_Message = "No marrun application";
        return &result;
    }
    switch (application->GetIdlerKind())
    {
    case MARRUN_IDLER_MAP_EDITOR: application->StartGame(nullptr); break;
    case MARRUN_IDLER_INGAME: application->GoToMapEditor(); break;
    default:
        result.m_Success = false;
        result.m_Message = "Failed";
        return &result;
    }
    result.m_Success = true;
    result.m_Message = "Success!";
    return &result;
}

const SConsoleCommandDefinition kMapEditorCommand = {
    false, "map_editor", 0, {}, "Toggle map editor", MapEditorCommand, 0, {}};
}  // namespace

CMarrunApplication* GetMarrunApplication()
{
    return dynamic_cast<CMarrunApplication*>(GetApplication());
}

CMarrunApplication::CMarrunApplication(const std::string& name, const SApplicationModeFlags& modeFlags,
                                       const std::string& versionName)
    : CApplication(name, modeFlags, versionName), m_Players(m_GameStateMutex),
      m_SocialRequestQueue(std::make_unique<CMarrunSocialRequestQueue>()),
      m_MessageQueue(std::make_unique<CMarrunMessageQueue>())
{
    SetGameStateMutexOwner(&m_GameStateMutex);
}

CMarrunApplication::~CMarrunApplication()
{
    // The parts of the idlers may still use what this class owns, so they go first; the idlers themselves go with
    // the engine's application.
    for (CIdler* idler : {GetCurrentIdler(), GetPendingIdler(), GetPreviousIdler()})
    {
        if (CMarrunIdler* marrunIdler = dynamic_cast<CMarrunIdler*>(idler))
            marrunIdler->DeleteParts();
    }
    // Messages may hold actions that reach into the application, so they go while it is whole.
    m_MessageQueue->Clear();
    m_SaveGameManager.reset();
    m_SocialRequestQueue.reset();
    if (&::GetGameStateMutex() == &m_GameStateMutex)
        SetGameStateMutexOwner(nullptr);
    m_Social.reset();
}

void CMarrunApplication::Init()
{
    CApplication::Init();
    CContextOwner* owner = GetContextOwner();
    SSocialSystem* socialSystem = owner ? owner->GetSocialSystem() : nullptr;
    m_Social = std::make_unique<CMarrunSocial>(socialSystem ? socialSystem->m_Interface.get() : nullptr);
    static bool s_CommandRegistered = false;
    if (!s_CommandRegistered)
    {
        s_CommandRegistered = true;
        CConsoleCommandRegistry::CreateGlobal().RegisterSimpleCommand(kMapEditorCommand);
    }
}

void CMarrunApplication::UpdateApplication()
{
    if (CMarrunIdler* idler = dynamic_cast<CMarrunIdler*>(GetCurrentIdler()))
    {
        if (CIdlerLogicBase* logic = idler->GetLogic())
            logic->Update();
        if (CIdlerGfxBase* graphics = idler->GetGraphics())
            graphics->Update();
    }
    if (m_Social)
        m_Social->GetFriends().PurgeStaleFriends();
}

void CMarrunApplication::SetSaveGameManager(std::unique_ptr<CMarrunSaveGameManagerBase> manager)
{
    m_SaveGameManager = std::move(manager);
}

void CMarrunApplication::AddPlayer(CMarrunPlayer* player, bool makeLocal)
{
    m_Players.Add(player, makeLocal);
}

bool CMarrunApplication::IsControlledByPlayer(const CMarrunPlayable& playable)
{
    CMarrunPlayerListReadLock lock(this);
    return m_Players.FindByPlayable(playable.GetPlayableId()) != nullptr;
}

CMarrunPlayers& CMarrunApplication::LockPlayerList()
{
    const bool skip = IsGameStateSharedHold();
    if (!skip)
        m_GameStateMutex.lock();
    t_PlayerListSkips.push_back(skip);
    return m_Players;
}

CMarrunPlayers& CMarrunApplication::LockPlayerListForWrite()
{
    m_GameStateMutex.lock();
    t_PlayerListSkips.push_back(false);
    return m_Players;
}

void CMarrunApplication::UnlockPlayerList()
{
    if (t_PlayerListSkips.empty())
    {
        // Unlocking a mutex this thread does not hold would break the lock for every other thread.
        QEL_LOG_ERROR("UnlockPlayerList without a matching lock on this thread; ignored");
        return;
    }
    const bool skipped = t_PlayerListSkips.back();
    t_PlayerListSkips.pop_back();
    if (!skipped)
        m_GameStateMutex.unlock();
}

CMarrunPlayerListReadLock::CMarrunPlayerListReadLock(CMarrunApplication* application)
    : m_Application(application), m_Players(application ? &application->LockPlayerList() : nullptr)
{
}

CMarrunPlayerListReadLock::~CMarrunPlayerListReadLock()
{
    if (m_Application)
        m_Application->UnlockPlayerList();
}

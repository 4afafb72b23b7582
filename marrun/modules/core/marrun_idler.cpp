#include "marrun_idler.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "marrun_application.h"
#include "marrun_savegame_manager.h"

namespace
{
CMarrunIdler* s_CurrentIdler = nullptr;
}

CMarrunIdler* GetCurrentMarrunIdler()
{
    return s_CurrentIdler;
}

CIdlerLogicBase::~CIdlerLogicBase() = default;

bool CIdlerLogicBase::SaveGameToMemory(CQelArray<uint8_t>& bytes)
{
    CMarrunApplication* application = GetMarrunApplication();
    CMarrunSaveGameManagerBase* manager = application ? application->GetSaveGameManager() : nullptr;
    if (!manager)
    {
        QEL_LOG_ERROR("Cannot save the game to memory: there is no savegame manager");
        return false;
    }
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    return manager->WriteSaveToMemory(file);
}

CIdlerGfxBase::~CIdlerGfxBase() = default;

CMarrunIdler::CMarrunIdler(CMarrunApplication* application, CIdlerLogicBase* logic, CIdlerGfxBase* graphics)
    : m_Logic(logic), m_Graphics(graphics), m_Application(application)
{
}

CMarrunIdler::~CMarrunIdler()
{
    delete m_Logic;
    m_Logic = nullptr;
    delete m_Graphics;
    m_Graphics = nullptr;
    if (s_CurrentIdler == this)
        s_CurrentIdler = nullptr;
}

void CMarrunIdler::DeleteParts()
{
    delete m_Graphics;
    m_Graphics = nullptr;
    delete m_Logic;
    m_Logic = nullptr;
}

void CMarrunIdler::OnInputEvent(const SQelInputEvent& event)
{
    if (m_Graphics)
        m_Graphics->HandleInput(event);
}

void CMarrunIdler::SetContext(CMouse* mouse, CKeyBoard* keyboard, CQelGameControllerGroup* controllers)
{
    if (m_Graphics)
        m_Graphics->SetContext(mouse, keyboard, controllers);
}

void CMarrunIdler::OnEnter()
{
    if (m_Graphics)
        m_Graphics->OnEnter();
}

void CMarrunIdler::OnExit()
{
    if (m_Graphics)
        m_Graphics->OnExit();
}

void CMarrunIdler::Activate()
{
    s_CurrentIdler = this;
    if (m_Logic)
        m_Logic->OnActivate();
    if (m_Graphics)
        m_Graphics->OnActivate();
}

void CMarrunIdler::Deactivate()
{
    if (m_Logic)
        m_Logic->OnDeactivate();
    if (m_Graphics)
        m_Graphics->OnDeactivate();
}

CMarrunIdler::SListenerEntry* CMarrunIdler::FindEntry(int32_t id) const
{
    for (const std::unique_ptr<SListenerEntry>& entry : m_Listeners)
    {
        if (entry->m_Id == id)
            return entry.get();
    }
    return nullptr;
}

CMarrunIdler::SListenerEntry& CMarrunIdler::FindOrAddEntry(int32_t id)
{
    if (SListenerEntry* entry = FindEntry(id))
        return *entry;
    auto entry = std::make_unique<SListenerEntry>();
    entry->m_Id = id;
    SListenerEntry& added = *entry;
    m_Listeners.Add(std::move(entry));
    return added;
}

void CMarrunIdler::HandleEvent(SMarrunIdlerEvent& event)
{
    if (m_Logic)
        m_Logic->HandleEvent(event);
    if (m_Graphics)
        m_Graphics->HandleEvent(event);
    if (SListenerEntry* entry = FindEntry(event.m_Id))
        entry->m_EventObjectFunctions.InvokeAll(event);
}

void CMarrunIdler::PostIdlerEvent(int32_t id, int32_t argument, void* data)
{
    if (m_Logic)
        m_Logic->OnIdlerEvent(id, argument, data);
    if (m_Graphics)
        m_Graphics->OnIdlerEvent(id, argument, data);
    if (SListenerEntry* entry = FindEntry(id))
        entry->m_IdlerEventFunctions.InvokeAll(id, argument, data);
}

void CMarrunIdler::AddIdlerEventListener(int32_t id, const void* owner, TIdlerEventFunction function)
{
    FindOrAddEntry(id).m_IdlerEventFunctions.Add(owner, std::move(function));
}

void CMarrunIdler::AddEventListener(int32_t id, const void* owner, TEventObjectFunction function)
{
    FindOrAddEntry(id).m_EventObjectFunctions.Add(owner, std::move(function));
}

void CMarrunIdler::RemoveEventListeners(int32_t id, const void* owner)
{
    SListenerEntry* entry = FindEntry(id);
    if (!entry)
        return;
    entry->m_IdlerEventFunctions.RemoveByKey(owner);
    entry->m_EventObjectFunctions.RemoveByKey(owner);
}

CMarrunPlayer* CMarrunIdler::FindLocalPlayer() const
{
    CMarrunPlayerListReadLock lock(m_Application);
    CMarrunPlayers* players = lock.GetPlayers();
    return players ? players->FindById(players->GetLocalPlayerId()) : nullptr;
}

const CMarrunPlayable& CMarrunIdler::GetLocalPlayable() const
{
    // Read under the lock as a whole: the player must not go away between finding it and reading its playable.
    CMarrunPlayerListReadLock lock(m_Application);
    CMarrunPlayers* players = lock.GetPlayers();
    const CMarrunPlayer* player = players ? players->FindById(players->GetLocalPlayerId()) : nullptr;
    if (!player)
        return GetNullPlayable();
    if (player->m_Flags & MARRUN_PLAYER_FLAG_OBSERVER)
        return GetObservedPlayable(*player);
    return GetPlayable(*player);
}

const CMarrunPlayable& CMarrunIdler::GetLocalPlayerPlayable() const
{
    CMarrunPlayerListReadLock lock(m_Application);
    CMarrunPlayers* players = lock.GetPlayers();
    const CMarrunPlayer* player = players ? players->FindById(players->GetLocalPlayerId()) : nullptr;
    if (!player || !player->m_PlayableSource || player->m_PlayableIndex == -1)
        return GetNullPlayable();
    return GetPlayable(*player);
}

bool CMarrunIdler::IsPausedByIdler() const
{
    {
        CMarrunPlayerListReadLock lock(m_Application);
        if (lock.GetPlayers() && lock.GetPlayers()->GetSize() > 1)
            return false;
    }
    if (m_Logic && m_Logic->WantsPause())
        return true;
    return m_Graphics && m_Graphics->WantsPause();
}

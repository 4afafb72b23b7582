#include "source/ingamesavetransferhandler.h"

#include "containers/qel_spin_lock.h"
#include "files/file.h"
#include "files/qel_zip.h"
#include "marrun_application.h"
#include "marrun_command_dispatcher.h"
#include "marrun_connections_handler.h"
#include "marrun_file_transfer.h"
#include "marrun_idler.h"
#include "marrun_players.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_synchronization_manager.h"
#include "qel_launch_flags.h"
#include "qel_net.h"
#include "settings/qel_commandline.h"
#include "source/hotjoincommands.h"
#include "source/multiplayer.h"
#include "thread/qel_task_pool.h"

#include <string>

namespace
{
constexpr int32_t kSaveZipLevel = 7;

// The whole text as a decimal number above 0 that fits 32 bits.
bool ParseChunkSize(const std::string& text, uint32_t& size)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char character : text)
    {
        if (character < '0' || character > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(character - '0');
    }
    if (value == 0 || value > 0xFFFFFFFFull)
        return false;
    size = static_cast<uint32_t>(value);
    return true;
}

// The machine's connection is gone on the host, or its player has been removed.
bool HasMachineLeft(CMarrunSession& session, int32_t machineId)
{
    if (session.GetRole() == EMarrunSessionRole::Host &&
        session.GetConnections().GetMachineConnection(machineId) == NET_CONNECTION_NONE)
        return true;
    CMarrunPlayerListReadLock lock(GetMarrunApplication());
    return !lock.GetPlayers() || !lock.GetPlayers()->FindById(machineId);
}
}  // namespace

uint32_t GetFileChunkSize(const SMarrunFileTransferKey& key)
{
    std::string text;
    const CQelCommandLine* commandLine = GetCommandLine();
    if (!commandLine || !commandLine->GetOptionValue("filechunksize", text))
        return MARRUN_FILE_CHUNK_SIZE;
    uint32_t size = 0;
    if (!ParseChunkSize(text, size))
    {
        MARRUN_MP_ERROR("filechunksize \"%s\" is not a positive number; chunks of %u bytes are used", text.c_str(),
                        MARRUN_FILE_CHUNK_SIZE);
        return MARRUN_FILE_CHUNK_SIZE;
    }
    if (size > NET_MAX_PACKAGE_SIZE || GetSendChunkPackageSize(key, size) > NET_MAX_PACKAGE_SIZE)
    {
        MARRUN_MP_ERROR("filechunksize %u gives packages above %u bytes; chunks of %u bytes are used", size,
                        NET_MAX_PACKAGE_SIZE, MARRUN_FILE_CHUNK_SIZE);
        return MARRUN_FILE_CHUNK_SIZE;
    }
    return size;
}

CMarrunIngameSaveTransferHandler::CMarrunIngameSaveTransferHandler() = default;

CMarrunIngameSaveTransferHandler::~CMarrunIngameSaveTransferHandler()
{
    // The task writes into this handler.
    if (m_SaveTask)
        m_SaveTask->Wait();
    ClearPendingTransfers();
    ReleaseExecution();
}

void CMarrunIngameSaveTransferHandler::QueuePendingTransfer(int32_t machineId)
{
    CQelScopedSpinLock lock(m_ListLock);
    MARRUN_MP_INFO("Queue pending transfer for machine ID: %d", machineId);
    m_Pending.push_back(machineId);
}

bool CMarrunIngameSaveTransferHandler::IsSaveTaskRunning() const
{
    return m_SaveTask && !m_SaveTask->IsDone();
}

void CMarrunIngameSaveTransferHandler::ReleaseExecution()
{
    if (!m_ExecutionHeld)
        return;
    m_HeldExecution.unlock();
    m_HeldExecution = std::unique_lock<std::mutex>();
    m_ExecutionHeld = false;
}

void CMarrunIngameSaveTransferHandler::Update()
{
    bool batchEmpty = false;
    {
        CQelScopedSpinLock lock(m_ListLock);
        if (!m_Pending.empty() && m_Batch.empty())
        {
            m_Batch.swap(m_Pending);
            m_Pending.clear();
        }
        batchEmpty = m_Batch.empty();
    }
    // Read once: the task may finish at any moment, and a finished task has written its save.
    const bool taskRunning = IsSaveTaskRunning();
    if (m_ExecutionHeld && (m_SaveWritten.load() || !taskRunning))
        ReleaseExecution();
    if (!batchEmpty)
    {
        if (m_CycleStarted && !taskRunning)
        {
            m_CycleStarted = false;
            if (m_CurrentTransfer)
            {
                std::lock_guard<std::mutex> execution(GetMarrunSession().GetExecutionMutex());
                StartTransfer();
            }
            else
            {
                FailCycle();
            }
        }
        else if (!m_CycleStarted && !taskRunning && !m_ExecutionHeld)
        {
            StartHotJoinCycle();
        }
    }
    RemoveFinishedTransfers();
}

void CMarrunIngameSaveTransferHandler::StartHotJoinCycle()
{
    CMarrunSession& session = GetMarrunSession();
    CMarrunCommandDispatcher& dispatcher = session.GetDispatcher();
    std::vector<int32_t> batch = GetBatch();
    std::lock_guard<std::mutex> dispatcherLock(dispatcher.GetDispatcherMutex());
    std::unique_lock<std::mutex> execution(session.GetExecutionMutex());
    // Everything waiting for execution runs now, so that the save is the state after it.
    session.ExecuteQueuedCommands(true);
    {
        std::lock_guard<std::mutex> queueLock(dispatcher.GetQueueMutex());
        dispatcher.HoldOutgoingCommands();
        const bool preparationLobby = session.IsPreparationLobby();
        {
            CMarrunPlayerListReadLock playerLock(GetMarrunApplication());
            for (int32_t machineId : batch)
            {
                auto* accept = new CAcceptHotJoinCommand();
                accept->m_Attributes = MARRUN_CONTROL_ALWAYS_ATTRIBUTES;
                accept->m_Receiver = machineId;
                session.PostCommandHoldingQueueMutex(accept);
                auto* lobby = new CSetPreparationLobbyCommand(preparationLobby);
                lobby->m_Receiver = machineId;
                session.PostCommandHoldingQueueMutex(lobby);
                if (const CMarrunPlayers* players = playerLock.GetPlayers())
                {
                    auto* sync = new CSyncPlayersCommand(*players);
                    sync->m_Receiver = machineId;
                    session.PostCommandHoldingQueueMutex(sync);
                }
                session.SyncServerInformation(machineId, false);
            }
        }
        session.PostCommandHoldingQueueMutex(new CSyncOosSettingsCommand(GetOOSCheckSettings()));
        CQelArray<int32_t> ids;
        for (int32_t machineId : batch)
            ids.Add(machineId);
        const CMarrunSynchronizationManagerBase* manager = GetSynchronizationManager();
        const uint32_t tick = manager ? static_cast<uint32_t>(manager->GetTickCount()) : 0;
        const CMarrunIdler* idler = GetCurrentMarrunIdler();
        session.PostCommandHoldingQueueMutex(new CHotJoinSyncCommand(ids, tick, idler && idler->IsPaused()));
        m_SaveWritten.store(false);
        m_CycleStarted = true;
        m_SaveTask = StartLongTask([this]() { CreateSaveForTransfer(); });
        dispatcher.ReleaseHeldCommands();
    }
    dispatcher.DispatchAheadOfExecution(session.GetRole() == EMarrunSessionRole::Host);
    if (m_SaveWritten.load())
        return;
    m_HeldExecution = std::move(execution);
    m_ExecutionHeld = true;
}

void CMarrunIngameSaveTransferHandler::CreateSaveForTransfer()
{
    MARRUN_MP_INFO("Creating savegame for transfer");
    CQelArray<uint8_t> save;
    CMarrunIdler* idler = GetCurrentMarrunIdler();
    CIdlerLogicBase* logic = idler ? idler->GetLogic() : nullptr;
    const bool written = logic && logic->SaveGameToMemory(save);
    m_SaveWritten.store(true);
    if (!written || save.IsEmpty())
    {
        MARRUN_MP_ERROR("Could not write the savegame for transfer");
        return;
    }
    const std::string name = "hotjoin_" + std::to_string(m_SaveCounter++);
    CQelArray<uint8_t> archiveBytes;
    bool zipped = false;
    {
        CMemoryFile source(&save, FILE_MODE_RAW, 0, false);
        CMemoryFile archiveFile(&archiveBytes, FILE_MODE_RAW, 1, false);
        CZipArchive archive(archiveFile);
        zipped =
            archive.AddFile(source, name.c_str(), ZIP_METHOD_DEFLATE, kSaveZipLevel) && archive.WriteCentralDirectory();
    }
    if (!zipped || archiveBytes.IsEmpty())
    {
        MARRUN_MP_ERROR("Could not zip the savegame \"%s\" for transfer", name.c_str());
        return;
    }
    SMarrunFileTransferKey key;
    key.m_FileName = name;
    key.m_Size = static_cast<uint32_t>(archiveBytes.GetSize());
    key.m_Checksum = static_cast<int32_t>(FileTransferChecksum(save.GetData(), static_cast<size_t>(save.GetSize())));
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    CMarrunFileTransfer* transfer = nullptr;
    {
        std::lock_guard<std::recursive_mutex> managerLock(manager.GetMutex());
        transfer = manager.CreateTransfer(key);
        transfer->SetData(archiveBytes.GetData(), static_cast<uint32_t>(archiveBytes.GetSize()));
        if (!transfer->SetupChunks(GetFileChunkSize(key)))
        {
            MARRUN_MP_ERROR("Could not cut the savegame \"%s\" into chunks", name.c_str());
            manager.DestroyTransfer(transfer);
            return;
        }
    }
    transfer->AddProgressCallback([this](int32_t machineId, uint32_t completed, uint32_t total) {
        OnTransferProgress(machineId, completed, total);
    });
    m_CurrentTransfer = transfer;
    SMarrunSaveCreatedData created;
    created.m_SaveSize = static_cast<uint32_t>(save.GetSize());
    created.m_ArchiveSize = key.m_Size;
    if (CMarrunIdler* current = GetCurrentMarrunIdler())
        current->PostIdlerEvent(MARRUN_EVENT_FILE_TRANSFER_SAVE_CREATED, 0, &created);
}

void CMarrunIngameSaveTransferHandler::StartTransfer()
{
    CQelScopedSpinLock lock(m_ListLock);
    CMarrunFileTransfer* transfer = m_CurrentTransfer;
    if (!transfer)
        return;
    const SMarrunFileTransferKey key = transfer->GetKey();
    MARRUN_MP_INFO("Starting: %d pending transfers", static_cast<int32_t>(m_Batch.size()));
    CMarrunSession& session = GetMarrunSession();
    int32_t started = 0;
    for (int32_t machineId : m_Batch)
    {
        // A machine that left meanwhile would be kept as a downloading peer for ever.
        if (HasMachineLeft(session, machineId))
        {
            MARRUN_MP_INFO("Machine ID: %d left before its save transfer started", machineId);
            continue;
        }
        auto* init = new CSavegameTransferInitCommand(key);
        init->m_Attributes = MARRUN_FILE_TRANSFER_ATTRIBUTES;
        init->m_Receiver = machineId;
        session.PostCommand(init);
        transfer->AddDownloadingPeer(machineId);
        ++started;
    }
    m_Batch.clear();
    m_Active.Add(SActiveTransfer{started, transfer});
    m_CurrentTransfer = nullptr;
}

void CMarrunIngameSaveTransferHandler::FailCycle()
{
    std::vector<int32_t> batch;
    {
        CQelScopedSpinLock lock(m_ListLock);
        batch.swap(m_Batch);
    }
    MARRUN_MP_ERROR("No savegame could be made for the hot join of %d machines; they are kicked",
                    static_cast<int32_t>(batch.size()));
    for (int32_t machineId : batch)
        KickPlayer(machineId);
}

void CMarrunIngameSaveTransferHandler::RemoveFinishedTransfers()
{
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    CQelScopedSpinLock lock(m_ListLock);
    for (int32_t index = m_Active.GetSize() - 1; index >= 0; --index)
    {
        CMarrunFileTransfer* transfer = m_Active[index].m_Transfer;
        if (transfer->GetDownloadingPeerCount() > 0)
            continue;
        m_Active[index] = m_Active[m_Active.GetSize() - 1];
        m_Active.EraseAt(m_Active.GetSize() - 1);
        bool stillUsed = false;
        for (const SActiveTransfer& other : m_Active)
            stillUsed = stillUsed || other.m_Transfer == transfer;
        if (stillUsed)
            continue;
        MARRUN_MP_INFO("Destroying transfer due to no downloading peers: %s", transfer->GetKey().m_FileName.c_str());
        manager.DestroyTransfer(transfer);
    }
}

void CMarrunIngameSaveTransferHandler::OnTransferProgress(int32_t machineId, uint32_t completed, uint32_t total)
{
    const float fraction = total == 0 ? 0.0f : static_cast<float>(completed) / static_cast<float>(total);
    {
        CQelScopedSpinLock lock(m_ProgressLock);
        SProgress* entry = nullptr;
        for (SProgress& progress : m_Progress)
            entry = progress.m_MachineId == machineId ? &progress : entry;
        if (!entry)
        {
            m_Progress.Add(SProgress{});
            entry = &m_Progress[m_Progress.GetSize() - 1];
            entry->m_MachineId = machineId;
        }
        entry->m_Fraction = fraction;
    }
    if (GetMarrunSession().GetRole() != EMarrunSessionRole::Host)
        return;
    CMarrunIdler* idler = GetCurrentMarrunIdler();
    if (!idler)
        return;
    if (completed == total)
    {
        int32_t finished = machineId;
        idler->PostIdlerEvent(MARRUN_EVENT_FILE_TRANSFER_FINISHED, 0, &finished);
        return;
    }
    SMarrunTransferProgressData progress;
    progress.m_MachineId = machineId;
    progress.m_Progress = fraction;
    idler->PostIdlerEvent(MARRUN_EVENT_FILE_TRANSFER_PROGRESS, 0, &progress);
}

void CMarrunIngameSaveTransferHandler::ClearPendingTransfers()
{
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    CQelScopedSpinLock lock(m_ListLock);
    MARRUN_MP_INFO("Clearing pending save transfers");
    m_Pending.clear();
    m_Batch.clear();
    if (m_CurrentTransfer)
        manager.DestroyTransfer(m_CurrentTransfer);
    m_CurrentTransfer = nullptr;
    for (const SActiveTransfer& active : m_Active)
        manager.DestroyTransfer(active.m_Transfer);
    m_Active.Clear();
    m_CycleStarted = false;
}

std::vector<int32_t> CMarrunIngameSaveTransferHandler::GetPendingMachines()
{
    CQelScopedSpinLock lock(m_ListLock);
    return m_Pending;
}

std::vector<int32_t> CMarrunIngameSaveTransferHandler::GetBatch()
{
    CQelScopedSpinLock lock(m_ListLock);
    return m_Batch;
}

int32_t CMarrunIngameSaveTransferHandler::GetActiveTransferCount()
{
    CQelScopedSpinLock lock(m_ListLock);
    return m_Active.GetSize();
}

int32_t CMarrunIngameSaveTransferHandler::GetActiveMachineCount(int32_t index)
{
    CQelScopedSpinLock lock(m_ListLock);
    return index >= 0 && index < m_Active.GetSize() ? m_Active[index].m_MachineCount : -1;
}

CMarrunFileTransfer* CMarrunIngameSaveTransferHandler::GetActiveTransfer(int32_t index)
{
    CQelScopedSpinLock lock(m_ListLock);
    return index >= 0 && index < m_Active.GetSize() ? m_Active[index].m_Transfer : nullptr;
}

float CMarrunIngameSaveTransferHandler::GetProgress(int32_t machineId)
{
    CQelScopedSpinLock lock(m_ProgressLock);
    for (const SProgress& progress : m_Progress)
    {
        if (progress.m_MachineId == machineId)
            return progress.m_Fraction;
    }
    return -1.0f;
}

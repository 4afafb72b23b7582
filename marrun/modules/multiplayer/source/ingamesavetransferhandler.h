// The host's share of a hot join: it collects the machines that join, fixes the point of the command stream at
// which they start by putting the hot-join commands at the front of the outgoing queue while nothing else runs,
// writes and zips the game on a task thread, sends the save in chunks and forgets the transfer once nobody
// downloads it.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CMarrunFileTransfer;
class CTask;
struct SMarrunFileTransferKey;

// Idler events of the handler (keyword tokens).
constexpr int32_t MARRUN_EVENT_FILE_TRANSFER_SAVE_CREATED = 10729;
constexpr int32_t MARRUN_EVENT_FILE_TRANSFER_PROGRESS = 10731;
constexpr int32_t MARRUN_EVENT_FILE_TRANSFER_FINISHED = 10732;

// "file_transfer_save_created": the sizes of the save and of its archive.
struct SMarrunSaveCreatedData
{
    uint32_t m_SaveSize = 0;
    uint32_t m_ArchiveSize = 0;
};

// "file_transfer_progress": the machine and the fraction it has; the joining machine also gives the bytes of a
// chunk.
struct SMarrunTransferProgressData
{
    int32_t m_MachineId = 0;
    uint32_t m_ChunkBytes = 0;
    float m_Progress = 0.0f;
};

// "file_transfer_finished" on the joining machine: the sizes of the unpacked save and of the archive.
struct SMarrunTransferFinishedData
{
    uint32_t m_SaveSize = 0;
    uint32_t m_ArchiveSize = 0;
};

// The chunk size of save transfers: the option "filechunksize" when it is a positive decimal number whose chunk
// packages can be sent, else (logged) the file transfer's default.
uint32_t GetFileChunkSize(const SMarrunFileTransferKey& key);

class CMarrunIngameSaveTransferHandler
{
public:
    CMarrunIngameSaveTransferHandler();
    // Waits for a save being written, then clears the pending transfers.
    ~CMarrunIngameSaveTransferHandler();
    CMarrunIngameSaveTransferHandler(const CMarrunIngameSaveTransferHandler&) = delete;
    CMarrunIngameSaveTransferHandler& operator=(const CMarrunIngameSaveTransferHandler&) = delete;

    // Any thread.
    void QueuePendingTransfer(int32_t machineId);
    // Main thread, every frame.
    void Update();
    // The save task's body.
    void CreateSaveForTransfer();
    // Main thread, under the session's execution mutex.
    void StartTransfer();
    // Session thread: a machine acknowledged a chunk.
    void OnTransferProgress(int32_t machineId, uint32_t completed, uint32_t total);
    void ClearPendingTransfers();

    // What the tests look at.
    std::vector<int32_t> GetPendingMachines();
    std::vector<int32_t> GetBatch();
    int32_t GetActiveTransferCount();
    // The machine count of the active entry.
    int32_t GetActiveMachineCount(int32_t index);
    CMarrunFileTransfer* GetActiveTransfer(int32_t index);
    // -1 while the machine has made no progress.
    float GetProgress(int32_t machineId);
    bool IsExecutionHeld() const { return m_ExecutionHeld; }
    bool IsSaveTaskRunning() const;

private:
    struct SActiveTransfer
    {
        int32_t m_MachineCount = 0;
        CMarrunFileTransfer* m_Transfer = nullptr;
    };
    struct SProgress
    {
        int32_t m_MachineId = -1;
        float m_Fraction = 0.0f;
    };

    void StartHotJoinCycle();
    // The cycle's save could not be made: no transfer, and the machines that wait with their execution off are
    // kicked (the kick runs while execution is off).
    void FailCycle();
    void ReleaseExecution();
    void RemoveFinishedTransfers();

    CQelPtr<CTask> m_SaveTask;
    std::atomic<uint32_t> m_ListLock{0};
    std::atomic<uint32_t> m_ProgressLock{0};
    std::vector<int32_t> m_Pending;
    std::vector<int32_t> m_Batch;
    CQelArray<SActiveTransfer> m_Active;
    // Written by the save task, read by the main thread once the task has finished.
    CMarrunFileTransfer* m_CurrentTransfer = nullptr;
    CQelArray<SProgress> m_Progress;
    uint32_t m_SaveCounter = 0;
    // The batch's save task has been started and its result not yet taken.
    bool m_CycleStarted = false;
    // Command execution stays held from the hot-join step until the save task has the game written: a command run
    // in between would be in the save and be replayed on top of it by the joining machines.
    std::unique_lock<std::mutex> m_HeldExecution;
    bool m_ExecutionHeld = false;
    std::atomic<bool> m_SaveWritten{false};
};

// Moving a file held in memory (the zipped save of a hot join) from the host to other machines in checksummed chunks
// over five asynchronous commands: the receiver asks for the chunk table and then for chunks, at most five at a time,
// and acknowledges each chunk it stored.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "marrun_command.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

constexpr uint32_t MARRUN_FILE_CHUNK_SIZE = 32000;
constexpr int32_t MARRUN_MAX_CHUNKS_IN_FLIGHT = 5;
// A chunk asked for and not answered in this time is asked for again.
constexpr double MARRUN_CHUNK_RETRY_SECONDS = 5.0;
// A transfer that gets nothing for this long fails.
constexpr double MARRUN_TRANSFER_STALL_SECONDS = 60.0;

struct SMarrunFileTransferKey
{
    std::string m_FileName;
    uint32_t m_Size = 0;
    int32_t m_Checksum = -1;

    bool operator==(const SMarrunFileTransferKey& other) const
    {
        return m_FileName == other.m_FileName && m_Size == other.m_Size && m_Checksum == other.m_Checksum;
    }
    void Write(CWriter& writer) const;
    // True when the key was one of the key's fields.
    bool ReadField(CReader& reader, int32_t key, bool& good);
};

// Two running sums (a of the bytes, b of a), each kept at or below 65535; (a << 16) | b. "abc" gives 0x0126024A.
uint32_t FileTransferChecksum(const uint8_t* bytes, size_t length);

using TFileTransferProgress = std::function<void(int32_t machineId, uint32_t completed, uint32_t total)>;

class CMarrunSession;

class CMarrunFileTransfer
{
public:
    // The session posts the transfer's commands.
    CMarrunFileTransfer(CMarrunSession& session, const SMarrunFileTransferKey& key);
    CMarrunFileTransfer(const CMarrunFileTransfer&) = delete;
    CMarrunFileTransfer& operator=(const CMarrunFileTransfer&) = delete;

    // Sender: the file's bytes, then the chunk table. False (logged) for a chunk size of 0, one whose chunk packages
    // would be too large to send, or no data.
    void SetData(const uint8_t* bytes, uint32_t count);
    bool SetupChunks(uint32_t chunkSize);
    // Posts the chunk to the machine; an index outside the table is refused.
    void SendChunk(int32_t machineId, int32_t index);

    // Receiver.
    void RequestStart();
    // False (logged, the transfer failed) for a table that does not add up to the key's size, or a key size the
    // receiver does not take.
    bool SetupChunkInfos(const CQelArray<int32_t>& checksums, const CQelArray<uint32_t>& sizes);
    bool AddChunk(int32_t senderMachineId, int32_t index, const uint8_t* bytes, uint32_t count);
    // Asks again for chunks unanswered too long, then for one more chunk while fewer than five are in flight; a
    // transfer without any answer for too long fails. The caller holds the transfer's mutex.
    void RequestNextChunk();
    int32_t TakeNextNeededChunk();

    void AddDownloadingPeer(int32_t machineId);
    void RemoveDownloadingPeer(int32_t machineId);
    int32_t GetDownloadingPeerCount();
    bool HasDownloadingPeer(int32_t machineId);
    // The caller holds the mutex.
    void OnChunkCompleted(int32_t machineId, int32_t index, uint32_t completed, uint32_t total);
    void OnChunkCompletedLocking(int32_t machineId, int32_t index, uint32_t completed, uint32_t total);
    // Refused (false, logged) without a function.
    bool AddProgressCallback(TFileTransferProgress callback);
    void CallProgressCallbacks(int32_t machineId, uint32_t completed, uint32_t total);

    const SMarrunFileTransferKey& GetKey() const { return m_Key; }
    std::recursive_mutex& GetMutex() { return m_Mutex; }
    // Under the mutex.
    int32_t GetChunkCount() const { return m_ChunkSizes.GetSize(); }
    int32_t GetCompletedCount() const { return m_Completed.GetSize(); }
    int32_t GetInFlightCount() const { return m_InFlight.GetSize(); }
    const CQelArray<int32_t>& GetChunkChecksums() const { return m_ChunkChecksums; }
    const CQelArray<uint32_t>& GetChunkSizes() const { return m_ChunkSizes; }
    const CQelArray<uint8_t>& GetData() const { return m_Data; }
    // Every chunk arrived and the whole file gives the key's checksum.
    bool IsComplete() const { return m_Complete; }
    bool HasFailed() const { return m_Failed; }
    // For tests and slow links.
    void SetTimeouts(double retrySeconds, double stallSeconds);
    // Off when the key's checksum covers something else than the bytes sent (a hot-join key names the save inside
    // the archive, which the receiver checks once it has unpacked it); the chunks are checked either way.
    void SetWholeFileCheck(bool check);

private:
    void Fail(const char* reason);
    void PostChunkRequest(int32_t index);
    void CheckWhole();

    CQelCallbackList<void(int32_t, uint32_t, uint32_t)> m_ProgressCallbacks;
    std::recursive_mutex m_Mutex;
    CQelArray<uint32_t> m_ChunkOffsets;
    CQelArray<int32_t> m_ChunkChecksums;
    CQelArray<uint32_t> m_ChunkSizes;
    CQelArray<int32_t> m_Needed;
    CQelArray<int32_t> m_InFlight;
    // When each in-flight chunk was asked for, seconds.
    CQelArray<double> m_InFlightSince;
    CQelArray<int32_t> m_Completed;
    CQelArray<int32_t> m_DownloadingPeers;
    struct SDownloadingPeer
    {
        int32_t m_MachineId;
        int64_t m_StartNanoseconds;
    };
    CQelArray<SDownloadingPeer> m_DownloadingPeerRecords;
    CQelArray<uint8_t> m_Data;
    SMarrunFileTransferKey m_Key;
    CMarrunSession& m_Session;
    double m_LastProgress = 0.0;
    double m_MetasRequestedAt = 0.0;
    double m_RetrySeconds = MARRUN_CHUNK_RETRY_SECONDS;
    double m_StallSeconds = MARRUN_TRANSFER_STALL_SECONDS;
    bool m_Complete = false;
    bool m_Failed = false;
    bool m_WholeFileCheck = true;
};

class CMarrunFileTransferManager
{
public:
    explicit CMarrunFileTransferManager(CMarrunSession& session) : m_Session(session) {}
    ~CMarrunFileTransferManager();
    CMarrunFileTransferManager(const CMarrunFileTransferManager&) = delete;
    CMarrunFileTransferManager& operator=(const CMarrunFileTransferManager&) = delete;

    CMarrunFileTransfer* CreateTransfer(const SMarrunFileTransferKey& key);
    bool DestroyTransfer(CMarrunFileTransfer* transfer);
    // The caller holds the mutex.
    int32_t FindTransfer(const SMarrunFileTransferKey& key) const;
    CMarrunFileTransfer* GetTransferAt(int32_t index) const { return m_Transfers[index]; }
    void RemoveDownloadingPeerEverywhere(int32_t machineId);
    void RequestNextChunksForAll();
    std::recursive_mutex& GetMutex() { return m_Mutex; }
    int32_t GetTransferCount();

private:
    CMarrunSession& m_Session;
    std::recursive_mutex m_Mutex;
    CQelArray<CMarrunFileTransfer*> m_Transfers;
};

// The session's manager: the one of the session whose thread calls, else the program's.
CMarrunFileTransferManager& GetFileTransferManager();

// The five transfer commands ------------------------------------------------------------------------------------------

constexpr uint8_t MARRUN_FILE_TRANSFER_ATTRIBUTES = 15;

template <typename TCommand, int32_t TType>
class CMarrunFiletransferCommandHelper : public CMarrunCommandHelper<TCommand, TType>
{
public:
    CMarrunFiletransferCommandHelper() : CMarrunCommandHelper<TCommand, TType>(MARRUN_FILE_TRANSFER_ATTRIBUTES) {}

    bool IsValid(std::string* reason) const override { return true; }
    void WriteFields(CWriter& writer) const override
    {
        m_Key.Write(writer);
        static_cast<const TCommand*>(this)->WriteOwnFields(writer);
    }
    bool ReadField(CReader& reader, int32_t key) override
    {
        bool good = true;
        if (m_Key.ReadField(reader, key, good))
            return good;
        return static_cast<TCommand*>(this)->ReadOwnField(reader, key);
    }

    SMarrunFileTransferKey m_Key;
};

class CMarrunFileTransferRequestChunkMetasCommand
    : public CMarrunFiletransferCommandHelper<CMarrunFileTransferRequestChunkMetasCommand, 10940>
{
public:
    void Execute() override;
    void WriteOwnFields(CWriter& writer) const {}
    bool ReadOwnField(CReader& reader, int32_t key);
};

class CMarrunFileTransferSendChunkMetasCommand
    : public CMarrunFiletransferCommandHelper<CMarrunFileTransferSendChunkMetasCommand, 10941>
{
public:
    void Execute() override;
    void WriteOwnFields(CWriter& writer) const;
    bool ReadOwnField(CReader& reader, int32_t key);

    CQelArray<int32_t> m_Checksums;
    CQelArray<uint32_t> m_Sizes;
    int32_t m_MachineId = 0;
};

class CMarrunFileTransferRequestChunkCommand
    : public CMarrunFiletransferCommandHelper<CMarrunFileTransferRequestChunkCommand, 10943>
{
public:
    void Execute() override;
    void WriteOwnFields(CWriter& writer) const;
    bool ReadOwnField(CReader& reader, int32_t key);

    int32_t m_ChunkId = -1;
};

class CMarrunFileTransferSendChunkCommand
    : public CMarrunFiletransferCommandHelper<CMarrunFileTransferSendChunkCommand, 10944>
{
public:
    void Execute() override;
    void WriteOwnFields(CWriter& writer) const;
    bool ReadOwnField(CReader& reader, int32_t key);

    int32_t m_ChunkId = -1;
    CQelArray<uint8_t> m_Data;
};

class CMarrunFileTransferChunkReceivedCommand
    : public CMarrunFiletransferCommandHelper<CMarrunFileTransferChunkReceivedCommand, 10945>
{
public:
    void Execute() override;
    void WriteOwnFields(CWriter& writer) const;
    bool ReadOwnField(CReader& reader, int32_t key);

    int32_t m_MachineId = 0;
    int32_t m_ChunkId = -1;
    uint32_t m_ChunksCompleted = 0;
    uint32_t m_ChunksTotal = 0;
};

// The size of the package that carries a chunk of the size for the key.
uint32_t GetSendChunkPackageSize(const SMarrunFileTransferKey& key, uint32_t chunkSize);

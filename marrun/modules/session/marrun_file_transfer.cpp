#include "marrun_file_transfer.h"

#include "files/file.h"
#include "marrun_save_format.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "marrun_telemetry.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_time.h"
#include "qel_net.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kTokenMachineId = 22;
constexpr int32_t kTokenSize = 47;
constexpr int32_t kTokenChecksum = 377;
constexpr int32_t kTokenFileName = 950;
constexpr int32_t kTokenChecksums = 10946;
constexpr int32_t kTokenSizes = 10947;
constexpr int32_t kTokenChunkId = 10949;
constexpr int32_t kTokenChunksCompleted = 10950;
constexpr int32_t kTokenChunksTotal = 10951;

const SMarrunCommandRegistrar<CMarrunFileTransferRequestChunkMetasCommand> s_RequestChunkMetas;
const SMarrunCommandRegistrar<CMarrunFileTransferSendChunkMetasCommand> s_SendChunkMetas;
const SMarrunCommandRegistrar<CMarrunFileTransferRequestChunkCommand> s_RequestChunk;
const SMarrunCommandRegistrar<CMarrunFileTransferSendChunkCommand> s_SendChunk;
const SMarrunCommandRegistrar<CMarrunFileTransferChunkReceivedCommand> s_ChunkReceived;

// Bytes after which both sums are reduced: b stays far below 2^64 within a block.
constexpr size_t kChecksumBlock = 1u << 20;

double NowSeconds()
{
    return static_cast<double>(PlatformMonotonicNanoseconds()) / 1e9;
}

bool Contains(const CQelArray<int32_t>& values, int32_t value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Finds the transfer of a command's key under the manager's mutex and runs the action on it under its own.
template <typename TAction>
bool WithTransfer(const SMarrunFileTransferKey& key, TAction action)
{
    CMarrunFileTransferManager& manager = GetFileTransferManager();
    std::lock_guard<std::recursive_mutex> managerLock(manager.GetMutex());
    const int32_t index = manager.FindTransfer(key);
    if (index < 0)
        return false;
    CMarrunFileTransfer* transfer = manager.GetTransferAt(index);
    std::lock_guard<std::recursive_mutex> transferLock(transfer->GetMutex());
    action(*transfer);
    return true;
}
}  // namespace

// Key and checksum ----------------------------------------------------------------------------------------------------

void SMarrunFileTransferKey::Write(CWriter& writer) const
{
    WriteCommandString(writer, kTokenFileName, m_FileName);
    WriteCommandUnsigned(writer, kTokenSize, m_Size);
    WriteCommandInt(writer, kTokenChecksum, m_Checksum);
}

bool SMarrunFileTransferKey::ReadField(CReader& reader, int32_t key, bool& good)
{
    switch (key)
    {
    case kTokenFileName: good = reader.GetStringValue(m_FileName); return true;
    case kTokenSize: good = reader.GetUnsignedValue(m_Size); return true;
    case kTokenChecksum: good = reader.GetIntValue(m_Checksum); return true;
    default: return false;
    }
}

uint32_t FileTransferChecksum(const uint8_t* bytes, size_t length)
{
    if (!bytes && length > 0)
    {
        MARRUN_MP_ERROR("Calculating checksum for null data");
        length = 0;
    }
    // Each step keeps a and b at or below 65535 by one subtraction of 65535, so a sum that is not 0 ends as its
    // remainder modulo 65535 with 65535 in place of 0, and a sum stays 0 only while every byte was 0. The sums are
    // therefore taken in blocks and reduced once per block.
    uint64_t a = 0;
    uint64_t b = 0;
    bool anyByte = false;
    while (length > 0)
    {
        const size_t block = length < kChecksumBlock ? length : kChecksumBlock;
        for (size_t index = 0; index < block; ++index)
        {
            a += bytes[index];
            b += a;
        }
        anyByte = anyByte || a != 0;
        a %= 65535;
        b %= 65535;
        bytes += block;
        length -= block;
    }
    if (!anyByte)
        return 0;
    const uint32_t sumA = a == 0 ? 65535u : static_cast<uint32_t>(a);
    const uint32_t sumB = b == 0 ? 65535u : static_cast<uint32_t>(b);
    return (sumA << 16) | sumB;
}

uint32_t GetSendChunkPackageSize(const SMarrunFileTransferKey& key, uint32_t chunkSize)
{
    CMarrunFileTransferSendChunkCommand command;
    command.m_Key = key;
    command.m_ChunkId = 0;
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    return static_cast<uint32_t>(bytes.GetSize()) + chunkSize;
}

// Transfers -----------------------------------------------------------------------------------------------------------

CMarrunFileTransfer::CMarrunFileTransfer(CMarrunSession& session, const SMarrunFileTransferKey& key)
    : m_Key(key), m_Session(session), m_LastProgress(NowSeconds())
{
}

void CMarrunFileTransfer::SetData(const uint8_t* bytes, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_Data.Assign(static_cast<int32_t>(count), bytes);
}

bool CMarrunFileTransfer::SetupChunks(uint32_t chunkSize)
{
    MARRUN_MP_INFO("Setup chunk infos for file transfer with chunk size: %u", chunkSize);
    if (chunkSize == 0)
    {
        MARRUN_MP_ERROR("Invalid chunk size for file transfer");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (m_Data.IsEmpty())
    {
        MARRUN_MP_ERROR("No data for file transfer");
        return false;
    }
    // Such chunks could never be sent: the transport takes no larger package, and the receiver would wait forever.
    const uint32_t packageSize = GetSendChunkPackageSize(m_Key, chunkSize);
    if (chunkSize > NET_MAX_PACKAGE_SIZE || packageSize > NET_MAX_PACKAGE_SIZE)
    {
        MARRUN_MP_ERROR("Chunk size %u gives packages larger than %u bytes", chunkSize, NET_MAX_PACKAGE_SIZE);
        return false;
    }
    m_ChunkOffsets.Clear();
    m_ChunkChecksums.Clear();
    m_ChunkSizes.Clear();
    m_Completed.Clear();
    m_Needed.Clear();
    const uint32_t size = static_cast<uint32_t>(m_Data.GetSize());
    for (uint32_t offset = 0; offset < size; offset += chunkSize)
    {
        const uint32_t count = size - offset < chunkSize ? size - offset : chunkSize;
        m_Completed.Add(m_ChunkSizes.GetSize());
        m_ChunkOffsets.Add(offset);
        m_ChunkSizes.Add(count);
        m_ChunkChecksums.Add(static_cast<int32_t>(FileTransferChecksum(m_Data.GetData() + offset, count)));
    }
    m_Complete = true;
    return true;
}

void CMarrunFileTransfer::SendChunk(int32_t machineId, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    MARRUN_MP_SPAM("Sending chunk with machine ID: %d chunk ID: %d", machineId, index);
    // The index comes from the asking machine.
    if (index < 0 || index >= m_ChunkSizes.GetSize())
    {
        MARRUN_MP_ERROR("Invalid chunk id: %d number of chunk sizes: %d", index, m_ChunkSizes.GetSize());
        return;
    }
    if (!Contains(m_Completed, index))
        MARRUN_MP_ERROR("Sending completed chunk in file transfer for machine ID: %d", machineId);
    MARRUN_MP_SPAM("Post CMarrunFileTransferSendChunkCommand");
    auto* command = new CMarrunFileTransferSendChunkCommand();
    command->m_Receiver = machineId;
    command->m_Key = m_Key;
    command->m_ChunkId = index;
    command->m_Data.Assign(static_cast<int32_t>(m_ChunkSizes[index]), m_Data.GetData() + m_ChunkOffsets[index]);
    m_Session.PostCommand(command);
}

void CMarrunFileTransfer::RequestStart()
{
    MARRUN_MP_INFO("Requesting to start file transfer for machine ID: %d", MARRUN_MACHINE_SERVER);
    MARRUN_MP_SPAM("Post CMarrunFileTransferRequestChunkMetasCommand");
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_LastProgress = NowSeconds();
        m_MetasRequestedAt = m_LastProgress;
    }
    auto* command = new CMarrunFileTransferRequestChunkMetasCommand();
    command->m_Key = m_Key;
    command->m_Receiver = MARRUN_MACHINE_SERVER;
    m_Session.PostCommand(command);
}

bool CMarrunFileTransfer::SetupChunkInfos(const CQelArray<int32_t>& checksums, const CQelArray<uint32_t>& sizes)
{
    MARRUN_MP_INFO("Setup multiple chunk infos for file transfer");
    if (m_Key.m_Size == 0)
    {
        MARRUN_MP_ERROR("Invalid file size for file transfer");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // The buffer is sized from the key, which comes from the host: no larger than a save may be.
    if (m_Key.m_Size > SAVE_MAX_ENTRY_SIZE)
    {
        MARRUN_MP_ERROR("File size %u of file transfer \"%s\" is larger than a save may be", m_Key.m_Size,
                        m_Key.m_FileName.c_str());
        Fail("the file is too large");
        return false;
    }
    int32_t count = checksums.GetSize();
    if (checksums.GetSize() != sizes.GetSize())
    {
        MARRUN_MP_ERROR("Chunk checksum/size array mismatch for file transfer");
        count = std::min(checksums.GetSize(), sizes.GetSize());
    }
    uint64_t total = 0;
    bool emptyChunk = false;
    for (int32_t index = 0; index < count; ++index)
    {
        total += sizes[index];
        emptyChunk = emptyChunk || sizes[index] == 0;
    }
    // Chunks that do not cover the file exactly would write outside the buffer or leave part of it unfilled.
    if (total != m_Key.m_Size || emptyChunk)
    {
        MARRUN_MP_ERROR("File offset doesn't match file size in file transfer");
        Fail("its chunk table does not add up to the file's size");
        return false;
    }
    const int32_t oldSize = m_Data.GetSize();
    m_Data.Resize(static_cast<int32_t>(m_Key.m_Size));
    if (m_Data.GetSize() > oldSize)
        std::memset(m_Data.GetData() + oldSize, 0, static_cast<size_t>(m_Data.GetSize() - oldSize));
    m_ChunkOffsets.Clear();
    m_ChunkChecksums.Clear();
    m_ChunkSizes.Clear();
    m_Needed.Clear();
    m_InFlight.Clear();
    m_InFlightSince.Clear();
    m_Completed.Clear();
    uint32_t offset = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        m_ChunkOffsets.Add(offset);
        m_ChunkSizes.Add(sizes[index]);
        m_ChunkChecksums.Add(checksums[index]);
        const uint32_t present = FileTransferChecksum(m_Data.GetData() + offset, sizes[index]);
        if (static_cast<int32_t>(present) == checksums[index])
            m_Completed.Add(index);
        else
            m_Needed.Add(index);
        offset += sizes[index];
    }
    m_LastProgress = NowSeconds();
    if (m_Completed.GetSize() == count)
        CheckWhole();
    return true;
}

bool CMarrunFileTransfer::AddChunk(int32_t senderMachineId, int32_t index, const uint8_t* bytes, uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    MARRUN_MP_SPAM("Adding chunk with machine ID: %d chunk ID: %d chunk size: %u", senderMachineId, index, count);
    if (index < 0 || index >= m_ChunkSizes.GetSize())
    {
        MARRUN_MP_ERROR("Invalid chunk id: %d number of chunk sizes: %d", index, m_ChunkSizes.GetSize());
        return false;
    }
    if (senderMachineId != MARRUN_MACHINE_SERVER)
    {
        MARRUN_MP_ERROR("Adding chunk (%d) from machine id different from host: %d", index, senderMachineId);
        return false;
    }
    for (int32_t slot = m_InFlight.GetSize() - 1; slot >= 0; --slot)
    {
        if (m_InFlight[slot] != index)
            continue;
        m_InFlight.EraseAt(slot);
        m_InFlightSince.EraseAt(slot);
    }
    m_LastProgress = NowSeconds();
    bool result = true;
    const uint32_t checksum = FileTransferChecksum(bytes, count);
    if (static_cast<int32_t>(checksum) != m_ChunkChecksums[index])
    {
        MARRUN_MP_ERROR("Chunk checksum: %u different from expected checksum: %u", checksum,
                        static_cast<uint32_t>(m_ChunkChecksums[index]));
        if (!Contains(m_Completed, index) && !Contains(m_Needed, index))
            m_Needed.Add(index);
        result = false;
    }
    else
    {
        if (Contains(m_Completed, index))
        {
            MARRUN_MP_ERROR("Chunk: %d already completed when adding chunk for machine ID: %d", index,
                            MARRUN_MACHINE_SERVER);
            return true;
        }
        if (count != m_ChunkSizes[index])
            MARRUN_MP_ERROR("Chunk data/info size mismatch when adding chunk for: %d", MARRUN_MACHINE_SERVER);
        std::memcpy(m_Data.GetData() + m_ChunkOffsets[index], bytes, std::min(count, m_ChunkSizes[index]));
        m_Completed.Add(index);
        const uint32_t completed = static_cast<uint32_t>(m_Completed.GetSize());
        const uint32_t total = static_cast<uint32_t>(m_ChunkSizes.GetSize());
        MARRUN_MP_SPAM("Post CMarrunFileTransferChunkReceivedCommand");
        const int32_t localMachine = static_cast<int32_t>(m_Session.GetMachineId());
        OnChunkCompleted(localMachine, index, completed, total);
        auto* command = new CMarrunFileTransferChunkReceivedCommand();
        command->m_Key = m_Key;
        command->m_MachineId = localMachine;
        command->m_ChunkId = index;
        command->m_ChunksCompleted = completed;
        command->m_ChunksTotal = total;
        command->m_Receiver = MARRUN_MACHINE_SERVER;
        m_Session.PostCommand(command);
        if (completed == total)
            CheckWhole();
    }
    RequestNextChunk();
    return result;
}

void CMarrunFileTransfer::PostChunkRequest(int32_t index)
{
    MARRUN_MP_SPAM("Post CMarrunFileTransferRequestChunkCommand");
    auto* command = new CMarrunFileTransferRequestChunkCommand();
    command->m_Key = m_Key;
    command->m_ChunkId = index;
    command->m_Receiver = MARRUN_MACHINE_SERVER;
    m_Session.PostCommand(command);
}

void CMarrunFileTransfer::RequestNextChunk()
{
    if (m_Failed || m_Complete || m_MetasRequestedAt == 0.0)
        return;
    const double now = NowSeconds();
    if (now - m_LastProgress > m_StallSeconds)
    {
        Fail("nothing arrived from the host in time");
        return;
    }
    if (m_ChunkSizes.IsEmpty())
    {
        // The table was asked for and has not come: ask again.
        if (now - m_MetasRequestedAt > m_RetrySeconds)
        {
            m_MetasRequestedAt = now;
            MARRUN_MP_SPAM("Post CMarrunFileTransferRequestChunkMetasCommand");
            auto* command = new CMarrunFileTransferRequestChunkMetasCommand();
            command->m_Key = m_Key;
            command->m_Receiver = MARRUN_MACHINE_SERVER;
            m_Session.PostCommand(command);
        }
        return;
    }
    for (int32_t slot = 0; slot < m_InFlight.GetSize(); ++slot)
    {
        if (now - m_InFlightSince[slot] <= m_RetrySeconds)
            continue;
        MARRUN_MP_INFO("Asking again for chunk %d of file transfer \"%s\"", m_InFlight[slot], m_Key.m_FileName.c_str());
        m_InFlightSince[slot] = now;
        PostChunkRequest(m_InFlight[slot]);
    }
    if (m_Needed.IsEmpty() || m_InFlight.GetSize() >= MARRUN_MAX_CHUNKS_IN_FLIGHT)
        return;
    const int32_t index = TakeNextNeededChunk();
    m_InFlight.Add(index);
    m_InFlightSince.Add(now);
    PostChunkRequest(index);
}

int32_t CMarrunFileTransfer::TakeNextNeededChunk()
{
    if (m_Needed.IsEmpty())
        return -1;
    const int32_t index = m_Needed[m_Needed.GetSize() - 1];
    m_Needed.EraseAt(m_Needed.GetSize() - 1);
    MARRUN_MP_SPAM("Popping next chunk to request: %d", index);
    return index;
}

void CMarrunFileTransfer::CheckWhole()
{
    if (!m_WholeFileCheck)
    {
        m_Complete = true;
        return;
    }
    const uint32_t checksum = FileTransferChecksum(m_Data.GetData(), static_cast<size_t>(m_Data.GetSize()));
    if (static_cast<int32_t>(checksum) != m_Key.m_Checksum)
    {
        MARRUN_MP_ERROR("File transfer \"%s\": the whole file's checksum %u differs from the expected %u",
                        m_Key.m_FileName.c_str(), checksum, static_cast<uint32_t>(m_Key.m_Checksum));
        Fail("the file arrived damaged");
        return;
    }
    m_Complete = true;
}

void CMarrunFileTransfer::Fail(const char* reason)
{
    if (m_Failed)
        return;
    m_Failed = true;
    MARRUN_MP_ERROR("File transfer \"%s\" failed: %s", m_Key.m_FileName.c_str(), reason);
}

void CMarrunFileTransfer::SetTimeouts(double retrySeconds, double stallSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_RetrySeconds = retrySeconds;
    m_StallSeconds = stallSeconds;
}

void CMarrunFileTransfer::SetWholeFileCheck(bool check)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_WholeFileCheck = check;
}

void CMarrunFileTransfer::AddDownloadingPeer(int32_t machineId)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_DownloadingPeers.Add(machineId);
    m_DownloadingPeerRecords.Add(SDownloadingPeer{machineId, PlatformMonotonicNanoseconds()});
}

void CMarrunFileTransfer::RemoveDownloadingPeer(int32_t machineId)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    if (!Contains(m_DownloadingPeers, machineId))
        return;
    MARRUN_MP_INFO("Removing downloading peer with machine ID: %d", machineId);
    for (int32_t index = m_DownloadingPeers.GetSize() - 1; index >= 0; --index)
    {
        if (m_DownloadingPeers[index] != machineId)
            continue;
        m_DownloadingPeers[index] = m_DownloadingPeers[m_DownloadingPeers.GetSize() - 1];
        m_DownloadingPeers.EraseAt(m_DownloadingPeers.GetSize() - 1);
    }
    for (int32_t index = m_DownloadingPeerRecords.GetSize() - 1; index >= 0; --index)
    {
        if (m_DownloadingPeerRecords[index].m_MachineId != machineId)
            continue;
        m_DownloadingPeerRecords[index] = m_DownloadingPeerRecords[m_DownloadingPeerRecords.GetSize() - 1];
        m_DownloadingPeerRecords.EraseAt(m_DownloadingPeerRecords.GetSize() - 1);
    }
}

int32_t CMarrunFileTransfer::GetDownloadingPeerCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_DownloadingPeers.GetSize();
}

bool CMarrunFileTransfer::HasDownloadingPeer(int32_t machineId)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return Contains(m_DownloadingPeers, machineId);
}

void CMarrunFileTransfer::OnChunkCompleted(int32_t machineId, int32_t index, uint32_t completed, uint32_t total)
{
    MARRUN_MP_SPAM("Machine (%d) completed chunk -  chunk ID: %d chunks completed: %u chunks total: %u", machineId,
                   index, completed, total);
    if (index < 0)
        return;
    if (completed == total)
    {
        for (const SDownloadingPeer& record : m_DownloadingPeerRecords)
        {
            if (record.m_MachineId != machineId)
                continue;
            const double seconds =
                static_cast<double>(PlatformMonotonicNanoseconds() - record.m_StartNanoseconds) / 1e9;
            SendSaveTransferTelemetry(m_Session.GetServerIdText(), machineId, m_Key.m_Size, seconds);
            RemoveDownloadingPeer(machineId);
            break;
        }
    }
    MARRUN_MP_SPAM("Calling progress callback");
    CallProgressCallbacks(machineId, completed, total);
}

void CMarrunFileTransfer::OnChunkCompletedLocking(int32_t machineId, int32_t index, uint32_t completed, uint32_t total)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    OnChunkCompleted(machineId, index, completed, total);
}

bool CMarrunFileTransfer::AddProgressCallback(TFileTransferProgress callback)
{
    if (!callback)
    {
        MARRUN_MP_ERROR("A file-transfer progress callback without a function is refused");
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_ProgressCallbacks.Add(nullptr, std::move(callback));
    return true;
}

void CMarrunFileTransfer::CallProgressCallbacks(int32_t machineId, uint32_t completed, uint32_t total)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    m_ProgressCallbacks.InvokeAll(machineId, completed, total);
}

// The manager ---------------------------------------------------------------------------------------------------------

CMarrunFileTransferManager::~CMarrunFileTransferManager()
{
    for (CMarrunFileTransfer* transfer : m_Transfers)
        delete transfer;
}

CMarrunFileTransfer* CMarrunFileTransferManager::CreateTransfer(const SMarrunFileTransferKey& key)
{
    MARRUN_MP_INFO("Creating new file transfer: %s", key.m_FileName.c_str());
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    const int32_t index = FindTransfer(key);
    if (index >= 0)
        return m_Transfers[index];
    CMarrunFileTransfer* transfer = new CMarrunFileTransfer(m_Session, key);
    m_Transfers.Add(transfer);
    return transfer;
}

bool CMarrunFileTransferManager::DestroyTransfer(CMarrunFileTransfer* transfer)
{
    if (!transfer)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (int32_t index = 0; index < m_Transfers.GetSize(); ++index)
    {
        if (m_Transfers[index] != transfer)
            continue;
        MARRUN_MP_INFO("Destroying file transfer: %s", transfer->GetKey().m_FileName.c_str());
        m_Transfers[index] = m_Transfers[m_Transfers.GetSize() - 1];
        m_Transfers.EraseAt(m_Transfers.GetSize() - 1);
        delete transfer;
        return true;
    }
    return false;
}

int32_t CMarrunFileTransferManager::FindTransfer(const SMarrunFileTransferKey& key) const
{
    for (int32_t index = 0; index < m_Transfers.GetSize(); ++index)
    {
        if (m_Transfers[index]->GetKey() == key)
            return index;
    }
    return -1;
}

void CMarrunFileTransferManager::RemoveDownloadingPeerEverywhere(int32_t machineId)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (CMarrunFileTransfer* transfer : m_Transfers)
        transfer->RemoveDownloadingPeer(machineId);
}

void CMarrunFileTransferManager::RequestNextChunksForAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (CMarrunFileTransfer* transfer : m_Transfers)
    {
        std::lock_guard<std::recursive_mutex> transferLock(transfer->GetMutex());
        transfer->RequestNextChunk();
    }
}

int32_t CMarrunFileTransferManager::GetTransferCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    return m_Transfers.GetSize();
}

CMarrunFileTransferManager& GetFileTransferManager()
{
    return GetMarrunSession().GetFileTransferManager();
}

// Commands ------------------------------------------------------------------------------------------------------------

bool CMarrunFileTransferRequestChunkMetasCommand::ReadOwnField(CReader& reader, int32_t key)
{
    reader.ReportUnexpectedToken();
    return false;
}

void CMarrunFileTransferRequestChunkMetasCommand::Execute()
{
    MARRUN_MP_SPAM("Execute CMarrunFileTransferRequestChunkMetasCommand");
    MARRUN_MP_INFO("Requesting chunk metas from machine ID: %d to machine ID: %d", m_Sender, m_Receiver);
    const bool found = WithTransfer(m_Key, [this](CMarrunFileTransfer& transfer) {
        MARRUN_MP_SPAM("Post CMarrunFileTransferSendChunkMetasCommand");
        auto* command = new CMarrunFileTransferSendChunkMetasCommand();
        command->m_Receiver = m_Sender;
        command->m_MachineId = m_Sender;
        command->m_Key = m_Key;
        command->m_Checksums = transfer.GetChunkChecksums();
        command->m_Sizes = transfer.GetChunkSizes();
        GetMarrunSession().PostCommand(command);
    });
    if (!found)
        MARRUN_MP_ERROR("No file transfer found in request chunk metas command from machine ID: %d to machine ID: %d",
                        m_Sender, m_Receiver);
}

void CMarrunFileTransferSendChunkMetasCommand::WriteOwnFields(CWriter& writer) const
{
    writer.WriteIntList(kTokenChecksums, m_Checksums);
    writer.WriteUnsignedList(kTokenSizes, m_Sizes);
    WriteCommandInt(writer, kTokenMachineId, m_MachineId);
}

bool CMarrunFileTransferSendChunkMetasCommand::ReadOwnField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenChecksums: return reader.ReadIntList(m_Checksums);
    case kTokenSizes: return reader.ReadUnsignedList(m_Sizes);
    case kTokenMachineId: return reader.GetIntValue(m_MachineId);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CMarrunFileTransferSendChunkMetasCommand::Execute()
{
    MARRUN_MP_SPAM("Execute CMarrunFileTransferSendChunkMetasCommand");
    MARRUN_MP_INFO("Sending chunk metas from machine ID: %d for machine ID: %d", m_Sender, m_MachineId);
    // The chunk table of a transfer comes from the host only.
    if (m_Sender != MARRUN_MACHINE_SERVER)
    {
        MARRUN_MP_ERROR("Chunk metas from machine ID: %d, which is not the host, are refused", m_Sender);
        return;
    }
    const bool found = WithTransfer(m_Key, [this](CMarrunFileTransfer& transfer) {
        transfer.AddDownloadingPeer(m_MachineId);
        transfer.SetupChunkInfos(m_Checksums, m_Sizes);
    });
    if (!found)
        MARRUN_MP_ERROR("No file transfer found in send chunk metas command from machine ID: %d for machine ID: %d",
                        m_Sender, m_MachineId);
}

void CMarrunFileTransferRequestChunkCommand::WriteOwnFields(CWriter& writer) const
{
    WriteCommandInt(writer, kTokenChunkId, m_ChunkId);
}

bool CMarrunFileTransferRequestChunkCommand::ReadOwnField(CReader& reader, int32_t key)
{
    if (key == kTokenChunkId)
        return reader.GetIntValue(m_ChunkId);
    reader.ReportUnexpectedToken();
    return false;
}

void CMarrunFileTransferRequestChunkCommand::Execute()
{
    MARRUN_MP_SPAM("Execute CMarrunFileTransferRequestChunkCommand sender: %d recipoent: %d", m_Sender, m_Receiver);
    const uint32_t localMachine = GetMarrunSession().GetMachineId();
    if (m_Receiver != static_cast<int32_t>(localMachine))
        MARRUN_MP_ERROR("Recipient machine ID: %d doesn't match local machine ID: %u in file transfer chunk request",
                        m_Receiver, localMachine);
    const bool found =
        WithTransfer(m_Key, [this](CMarrunFileTransfer& transfer) { transfer.SendChunk(m_Sender, m_ChunkId); });
    if (!found)
        MARRUN_MP_ERROR("No file transfer found in request chunk command from machine ID: %d to machine ID: %d",
                        m_Sender, m_Receiver);
}

void CMarrunFileTransferSendChunkCommand::WriteOwnFields(CWriter& writer) const
{
    WriteCommandInt(writer, kTokenChunkId, m_ChunkId);
    writer.WriteData(m_Data.GetData(), static_cast<uint32_t>(m_Data.GetSize()));
}

bool CMarrunFileTransferSendChunkCommand::ReadOwnField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenChunkId: return reader.GetIntValue(m_ChunkId);
    case SCRIPT_TOKEN_DATA:
    {
        const bool hadErrors = reader.HasErrorFlag();
        reader.ReadData(m_Data);
        return reader.HasErrorFlag() == hadErrors;
    }
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CMarrunFileTransferSendChunkCommand::Execute()
{
    MARRUN_MP_SPAM("Execute CMarrunFileTransferSendChunkCommand");
    const bool found = WithTransfer(m_Key, [this](CMarrunFileTransfer& transfer) {
        transfer.AddChunk(m_Sender, m_ChunkId, m_Data.GetData(), static_cast<uint32_t>(m_Data.GetSize()));
    });
    if (!found)
        MARRUN_MP_ERROR("No file transfer found in send chunk command from machine ID: %d to machine ID: %d", m_Sender,
                        m_Receiver);
}

void CMarrunFileTransferChunkReceivedCommand::WriteOwnFields(CWriter& writer) const
{
    WriteCommandInt(writer, kTokenMachineId, m_MachineId);
    WriteCommandInt(writer, kTokenChunkId, m_ChunkId);
    WriteCommandUnsigned(writer, kTokenChunksCompleted, m_ChunksCompleted);
    WriteCommandUnsigned(writer, kTokenChunksTotal, m_ChunksTotal);
}

bool CMarrunFileTransferChunkReceivedCommand::ReadOwnField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenMachineId: return reader.GetIntValue(m_MachineId);
    case kTokenChunkId: return reader.GetIntValue(m_ChunkId);
    case kTokenChunksCompleted: return reader.GetUnsignedValue(m_ChunksCompleted);
    case kTokenChunksTotal: return reader.GetUnsignedValue(m_ChunksTotal);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void CMarrunFileTransferChunkReceivedCommand::Execute()
{
    MARRUN_MP_SPAM("Execute CMarrunFileTransferChunkReceivedCommand");
    // A machine reports only its own progress, and only within the transfer's chunk count.
    if (m_MachineId != m_Sender)
    {
        MARRUN_MP_ERROR("Chunk receipt for machine ID: %d from machine ID: %d is refused", m_MachineId, m_Sender);
        return;
    }
    const bool found = WithTransfer(m_Key, [this](CMarrunFileTransfer& transfer) {
        const uint32_t chunkCount = static_cast<uint32_t>(transfer.GetChunkCount());
        if (m_ChunksTotal != chunkCount || m_ChunksCompleted > chunkCount || m_ChunkId < 0 ||
            m_ChunkId >= transfer.GetChunkCount())
        {
            MARRUN_MP_ERROR("Chunk receipt of machine ID: %d names chunk %d, %u of %u chunks; the transfer has %u",
                            m_MachineId, m_ChunkId, m_ChunksCompleted, m_ChunksTotal, chunkCount);
            return;
        }
        transfer.OnChunkCompleted(m_MachineId, m_ChunkId, m_ChunksCompleted, m_ChunksTotal);
    });
    if (!found)
        MARRUN_MP_ERROR("No file transfer found in chunk receive command from machine ID: %d for machine ID: %d",
                        m_Sender, m_MachineId);
}

// The session thread's command road: numbering, looping back through the binary form, sending to the host, the
// pending execution list, and the relay of commands on the host.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <mutex>

class CMarrunCommandBase;
class CMarrunConnectionsHandler;
class CMarrunSession;
class CMemoryFile;
class CWriter;

// More posted commands than this between two passes are worth a log line.
constexpr int32_t MARRUN_OUTGOING_BACKLOG_WARNING = 128;

class CMarrunCommandDispatcher
{
public:
    CMarrunCommandDispatcher(CMarrunSession& session, CMarrunConnectionsHandler& connections);
    ~CMarrunCommandDispatcher();
    CMarrunCommandDispatcher(const CMarrunCommandDispatcher&) = delete;
    CMarrunCommandDispatcher& operator=(const CMarrunCommandDispatcher&) = delete;

    // Appends under the queue mutex; the dispatcher owns the command.
    void QueueOutgoing(CMarrunCommandBase* command);
    // The same for a caller that holds the queue mutex.
    void QueueOutgoingHoldingQueueMutex(CMarrunCommandBase* command);
    // The hot-join step, under the queue mutex: the waiting outgoing commands go to the holding list, so that the
    // commands posted next are sent before them; ReleaseHeldCommands puts them back after those.
    void HoldOutgoingCommands();
    void ReleaseHeldCommands();
    // The hot-join step, under the dispatcher mutex: the outgoing commands are dispatched now and go ahead of every
    // command waiting for execution, which a client may have sent during the step. Executed after them, such a
    // command is sent to a joining machine after its acceptance and is replayed there; ahead of them it would reach
    // it before and be lost, as the save does not hold it either.
    void DispatchAheadOfExecution(bool host);
    int32_t GetHeldCount() const { return m_Holding.GetSize(); }

    // One dispatch step for a role; the session thread holds the dispatcher mutex.
    void DispatchLocal();
    void DispatchClient();
    void DispatchHost();
    void DispatchHostCommand(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command);
    void DispatchLocalCommand(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command);
    // Writes the command as one package, deletes it and reads a fresh copy back; null when none could be read.
    CMarrunCommandBase* LoopBack(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command);
    // One package on channel 0 to the command's receiver; the command stays with the caller.
    void SendCommand(const CMarrunCommandBase& command);

    void QueueForExecution(CMarrunCommandBase* command);
    CQelArray<CMarrunCommandBase*>& TakeExecutionList();
    CQelArray<CMarrunCommandBase*>& GetTakenExecutionList() { return m_TakenExecution; }
    // One line in message.log: text, identity, type and, when given, the reason.
    static void LogCommand(const char* text, const CMarrunCommandBase& command, const char* reason = nullptr);

    std::mutex& GetDispatcherMutex() { return m_DispatcherMutex; }
    std::mutex& GetQueueMutex() { return m_QueueMutex; }
    uint32_t GetNextIdentity() const { return m_NextIdentity; }
    // Commands waiting in the outgoing queue, read under the queue mutex.
    int32_t GetOutgoingCount();

private:
    template <typename THandle>
    void Dispatch(THandle handle);

    CMarrunSession& m_Session;
    CQelArray<CMarrunCommandBase*> m_Outgoing;
    CQelArray<CMarrunCommandBase*> m_SendList;
    // Empty outside the hot-join step.
    CQelArray<CMarrunCommandBase*> m_Holding;
    CQelArray<CMarrunCommandBase*> m_TakenExecution;
    CQelArray<CMarrunCommandBase*> m_PendingExecution;
    std::mutex m_QueueMutex;
    std::mutex m_ExecutionListMutex;
    std::mutex m_DispatcherMutex;
    // Wraps after 2^32 commands instead of overflowing: identities only name commands in log lines.
    uint32_t m_NextIdentity = 0;
    CMarrunConnectionsHandler& m_Connections;
};

// Deletes every command of the list and empties it.
void DeleteCommands(CQelArray<CMarrunCommandBase*>& commands);

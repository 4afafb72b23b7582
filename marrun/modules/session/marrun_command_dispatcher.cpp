#include "marrun_command_dispatcher.h"

#include "files/file.h"
#include "marrun_command.h"
#include "marrun_connections_handler.h"
#include "marrun_session.h"
#include "marrun_session_log.h"
#include "parser/token_tree.h"
#include "parser/writer.h"

#include <string>

void DeleteCommands(CQelArray<CMarrunCommandBase*>& commands)
{
    for (CMarrunCommandBase* command : commands)
        delete command;
    commands.Clear();
}

CMarrunCommandDispatcher::CMarrunCommandDispatcher(CMarrunSession& session, CMarrunConnectionsHandler& connections)
    : m_Session(session), m_Connections(connections)
{
}

CMarrunCommandDispatcher::~CMarrunCommandDispatcher()
{
    DeleteCommands(m_Outgoing);
    DeleteCommands(m_SendList);
    DeleteCommands(m_Holding);
    DeleteCommands(m_TakenExecution);
    DeleteCommands(m_PendingExecution);
}

void CMarrunCommandDispatcher::QueueOutgoing(CMarrunCommandBase* command)
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Outgoing.Add(command);
}

void CMarrunCommandDispatcher::QueueOutgoingHoldingQueueMutex(CMarrunCommandBase* command)
{
    m_Outgoing.Add(command);
}

void CMarrunCommandDispatcher::HoldOutgoingCommands()
{
    for (CMarrunCommandBase* command : m_Outgoing)
        m_Holding.Add(command);
    m_Outgoing.Clear();
}

void CMarrunCommandDispatcher::ReleaseHeldCommands()
{
    for (CMarrunCommandBase* command : m_Holding)
        m_Outgoing.Add(command);
    m_Holding.Clear();
}

int32_t CMarrunCommandDispatcher::GetOutgoingCount()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_Outgoing.GetSize();
}

template <typename THandle>
void CMarrunCommandDispatcher::Dispatch(THandle handle)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_SendList.Swap(m_Outgoing);
        if (m_SendList.GetSize() >= MARRUN_OUTGOING_BACKLOG_WARNING)
            QEL_LOG(LOG_MARRUN_MESSAGE, "There's a lot of outgoing commands now (%d). This will affect performance.",
                    m_SendList.GetSize());
    }
    if (m_SendList.IsEmpty())
        return;
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    for (CMarrunCommandBase* command : m_SendList)
    {
        file.Reopen(FILE_MODE_RAW, 1);
        command->m_Identity = m_NextIdentity++;
        handle(file, writer, command);
    }
    // Every command of the list has been deleted or handed on.
    m_SendList.Clear();
}

void CMarrunCommandDispatcher::DispatchLocal()
{
    Dispatch([this](CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command) {
        DispatchLocalCommand(file, writer, command);
    });
}

void CMarrunCommandDispatcher::DispatchLocalCommand(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command)
{
    CMarrunCommandBase* copy = LoopBack(file, writer, command);
    if (!copy)
        return;
    if (!copy->IsAsync())
    {
        QueueForExecution(copy);
        return;
    }
    if (copy->IsValid(nullptr))
        copy->Execute();
    delete copy;
}

void CMarrunCommandDispatcher::DispatchAheadOfExecution(bool host)
{
    CQelArray<CMarrunCommandBase*> ahead;
    Dispatch([this, host, &ahead](CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command) {
        if (command->IsAsync())
        {
            if (host)
                DispatchHostCommand(file, writer, command);
            else
                DispatchLocalCommand(file, writer, command);
            return;
        }
        if (CMarrunCommandBase* copy = LoopBack(file, writer, command))
            ahead.Add(copy);
    });
    std::lock_guard<std::mutex> lock(m_ExecutionListMutex);
    for (CMarrunCommandBase* command : m_PendingExecution)
        ahead.Add(command);
    m_PendingExecution.Swap(ahead);
}

void CMarrunCommandDispatcher::DispatchClient()
{
    Dispatch([this](CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command) {
        WriteCommandPackage(writer, *command);
        command->IncrementSent();
        m_Connections.SendToMachine(file.GetData(), static_cast<uint32_t>(file.GetLength()), command->m_Receiver);
        delete command;
    });
}

void CMarrunCommandDispatcher::DispatchHost()
{
    Dispatch([this](CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command) {
        DispatchHostCommand(file, writer, command);
    });
}

void CMarrunCommandDispatcher::DispatchHostCommand(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command)
{
    if (!command->IsAsync())
    {
        if (CMarrunCommandBase* copy = LoopBack(file, writer, command))
            QueueForExecution(copy);
        return;
    }
    const int32_t receiver = command->m_Receiver;
    if (receiver == MARRUN_MACHINE_BROADCAST)
    {
        CMarrunCommandBase* copy = LoopBack(file, writer, command);
        if (!copy)
            return;
        if (copy->IsValid(nullptr))
            copy->Execute();
        file.Reopen(FILE_MODE_RAW, 1);
        WriteCommandPackage(writer, *copy);
        copy->IncrementSent();
        m_Connections.SendToMachine(file.GetData(), static_cast<uint32_t>(file.GetLength()), MARRUN_MACHINE_BROADCAST);
        delete copy;
        return;
    }
    if (receiver == MARRUN_MACHINE_SERVER)
    {
        CMarrunCommandBase* copy = LoopBack(file, writer, command);
        if (!copy)
            return;
        if (copy->IsValid(nullptr))
            copy->Execute();
        delete copy;
        return;
    }
    WriteCommandPackage(writer, *command);
    command->IncrementSent();
    m_Connections.SendToMachine(file.GetData(), static_cast<uint32_t>(file.GetLength()), receiver);
    delete command;
}

CMarrunCommandBase* CMarrunCommandDispatcher::LoopBack(CMemoryFile& file, CWriter& writer, CMarrunCommandBase* command)
{
    WriteCommandPackage(writer, *command);
    delete command;
    file.SetPosition(0);
    CMarrunCommandBase* copy = ReadCommandPackage(file);
    return copy;
}

void CMarrunCommandDispatcher::SendCommand(const CMarrunCommandBase& command)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    const_cast<CMarrunCommandBase&>(command).IncrementSent();
    m_Connections.SendToMachine(file.GetData(), static_cast<uint32_t>(file.GetLength()), command.m_Receiver);
}

void CMarrunCommandDispatcher::QueueForExecution(CMarrunCommandBase* command)
{
    std::lock_guard<std::mutex> lock(m_ExecutionListMutex);
    m_PendingExecution.Add(command);
}

CQelArray<CMarrunCommandBase*>& CMarrunCommandDispatcher::TakeExecutionList()
{
    std::lock_guard<std::mutex> lock(m_ExecutionListMutex);
    m_TakenExecution.Swap(m_PendingExecution);
    return m_TakenExecution;
}

void CMarrunCommandDispatcher::LogCommand(const char* text, const CMarrunCommandBase& command, const char* reason)
{
    const std::string type = GetTokenText(command.GetType());
    if (reason)
        QEL_LOG(LOG_MARRUN_MESSAGE, "%s ID: %u, Type: %s, Message: '%s'", text, command.m_Identity, type.c_str(),
                reason);
    else
        QEL_LOG(LOG_MARRUN_MESSAGE, "%s ID: %u, Type: %s", text, command.m_Identity, type.c_str());
}

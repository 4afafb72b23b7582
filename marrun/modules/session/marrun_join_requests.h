// Joins into a running game that wait for the host's user to accept or reject them.
#pragma once

#include "containers/qel_array.h"
#include "qel_net.h"

#include <atomic>
#include <mutex>
#include <string>

class CMarrunSession;

struct SPlayerJoinRequest
{
    CMarrunSession* m_Session = nullptr;
    std::string m_PlayerName;
    TNetConnection m_Connection = NET_CONNECTION_NONE;

    bool operator==(const SPlayerJoinRequest& other) const
    {
        return m_Session == other.m_Session && m_Connection == other.m_Connection && m_PlayerName == other.m_PlayerName;
    }
};

// The parked requests of one session. Added on the session thread, accepted and rejected on the interface thread.
class CMarrunJoinRequests
{
public:
    void Add(const SPlayerJoinRequest& request);
    // Removes every entry equal to the request; false when none was listed. The caller holds the mutex, which it
    // keeps while it answers the request.
    bool TakeLocked(const SPlayerJoinRequest& request);
    // Drops the requests of a connection that has gone.
    void RemoveConnection(TNetConnection connection);
    void Clear();
    // The interface's copy, refreshed after the list changed.
    const CQelArray<SPlayerJoinRequest>& GetInterfaceCopy();
    // Read by windows without the mutex.
    bool HasRequests() const { return m_Count.load() > 0; }
    int32_t GetCount() const { return m_Count.load(); }
    std::mutex& GetMutex() { return m_Mutex; }

private:
    std::mutex m_Mutex;
    CQelArray<SPlayerJoinRequest> m_Requests;
    std::atomic<int32_t> m_Changed{0};
    std::atomic<int32_t> m_Count{0};
    CQelArray<SPlayerJoinRequest> m_InterfaceCopy;
};

// The command-line flag "hotjoinautoaccept", read by the session's Init.
bool IsHotJoinAutoAccept();
void SetHotJoinAutoAccept(bool autoAccept);

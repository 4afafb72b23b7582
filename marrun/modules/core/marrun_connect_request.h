// The server named by the connect launch arguments, waiting for the front end to join it.
#pragma once

#include <cstdint>
#include <string>

// One server as the server browser lists it.
struct SMarrunServerBrowserEntry
{
    uint64_t m_LobbyId = 0;
    uint8_t m_ServerIdentity[16] = {};
    // IPv4, host order.
    uint32_t m_Address = 0;
    uint16_t m_Port = 0;
    // Never printed or logged.
    std::string m_Password;

    // The address and port alone do not name a server to join.
    bool HoldsServer() const;
};

struct SMarrunPendingConnectRequest
{
    SMarrunServerBrowserEntry m_Entry;
    // Never printed or logged.
    std::string m_Password;

    void Clear() { *this = SMarrunPendingConnectRequest(); }
};

// The process's pending connect request; the front end joins it once and clears it.
SMarrunPendingConnectRequest& GetPendingConnectRequest();

#include "marrun_connect_request.h"
#include "marrun_launch_state.h"

SMarrunLaunchState& GetMarrunLaunchState()
{
    static SMarrunLaunchState state;
    return state;
}

bool SMarrunServerBrowserEntry::HoldsServer() const
{
    if (m_LobbyId != 0)
        return true;
    for (uint8_t byte : m_ServerIdentity)
    {
        if (byte != 0)
            return true;
    }
    return false;
}

SMarrunPendingConnectRequest& GetPendingConnectRequest()
{
    static SMarrunPendingConnectRequest request;
    return request;
}

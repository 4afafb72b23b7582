// One multiplayer game as the server browser lists it; the front end also joins the server that the connect launch
// arguments name through one of these.
#pragma once

#include "qel_connect_arguments.h"

#include <cstdint>
#include <string>

struct SMarrunServerEntry
{
    std::string m_Name;
    // The version text the server announces.
    std::string m_Version;
    // Localised from the announced status.
    std::string m_StatusText;
    int32_t m_Players = 0;
    uint32_t m_MaxPlayers = 0;
    // As the matchmaking service gave it; for a listed lobby its kind and the lobby id.
    SNetAddress m_Address;
    bool m_HasPassword = false;
    // What the user typed for a protected server; handed to the join, never printed or logged.
    std::string m_Password;
};

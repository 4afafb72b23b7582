#include "qel_net_address.h"

#include <cstdio>
#include <string>

std::string FormatNetAddress(const SNetAddress& address)
{
    char text[NET_ADDRESS_TEXT_MAX + 1];
    if (address.m_Kind == NET_ADDRESS_IPV4)
    {
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", address.m_IPv4[0], address.m_IPv4[1], address.m_IPv4[2],
                      address.m_IPv4[3], address.m_Port);
        return text;
    }
    const char* prefix = "";
    if (address.m_Kind == NET_ADDRESS_LOBBY)
        prefix = "SL:";
    else if (address.m_Kind == NET_ADDRESS_GAME_SERVER)
        prefix = "SG:";
    else if (address.m_Kind == NET_ADDRESS_RELAY)
        prefix = "R:";
    std::snprintf(text, sizeof(text), "%s%llu", prefix, static_cast<unsigned long long>(address.m_Id));
    return text;
}

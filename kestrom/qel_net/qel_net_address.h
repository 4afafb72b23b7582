// The network address record that sessions, lobbies and the server browser pass around.
#pragma once

#include <cstdint>
#include <string>

// Kinds of SNetAddress; 0 and every other value mean none.
constexpr int32_t NET_ADDRESS_IPV4 = 1;
constexpr int32_t NET_ADDRESS_ID = 2;
constexpr int32_t NET_ADDRESS_GAME_SERVER = 3;
constexpr int32_t NET_ADDRESS_LOBBY = 4;
constexpr int32_t NET_ADDRESS_RELAY = 6;

// The longest text FormatNetAddress gives.
constexpr size_t NET_ADDRESS_TEXT_MAX = 127;

// The address of a peer, a game server or a lobby; copied by value.
struct SNetAddress
{
    int32_t m_Kind = 0;
    // Identity of a server on back ends whose ids are wider than 64 bits; the text parsers never fill it.
    uint64_t m_Identity[2] = {0, 0};
    // The id of the user, game server or lobby.
    uint64_t m_Id = 0;
    // First octet first.
    uint8_t m_IPv4[4] = {0, 0, 0, 0};
    uint16_t m_Port = 0;

    // True when an identifying field is set; an address and port alone name no server.
    bool HasIdentity() const { return m_Id != 0 || m_Identity[0] != 0 || m_Identity[1] != 0; }
    // An IPv4 address with a port names a peer the transport can reach directly.
    bool HasEndpoint() const { return m_Port != 0 && (m_IPv4[0] | m_IPv4[1] | m_IPv4[2] | m_IPv4[3]) != 0; }
};

// "a.b.c.d:port" for an IPv4 address, else the id with the prefix its kind reads back with ("SL:", "SG:", "R:" or
// none); at most NET_ADDRESS_TEXT_MAX characters.
std::string FormatNetAddress(const SNetAddress& address);

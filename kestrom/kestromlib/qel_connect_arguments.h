// The network address record that sessions, lobbies and the server browser pass around, and the connect request that
// the launch arguments "+connect", "+connect_lobby", "+connect_qelmp" and "+password" fill.
#pragma once

#include <cstdint>
#include <string>

// Kinds of SNetAddress; 0 and every other value mean none.
constexpr int32_t NET_ADDRESS_IPV4 = 1;
constexpr int32_t NET_ADDRESS_ID = 2;
constexpr int32_t NET_ADDRESS_GAME_SERVER = 3;
constexpr int32_t NET_ADDRESS_LOBBY = 4;
constexpr int32_t NET_ADDRESS_RELAY = 6;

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
};

// A server that the launch asks to join, with its password.
struct SQelConnectRequest
{
    SNetAddress m_Address;
    std::string m_Password;

    bool HoldsServer() const { return m_Address.HasIdentity(); }
};

// Resolves a host name or dotted address to its IPv4 address. Returns 0 on success, also when the name has no IPv4
// address (the address is then unchanged); otherwise logs "getaddrinfo Failed: %s" and returns the error code.
int32_t ResolveHostIPv4(const std::string& host, uint8_t ipv4[4]);

// Reads an address the user typed: text with a '.' after its first character is a host name or dotted address
// (kind IPv4, no port read); otherwise a decimal id, kind by the prefix "R:", "SL:", "SG:" or none. False when the id
// is no number (the id is then 0) or the host cannot be resolved.
bool ParseNetAddress(const std::string& text, SNetAddress& address);

// Reads the connect arguments of a command-line text split at blanks: "+connect" host:port, "+connect_lobby" id,
// "+connect_qelmp" address, "+password" text. Other words are ignored; bad values are logged (never the password)
// and leave the request as it was.
void ParseConnectArguments(const std::string& text, SNetAddress& address, std::string& password);
void ParseConnectArguments(const std::string& text, SQelConnectRequest& request);

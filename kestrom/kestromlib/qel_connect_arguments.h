// The connect request that the launch arguments "+connect", "+connect_lobby", "+connect_qelmp" and "+password" fill.
#pragma once

#include "qel_net_address.h"

#include <cstdint>
#include <string>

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

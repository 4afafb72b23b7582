// Host-name resolution for network addresses typed by the user or given on the command line.
#pragma once

#include <cstdint>
#include <string>

// Resolves a host name or dotted address to its first IPv4 address (first octet first). Returns 0 on success, also
// when the name has no IPv4 address (ipv4 is then left unchanged); otherwise the resolver's error code, with its
// message in errorText.
int32_t PlatformResolveHostIPv4(const char* host, uint8_t ipv4[4], std::string& errorText);

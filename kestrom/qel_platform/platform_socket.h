// Non-blocking TCP sockets for the network transport, and the process and user queries its peers and lobbies use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A socket handle; negative values name none.
using TPlatformSocket = int32_t;
constexpr TPlatformSocket PLATFORM_SOCKET_NONE = -1;

// Listens on every IPv4 interface at the port (0: one the system picks). The bound port is stored; none on failure.
TPlatformSocket PlatformSocketListen(uint16_t port, uint16_t& boundPort);

enum class EPlatformAcceptResult : int32_t
{
    Accepted,
    NoneWaiting,
    Failed,
};
// One waiting connection as a non-blocking socket, with the peer's address (first octet first).
EPlatformAcceptResult PlatformSocketAccept(TPlatformSocket listener, TPlatformSocket& accepted, uint8_t peerIPv4[4]);

// Starts connecting to the address; the socket is usable once PlatformSocketPollConnect says so. None on failure.
TPlatformSocket PlatformSocketConnect(const uint8_t ipv4[4], uint16_t port);

enum class EPlatformConnectState : int32_t
{
    InProgress,
    Connected,
    Failed,
};
EPlatformConnectState PlatformSocketPollConnect(TPlatformSocket socket);

// Bytes taken by the system (0 when it would block); -1 when the connection is broken.
int64_t PlatformSocketSend(TPlatformSocket socket, const void* bytes, size_t count);
// Bytes read (0 when nothing is waiting); -1 when the peer closed the connection or it broke.
int64_t PlatformSocketReceive(TPlatformSocket socket, void* buffer, size_t capacity);

void PlatformSocketClose(TPlatformSocket socket);

// The machine's network name; false (text untouched) when the system cannot tell.
bool PlatformGetHostName(std::string& name);
// The logged-in user's account name; false (name untouched) when there is none.
bool PlatformGetUserName(std::string& name);
uint32_t PlatformGetProcessId();
// True while a process with the id runs (also one of another user).
bool PlatformIsProcessAlive(uint32_t processId);
// Bytes from the system's cryptographic random source; false when it fails.
bool PlatformGetRandomBytes(void* buffer, size_t count);
// A folder the processes of this user on this machine share for short-lived records: $XDG_RUNTIME_DIR when it is an
// absolute path, else the system's temporary folder. No trailing '/'.
std::string PlatformGetRuntimeFolder();

#include "platform_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
bool MakeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Commands and session messages are small and answered at once: no waiting for more bytes to fill a segment.
void SetNoDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
}  // namespace

TPlatformSocket PlatformSocketListen(uint16_t port, uint16_t& boundPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PLATFORM_SOCKET_NONE;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
        !MakeNonBlocking(fd) || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        return PLATFORM_SOCKET_NONE;
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

EPlatformAcceptResult PlatformSocketAccept(TPlatformSocket listener, TPlatformSocket& accepted, uint8_t peerIPv4[4])
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return IsWouldBlock(errno) || errno == ECONNABORTED ? EPlatformAcceptResult::NoneWaiting
                                                            : EPlatformAcceptResult::Failed;
    SetNoDelay(fd);
    std::memcpy(peerIPv4, &address.sin_addr.s_addr, 4);
    accepted = fd;
    return EPlatformAcceptResult::Accepted;
}

TPlatformSocket PlatformSocketConnect(const uint8_t ipv4[4], uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return PLATFORM_SOCKET_NONE;
    SetNoDelay(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr.s_addr, ipv4, 4);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 && errno != EINPROGRESS)
    {
        close(fd);
        return PLATFORM_SOCKET_NONE;
    }
    return fd;
}

EPlatformConnectState PlatformSocketPollConnect(TPlatformSocket socket)
{
    pollfd entry{socket, POLLOUT, 0};
    const int ready = poll(&entry, 1, 0);
    if (ready == 0)
        return EPlatformConnectState::InProgress;
    if (ready < 0)
        return errno == EINTR ? EPlatformConnectState::InProgress : EPlatformConnectState::Failed;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return EPlatformConnectState::Failed;
    return EPlatformConnectState::Connected;
}

int64_t PlatformSocketSend(TPlatformSocket socket, const void* bytes, size_t count)
{
    const ssize_t sent = send(socket, bytes, count, MSG_NOSIGNAL);
    if (sent >= 0)
        return sent;
    return IsWouldBlock(errno) ? 0 : -1;
}

int64_t PlatformSocketReceive(TPlatformSocket socket, void* buffer, size_t capacity)
{
    const ssize_t received = recv(socket, buffer, capacity, 0);
    if (received > 0)
        return received;
    if (received == 0)
        return -1;
    return IsWouldBlock(errno) ? 0 : -1;
}

void PlatformSocketClose(TPlatformSocket socket)
{
    if (socket >= 0)
        close(socket);
}

bool PlatformGetHostName(std::string& name)
{
    char text[256] = {};
    if (gethostname(text, sizeof(text) - 1) != 0)
        return false;
    name = text;
    return true;
}

bool PlatformGetUserName(std::string& name)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name ||
        found->pw_name[0] == '\0')
        return false;
    name = found->pw_name;
    return true;
}

uint32_t PlatformGetProcessId()
{
    return static_cast<uint32_t>(getpid());
}

bool PlatformIsProcessAlive(uint32_t processId)
{
    if (processId == 0)
        return false;
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

bool PlatformGetRandomBytes(void* buffer, size_t count)
{
    uint8_t* at = static_cast<uint8_t*>(buffer);
    while (count > 0)
    {
        const ssize_t got = getrandom(at, count, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

std::string PlatformGetRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
    {
        std::string folder = runtime;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary && temporary[0] == '/' ? temporary : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

#include "platform_net.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

int32_t PlatformResolveHostIPv4(const char* host, uint8_t ipv4[4], std::string& errorText)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const int error = getaddrinfo(host ? host : "", nullptr, &hints, &results);
    if (error != 0)
    {
        errorText = gai_strerror(error);
        return error;
    }
    for (const addrinfo* entry = results; entry; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET || !entry->ai_addr)
            continue;
        const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
        // s_addr is in network order, which is first octet first in memory.
        std::memcpy(ipv4, &address->sin_addr.s_addr, 4);
        break;
    }
    freeaddrinfo(results);
    return 0;
}

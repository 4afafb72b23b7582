#include "socket_net_context.h"

#include "log/qel_log.h"
#include "platform_time.h"

#include <cstring>

namespace
{
constexpr uint8_t kHelloMagic[4] = {'D', 'R', 'V', 'K'};
constexpr uint32_t kHelloVersion = 1;
constexpr uint32_t kHelloSize = 12;
// A peer that has not introduced itself by then is dropped.
constexpr int64_t kGreetingTimeoutNs = 10'000'000'000;
constexpr int64_t kClosingTimeoutNs = 10'000'000'000;
// Bytes read from one connection in one update, so that one busy peer cannot hold up the others.
constexpr size_t kReceiveBudget = 4u * 1024u * 1024u;
constexpr size_t kReceiveChunk = 64u * 1024u;

void PutUInt32(uint8_t* out, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetUInt32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

int32_t MakeAccountId()
{
    uint32_t value = 0;
    for (int32_t attempt = 0; attempt < 8 && (value & 0x7FFFFFFFu) == 0; ++attempt)
    {
        if (!PlatformGetRandomBytes(&value, sizeof(value)))
            value = static_cast<uint32_t>(PlatformMonotonicNanoseconds()) ^ (PlatformGetProcessId() << 16);
    }
    value &= 0x7FFFFFFFu;
    return value == 0 ? 1 : static_cast<int32_t>(value);
}
}  // namespace

CSocketNetContext::CSocketNetContext(const SNetCallbacks& callbacks)
    : m_Callbacks(callbacks), m_AccountId(MakeAccountId()), m_ReceiveBuffer(kReceiveChunk)
{
}

CSocketNetContext::~CSocketNetContext()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& entry : m_Connections)
    {
        // What is queued still gets its one chance to leave.
        Flush(*entry.second);
        PlatformSocketClose(entry.second->m_Socket);
    }
    m_Connections.clear();
    PlatformSocketClose(m_Listener);
}

CSocketNetContext::SConnection* CSocketNetContext::Find(TNetConnection connection)
{
    const auto found = m_Connections.find(connection);
    return found == m_Connections.end() ? nullptr : found->second.get();
}

CSocketNetContext::SConnection& CSocketNetContext::AddConnection(TPlatformSocket socket, EState state)
{
    auto connection = std::make_unique<SConnection>();
    connection->m_Id = m_NextConnection++;
    if (m_NextConnection == NET_CONNECTION_NONE)
        m_NextConnection = 1;
    connection->m_Socket = socket;
    connection->m_State = state;
    connection->m_Deadline = PlatformMonotonicNanoseconds() + kGreetingTimeoutNs;
    SConnection& added = *connection;
    m_Connections[added.m_Id] = std::move(connection);
    return added;
}

void CSocketNetContext::QueueFrame(SConnection& connection, uint8_t channel, const void* data, uint32_t size)
{
    uint8_t header[NET_FRAME_HEADER_SIZE];
    PutUInt32(header, size);
    header[4] = channel;
    connection.m_Out.insert(connection.m_Out.end(), header, header + NET_FRAME_HEADER_SIZE);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    connection.m_Out.insert(connection.m_Out.end(), bytes, bytes + size);
}

void CSocketNetContext::QueueHello(SConnection& connection)
{
    uint8_t hello[kHelloSize];
    std::memcpy(hello, kHelloMagic, 4);
    PutUInt32(hello + 4, kHelloVersion);
    PutUInt32(hello + 8, static_cast<uint32_t>(m_AccountId));
    QueueFrame(connection, NET_CONTROL_CHANNEL, hello, kHelloSize);
}

void CSocketNetContext::Flush(SConnection& connection)
{
    while (!connection.m_Dead && connection.m_OutSent < connection.m_Out.size())
    {
        const int64_t sent = PlatformSocketSend(connection.m_Socket, connection.m_Out.data() + connection.m_OutSent,
                                                connection.m_Out.size() - connection.m_OutSent);
        if (sent < 0)
        {
            Kill(connection, "the connection broke while sending");
            return;
        }
        if (sent == 0)
            break;
        connection.m_OutSent += static_cast<size_t>(sent);
    }
    if (connection.m_OutSent == connection.m_Out.size())
    {
        connection.m_Out.clear();
        connection.m_OutSent = 0;
    }
    else if (connection.m_OutSent > kReceiveChunk)
    {
        connection.m_Out.erase(connection.m_Out.begin(),
                               connection.m_Out.begin() + static_cast<std::ptrdiff_t>(connection.m_OutSent));
        connection.m_OutSent = 0;
    }
}

void CSocketNetContext::Kill(SConnection& connection, const char* reason)
{
    if (connection.m_Dead)
        return;
    connection.m_Dead = true;
    if (connection.m_State != EState::Closing)
        QEL_LOG_DEBUG("Network connection %u closed: %s", connection.m_Id, reason);
}

void CSocketNetContext::Receive(SConnection& connection, std::vector<SEvent>& events)
{
    size_t taken = 0;
    while (!connection.m_Dead && taken < kReceiveBudget)
    {
        const int64_t received =
            PlatformSocketReceive(connection.m_Socket, m_ReceiveBuffer.data(), m_ReceiveBuffer.size());
        if (received < 0)
        {
            // Whatever arrived before the end still counts.
            ParseFrames(connection, events);
            Kill(connection, "the peer closed it");
            return;
        }
        if (received == 0)
            break;
        connection.m_In.insert(connection.m_In.end(), m_ReceiveBuffer.data(), m_ReceiveBuffer.data() + received);
        taken += static_cast<size_t>(received);
        ParseFrames(connection, events);
    }
}

void CSocketNetContext::ParseFrames(SConnection& connection, std::vector<SEvent>& events)
{
    size_t offset = 0;
    while (!connection.m_Dead && connection.m_In.size() - offset >= NET_FRAME_HEADER_SIZE)
    {
        const uint8_t* header = connection.m_In.data() + offset;
        const uint32_t size = GetUInt32(header);
        const uint8_t channel = header[4];
        // The length comes from the peer: a frame larger than any package is never buffered.
        if (size > NET_MAX_PACKAGE_SIZE)
        {
            QEL_LOG_ERROR("Network connection %u: a frame of %u bytes is larger than the package limit",
                          connection.m_Id, size);
            Kill(connection, "oversized frame");
            break;
        }
        if (connection.m_In.size() - offset - NET_FRAME_HEADER_SIZE < size)
            break;
        const uint8_t* payload = header + NET_FRAME_HEADER_SIZE;
        offset += NET_FRAME_HEADER_SIZE + size;
        if (channel == NET_CONTROL_CHANNEL)
        {
            const bool wellFormed = size == kHelloSize && std::memcmp(payload, kHelloMagic, 4) == 0 &&
                                    GetUInt32(payload + 4) == kHelloVersion;
            const int32_t account = wellFormed ? static_cast<int32_t>(GetUInt32(payload + 8)) : 0;
            if (connection.m_State != EState::Greeting || account <= 0)
            {
                QEL_LOG_ERROR("Network connection %u: unexpected or malformed introduction", connection.m_Id);
                Kill(connection, "bad introduction");
                break;
            }
            connection.m_PeerAccount = account;
            connection.m_State = EState::Established;
            events.push_back({SEvent::EKind::Connected, connection.m_Id, 0, {}});
            continue;
        }
        if (connection.m_State != EState::Established)
        {
            // Nothing may come before the introduction; after closing began nothing is taken any more.
            if (connection.m_State == EState::Greeting)
            {
                QEL_LOG_ERROR("Network connection %u: data before the introduction", connection.m_Id);
                Kill(connection, "data before the introduction");
                break;
            }
            continue;
        }
        events.push_back(
            {SEvent::EKind::Data, connection.m_Id, channel, std::vector<uint8_t>(payload, payload + size)});
    }
    if (offset > 0)
        connection.m_In.erase(connection.m_In.begin(), connection.m_In.begin() + static_cast<std::ptrdiff_t>(offset));
}

void CSocketNetContext::Update()
{
    std::vector<SEvent> events;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const int64_t now = PlatformMonotonicNanoseconds();
        if (m_Listener != PLATFORM_SOCKET_NONE)
        {
            for (;;)
            {
                TPlatformSocket accepted = PLATFORM_SOCKET_NONE;
                uint8_t peer[4] = {};
                const EPlatformAcceptResult result = PlatformSocketAccept(m_Listener, accepted, peer);
                if (result != EPlatformAcceptResult::Accepted)
                    break;
                QueueHello(AddConnection(accepted, EState::Greeting));
            }
        }
        for (auto& entry : m_Connections)
        {
            SConnection& connection = *entry.second;
            if (connection.m_State == EState::Opening)
            {
                const EPlatformConnectState state = PlatformSocketPollConnect(connection.m_Socket);
                if (state == EPlatformConnectState::Failed)
                    Kill(connection, "the peer could not be reached");
                else if (state == EPlatformConnectState::Connected)
                {
                    connection.m_State = EState::Greeting;
                    QueueHello(connection);
                }
            }
            if (connection.m_State == EState::Greeting && now > connection.m_Deadline)
                Kill(connection, "the peer did not introduce itself in time");
            if (connection.m_State != EState::Opening)
                Flush(connection);
            if (connection.m_State == EState::Greeting || connection.m_State == EState::Established)
                Receive(connection, events);
            if (connection.m_State == EState::Closing && (connection.m_Out.empty() || now > connection.m_Deadline))
                connection.m_Dead = true;
        }
        for (auto it = m_Connections.begin(); it != m_Connections.end();)
        {
            SConnection& connection = *it->second;
            if (!connection.m_Dead)
            {
                ++it;
                continue;
            }
            if (connection.m_State == EState::Established)
                events.push_back({SEvent::EKind::Disconnected, connection.m_Id, 0, {}});
            PlatformSocketClose(connection.m_Socket);
            it = m_Connections.erase(it);
        }
    }
    for (const SEvent& event : events)
    {
        switch (event.m_Kind)
        {
        case SEvent::EKind::Connected:
            if (m_Callbacks.m_OnConnected)
                m_Callbacks.m_OnConnected(m_Callbacks.m_UserData, event.m_Connection);
            break;
        case SEvent::EKind::Disconnected:
            if (m_Callbacks.m_OnDisconnected)
                m_Callbacks.m_OnDisconnected(m_Callbacks.m_UserData, event.m_Connection);
            break;
        case SEvent::EKind::Data:
            if (m_Callbacks.m_OnData)
                m_Callbacks.m_OnData(m_Callbacks.m_UserData, event.m_Data.data(),
                                     static_cast<uint32_t>(event.m_Data.size()), event.m_Connection, event.m_Channel);
            break;
        }
    }
}

bool CSocketNetContext::Listen(const SNetHostSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PlatformSocketClose(m_Listener);
    m_Listener = PlatformSocketListen(settings.m_Port, m_ListenPort);
    if (m_Listener == PLATFORM_SOCKET_NONE)
    {
        QEL_LOG_ERROR("Cannot listen for network peers on port %u", settings.m_Port);
        m_ListenPort = 0;
        return false;
    }
    return true;
}

TNetConnection CSocketNetContext::Connect(const SNetAddress& address)
{
    if (!address.HasEndpoint())
        return NET_CONNECTION_NONE;
    const TPlatformSocket socket = PlatformSocketConnect(address.m_IPv4, address.m_Port);
    if (socket == PLATFORM_SOCKET_NONE)
        return NET_CONNECTION_NONE;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return AddConnection(socket, EState::Opening).m_Id;
}

bool CSocketNetContext::Send(TNetConnection connection, const void* data, uint32_t size, int32_t channel)
{
    if (size > NET_MAX_PACKAGE_SIZE || channel < 0 || channel >= NET_CONTROL_CHANNEL)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    SConnection* found = Find(connection);
    if (!found || found->m_Dead || found->m_State != EState::Established)
        return false;
    if (found->m_Out.size() - found->m_OutSent + size > NET_MAX_QUEUED_BYTES)
    {
        QEL_LOG_ERROR("Network connection %u: the peer does not read what is sent; the connection is dropped",
                      found->m_Id);
        Kill(*found, "the peer stopped reading");
        return false;
    }
    QueueFrame(*found, static_cast<uint8_t>(channel), data, size);
    Flush(*found);
    return true;
}

bool CSocketNetContext::IsConnected(TNetConnection connection)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const SConnection* found = Find(connection);
    return found && !found->m_Dead && found->m_State == EState::Established;
}

int32_t CSocketNetContext::GetAccountId(TNetConnection connection)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const SConnection* found = Find(connection);
    return found ? found->m_PeerAccount : 0;
}

bool CSocketNetContext::GetServerAddress(SNetAddress& address)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Listener == PLATFORM_SOCKET_NONE)
        return false;
    address = SNetAddress();
    address.m_Kind = NET_ADDRESS_IPV4;
    address.m_Id = static_cast<uint64_t>(m_AccountId);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(address.m_IPv4, loopback, 4);
    address.m_Port = m_ListenPort;
    return true;
}

bool CSocketNetContext::IsBusy()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& entry : m_Connections)
    {
        if (entry.second->m_State == EState::Closing)
            return true;
    }
    return false;
}

void CSocketNetContext::CloseAllConnections()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    PlatformSocketClose(m_Listener);
    m_Listener = PLATFORM_SOCKET_NONE;
    m_ListenPort = 0;
    const int64_t deadline = PlatformMonotonicNanoseconds() + kClosingTimeoutNs;
    for (auto& entry : m_Connections)
    {
        SConnection& connection = *entry.second;
        if (connection.m_State == EState::Opening)
        {
            connection.m_Dead = true;
            continue;
        }
        connection.m_State = EState::Closing;
        connection.m_Deadline = deadline;
    }
}

bool CSocketNetContext::GetHostName(std::string& name)
{
    std::string host;
    if (!PlatformGetHostName(host))
        return false;
    name = host.substr(0, 255);
    return true;
}

// The session's states, roles, results and settings, with the names its log lines use.
#pragma once

#include "qel_net_address.h"

#include <cstdint>
#include <string>

enum class EMarrunConnectionState : int32_t
{
    None = 0,
    HostStart = 1,
    HostInProgress = 2,
    ConnectionStart = 3,
    ConnectionInProgress = 4,
    DisconnectStart = 5,
    DisconnectInProgress = 6,
};

enum class EMarrunSessionState : int32_t
{
    Disconnected = 0,
    Disconnecting = 1,
    Connecting = 2,
    Connected = 3,
};

enum class EMarrunSessionRole : int32_t
{
    Local = 0,
    Client = 1,
    Host = 2,
};

enum class EMarrunSessionEventNotification : int32_t
{
    None = 0,
    ConnectionLost = 1,
    ConnectionDisconnected = 2,
    ConnectionConnected = 3,
    DoneReplayingCommands = 4,
    MachineIdChanged = 5,
};

enum class EMarrunSessionConnectResponse : int32_t
{
    None = 0,
    Ok = 1,
    PasswordRequired = 2,
    AlreadyConnected = 3,
    Rejected = 4,
    ConnectionTimedOut = 5,
    ConnectionFailed = 6,
    NoSuchServer = 7,
};

enum class EMarrunSessionConnectRejection : int32_t
{
    None = 0,
    VersionMismatch = 1,
    PasswordMismatch = 2,
    YouAreBanned = 3,
    ServerIsFull = 4,
    RejectedByHost = 5,
    FailedToAnnounceServer = 6,
    FailedToListenToSocket = 7,
    MismatchingMods = 8,
};

enum class EMarrunDisconnectReason : int32_t
{
    None = 0,
    Quit = 1,
    Lost = 2,
    Banned = 3,
    RemovedByHost = 4,
};

// The host's answer to a handshake; the client keeps the last one it got.
enum class EMarrunHandshakeVerdict : int32_t
{
    None = 0,
    Connected = 1,
    Accepted = 2,
    PasswordRequired = 3,
    RejectedByHost = 4,
    VersionMismatch = 5,
    PasswordMismatch = 6,
    Banned = 7,
    ServerFull = 8,
    MismatchingMods = 9,
};

// Names of values; a value outside the set gives the set's fallback ("Unknown", "unknown" or an empty text).
const char* GetConnectionStateName(EMarrunConnectionState state);
const char* GetSessionStateName(EMarrunSessionState state);
const char* GetSessionRoleName(EMarrunSessionRole role);
const char* GetSessionEventName(EMarrunSessionEventNotification event);
const char* GetConnectResponseName(EMarrunSessionConnectResponse response);
const char* GetConnectRejectionName(EMarrunSessionConnectRejection rejection);
const char* GetDisconnectReasonName(EMarrunDisconnectReason reason);

// What a rejecting verdict (4 to 9) tells the client; none for other values.
EMarrunSessionConnectRejection GetRejectionOfVerdict(int32_t verdict);

struct SMarrunSessionSettings
{
    std::string m_ServerName;
    // Empty: no password.
    std::string m_Password;
    std::string m_UserText;
    std::string m_GameDescription;
    std::string m_ProductKey;
    bool m_Private = false;
    std::string m_ProductName;
    // Compared as zero-padded 16-byte fields.
    std::string m_VersionA;
    std::string m_VersionB;
    // Compared as a zero-padded 33-byte field.
    std::string m_ContentChecksum;
    SNetAddress m_ServerAddress;
    EMarrunSessionRole m_Role = EMarrunSessionRole::Local;
    // Negative: no limit.
    int32_t m_PlayerLimit = -1;
    bool m_DedicatedServer = false;
    bool m_JoinWithoutApproval = false;
    bool m_RestrictCommands = false;

    void Assign(const SMarrunSessionSettings& other) { *this = other; }
    // Only what the host's user may change while hosting.
    void AssignUserPart(const SMarrunSessionSettings& other);
};

// The port a hosted game listens on: the setting "multiplayer_port", 1633 unless changed.
uint16_t GetMultiplayerHostPort();

#include "marrun_session_types.h"

#include "qel_net.h"
#include "settings/qel_settings.h"

namespace
{
template <typename TEnum>
struct SNameRow
{
    TEnum m_Value;
    const char* m_Name;
};

template <typename TEnum, size_t N>
const char* FindName(const SNameRow<TEnum> (&rows)[N], TEnum value, const char* fallback)
{
    for (const SNameRow<TEnum>& row : rows)
    {
        if (row.m_Value == value)
            return row.m_Name;
    }
    return fallback;
}

// value, name
const SNameRow<EMarrunConnectionState> kConnectionStateNames[] = {
    {EMarrunConnectionState::None, "None"},
    {EMarrunConnectionState::HostStart, "Host Start"},
    {EMarrunConnectionState::HostInProgress, "Host in Progress"},
    {EMarrunConnectionState::ConnectionStart, "Connection Start"},
    {EMarrunConnectionState::ConnectionInProgress, "Connection in Progress"},
    {EMarrunConnectionState::DisconnectStart, "Disconnect Start"},
    {EMarrunConnectionState::DisconnectInProgress, "Disconnect in Progress"},
};

const SNameRow<EMarrunSessionState> kSessionStateNames[] = {
    {EMarrunSessionState::Disconnected, "disconnected"},
    {EMarrunSessionState::Disconnecting, "disconnecting"},
    {EMarrunSessionState::Connecting, "connecting"},
    {EMarrunSessionState::Connected, "connected"},
};

const SNameRow<EMarrunSessionRole> kRoleNames[] = {
    {EMarrunSessionRole::Local, "Local"},
    {EMarrunSessionRole::Client, "Client"},
    {EMarrunSessionRole::Host, "Host"},
};

const SNameRow<EMarrunSessionEventNotification> kEventNames[] = {
    {EMarrunSessionEventNotification::None, "none"},
    {EMarrunSessionEventNotification::ConnectionLost, "connection lost"},
    {EMarrunSessionEventNotification::ConnectionDisconnected, "connection disconnected"},
    {EMarrunSessionEventNotification::ConnectionConnected, "connection connected"},
    {EMarrunSessionEventNotification::DoneReplayingCommands, "done replaying commands"},
    {EMarrunSessionEventNotification::MachineIdChanged, "machine ID changed"},
};

const SNameRow<EMarrunSessionConnectResponse> kResponseNames[] = {
    {EMarrunSessionConnectResponse::None, "none"},
    {EMarrunSessionConnectResponse::Ok, "ok"},
    {EMarrunSessionConnectResponse::PasswordRequired, "password required"},
    {EMarrunSessionConnectResponse::AlreadyConnected, "already connected"},
    {EMarrunSessionConnectResponse::Rejected, "rejected"},
    {EMarrunSessionConnectResponse::ConnectionTimedOut, "connection timed out"},
    {EMarrunSessionConnectResponse::ConnectionFailed, "connection failed"},
    {EMarrunSessionConnectResponse::NoSuchServer, "no such server"},
};

const SNameRow<EMarrunSessionConnectRejection> kRejectionNames[] = {
    {EMarrunSessionConnectRejection::None, "none"},
    {EMarrunSessionConnectRejection::VersionMismatch, "version mismatch"},
    {EMarrunSessionConnectRejection::PasswordMismatch, "password mismatch"},
    {EMarrunSessionConnectRejection::YouAreBanned, "you are banned"},
    {EMarrunSessionConnectRejection::ServerIsFull, "server is full"},
    {EMarrunSessionConnectRejection::RejectedByHost, "rejected by host"},
    {EMarrunSessionConnectRejection::FailedToAnnounceServer, "failed to announce server"},
    {EMarrunSessionConnectRejection::FailedToListenToSocket, "failed to listen to socket"},
    {EMarrunSessionConnectRejection::MismatchingMods, "mismatching mods"},
};

const SNameRow<EMarrunDisconnectReason> kDisconnectReasonNames[] = {
    {EMarrunDisconnectReason::None, "None"},
    {EMarrunDisconnectReason::Quit, "Quit"},
    {EMarrunDisconnectReason::Lost, "Lost"},
    {EMarrunDisconnectReason::Banned, "Banned"},
    {EMarrunDisconnectReason::RemovedByHost, "RemovedByHost"},
};

struct SVerdictRejection
{
    EMarrunHandshakeVerdict m_Verdict;
    EMarrunSessionConnectRejection m_Rejection;
};

// verdict, rejection
const SVerdictRejection kVerdictRejections[] = {
    {EMarrunHandshakeVerdict::RejectedByHost, EMarrunSessionConnectRejection::RejectedByHost},
    {EMarrunHandshakeVerdict::VersionMismatch, EMarrunSessionConnectRejection::VersionMismatch},
    {EMarrunHandshakeVerdict::PasswordMismatch, EMarrunSessionConnectRejection::PasswordMismatch},
    {EMarrunHandshakeVerdict::Banned, EMarrunSessionConnectRejection::YouAreBanned},
    {EMarrunHandshakeVerdict::ServerFull, EMarrunSessionConnectRejection::ServerIsFull},
    {EMarrunHandshakeVerdict::MismatchingMods, EMarrunSessionConnectRejection::MismatchingMods},
};

CQelPtr<CQelIntSetting> RegisterPortSetting()
{
    CQelPtr<CQelIntSetting> setting(
        new CQelIntSetting("multiplayer_port", "SETTING_MULTIPLAYER_PORT", NET_DEFAULT_PORT, 1, 1, 65535, false));
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{"System", CQelPtr<CQelSetting>(setting), 0});
    return setting;
}

CQelPtr<CQelIntSetting> s_PortSetting = RegisterPortSetting();
}  // namespace

const char* GetConnectionStateName(EMarrunConnectionState state)
{
    return FindName(kConnectionStateNames, state, "Unknown");
}

const char* GetSessionStateName(EMarrunSessionState state)
{
    return FindName(kSessionStateNames, state, "");
}

const char* GetSessionRoleName(EMarrunSessionRole role)
{
    return FindName(kRoleNames, role, "Unknown");
}

const char* GetSessionEventName(EMarrunSessionEventNotification event)
{
    return FindName(kEventNames, event, "");
}

const char* GetConnectResponseName(EMarrunSessionConnectResponse response)
{
    return FindName(kResponseNames, response, "");
}

const char* GetConnectRejectionName(EMarrunSessionConnectRejection rejection)
{
    return FindName(kRejectionNames, rejection, "");
}

const char* GetDisconnectReasonName(EMarrunDisconnectReason reason)
{
    return FindName(kDisconnectReasonNames, reason, "unknown");
}

EMarrunSessionConnectRejection GetRejectionOfVerdict(int32_t verdict)
{
    for (const SVerdictRejection& row : kVerdictRejections)
    {
        if (static_cast<int32_t>(row.m_Verdict) == verdict)
            return row.m_Rejection;
    }
    return EMarrunSessionConnectRejection::None;
}

void SMarrunSessionSettings::AssignUserPart(const SMarrunSessionSettings& other)
{
    m_ServerName = other.m_ServerName;
    m_Password = other.m_Password;
    m_UserText = other.m_UserText;
    m_GameDescription = other.m_GameDescription;
    m_ProductKey = other.m_ProductKey;
    m_Private = other.m_Private;
}

uint16_t GetMultiplayerHostPort()
{
    return static_cast<uint16_t>(s_PortSetting->GetValue());
}

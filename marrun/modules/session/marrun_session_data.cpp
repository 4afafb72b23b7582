#include "marrun_session_data.h"

#include "marrun_join_requests.h"
#include "marrun_server_information.h"
#include "marrun_session.h"
#include "qel_context_owner.h"
#include "qel_data_factory.h"
#include "qel_game_setup.h"
#include "qel_localize.h"
#include "yund_social.h"

#include <atomic>

namespace
{
std::atomic<bool> s_OnlineAccountSwitch{false};

constexpr int32_t kBackendNone = 0;
constexpr int32_t kBackendOnlineAccount = 1;
constexpr int32_t kBackendPlatform = 2;
constexpr int32_t kBackendOther = 3;

CContextOwner* FindContextOwner()
{
    CQelGameSetup* setup = GetGameSetup();
    return setup ? &setup->GetContextOwner() : nullptr;
}

IMatchmakingContext* FindMatchmaking()
{
    CContextOwner* owner = FindContextOwner();
    return owner ? owner->GetMatchmakingContext() : nullptr;
}

// The social part of the check: the social interface exists and the account has a social profile. The interface of
// this platform answers no status or connection-state query, so those two parts of the check have nothing to test.
bool HasUsableSocialProfile()
{
    CContextOwner* owner = FindContextOwner();
    SSocialSystem* social = owner ? owner->GetSocialSystem() : nullptr;
    return social && social->m_Interface && social->m_Interface->HasSocialProfile();
}

bool HasSocialInterface()
{
    CContextOwner* owner = FindContextOwner();
    SSocialSystem* social = owner ? owner->GetSocialSystem() : nullptr;
    return social && social->m_Interface;
}

template <typename T>
const T* As(const void* object)
{
    return static_cast<const T*>(object);
}

// ServerInformation ---------------------------------------------------------------------------------------------------

bool GetServerName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(As<CMarrunServerInformation>(object)->m_Name);
    return true;
}

bool GetServerId(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(As<CMarrunServerInformation>(object)->m_Id);
    return true;
}

bool GetMultiplayerMode(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    const bool isPublic = As<CMarrunServerInformation>(object)->m_Type == MARRUN_SERVER_PUBLIC;
    value->Set(LocalizeKey(isPublic ? "MARRUN_MULTIPLAYER_GUI_PUBLIC" : "MARRUN_MULTIPLAYER_GUI_PRIVATE"));
    return true;
}

bool HasServerName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(!As<CMarrunServerInformation>(object)->m_Name.empty());
    return true;
}

bool HasServerId(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(!As<CMarrunServerInformation>(object)->m_Id.empty());
    return true;
}

// PlayerJoinRequest ---------------------------------------------------------------------------------------------------

bool AcceptRequest(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    const SPlayerJoinRequest* request = static_cast<const SPlayerJoinRequest*>(object);
    return request && request->m_Session && request->m_Session->AcceptJoinRequest(*request);
}

bool RejectRequest(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    const SPlayerJoinRequest* request = static_cast<const SPlayerJoinRequest*>(object);
    return request && request->m_Session && request->m_Session->RejectJoinRequest(*request);
}

bool GetPlayerName(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(As<SPlayerJoinRequest>(object)->m_PlayerName);
    return true;
}

// Global functions ----------------------------------------------------------------------------------------------------

bool AccessPlayerJoinRequests(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(&GetMarrunSession().GetJoinRequests().GetInterfaceCopy());
    return true;
}

bool HasPlayerJoinRequests(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(GetMarrunSession().GetJoinRequests().HasRequests());
    return true;
}

bool IsPreparationLobbyFunction(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(GetMarrunSession().IsPreparationLobby());
    return true;
}

bool IsMultiplayerAccessibleFunction(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(IsMultiplayerAccessible());
    return true;
}

bool GetMultiplayerAccessibleString(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(GetMultiplayerAccessibleText());
    return true;
}

bool IsHostOrLocal(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    const EMarrunSessionRole role = GetMarrunSession().GetRole();
    value->Set(role == EMarrunSessionRole::Local || role == EMarrunSessionRole::Host);
    return true;
}

bool RegisterSessionData()
{
    const int32_t text = GetDataTypeId<std::string>();
    const int32_t flag = GetDataTypeId<bool>();
    bool registered = RegisterDataType<CMarrunServerInformation>("ServerInformation");
    registered = RegisterDataGetter<CMarrunServerInformation>("GetServerName", 0, text, &GetServerName) && registered;
    registered = RegisterDataGetter<CMarrunServerInformation>("GetServerID", 0, text, &GetServerId) && registered;
    registered = RegisterDataGetter<CMarrunServerInformation>("GetMPMode", 0, text, &GetMultiplayerMode) && registered;
    registered = RegisterDataGetter<CMarrunServerInformation>("HasServerName", 0, flag, &HasServerName) && registered;
    registered = RegisterDataGetter<CMarrunServerInformation>("HasServerID", 0, flag, &HasServerId) && registered;

    registered = RegisterDataType<SPlayerJoinRequest>("PlayerJoinRequest") && registered;
    for (const auto& [name, callback] : {std::pair{"Accept", &AcceptRequest}, std::pair{"Reject", &RejectRequest}})
    {
        SQelDataFunctionDesc command;
        command.m_Name = name;
        command.m_Callback = callback;
        registered = RegisterDataFunction(GetDataTypeId<SPlayerJoinRequest>(), command) && registered;
    }
    registered = RegisterDataGetter<SPlayerJoinRequest>("GetPlayerName", 0, text, &GetPlayerName) && registered;

    struct SGlobal
    {
        const char* m_Name;
        int32_t m_ReturnType;
        TQelDataConstFunction m_Function;
    };
    // name, result, function
    const SGlobal globals[] = {
        {"MarrunAccessPlayerJoinRequests", GetDataTypeId<const CQelArray<SPlayerJoinRequest>*>(),
         &AccessPlayerJoinRequests},
        {"MarrunHasPlayerJoinRequests", flag, &HasPlayerJoinRequests},
        {"IsPreparationLobby", flag, &IsPreparationLobbyFunction},
        {"MarrunIsMultiplayerAccessible", flag, &IsMultiplayerAccessibleFunction},
        {"MarrunGetMultiplayerAccessibleString", text, &GetMultiplayerAccessibleString},
        {"MarrunIsHostOrLocal", flag, &IsHostOrLocal},
    };
    for (const SGlobal& global : globals)
        registered = RegisterGlobalDataGetter(global.m_Name, 0, global.m_ReturnType, global.m_Function) && registered;
    return registered;
}

[[maybe_unused]] const bool s_SessionDataRegistered = RegisterSessionData();
}  // namespace

void SetOnlineAccountSwitch(bool on)
{
    s_OnlineAccountSwitch.store(on);
}

bool IsOnlineAccountSwitchOn()
{
    return s_OnlineAccountSwitch.load();
}

bool IsMultiplayerAccessible()
{
    IMatchmakingContext* matchmaking = FindMatchmaking();
    if (!matchmaking)
        return false;
    bool accessible = true;
    switch (matchmaking->GetBackendKind())
    {
    case kBackendNone:
    case kBackendOther: return false;
    case kBackendPlatform:
        accessible = matchmaking->IsAvailable();
        if (!IsOnlineAccountSwitchOn())
            return accessible;
        break;
    case kBackendOnlineAccount: break;
    default: return true;
    }
    return accessible && HasUsableSocialProfile();
}

std::string GetMultiplayerAccessibleText()
{
    IMatchmakingContext* matchmaking = FindMatchmaking();
    int32_t backend = matchmaking ? matchmaking->GetBackendKind() : kBackendNone;
    if (backend == kBackendOnlineAccount || (backend == kBackendPlatform && IsOnlineAccountSwitchOn()))
    {
        if (!HasSocialInterface())
            backend = kBackendOnlineAccount;
        else if (!HasUsableSocialProfile())
            return LocalizeKey("MARRUN_MULTIPLAYER_GUI_NEED_SOCIAL_PROFILE");
    }
    std::string backendText = "UNKNOWN";
    if (backend == kBackendOnlineAccount)
        backendText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_BACKEND_QELMP");
    else if (backend == kBackendPlatform)
        backendText = LocalizeKey("MARRUN_MULTIPLAYER_GUI_BACKEND_STEAM");
    return LocalizeWithText(IsMultiplayerAccessible() ? "MARRUN_MULTIPLAYER_GUI_MULTIPLAYER_ACCESSIBLE"
                                                      : "MARRUN_MULTIPLAYER_GUI_MULTIPLAYER_INACCESSIBLE",
                            "BACKEND", backendText);
}

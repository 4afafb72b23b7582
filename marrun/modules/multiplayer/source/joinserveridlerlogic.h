// The logic of the join-server idler: it finds the server when only its text is known, connects the session to it,
// reacts to the answer, receives the host's save in chunks, unpacks and checks it and asks the application to load
// it. Any failure shows a message and leads back to the front end. The password typed for the server is handed to
// the session and never logged or shown.
#pragma once

#include "marrun_file_transfer.h"
#include "marrun_idler.h"
#include "marrun_session_types.h"
#include "qel_net_address.h"
#include "source/serverbrowser.h"

#include <atomic>
#include <cstdint>
#include <string>

class CMarrunFileTransfer;

// Idler events of the join (keyword tokens).
constexpr int32_t MARRUN_EVENT_JOIN_GAME_PASSWORD_REQUIRED = 1475;
constexpr int32_t MARRUN_EVENT_JOIN_GAME_LOGIN_DECLINE = 1470;

// Milliseconds a connection attempt may take.
constexpr int32_t MARRUN_JOIN_BY_TEXT_TIMEOUT_MS = 300000;
constexpr int32_t MARRUN_JOIN_BY_ADDRESS_TIMEOUT_MS = 60000;
// Seconds between two lookups of a server by its text.
constexpr double MARRUN_SERVER_LOOKUP_INTERVAL = 10.0;

// The popup text and the "join_error_code" of a failed connection; null texts where the table has no row.
struct SMarrunJoinError
{
    const char* m_DescriptionKey = nullptr;
    const char* m_ErrorCode = nullptr;
};
SMarrunJoinError GetJoinError(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection);

class CMarrunJoinServerIdlerLogic : public CIdlerLogicBase
{
public:
    CMarrunJoinServerIdlerLogic(const SNetAddress& address, const std::string& password);
    CMarrunJoinServerIdlerLogic(const std::string& serverText, const std::string& password);
    ~CMarrunJoinServerIdlerLogic() override;

    // "filetransfer_init" stores the key of the save to download.
    bool HandleEvent(SMarrunIdlerEvent& event) override;
    // "join_game_login_decline" and "goto_frontend".
    void OnIdlerEvent(int32_t id, int32_t argument, void* data) override;
    // The per-frame step.
    void Update() override;
    // Listens to the session.
    void OnActivate() override;

    void LookupServer(const std::string& serverText);
    void ConnectToGame(const SNetAddress& address, const std::string& password);
    // Session thread.
    void ConnectToGameCallback(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection);
    void OnSessionNotification(EMarrunSessionEventNotification event, uint32_t machineId);
    void FileTransferCallback(int32_t machineId, uint32_t completed, uint32_t total);

    float GetProgress() const { return m_Progress.load(); }
    bool IsConnectPending() const { return m_ConnectPending.load(); }
    bool IsGoingToFrontEnd() const { return m_GoToFrontEnd.load(); }
    const SNetAddress& GetServerAddress() const { return m_ServerAddress; }
    CMarrunServerBrowser& GetServerBrowser() { return m_ServerBrowser; }
    // The clock of the lookups and of the time spent, which starts again from now; the high-performance clock
    // unless set.
    void SetClock(double (*clock)())
    {
        m_Clock = clock;
        m_StartTime = clock();
    }

private:
    void FindServerInResults();
    void SendJoinTelemetry(bool error, const char* errorCode);
    // A download that cannot finish: the connection-failed message, then back to the front end.
    void FailTransfer(const char* reason);
    void DestroyTransfer();
    void ListenToSession();

    CMarrunServerBrowser m_ServerBrowser;
    SMarrunFileTransferKey m_TransferKey;
    // Read by the progress callback on the session thread.
    std::atomic<CMarrunFileTransfer*> m_Transfer{nullptr};
    std::atomic<CQelArray<uint8_t>*> m_ReceivedSave{nullptr};
    std::atomic<bool> m_TransferInit{false};
    std::atomic<float> m_Progress{0.0f};
    // Set on the session thread when the finished download could not be unpacked or checked.
    std::atomic<bool> m_TransferBroken{false};
    double m_StartTime = 0.0;
    double m_NextLookupTime = 0.0;
    SNetAddress m_ServerAddress;
    std::string m_ServerText;
    std::string m_Password;
    std::atomic<bool> m_ConnectPending{true};
    std::atomic<bool> m_GoToFrontEnd{false};
    std::atomic<bool> m_Invited{false};
    double (*m_Clock)();
};

// Background HTTP transfers: requests are queued on a libcurl multi handle that one thread drives until all
// of them are finished, so the frame never waits for the network.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct curl_slist;

enum EHTTPRequestState : int32_t
{
    HTTP_REQUEST_IN_PROGRESS = 0,
    HTTP_REQUEST_COMPLETED = 1,
    HTTP_REQUEST_CANCELLED = 2,
    HTTP_REQUEST_FAILED = 3,
};

// One request; the kinds add what their body needs.
class CHTTPRequest
{
public:
    virtual ~CHTTPRequest();

    // Drops the body once libcurl is done with the easy handle.
    virtual void ReleaseTransferData() {}

    std::string m_Url;
    std::atomic<int32_t> m_State{HTTP_REQUEST_IN_PROGRESS};
    void* m_Easy = nullptr;
    curl_slist* m_Headers = nullptr;
    // Set by the driving thread once the easy handle is on the multi handle.
    bool m_Added = false;
};

class CHTTPTransferManager
{
public:
    CHTTPTransferManager(const CHTTPTransferManager&) = delete;
    CHTTPTransferManager& operator=(const CHTTPTransferManager&) = delete;
    virtual ~CHTTPTransferManager();

    void SetUserAgent(const char* userAgent);

    // Starts the driving thread unless it runs already; requests made while idle wait for this.
    void Start();
    // Stops the driving thread, waits until it has ended and discards every request.
    void CancelAll();

    bool IsRunning() const { return m_Running.load() != 0; }
    // Waits until the driving thread has ended or the time is up; true when it has ended.
    bool WaitUntilIdle(uint32_t timeoutMilliseconds);

    int32_t GetRequestCount() const;
    // The state of the request made index-th, in the order they were made; -1 past the end.
    int32_t GetRequestState(int32_t index) const;

protected:
    CHTTPTransferManager();

    // Makes the easy handle with url, user agent and content type for the given record; null (and the record
    // dropped) when libcurl cannot make a handle.
    CHTTPRequest* CreateRequest(std::unique_ptr<CHTTPRequest> record, const char* url, const char* contentType);
    // Hands a fully set-up request to the driving thread; it joins the multi handle on that thread's next pass.
    void QueueRequest(CHTTPRequest* request);

private:
    void PollLoop();
    void AdoptQueuedRequests();
    void ReadFinishedTransfers();
    void FinishRequest(CHTTPRequest& request, int32_t state);
    void EndLoop();

    std::string m_UserAgent;
    std::atomic<int32_t> m_Running{0};
    std::atomic<int32_t> m_Stop{0};
    std::thread m_Thread;
    void* m_Multi = nullptr;
    int32_t m_AddedCount = 0;

    // Guards the request list, the queue of requests not yet on the multi handle and the idle signal.
    mutable std::mutex m_Mutex;
    std::condition_variable m_IdleSignal;
    std::vector<std::unique_ptr<CHTTPRequest>> m_Requests;
    std::vector<CHTTPRequest*> m_Queued;
    // Requests on the multi handle; only the driving thread touches this list while it runs.
    std::vector<CHTTPRequest*> m_Active;
};

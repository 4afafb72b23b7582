#include "httptransfer.h"

#include "log/qel_log.h"
#include "platform_thread.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

namespace
{
// The longest the driving thread waits for network activity between passes: about 30 passes a second.
constexpr int kPollIntervalMilliseconds = 33;

// libcurl's global set-up is not safe to race with the first easy handle, so it runs once before any.
void EnsureCurlInitialised()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
    {
        QEL_LOG_ERROR("libcurl could not be initialised: %s", curl_easy_strerror(result));
    }
}
}  // namespace

CHTTPRequest::~CHTTPRequest() = default;

CHTTPTransferManager::CHTTPTransferManager()
{
    EnsureCurlInitialised();
    m_Multi = curl_multi_init();
}

CHTTPTransferManager::~CHTTPTransferManager()
{
    CancelAll();
    if (m_Multi)
    {
        curl_multi_cleanup(m_Multi);
    }
}

void CHTTPTransferManager::SetUserAgent(const char* userAgent)
{
    m_UserAgent = userAgent ? userAgent : "";
}

CHTTPRequest* CHTTPTransferManager::CreateRequest(std::unique_ptr<CHTTPRequest> record, const char* url,
                                                  const char* contentType)
{
    CURL* easy = curl_easy_init();
    if (!easy)
    {
        return nullptr;
    }
    record->m_Easy = easy;
    record->m_State.store(HTTP_REQUEST_IN_PROGRESS);
    if (!m_UserAgent.empty())
    {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_UserAgent.c_str());
    }
    if (contentType && contentType[0] != '\0')
    {
        const std::string header = std::string("Content-Type: ") + contentType;
        record->m_Headers = curl_slist_append(record->m_Headers, header.c_str());
    }
    record->m_Url = url ? url : "";
    curl_easy_setopt(easy, CURLOPT_URL, record->m_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, record.get());
    // The transfers run on a worker thread, where libcurl must not use signals for its timeouts.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);

    CHTTPRequest* request = record.get();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.push_back(std::move(record));
    return request;
}

void CHTTPTransferManager::QueueRequest(CHTTPRequest* request)
{
    if (request->m_Headers)
    {
        curl_easy_setopt(request->m_Easy, CURLOPT_HTTPHEADER, request->m_Headers);
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queued.push_back(request);
    }
    // Wakes a driving thread that waits for network activity so it takes the request at once.
    if (m_Multi)
    {
        curl_multi_wakeup(m_Multi);
    }
}

void CHTTPTransferManager::Start()
{
    if (m_Running.load() == 1 || !m_Multi)
    {
        return;
    }
    // A previous loop has ended by itself (running is 0); collect its thread before starting the next.
    if (m_Thread.joinable())
    {
        m_Thread.join();
    }
    m_Stop.store(0);
    m_Running.store(1);
    m_Thread = std::thread(&CHTTPTransferManager::PollLoop, this);
}

void CHTTPTransferManager::PollLoop()
{
    // Not tied to the processor of a pinned main thread that started it.
    PlatformUseProcessProcessors();
    // So that an overflow of this thread's stack still reaches the crash handler.
    const CPlatformThreadCrashStack crashStack;
    for (;;)
    {
        if (m_Stop.load() != 0)
        {
            for (CHTTPRequest* request : m_Active)
            {
                FinishRequest(*request, HTTP_REQUEST_CANCELLED);
            }
            m_Active.clear();
            EndLoop();
            return;
        }
        AdoptQueuedRequests();
        int stillRunning = 0;
        curl_multi_perform(m_Multi, &stillRunning);
        // Finished transfers are collected before the loop may end, so none stays "in progress" for ever.
        ReadFinishedTransfers();
        if (stillRunning == 0)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_Queued.empty() && m_Stop.load() == 0)
            {
                // Decided under the lock, so a request queued now either is seen here or finds the loop ended.
                m_Running.store(0);
                m_IdleSignal.notify_all();
                return;
            }
            continue;
        }
        curl_multi_poll(m_Multi, nullptr, 0, kPollIntervalMilliseconds, nullptr);
    }
}

void CHTTPTransferManager::AdoptQueuedRequests()
{
    std::vector<CHTTPRequest*> queued;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        queued.swap(m_Queued);
    }
    for (CHTTPRequest* request : queued)
    {
        const CURLMcode result = curl_multi_add_handle(m_Multi, request->m_Easy);
        if (result != CURLM_OK)
        {
            QEL_LOG_ERROR("HTTP request to %s could not be started: %s", request->m_Url.c_str(),
                          curl_multi_strerror(result));
            FinishRequest(*request, HTTP_REQUEST_FAILED);
            continue;
        }
        request->m_Added = true;
        ++m_AddedCount;
        m_Active.push_back(request);
    }
}

void CHTTPTransferManager::ReadFinishedTransfers()
{
    int messagesLeft = 0;
    while (CURLMsg* message = curl_multi_info_read(m_Multi, &messagesLeft))
    {
        if (message->msg != CURLMSG_DONE)
        {
            continue;
        }
        CHTTPRequest* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&request));
        if (!request)
        {
            continue;
        }
        int32_t state = HTTP_REQUEST_FAILED;
        const CURLcode result = message->data.result;
        if (result == CURLE_OK)
        {
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            // The server answered, but an error status means the data did not arrive where it should.
            if (status >= 400)
            {
                QEL_LOG_ERROR("HTTP request to %s failed with status %ld", request->m_Url.c_str(), status);
            }
            else
            {
                state = HTTP_REQUEST_COMPLETED;
            }
        }
        else if (result == CURLE_ABORTED_BY_CALLBACK)
        {
            state = HTTP_REQUEST_CANCELLED;
        }
        else
        {
            QEL_LOG_ERROR("HTTP request to %s failed: %s", request->m_Url.c_str(), curl_easy_strerror(result));
        }
        m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), request), m_Active.end());
        FinishRequest(*request, state);
    }
}

void CHTTPTransferManager::FinishRequest(CHTTPRequest& request, int32_t state)
{
    if (request.m_Easy)
    {
        if (request.m_Added)
        {
            curl_multi_remove_handle(m_Multi, request.m_Easy);
            request.m_Added = false;
        }
        curl_easy_cleanup(request.m_Easy);
        request.m_Easy = nullptr;
    }
    if (request.m_Headers)
    {
        curl_slist_free_all(request.m_Headers);
        request.m_Headers = nullptr;
    }
    request.ReleaseTransferData();
    request.m_State.store(state);
}

void CHTTPTransferManager::EndLoop()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Running.store(0);
    m_IdleSignal.notify_all();
}

bool CHTTPTransferManager::WaitUntilIdle(uint32_t timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_IdleSignal.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                 [this] { return m_Running.load() == 0; });
}

void CHTTPTransferManager::CancelAll()
{
    m_Stop.store(1);
    if (m_Multi)
    {
        curl_multi_wakeup(m_Multi);
    }
    if (m_Thread.joinable())
    {
        m_Thread.join();
    }
    // The loop has ended, so this thread is now the only one touching the handles.
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (std::unique_ptr<CHTTPRequest>& request : m_Requests)
    {
        if (request->m_Easy)
        {
            FinishRequest(*request, HTTP_REQUEST_CANCELLED);
        }
        request->ReleaseTransferData();
    }
    m_Requests.clear();
    m_Queued.clear();
    m_Active.clear();
}

int32_t CHTTPTransferManager::GetRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int32_t>(m_Requests.size());
}

int32_t CHTTPTransferManager::GetRequestState(int32_t index) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (index < 0 || index >= static_cast<int32_t>(m_Requests.size()))
    {
        return -1;
    }
    return m_Requests[index]->m_State.load();
}

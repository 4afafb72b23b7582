#include "httpfileputtransfer.h"

#include "files/file.h"
#include "log/qel_log.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cstring>

size_t ReadRequestData(char* buffer, size_t size, size_t count, void* userData)
{
    CHTTPFileTransferRequest& request = *static_cast<CHTTPFileTransferRequest*>(userData);
    const uint64_t total = static_cast<uint64_t>(request.m_Body.GetSize());
    const uint64_t available = total - std::min<uint64_t>(request.m_ReadPosition, total);
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size) * count, available));
    if (bytes > 0)
    {
        std::memcpy(buffer, request.m_Body.GetData() + request.m_ReadPosition, bytes);
        request.m_ReadPosition += bytes;
    }
    return bytes;
}

namespace
{
// libcurl rewinds the body when it has to send it again (a redirect, an authentication round).
int SeekRequestData(void* userData, curl_off_t offset, int origin)
{
    CHTTPFileTransferRequest& request = *static_cast<CHTTPFileTransferRequest*>(userData);
    if (origin != SEEK_SET || offset < 0 || offset > static_cast<curl_off_t>(request.m_Body.GetSize()))
    {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    request.m_ReadPosition = static_cast<uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

size_t LogResponse(const char* verb, const char* data, size_t bytes)
{
    // Each piece libcurl delivers is one log line; pieces are small (libcurl's receive buffer).
    const int shown = static_cast<int>(std::min<size_t>(bytes, INT_MAX));
    QEL_LOG_DEBUG("%s response:\n%.*s\n", verb, shown, data);
    return bytes;
}
}  // namespace

size_t LogPostResponse(char* data, size_t size, size_t count, void*)
{
    return LogResponse("POST", data, size * count);
}

size_t LogPutResponse(char* data, size_t size, size_t count, void*)
{
    return LogResponse("PUT", data, size * count);
}

void CHTTPFileTransferRequest::ReleaseTransferData()
{
    m_Body.Clear();
}

std::string CHTTPFileTransferManager::BuildTransferUrl(const char* url, const std::string& fileName)
{
    std::string result = url ? url : "";
    if (!result.empty() && result.back() == '/')
    {
        return result + fileName;
    }
    if (result.size() >= fileName.size() &&
        result.compare(result.size() - fileName.size(), fileName.size(), fileName) == 0)
    {
        return result;
    }
    return result + "/" + fileName;
}

void CHTTPFileTransferManager::Post(const char* url, CFile& source, const char* contentType)
{
    Send(url, source, contentType, false);
}

void CHTTPFileTransferManager::Put(const char* url, CFile& source, const char* contentType)
{
    Send(url, source, contentType, true);
}

void CHTTPFileTransferManager::Send(const char* url, CFile& source, const char* contentType, bool put)
{
    const std::string fileName = source.GetName();
    const std::string finalUrl = BuildTransferUrl(url, fileName);
    CHTTPRequest* created = CreateRequest(std::make_unique<CHTTPFileTransferRequest>(), finalUrl.c_str(), contentType);
    if (!created)
    {
        return;
    }
    CHTTPFileTransferRequest& request = static_cast<CHTTPFileTransferRequest&>(*created);
    request.m_FileName = fileName;
    request.m_ReadPosition = 0;
    source.ReadAll(request.m_Body);

    CURL* easy = request.m_Easy;
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadRequestData);
    curl_easy_setopt(easy, CURLOPT_READDATA, &request);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekRequestData);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &request);
    const curl_off_t bodySize = static_cast<curl_off_t>(request.m_Body.GetSize());
    if (put)
    {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, LogPutResponse);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, bodySize);
    }
    else
    {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, LogPostResponse);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, bodySize);
    }
    QueueRequest(&request);
}

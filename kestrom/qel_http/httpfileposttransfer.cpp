#include "httpfileposttransfer.h"

#include "files/file.h"
#include "httpfileputtransfer.h"
#include "log/qel_log.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace
{
size_t ReadFilePart(char* buffer, size_t size, size_t count, void* userData)
{
    CHTTPFormPostFileEntry& entry = *static_cast<CHTTPFormPostFileEntry*>(userData);
    const uint64_t total = static_cast<uint64_t>(entry.m_Content.GetSize());
    const uint64_t available = total - std::min<uint64_t>(entry.m_ReadPosition, total);
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(size) * count, available));
    if (bytes > 0)
    {
        std::memcpy(buffer, entry.m_Content.GetData() + entry.m_ReadPosition, bytes);
        entry.m_ReadPosition += bytes;
    }
    return bytes;
}

int SeekFilePart(void* userData, curl_off_t offset, int origin)
{
    CHTTPFormPostFileEntry& entry = *static_cast<CHTTPFormPostFileEntry*>(userData);
    if (origin != SEEK_SET || offset < 0 || offset > static_cast<curl_off_t>(entry.m_Content.GetSize()))
    {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    entry.m_ReadPosition = static_cast<uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}
}  // namespace

CHTTPFormPostFileEntry::CHTTPFormPostFileEntry(const char* name, CFile& source, const char* contentType)
    : CHTTPFormPostEntry(name), m_FileName(source.GetName()), m_ContentType(contentType ? contentType : "")
{
    source.ReadAll(m_Content);
}

void CHTTPFormPostFileEntry::AddToForm(CHTTPFormPostRequest& request)
{
    if (!request.m_Form)
    {
        return;
    }
    curl_mimepart* part = curl_mime_addpart(request.m_Form);
    if (!part)
    {
        return;
    }
    curl_mime_name(part, m_Name.c_str());
    curl_mime_filename(part, m_FileName.c_str());
    // The content is handed over by reference: it lives in this entry until the request is finished.
    m_ReadPosition = 0;
    curl_mime_data_cb(part, static_cast<curl_off_t>(m_Content.GetSize()), ReadFilePart, SeekFilePart, nullptr, this);
    if (!m_ContentType.empty())
    {
        curl_mime_type(part, m_ContentType.c_str());
    }
}

CHTTPFormPostRequest::~CHTTPFormPostRequest()
{
    CHTTPFormPostRequest::ReleaseTransferData();
}

void CHTTPFormPostRequest::ReleaseTransferData()
{
    // The form may only go once its easy handle is cleaned up; the manager calls this after that.
    if (m_Form)
    {
        curl_mime_free(m_Form);
        m_Form = nullptr;
    }
    m_Entries.clear();
}

void CHTTPFormPostManager::Post(const char* url, std::unique_ptr<CHTTPFormPostEntry> entry, const char* contentType)
{
    CHTTPRequest* created = CreateRequest(std::make_unique<CHTTPFormPostRequest>(), url, contentType);
    if (!created)
    {
        return;
    }
    CHTTPFormPostRequest& request = static_cast<CHTTPFormPostRequest&>(*created);
    request.m_Form = curl_mime_init(request.m_Easy);
    if (entry)
    {
        request.m_Entries.push_back(std::move(entry));
        request.m_Entries.back()->AddToForm(request);
    }
    curl_easy_setopt(request.m_Easy, CURLOPT_MIMEPOST, request.m_Form);
    // Without a write function libcurl prints the server's answer on the game's standard output.
    curl_easy_setopt(request.m_Easy, CURLOPT_WRITEFUNCTION, LogPostResponse);
    QueueRequest(&request);
}

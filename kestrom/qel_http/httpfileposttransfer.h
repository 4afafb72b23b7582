// Multipart form posts with one file part (the crash upload sends the zipped crash folder this way).
#pragma once

#include "containers/qel_array.h"
#include "httptransfer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CHTTPFormPostRequest;

class CHTTPFormPostEntry
{
public:
    explicit CHTTPFormPostEntry(const char* name) : m_Name(name ? name : "") {}
    virtual ~CHTTPFormPostEntry() = default;

    // Appends this entry's parts to the request's form.
    virtual void AddToForm(CHTTPFormPostRequest& request) = 0;

    std::string m_Name;
};

// A file part: the source file's name and its whole content, read when the entry is made.
class CHTTPFormPostFileEntry : public CHTTPFormPostEntry
{
public:
    CHTTPFormPostFileEntry(const char* name, CFile& source, const char* contentType);

    void AddToForm(CHTTPFormPostRequest& request) override;

    std::string m_FileName;
    std::string m_ContentType;
    CQelArray<uint8_t> m_Content;
    // Where libcurl reads next; libcurl may rewind it when it sends the body again.
    uint64_t m_ReadPosition = 0;
};

class CHTTPFormPostRequest : public CHTTPRequest
{
public:
    ~CHTTPFormPostRequest() override;
    void ReleaseTransferData() override;

    std::vector<std::unique_ptr<CHTTPFormPostEntry>> m_Entries;
    struct curl_mime* m_Form = nullptr;
};

class CHTTPFormPostManager : public CHTTPTransferManager
{
public:
    CHTTPFormPostManager() = default;

    // Queues a multipart/form-data post of the entry; the request owns the entry from here on.
    void Post(const char* url, std::unique_ptr<CHTTPFormPostEntry> entry, const char* contentType);
};

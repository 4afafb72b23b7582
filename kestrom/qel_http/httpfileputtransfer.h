// File bodies sent as HTTP POST or PUT (the statistics export); the server's answers are logged.
#pragma once

#include "containers/qel_array.h"
#include "httptransfer.h"

#include <cstdint>
#include <string>

class CFile;

class CHTTPFileTransferRequest : public CHTTPRequest
{
public:
    void ReleaseTransferData() override;

    std::string m_FileName;
    CQelArray<uint8_t> m_Body;
    uint64_t m_ReadPosition = 0;
};

class CHTTPFileTransferManager : public CHTTPTransferManager
{
public:
    CHTTPFileTransferManager() = default;

    // Sends the whole source as the body to url/<file name> (see BuildTransferUrl).
    void Post(const char* url, CFile& source, const char* contentType);
    void Put(const char* url, CFile& source, const char* contentType);

    // url + file name when url ends in "/", url alone when it already ends in the file name, else url + "/" +
    // file name.
    static std::string BuildTransferUrl(const char* url, const std::string& fileName);

private:
    void Send(const char* url, CFile& source, const char* contentType, bool put);
};

// libcurl callbacks of file transfers.
size_t ReadRequestData(char* buffer, size_t size, size_t count, void* request);
size_t LogPostResponse(char* data, size_t size, size_t count, void* ignored);
size_t LogPutResponse(char* data, size_t size, size_t count, void* ignored);

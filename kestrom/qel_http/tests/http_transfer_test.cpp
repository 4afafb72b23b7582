#include "containers/qel_array.h"
#include "files/file.h"
#include "httpfileposttransfer.h"
#include "httpfileputtransfer.h"
#include "log/qel_log.h"
#include "loopback_http_server.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kWaitMilliseconds = 30000;

// A named file in memory, as the callers hand over zipped crash folders and exported statistics.
class CNamedMemoryFile
{
public:
    CNamedMemoryFile(const std::string& name, const std::string& content)
    {
        m_Bytes.Resize(static_cast<int32_t>(content.size()));
        if (!content.empty())
        {
            std::memcpy(m_Bytes.GetData(), content.data(), content.size());
        }
        m_File = std::make_unique<CMemoryFile>(&m_Bytes, FILE_MODE_RAW, 0, false);
        m_File->SetName(name);
    }
    CFile& File() { return *m_File; }

private:
    CQelArray<uint8_t> m_Bytes;
    std::unique_ptr<CMemoryFile> m_File;
};

std::string BinaryContent(size_t size)
{
    std::mt19937 generator(11);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(generator() & 0xFF);
    }
    bytes[0] = '\0';
    return bytes;
}

// The transfers log from the thread that drives them; the recording logger takes lines from any thread.
class HttpTransferTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Server.IsListening()); }

    CLoopbackHttpServer m_Server;
};
}  // namespace

TEST_F(HttpTransferTest, FormPostSendsTheFileAsItsFilePart)
{
    const std::string content = BinaryContent(200000);
    CNamedMemoryFile zipped("crash.zip", content);
    CHTTPFormPostManager manager;
    manager.SetUserAgent("Dravik crash reporter");
    manager.Post(m_Server.Url("/upload").c_str(),
                 std::make_unique<CHTTPFormPostFileEntry>("file", zipped.File(), "application/zip"),
                 "multipart/form-data");
    ASSERT_EQ(manager.GetRequestCount(), 1);
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_IN_PROGRESS);
    manager.Start();
    ASSERT_TRUE(manager.WaitUntilIdle(kWaitMilliseconds));
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_COMPLETED);

    const std::vector<SRecordedRequest> requests = m_Server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_Method, "POST");
    EXPECT_EQ(requests[0].m_Path, "/upload");
    EXPECT_EQ(requests[0].Header("user-agent"), "Dravik crash reporter");
    EXPECT_EQ(requests[0].Header("content-type").rfind("multipart/form-data; boundary=", 0), 0u)
        << requests[0].Header("content-type");
    const SMultipartPart part = FindMultipartPart(requests[0], "file");
    ASSERT_TRUE(part.m_Found);
    EXPECT_EQ(part.m_FileName, "crash.zip");
    EXPECT_EQ(part.m_ContentType, "application/zip");
    EXPECT_TRUE(part.m_Data == content);
}

TEST_F(HttpTransferTest, FileTransfersSendTheBodyWithTheirMethod)
{
    const std::string content = "{\"provinces\": 4120, \"countries\": 812}";
    CNamedMemoryFile exported("data", content);
    CHTTPFileTransferManager manager;
    manager.Put(m_Server.Url("/index/").c_str(), exported.File(), "application/json");
    manager.Post(m_Server.Url("/index/data").c_str(), exported.File(), "application/json");
    manager.Put(m_Server.Url("/index").c_str(), exported.File(), "");
    manager.Start();
    ASSERT_TRUE(manager.WaitUntilIdle(kWaitMilliseconds));

    struct SExpected
    {
        const char* m_Method;
        const char* m_ContentType;
    };
    const SExpected expected[] = {{"PUT", "application/json"}, {"POST", "application/json"}, {"PUT", ""}};
    const std::vector<SRecordedRequest> requests = m_Server.GetRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t index = 0; index < 3; ++index)
    {
        EXPECT_EQ(manager.GetRequestState(static_cast<int32_t>(index)), HTTP_REQUEST_COMPLETED) << index;
        // Requests may reach the server in any order; each is found by its method and type.
        bool found = false;
        for (const SRecordedRequest& request : requests)
        {
            if (request.m_Method == expected[index].m_Method &&
                request.Header("content-type") == expected[index].m_ContentType)
            {
                found = true;
                EXPECT_EQ(request.m_Path, "/index/data") << index;
                EXPECT_EQ(request.m_Body, content) << index;
            }
        }
        EXPECT_TRUE(found) << index;
    }
}

TEST(HttpTransferUrl, FileNameIsAppendedUnlessTheUrlEndsWithIt)
{
    struct SCase
    {
        const char* m_Url;
        const char* m_Expected;
    };
    const SCase cases[] = {
        {"http://127.0.0.1/stats/", "http://127.0.0.1/stats/data"},
        {"http://127.0.0.1/stats/data", "http://127.0.0.1/stats/data"},
        {"http://127.0.0.1/stats", "http://127.0.0.1/stats/data"},
        {"http://127.0.0.1/metadata", "http://127.0.0.1/metadata"},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(CHTTPFileTransferManager::BuildTransferUrl(c.m_Url, "data"), c.m_Expected) << c.m_Url;
    }
}

TEST_F(HttpTransferTest, ErrorStatusAndUnreachableServerAreFailures)
{
    m_Server.SetAnswer(500, "internal error");
    CNamedMemoryFile zipped("crash.zip", "zip bytes");
    CNamedMemoryFile exported("data", "{}");
    std::string unreachableUrl;
    {
        CLoopbackHttpServer closed;
        unreachableUrl = closed.Url("/gone");
    }

    CHTTPFormPostManager posts;
    posts.Post(m_Server.Url("/upload").c_str(),
               std::make_unique<CHTTPFormPostFileEntry>("file", zipped.File(), "application/zip"), "");
    posts.Post(unreachableUrl.c_str(),
               std::make_unique<CHTTPFormPostFileEntry>("file", zipped.File(), "application/zip"), "");
    CHTTPFileTransferManager transfers;
    transfers.Put(m_Server.Url("/index").c_str(), exported.File(), "application/json");
    transfers.Post(unreachableUrl.c_str(), exported.File(), "application/json");
    posts.Start();
    transfers.Start();
    ASSERT_TRUE(posts.WaitUntilIdle(kWaitMilliseconds));
    ASSERT_TRUE(transfers.WaitUntilIdle(kWaitMilliseconds));

    for (int32_t index = 0; index < 2; ++index)
    {
        EXPECT_EQ(posts.GetRequestState(index), HTTP_REQUEST_FAILED) << index;
        EXPECT_EQ(transfers.GetRequestState(index), HTTP_REQUEST_FAILED) << index;
    }
    EXPECT_EQ(m_Server.GetRequests().size(), 2u);
    EXPECT_EQ(m_Log.GetTexts(LOG_KESTROM_ERROR).size(), 4u);
    // The error answer of a file transfer is still logged.
    bool answerLogged = false;
    for (const std::string& line : m_Log.GetTexts(LOG_KESTROM_DEBUG))
    {
        answerLogged = answerLogged || line.rfind("PUT response:\ninternal error\n", 0) == 0;
    }
    EXPECT_TRUE(answerLogged);
}

TEST_F(HttpTransferTest, FileTransferAnswerIsLogged)
{
    m_Server.SetAnswer(201, "stored as 42");
    CNamedMemoryFile exported("data", "{}");
    CHTTPFileTransferManager manager;
    manager.Post(m_Server.Url("/index").c_str(), exported.File(), "application/json");
    manager.Start();
    ASSERT_TRUE(manager.WaitUntilIdle(kWaitMilliseconds));
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_COMPLETED);
    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_DEBUG);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("POST response:\nstored as 42\n", 0), 0u) << lines[0];
}

TEST_F(HttpTransferTest, FormPostAnswerIsLoggedNotPrinted)
{
    m_Server.SetAnswer(200, "crash 17 received");
    CNamedMemoryFile zipped("crash.zip", "PK");
    CHTTPFormPostManager manager;
    manager.Post(m_Server.Url("/upload").c_str(),
                 std::make_unique<CHTTPFormPostFileEntry>("file", zipped.File(), "application/zip"),
                 "multipart/form-data");
    ::testing::internal::CaptureStdout();
    manager.Start();
    const bool idle = manager.WaitUntilIdle(kWaitMilliseconds);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(idle);
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_COMPLETED);
    EXPECT_EQ(printed.find("crash 17 received"), std::string::npos) << printed;
    const std::vector<std::string> lines = m_Log.GetTexts(LOG_KESTROM_DEBUG);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("POST response:\ncrash 17 received\n", 0), 0u) << lines[0];
}

TEST_F(HttpTransferTest, CancelAllStopsARunningTransfer)
{
    m_Server.SetHold(true);
    CNamedMemoryFile zipped("crash.zip", BinaryContent(1000));
    CHTTPFormPostManager manager;
    manager.Post(m_Server.Url("/upload").c_str(),
                 std::make_unique<CHTTPFormPostFileEntry>("file", zipped.File(), "application/zip"),
                 "multipart/form-data");
    manager.Start();
    ASSERT_TRUE(m_Server.WaitForRequests(1));
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_IN_PROGRESS);

    manager.CancelAll();
    // The loop has ended before CancelAll returned, and the connection was given up.
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.GetRequestCount(), 0);
    EXPECT_TRUE(m_Server.WaitForClientGone());
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty());
}

TEST_F(HttpTransferTest, RequestsJoinARunningLoopAndWaitForStartOtherwise)
{
    m_Server.SetHold(true);
    CNamedMemoryFile exported("data", "{\"day\": 1}");
    CHTTPFileTransferManager manager;
    manager.Put(m_Server.Url("/index").c_str(), exported.File(), "application/json");
    manager.Start();
    ASSERT_TRUE(m_Server.WaitForRequests(1));

    // While the loop runs, Start does nothing and a new request is taken by the running loop.
    manager.Start();
    manager.Put(m_Server.Url("/index").c_str(), exported.File(), "application/json");
    m_Server.Release();
    ASSERT_TRUE(manager.WaitUntilIdle(kWaitMilliseconds));
    EXPECT_EQ(manager.GetRequestState(0), HTTP_REQUEST_COMPLETED);
    EXPECT_EQ(manager.GetRequestState(1), HTTP_REQUEST_COMPLETED);
    EXPECT_EQ(m_Server.GetRequests().size(), 2u);

    // After the loop has ended, a request waits for the next Start.
    manager.Put(m_Server.Url("/index").c_str(), exported.File(), "application/json");
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(manager.GetRequestState(2), HTTP_REQUEST_IN_PROGRESS);
    manager.Start();
    ASSERT_TRUE(manager.WaitUntilIdle(kWaitMilliseconds));
    EXPECT_EQ(manager.GetRequestState(2), HTTP_REQUEST_COMPLETED);
    EXPECT_EQ(m_Server.GetRequests().size(), 3u);
}

// A small HTTP/1.1 server on 127.0.0.1 for the transfer tests: it records every request and answers with a
// chosen status, or holds the connection open until the client goes away.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SRecordedRequest
{
    std::string m_Method;
    std::string m_Path;
    std::map<std::string, std::string> m_Headers;  // names in lower case
    std::string m_Body;

    std::string Header(const char* name) const
    {
        auto found = m_Headers.find(name);
        return found == m_Headers.end() ? std::string() : found->second;
    }
};

struct SMultipartPart
{
    bool m_Found = false;
    std::string m_FileName;
    std::string m_ContentType;
    std::string m_Data;
};

// Finds the part of a multipart/form-data body whose field name is fieldName.
inline SMultipartPart FindMultipartPart(const SRecordedRequest& request, const std::string& fieldName)
{
    SMultipartPart result;
    const std::string contentType = request.Header("content-type");
    const size_t boundaryAt = contentType.find("boundary=");
    if (boundaryAt == std::string::npos)
    {
        return result;
    }
    std::string boundary = contentType.substr(boundaryAt + 9);
    if (!boundary.empty() && boundary.front() == '"')
    {
        boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    }
    const std::string delimiter = "--" + boundary;
    const std::string& body = request.m_Body;
    size_t at = body.find(delimiter);
    while (at != std::string::npos)
    {
        const size_t headersAt = at + delimiter.size() + 2;
        const size_t headersEnd = body.find("\r\n\r\n", headersAt);
        if (headersEnd == std::string::npos)
        {
            break;
        }
        const size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos)
        {
            break;
        }
        const std::string headers = body.substr(headersAt, headersEnd - headersAt);
        if (headers.find("name=\"" + fieldName + "\"") != std::string::npos)
        {
            result.m_Found = true;
            const size_t fileNameAt = headers.find("filename=\"");
            if (fileNameAt != std::string::npos)
            {
                const size_t start = fileNameAt + 10;
                result.m_FileName = headers.substr(start, headers.find('"', start) - start);
            }
            const size_t typeAt = headers.find("Content-Type: ");
            if (typeAt != std::string::npos)
            {
                const size_t start = typeAt + 14;
                const size_t end = headers.find("\r\n", start);
                result.m_ContentType =
                    headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
            }
            result.m_Data = body.substr(headersEnd + 4, next - headersEnd - 4);
            return result;
        }
        at = next + 2;
    }
    return result;
}

class CLoopbackHttpServer
{
public:
    CLoopbackHttpServer()
    {
        m_ListenSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_ListenSocket < 0 || bind(m_ListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_ListenSocket, 16) != 0)
        {
            return;
        }
        socklen_t length = sizeof(address);
        getsockname(m_ListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }

    ~CLoopbackHttpServer()
    {
        m_Stopping.store(true);
        shutdown(m_ListenSocket, SHUT_RDWR);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_ClientSocket >= 0)
            {
                shutdown(m_ClientSocket, SHUT_RDWR);
            }
        }
        if (m_Thread.joinable())
        {
            m_Thread.join();
        }
        if (m_ListenSocket >= 0)
        {
            close(m_ListenSocket);
        }
    }

    bool IsListening() const { return m_Port != 0; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

    void SetAnswer(int status, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = status;
        m_AnswerBody = body;
    }

    // Holding: requests are recorded but not answered until Release; the client may close the connection.
    void SetHold(bool hold) { m_Hold.store(hold); }
    void Release() { m_Hold.store(false); }

    bool WaitForRequests(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Signal.wait_for(lock, std::chrono::seconds(30), [&] { return m_Requests.size() >= count; });
    }

    // Waits until the client has closed a held connection.
    bool WaitForClientGone()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Signal.wait_for(lock, std::chrono::seconds(30), [&] { return m_ClientsGone > 0; });
    }

    std::vector<SRecordedRequest> GetRequests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

private:
    void Serve()
    {
        while (!m_Stopping.load())
        {
            const int client = accept(m_ListenSocket, nullptr, nullptr);
            if (client < 0)
            {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_ClientSocket = client;
            }
            if (m_Stopping.load())
            {
                shutdown(client, SHUT_RDWR);
            }
            HandleClient(client);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_ClientSocket = -1;
            }
            close(client);
        }
    }

    static std::string Lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    static bool SendAll(int client, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size())
        {
            const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void HandleClient(int client)
    {
        std::string received;
        char chunk[65536];
        size_t headerEnd = std::string::npos;
        while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos)
        {
            const ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
            {
                return;
            }
            received.append(chunk, static_cast<size_t>(n));
        }
        SRecordedRequest request;
        const std::string head = received.substr(0, headerEnd);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.m_Method = requestLine.substr(0, firstSpace);
        request.m_Path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos)
        {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line =
                head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
            {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                request.m_Headers[Lower(line.substr(0, colon))] = value;
            }
        }
        if (Lower(request.Header("expect")) == "100-continue" && !SendAll(client, "HTTP/1.1 100 Continue\r\n\r\n"))
        {
            return;
        }
        const size_t contentLength = std::stoul("0" + request.Header("content-length"));
        std::string body = received.substr(headerEnd + 4);
        while (body.size() < contentLength)
        {
            const ssize_t n = recv(client, chunk, sizeof(chunk), 0);
            if (n <= 0)
            {
                return;
            }
            body.append(chunk, static_cast<size_t>(n));
        }
        request.m_Body = body;

        int status = 200;
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Requests.push_back(request);
            status = m_Status;
            answer = m_AnswerBody;
        }
        m_Signal.notify_all();

        while (m_Hold.load() && !m_Stopping.load())
        {
            pollfd watched{client, POLLIN, 0};
            if (poll(&watched, 1, 20) > 0 && recv(client, chunk, sizeof(chunk), 0) <= 0)
            {
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    ++m_ClientsGone;
                }
                m_Signal.notify_all();
                return;
            }
        }
        SendAll(client, "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Length: " +
                            std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    }

    int m_ListenSocket = -1;
    int m_ClientSocket = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Hold{false};
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Signal;
    std::vector<SRecordedRequest> m_Requests;
    int m_Status = 200;
    std::string m_AnswerBody = "ok";
    int m_ClientsGone = 0;
};

#include "qel_connect_arguments.h"

#include "log/qel_log.h"
#include "platform_net.h"

#include <charconv>
#include <vector>

namespace
{
std::vector<std::string> SplitAtBlanks(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char character : text)
    {
        if (character == ' ' || character == '\t' || character == '\r' || character == '\n')
        {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        }
        else
        {
            word += character;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// The whole text as a decimal number that fits the type; no sign, no blanks, nothing after it.
template <typename T>
bool ParseDecimal(const std::string& text, T& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    T parsed = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, parsed, 10);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// "host:port": both parts are required, and the port must fit 16 bits.
void ParseConnectHost(const std::string& value, SNetAddress& address)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos)
    {
        QEL_LOG_ERROR("+connect expects host:port, got \"%s\"", value.c_str());
        return;
    }
    const std::string host = value.substr(0, colon);
    uint16_t port = 0;
    if (host.empty() || !ParseDecimal(value.substr(colon + 1), port))
    {
        QEL_LOG_ERROR("+connect expects host:port, got \"%s\"", value.c_str());
        return;
    }
    SNetAddress parsed = address;
    if (ResolveHostIPv4(host, parsed.m_IPv4) != 0)
        return;
    parsed.m_Port = port;
    address = parsed;
}
}

int32_t ResolveHostIPv4(const std::string& host, uint8_t ipv4[4])
{
    std::string errorText;
    const int32_t error = PlatformResolveHostIPv4(host.c_str(), ipv4, errorText);
    if (error != 0)
        QEL_LOG_ERROR("getaddrinfo Failed: %s", errorText.c_str());
    return error;
}

bool ParseNetAddress(const std::string& text, SNetAddress& address)
{
    if (text.find('.', 1) != std::string::npos)
    {
        address.m_Kind = NET_ADDRESS_IPV4;
        return ResolveHostIPv4(text, address.m_IPv4) == 0;
    }
    struct SPrefix
    {
        const char* m_Text;
        int32_t m_Kind;
    };
    static const SPrefix kPrefixes[] = {
        {"R:", NET_ADDRESS_RELAY},
        {"SL:", NET_ADDRESS_LOBBY},
        {"SG:", NET_ADDRESS_GAME_SERVER},
    };
    std::string number = text;
    address.m_Kind = NET_ADDRESS_ID;
    for (const SPrefix& prefix : kPrefixes)
    {
        if (StartsWith(text, prefix.m_Text))
        {
            address.m_Kind = prefix.m_Kind;
            number = text.substr(std::string(prefix.m_Text).size());
            break;
        }
    }
    address.m_Id = 0;
    return ParseDecimal(number, address.m_Id);
}

void ParseConnectArguments(const std::string& text, SNetAddress& address, std::string& password)
{
    const std::vector<std::string> words = SplitAtBlanks(text);
    for (size_t index = 0; index < words.size(); ++index)
    {
        const std::string& word = words[index];
        const bool isConnectWord =
            word == "+connect" || word == "+connect_lobby" || word == "+connect_qelmp" || word == "+password";
        if (!isConnectWord)
            continue;
        if (index + 1 >= words.size())
        {
            QEL_LOG_ERROR("%s is missing its value at the end of the command line", word.c_str());
            break;
        }
        const std::string& value = words[++index];
        if (word == "+connect")
        {
            ParseConnectHost(value, address);
        }
        else if (word == "+connect_lobby")
        {
            if (!ParseDecimal(value, address.m_Id))
                QEL_LOG_ERROR("+connect_lobby expects a decimal lobby id, got \"%s\"", value.c_str());
        }
        else if (word == "+connect_qelmp")
        {
            SNetAddress parsed = address;
            if (ParseNetAddress(value, parsed))
                address = parsed;
            else
                QEL_LOG_ERROR("+connect_qelmp cannot read the server address \"%s\"", value.c_str());
        }
        else
        {
            password = value;
        }
    }
}

void ParseConnectArguments(const std::string& text, SQelConnectRequest& request)
{
    ParseConnectArguments(text, request.m_Address, request.m_Password);
}

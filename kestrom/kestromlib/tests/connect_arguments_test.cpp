#include "qel_build_revision.h"
#include "qel_connect_arguments.h"
#include "qel_game_setup.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
struct SExpected
{
    int32_t m_Kind;
    uint64_t m_Id;
    std::array<uint8_t, 4> m_IPv4;
    uint16_t m_Port;
    const char* m_Password;
    bool m_Logged;
};

void ExpectRequest(const SQelConnectRequest& request, const SExpected& expected, const std::string& label)
{
    EXPECT_EQ(request.m_Address.m_Kind, expected.m_Kind) << label;
    EXPECT_EQ(request.m_Address.m_Id, expected.m_Id) << label;
    for (size_t octet = 0; octet < 4; ++octet)
        EXPECT_EQ(request.m_Address.m_IPv4[octet], expected.m_IPv4[octet]) << label << " octet " << octet;
    EXPECT_EQ(request.m_Address.m_Port, expected.m_Port) << label;
    EXPECT_EQ(request.m_Password, expected.m_Password) << label;
    EXPECT_EQ(request.m_Address.m_Identity[0], 0u) << label;
    EXPECT_EQ(request.m_Address.m_Identity[1], 0u) << label;
}

TEST(ConnectArguments, ReadsEachConnectWordAndIgnoresTheRest)
{
    struct SCase
    {
        const char* m_Text;
        SExpected m_Expected;
    };
    const SCase cases[] = {
        // The address and port keep the kind the caller set.
        {"+connect 10.1.2.3:27015", {0, 0, {10, 1, 2, 3}, 27015, "", false}},
        {"+connect localhost:1 ", {0, 0, {127, 0, 0, 1}, 1, "", false}},
        {"+connect_lobby 109775240917450001", {0, 109775240917450001ull, {}, 0, "", false}},
        {"+connect_lobby 18446744073709551615", {0, 18446744073709551615ull, {}, 0, "", false}},
        {"+connect_qelmp 42", {NET_ADDRESS_ID, 42, {}, 0, "", false}},
        {"+connect_qelmp SG:43", {NET_ADDRESS_GAME_SERVER, 43, {}, 0, "", false}},
        {"+connect_qelmp SL:44", {NET_ADDRESS_LOBBY, 44, {}, 0, "", false}},
        {"+connect_qelmp R:45", {NET_ADDRESS_RELAY, 45, {}, 0, "", false}},
        // A dotted address is resolved; no port is read from it.
        {"+connect_qelmp 192.168.0.9", {NET_ADDRESS_IPV4, 0, {192, 168, 0, 9}, 0, "", false}},
        {"dravik -debug +connect_lobby 7 -x +password s3cr-et -y", {0, 7, {}, 0, "s3cr-et", false}},
        // Blanks of any kind and number separate words; the later word wins.
        {"\t+connect_lobby\t\t5  +connect_lobby 6\r\n", {0, 6, {}, 0, "", false}},
        {"connect_lobby 5 +Connect_lobby 6 +connect_lobby7", {0, 0, {}, 0, "", false}},
        {"", {0, 0, {}, 0, "", false}},
        // Bad values are logged and change nothing.
        {"+connect 1.2.3.4", {0, 0, {}, 0, "", true}},
        {"+connect 1.2.3.4:", {0, 0, {}, 0, "", true}},
        {"+connect :80", {0, 0, {}, 0, "", true}},
        {"+connect 1.2.3.4:80:90", {0, 0, {}, 0, "", true}},
        {"+connect 1.2.3.4:65536", {0, 0, {}, 0, "", true}},
        {"+connect 1.2.3.4:-1", {0, 0, {}, 0, "", true}},
        {"+connect_lobby abc", {0, 0, {}, 0, "", true}},
        {"+connect_lobby 12x", {0, 0, {}, 0, "", true}},
        {"+connect_lobby -12", {0, 0, {}, 0, "", true}},
        {"+connect_lobby 18446744073709551616", {0, 0, {}, 0, "", true}},
        {"+connect_qelmp SG:", {0, 0, {}, 0, "", true}},
        {"+connect_qelmp SG:x1", {0, 0, {}, 0, "", true}},
        {"+connect_lobby 9 +connect_lobby", {0, 9, {}, 0, "", true}},
        {"+password", {0, 0, {}, 0, "", true}},
        {"+connect", {0, 0, {}, 0, "", true}},
    };
    for (const SCase& test : cases)
    {
        CScopedRecordingLogger log;
        SQelConnectRequest request;
        ParseConnectArguments(test.m_Text, request);
        ExpectRequest(request, test.m_Expected, test.m_Text);
        EXPECT_EQ(!log.GetLines().empty(), test.m_Expected.m_Logged) << test.m_Text << "\n" << log.Dump();
    }
}

TEST(ConnectArguments, OnlyAnIdNamesAServer)
{
    SQelConnectRequest request;
    ParseConnectArguments("+connect 1.2.3.4:5 +password pw", request);
    EXPECT_FALSE(request.HoldsServer());
    ParseConnectArguments("+connect_lobby 1", request);
    EXPECT_TRUE(request.HoldsServer());

    SNetAddress wide;
    wide.m_Identity[1] = 1;
    EXPECT_TRUE(wide.HasIdentity());
}

TEST(ConnectArguments, PasswordNeverReachesTheLog)
{
    CScopedRecordingLogger log;
    SQelConnectRequest request;
    ParseConnectArguments("+password hunter2 +connect_lobby x +connect 1.2.3.4 +connect_qelmp SG: +password", request);
    EXPECT_GE(log.GetLines().size(), 4u) << log.Dump();
    EXPECT_EQ(log.GetText().find("hunter2"), std::string::npos) << log.Dump();
    EXPECT_EQ(request.m_Password, "hunter2");
}

TEST(ConnectArguments, UnresolvableHostIsLoggedAndLeavesTheAddress)
{
    CScopedRecordingLogger log;
    SQelConnectRequest request;
    ParseConnectArguments("+connect 10.0.0.1:80 +connect no..such..host:81", request);
    EXPECT_TRUE(log.Contains("getaddrinfo Failed: ")) << log.Dump();
    EXPECT_EQ(request.m_Address.m_IPv4[0], 10);
    EXPECT_EQ(request.m_Address.m_Port, 80);
}

TEST(ConnectArguments, UserTypedAddressWithoutNumberHasIdZero)
{
    SNetAddress address;
    address.m_Id = 99;
    EXPECT_FALSE(ParseNetAddress("SL:lobby", address));
    EXPECT_EQ(address.m_Kind, NET_ADDRESS_LOBBY);
    EXPECT_EQ(address.m_Id, 0u);
    // A dot in first place does not make a host name.
    EXPECT_TRUE(ParseNetAddress("123", address));
    EXPECT_EQ(address.m_Kind, NET_ADDRESS_ID);
    EXPECT_FALSE(ParseNetAddress(".5", address));
    EXPECT_EQ(address.m_Kind, NET_ADDRESS_ID);
}

class CConnectSetup : public CQelGameSetup
{
public:
    const char* GetName() const override { return "Connect"; }
    const char* GetArchiveName() const override { return "connect.qel"; }
    void ChooseContent() override {}
    void GetBuildRevisions(std::vector<SBuildRevision>&) const override {}
};

TEST(ConnectArguments, GameSetupHoldsOneRequestUntilCleared)
{
    CConnectSetup setup;
    EXPECT_FALSE(setup.GetConnectRequest().HoldsServer());
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Kind, 0);
    EXPECT_EQ(setup.GetConnectPassword(), "");

    SQelConnectRequest request;
    ParseConnectArguments("+connect_lobby 77 +password pw", request);
    setup.SetConnectRequest(request);
    EXPECT_EQ(setup.GetConnectRequest().m_Address.m_Id, 77u);
    EXPECT_EQ(setup.GetConnectPassword(), "pw");

    setup.ClearConnectRequest();
    EXPECT_FALSE(setup.GetConnectRequest().HoldsServer());
    EXPECT_EQ(setup.GetConnectPassword(), "");
}
}

#include "platform_net.h"

#include <gtest/gtest.h>

TEST(PlatformNet, ResolvesDottedAndLoopbackNames)
{
    uint8_t ipv4[4] = {};
    std::string error;
    ASSERT_EQ(PlatformResolveHostIPv4("10.20.30.40", ipv4, error), 0) << error;
    EXPECT_EQ(ipv4[0], 10);
    EXPECT_EQ(ipv4[1], 20);
    EXPECT_EQ(ipv4[2], 30);
    EXPECT_EQ(ipv4[3], 40);

    uint8_t loopback[4] = {};
    ASSERT_EQ(PlatformResolveHostIPv4("localhost", loopback, error), 0) << error;
    EXPECT_EQ(loopback[0], 127);
}

TEST(PlatformNet, FailureGivesCodeAndTextAndKeepsAddress)
{
    // An empty name is refused by the resolver itself, without asking any server.
    uint8_t ipv4[4] = {1, 2, 3, 4};
    std::string error;
    EXPECT_NE(PlatformResolveHostIPv4("", ipv4, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ipv4[0], 1);
    EXPECT_EQ(ipv4[3], 4);
}

#include "log/qel_log.h"

#include <gtest/gtest.h>

#include <string>

// Static registrations of every layer survive the link into the game.
TEST(TivraLogCategories, RegistryHoldsEngineSharedLibraryAndGameCategories)
{
    struct SCase
    {
        uint32_t id;
        const char* name;
    };
    static const SCase kCases[] = {
        {0x1000, "Kestrom Error"},
        {65542, "Code Revisions"},
        {65543, "Custom Automation Statistics"},
        {65544, "Dedicated Server Output"},
        {65536, "Game"},
        {65537, "Memory"},
        {65538, "Error"},
        {65539, "Setup"},
        {65540, "Multiplayer"},
        {65541, "Graphics Error"},
        {66873, "AI"},
        {66874, "War"},
        {66875, "Combat"},
        {66876, "Scripted Tests"},
    };
    for (const SCase& c : kCases)
    {
        const SLogCategory* category = GetLogCategoryRegistry().Find(c.id);
        ASSERT_NE(category, nullptr) << c.id;
        EXPECT_EQ(category->m_Name, c.name) << c.id;
    }
}

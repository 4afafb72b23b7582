#include "gfx_named_index.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>

TEST(NamedIndex, TheEngineRangesResolveWithTheirOffsets)
{
    CScopedRecordingLogger log;
    const int32_t texture = g_QelTextureIndex.Get();
    ASSERT_GE(texture, 0);
    struct SCase
    {
        const char* m_Text;
        int32_t m_Slot;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"QelTexture", texture, nullptr},
        {"QelTexture15", texture + 15, nullptr},
        {"QelTexture07", texture + 7, nullptr},
        {"QelTexture16", -1, "Invalid offset '16' for NamedIndex 'QelTexture16'"},
        // A suffix too long for an int is an offset outside the range, not a wrapped number.
        {"QelTexture99999999999", -1, "Invalid offset '2147483647' for NamedIndex 'QelTexture99999999999'"},
        {"QelTexture4294967296", -1, "Invalid offset '2147483647' for NamedIndex 'QelTexture4294967296'"},
        {"Missing3", -1, "Could not find NamedIndex 'Missing'"},
        {"123", -1, "Could not find NamedIndex ''"},
        {"", -1, "Could not find NamedIndex ''"},
    };
    for (const SCase& c : cases)
    {
        log.Clear();
        EXPECT_EQ(FindNamedTextureIndex(c.m_Text), c.m_Slot) << c.m_Text;
        if (c.m_Error)
            EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, c.m_Error), 1) << c.m_Text << log.Dump();
        else
            EXPECT_TRUE(log.GetTexts(LOG_KESTROM_ERROR).empty()) << c.m_Text << log.Dump();
    }
    // One name may stand in two kinds; the kinds never meet.
    EXPECT_EQ(FindNamedConstantBufferIndex("QelShadowmap"), g_QelShadowmapConstantsIndex.Get());
    EXPECT_EQ(FindNamedTextureIndex("QelShadowmap"), g_QelShadowmapTextureIndex.Get());
    EXPECT_EQ(FindNamedConstantBufferIndex("QelConstantBuffer15"), g_QelConstantBufferIndex.Get() + 15);
    EXPECT_EQ(FindNamedRWTextureIndex("QelRWTexture7"), g_QelRWTextureIndex.Get() + 7);
    EXPECT_EQ(FindNamedBufferTextureIndex("QelBufferTexture"), g_QelBufferTextureIndex.Get());
    EXPECT_EQ(FindNamedBufferTextureIndex("QelTexture"), -1);
}

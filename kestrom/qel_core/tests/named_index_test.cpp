#include "containers/qel_named_index_impl.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

namespace
{
struct STestKind;
using CTestIndices = CQelNamedIndexRegistry<STestKind>;
}  // namespace

TEST(NamedIndexRegistry, RangesFollowOneAnotherAndARepeatedNameTakesNewSlots)
{
    CScopedRecordingLogger log;
    // The registry lives for the process; the slots handed out so far are the base.
    const int32_t base = static_cast<int32_t>(CTestIndices::GetSlotCount());
    SQelNamedIndex<> first;
    SQelNamedIndex<> second;
    EXPECT_FALSE(first.IsRegistered());
    CTestIndices::Register("Alpha", 3, first);
    CTestIndices::Register("Beta", 1, second);
    EXPECT_EQ(first.Get(), base);
    EXPECT_EQ(second.Get(), base + 3);
    EXPECT_EQ(CTestIndices::Find("Alpha2"), base + 2);
    EXPECT_EQ(CTestIndices::Find("Beta"), base + 3);
    EXPECT_EQ(CTestIndices::Find("Beta1"), -1);

    SQelNamedIndex<> again;
    CTestIndices::Register("Alpha", 2, again);
    EXPECT_EQ(again.Get(), base + 4);
    EXPECT_EQ(CTestIndices::Find("Alpha1"), base + 5);
    EXPECT_EQ(CTestIndices::Find("Alpha2"), -1);
    EXPECT_EQ(CTestIndices::GetSlotCount(), static_cast<uint32_t>(base + 6));
    ASSERT_NE(CTestIndices::FindEntry("Alpha"), nullptr);
    EXPECT_EQ(CTestIndices::FindEntry("Alpha")->m_Count, 2);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Invalid offset '1' for NamedIndex 'Beta1'"), 1) << log.Dump();
}

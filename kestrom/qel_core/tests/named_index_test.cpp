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
    SQelNamedIndex<> first;
    SQelNamedIndex<> second;
    EXPECT_FALSE(first.IsRegistered());
    CTestIndices::Register("Alpha", 3, first);
    CTestIndices::Register("Beta", 1, second);
    EXPECT_EQ(first.Get(), 0);
    EXPECT_EQ(second.Get(), 3);
    EXPECT_EQ(CTestIndices::Find("Alpha2"), 2);
    EXPECT_EQ(CTestIndices::Find("Beta"), 3);
    EXPECT_EQ(CTestIndices::Find("Beta1"), -1);

    SQelNamedIndex<> again;
    CTestIndices::Register("Alpha", 2, again);
    EXPECT_EQ(again.Get(), 4);
    EXPECT_EQ(CTestIndices::Find("Alpha1"), 5);
    EXPECT_EQ(CTestIndices::Find("Alpha2"), -1);
    EXPECT_EQ(CTestIndices::GetSlotCount(), 6u);
    ASSERT_NE(CTestIndices::FindEntry("Alpha"), nullptr);
    EXPECT_EQ(CTestIndices::FindEntry("Alpha")->m_Count, 2);
    EXPECT_EQ(log.Count(LOG_KESTROM_ERROR, "Invalid offset '1' for NamedIndex 'Beta1'"), 1) << log.Dump();
}

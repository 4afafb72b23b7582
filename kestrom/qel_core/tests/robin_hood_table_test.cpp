#include "containers/qel_robin_hood_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{
// Home bucket = key, so tests can lay out probe runs by hand.
struct SIdentityHash
{
    uint32_t operator()(int key) const { return static_cast<uint32_t>(key); }
};

// Only every 16th bucket is a home: long runs, frequent displacement and growth by probe length.
struct SCoarseHash
{
    uint32_t operator()(int key) const { return NQelRobinHoodTable::SDefaultHash()(key) & ~15u; }
};

// Checks the structure of a table: the end marker closes the slot array, every stored entry sits at its
// home plus its distance - 1 with the stored hash of its key and is found there, distances never rise by more
// than one from a slot to the next, and the count matches.
template <typename TTable>
testing::AssertionResult HasValidLayout(const TTable& table)
{
    const auto* slots = table.GetSlots();
    const int32_t slotCount = table.GetSlotCount();
    const uint32_t mask = static_cast<uint32_t>(table.GetBucketCount() - 1);
    if (slots[slotCount - 1].m_Distance != NQelRobinHoodTable::kEndMarker)
        return testing::AssertionFailure() << "end marker missing";
    if (table.end().GetSlot() != &slots[slotCount - 1])
        return testing::AssertionFailure() << "end slot is not the last slot";
    int32_t occupied = 0;
    int previousDistance = 0;
    for (int32_t index = 0; index < slotCount - 1; ++index)
    {
        const auto& slot = slots[index];
        if (slot.m_Distance == NQelRobinHoodTable::kEndMarker)
            return testing::AssertionFailure() << "second end marker at " << index;
        if (slot.m_Distance > previousDistance + 1)
            return testing::AssertionFailure() << "distance jumps at " << index;
        previousDistance = slot.m_Distance;
        if (slot.m_Distance == NQelRobinHoodTable::kEmptyDistance)
            continue;
        ++occupied;
        const auto& key =
            NQelRobinHoodTable::SKeyOf<std::remove_cvref_t<decltype(slot.GetPayload())>>::Get(slot.GetPayload());
        if (slot.m_Hash != table.HashKey(key))
            return testing::AssertionFailure() << "stored hash differs at " << index;
        const int64_t home = slot.m_Hash & mask;
        if (home + slot.m_Distance - 1 != index)
            return testing::AssertionFailure()
                   << "slot " << index << " distance " << int(slot.m_Distance) << " home " << home;
        if (slot.m_Distance > table.GetMaxProbe() + 1)
            return testing::AssertionFailure() << "distance beyond the overflow area at " << index;
        if (table.Find(key) != &slot)
            return testing::AssertionFailure() << "entry at " << index << " not found";
    }
    if (occupied != table.GetSize())
        return testing::AssertionFailure() << "count " << table.GetSize() << " but " << occupied << " entries";
    int32_t iterated = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
        ++iterated;
    if (iterated != occupied)
        return testing::AssertionFailure() << "iteration visits " << iterated << " of " << occupied;
    return testing::AssertionSuccess();
}

template <typename TMap>
testing::AssertionResult MatchesReference(const TMap& map, const std::unordered_map<int, int>& reference)
{
    if (map.GetSize() != static_cast<int32_t>(reference.size()))
        return testing::AssertionFailure() << "size " << map.GetSize() << " vs " << reference.size();
    for (const auto& [key, value] : reference)
    {
        const int* found = map.FindValue(key);
        if (!found || *found != value)
            return testing::AssertionFailure() << "key " << key;
    }
    return testing::AssertionSuccess();
}

template <typename THash>
void RunRandomOperations(uint32_t seed, int operationCount, int keyRange)
{
    CQelUnorderedMap<int, int, THash> map;
    std::unordered_map<int, int> reference;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> keys(0, keyRange - 1);
    std::uniform_int_distribution<int> choice(0, 99);
    for (int step = 0; step < operationCount; ++step)
    {
        // Phases that favour inserts, then erases, so the table both grows and drains.
        const bool draining = (step / 5000) % 3 == 2;
        const int roll = choice(random);
        const int key = keys(random);
        if (roll < (draining ? 20 : 45))
        {
            const bool inserted = map.InsertOrAssign(key, step).second;
            ASSERT_EQ(inserted, reference.find(key) == reference.end()) << step;
            reference[key] = step;
        }
        else if (roll < 70)
        {
            ASSERT_EQ(map.Erase(key), reference.erase(key) == 1) << step;
        }
        else if (roll < 80)
        {
            const auto result = map.FindOrInsert(key, -step);
            const auto known = reference.find(key);
            ASSERT_EQ(result.second, known == reference.end()) << step;
            ASSERT_EQ(result.first->m_Value, known == reference.end() ? -step : known->second) << step;
            reference.emplace(key, -step);
        }
        else
        {
            const auto found = map.Find(key);
            const auto known = reference.find(key);
            ASSERT_EQ(found == map.end(), known == reference.end()) << step;
            if (known != reference.end())
            {
                ASSERT_EQ(found->m_Value, known->second) << step;
            }
        }
        if (step < 3000 || step % 97 == 0)
        {
            ASSERT_TRUE(HasValidLayout(map.GetTable())) << "step " << step;
        }
    }
    ASSERT_TRUE(HasValidLayout(map.GetTable()));
    ASSERT_TRUE(MatchesReference(map, reference));
}
}  // namespace

TEST(QelRobinHoodTable, EmptyTableUsesTheSharedSlotsAndFindsNothing)
{
    CQelRobinHoodTable<int> first;
    CQelRobinHoodTable<int> second;
    EXPECT_EQ(first.GetSlots(), second.GetSlots());
    EXPECT_EQ(first.GetSlotCount(), 2);
    EXPECT_EQ(first.GetSlots()[0].m_Distance, NQelRobinHoodTable::kEmptyDistance);
    EXPECT_EQ(first.GetSlots()[1].m_Distance, NQelRobinHoodTable::kEndMarker);
    const auto* found = first.Find(42);
    EXPECT_TRUE(found->IsEnd());
    EXPECT_EQ(found, first.GetSlots() + 1);
    EXPECT_FALSE(first.Erase(42));
    EXPECT_EQ(first.begin(), first.end());
}

TEST(QelRobinHoodTable, FirstInsertCreatesEightBuckets)
{
    CQelRobinHoodTable<int> table;
    const auto result = table.Insert(table.HashKey(5), 5);
    EXPECT_TRUE(result.m_Inserted);
    EXPECT_EQ(table.GetBucketCount(), 8);
    EXPECT_EQ(table.GetMaxProbe(), 5);
    EXPECT_EQ(table.GetSlotCount(), 14);
    EXPECT_FLOAT_EQ(table.GetMaxLoad(), 0.9f);
    EXPECT_EQ(result.m_Slot->GetPayload(), 5);
    EXPECT_EQ(table.Find(5), result.m_Slot);
    EXPECT_TRUE(HasValidLayout(table));

    const auto again = table.Insert(table.HashKey(5), 5);
    EXPECT_FALSE(again.m_Inserted);
    EXPECT_EQ(again.m_Slot, result.m_Slot);
    EXPECT_EQ(table.GetSize(), 1);
}

TEST(QelRobinHoodTable, EightBucketsGrowOnTheSeventhInsert)
{
    CQelRobinHoodTable<int> table;
    for (int key = 0; key < 6; ++key)
        table.Insert(table.HashKey(key), key);
    EXPECT_EQ(table.GetBucketCount(), 8);
    table.Insert(table.HashKey(6), 6);
    EXPECT_EQ(table.GetBucketCount(), 16);
    EXPECT_EQ(table.GetMaxProbe(), 6);
    EXPECT_EQ(table.GetSize(), 7);
    EXPECT_TRUE(HasValidLayout(table));
}

TEST(QelRobinHoodTable, RehashOutsideTheRangeLogsAndChangesNothing)
{
    CQelRobinHoodTable<int> table;
    for (int key = 0; key < 5; ++key)
        table.Insert(table.HashKey(key), key);
    const auto* slots = table.GetSlots();
    for (const int exponent : {0, 31, -1})
    {
        testing::internal::CaptureStderr();
        table.Rehash(exponent);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::string expected =
            "Invalid rehash requested for CQelRobinHoodTable (2^" + std::to_string(exponent) + ").";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
        EXPECT_EQ(table.GetSlots(), slots);
        EXPECT_EQ(table.GetBucketCount(), 8);
        EXPECT_EQ(table.GetSize(), 5);
    }
    CQelRobinHoodTable<int> empty;
    testing::internal::CaptureStderr();
    empty.Rehash(0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(empty.GetSlotCount(), 2);
}

TEST(QelRobinHoodTable, RehashKeepsEveryEntry)
{
    CQelRobinHoodTable<int> table;
    for (int key = 0; key < 100; ++key)
        table.Insert(table.HashKey(key), key);
    table.Rehash(10);
    EXPECT_EQ(table.GetBucketCount(), 1024);
    EXPECT_EQ(table.GetMaxProbe(), 12);
    EXPECT_EQ(table.GetSlotCount(), 1024 + 12 + 1);
    EXPECT_TRUE(HasValidLayout(table));
    // Too few buckets for the entries: the table grows while it places them again.
    table.Rehash(1);
    EXPECT_EQ(table.GetSize(), 100);
    EXPECT_TRUE(HasValidLayout(table));
    for (int key = 0; key < 100; ++key)
        EXPECT_FALSE(table.Find(key)->IsEnd()) << key;

    CQelRobinHoodTable<int> small;
    small.Rehash(2);
    EXPECT_EQ(small.GetBucketCount(), 4);
    small.Insert(small.HashKey(1), 1);
    small.Insert(small.HashKey(2), 2);
    EXPECT_EQ(small.GetBucketCount(), 4);
    small.Insert(small.HashKey(3), 3);
    EXPECT_EQ(small.GetBucketCount(), 8);
    EXPECT_TRUE(HasValidLayout(small));
}

TEST(QelRobinHoodTable, EraseShiftsTheRunBack)
{
    CQelRobinHoodTable<int, SIdentityHash> table;
    for (const int key : {1, 9, 17, 2})
        table.Insert(key, key);
    // 1, 9 and 17 share home 1; 2 was pushed behind them.
    const auto* slots = table.GetSlots();
    EXPECT_EQ(slots[2].GetPayload(), 9);
    EXPECT_EQ(slots[3].GetPayload(), 17);
    EXPECT_EQ(slots[4].GetPayload(), 2);
    EXPECT_EQ(slots[4].m_Distance, 3);

    EXPECT_TRUE(table.Erase(9));
    EXPECT_EQ(slots[2].GetPayload(), 17);
    EXPECT_EQ(slots[2].m_Distance, 2);
    EXPECT_EQ(slots[3].GetPayload(), 2);
    EXPECT_EQ(slots[3].m_Distance, 2);
    EXPECT_EQ(slots[4].m_Distance, NQelRobinHoodTable::kEmptyDistance);
    EXPECT_FALSE(table.Erase(9));
    for (const int key : {1, 17, 2})
        EXPECT_FALSE(table.Find(key)->IsEnd()) << key;
    EXPECT_TRUE(HasValidLayout(table));

    // An entry in its home bucket stops the shift.
    table.Insert(5, 5);
    EXPECT_TRUE(table.Erase(1));
    EXPECT_EQ(slots[1].GetPayload(), 17);
    EXPECT_EQ(slots[2].GetPayload(), 2);
    EXPECT_EQ(slots[3].m_Distance, NQelRobinHoodTable::kEmptyDistance);
    EXPECT_EQ(slots[5].GetPayload(), 5);
    EXPECT_EQ(slots[5].m_Distance, 1);
    EXPECT_TRUE(HasValidLayout(table));
}

TEST(QelRobinHoodTable, EraseAtTheLastUsedOverflowSlotKeepsTheEndMarker)
{
    CQelRobinHoodTable<int, SIdentityHash> table;
    for (const int key : {7, 15, 23, 31, 39})
        table.Insert(key, key);
    ASSERT_EQ(table.GetBucketCount(), 8);
    EXPECT_EQ(table.GetSlots()[11].GetPayload(), 39);
    EXPECT_TRUE(table.Erase(39));
    EXPECT_TRUE(table.Erase(7));
    EXPECT_EQ(table.GetSlots()[13].m_Distance, NQelRobinHoodTable::kEndMarker);
    EXPECT_TRUE(HasValidLayout(table));
}

TEST(QelRobinHoodTable, CarryingAnEntryTooFarGrowsTheTable)
{
    CQelRobinHoodTable<int, SIdentityHash> table;
    table.Rehash(4);
    // Home 0: 0, 16, 32, 48 in slots 0-3; home 1: 1, 17, 33 in slots 4-6 at distances 4, 5, 6.
    for (const int key : {0, 16, 32, 48, 1, 17, 33})
        table.Insert(key, key);
    ASSERT_EQ(table.GetBucketCount(), 16);
    ASSERT_EQ(table.GetSlots()[6].m_Distance, 6);
    // 64 takes slot 4; carrying 1 past 17 and 33 would need distance 7 (max probe 6).
    const auto result = table.Insert(64, 64);
    EXPECT_TRUE(result.m_Inserted);
    EXPECT_EQ(result.m_Slot->GetPayload(), 64);
    EXPECT_EQ(table.GetBucketCount(), 32);
    EXPECT_EQ(table.GetSize(), 8);
    EXPECT_TRUE(HasValidLayout(table));
}

TEST(QelRobinHoodTable, EraseDuringIterationVisitsEveryEntry)
{
    CQelUnorderedMap<int, int> map;
    for (int key = 0; key < 200; ++key)
        map.InsertOrAssign(key, key * 2);
    std::set<int> seen;
    for (auto it = map.begin(); it != map.end();)
    {
        EXPECT_TRUE(seen.insert(it->m_Key).second);
        if (it->m_Key % 2 == 0)
            it = map.Erase(it);
        else
            ++it;
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(map.GetSize(), 100);
    EXPECT_TRUE(HasValidLayout(map.GetTable()));
}

TEST(QelRobinHoodTable, RandomOperationsMatchTheStandardMap)
{
    RunRandomOperations<NQelRobinHoodTable::SDefaultHash>(20240611u, 60000, 3000);
}

TEST(QelRobinHoodTable, RandomOperationsWithClusteredHashes)
{
    RunRandomOperations<SCoarseHash>(7u, 40000, 1500);
}

TEST(QelRobinHoodTable, RandomStringKeys)
{
    CQelUnorderedMap<std::string, std::string> map;
    std::unordered_map<std::string, std::string> reference;
    std::mt19937 random(99u);
    for (int step = 0; step < 20000; ++step)
    {
        const std::string key = "key_" + std::to_string(random() % 2000) + std::string(random() % 24, 'x');
        if (random() % 3 != 0)
        {
            const std::string value = std::to_string(step) + std::string(30, 'v');
            map.InsertOrAssign(key, value);
            reference[key] = value;
        }
        else
        {
            ASSERT_EQ(map.Erase(key), reference.erase(key) == 1);
        }
        if (step % 251 == 0)
        {
            ASSERT_TRUE(HasValidLayout(map.GetTable())) << step;
        }
    }
    ASSERT_EQ(map.GetSize(), static_cast<int32_t>(reference.size()));
    for (const auto& [key, value] : reference)
    {
        const std::string* found = map.FindValue(key.c_str());
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value);
    }
}

TEST(QelUnorderedMap, FindOrInsertKeepsInsertOrAssignReplaces)
{
    CQelUnorderedMap<std::string, int> map;
    auto first = map.FindOrInsert("alpha", 1);
    EXPECT_TRUE(first.second);
    auto second = map.FindOrInsert(std::string("alpha"), 2);
    EXPECT_FALSE(second.second);
    EXPECT_EQ(second.first->m_Value, 1);
    auto assigned = map.InsertOrAssign("alpha", 3);
    EXPECT_FALSE(assigned.second);
    EXPECT_EQ(*map.FindValue("alpha"), 3);
    map["beta"] += 5;
    EXPECT_EQ(*map.FindValue(std::string_view("beta")), 5);
    EXPECT_EQ(map.FindValue("gamma"), nullptr);
    EXPECT_EQ(map.Find("gamma"), map.end());
    EXPECT_TRUE(map.Erase("alpha"));
    EXPECT_FALSE(map.Erase("alpha"));
    EXPECT_EQ(map.GetSize(), 1);
}

TEST(QelUnorderedMap, TextKeysCompareByContent)
{
    CQelUnorderedMap<const char*, int> map;
    char first[] = "river";
    char second[] = "river";
    map.InsertOrAssign(static_cast<const char*>(first), 1);
    EXPECT_FALSE(map.FindOrInsert(static_cast<const char*>(second), 2).second);
    EXPECT_EQ(*map.FindValue("river"), 1);
    EXPECT_EQ(map.FindValue("rive"), nullptr);
    EXPECT_EQ(map.FindValue("rivers"), nullptr);
}

TEST(QelUnorderedMap, KeysHashOverTheirBytes)
{
    const NQelRobinHoodTable::SDefaultHash hash;
    const int32_t number = 0x12345678;
    const uint8_t numberBytes[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(hash(number), MurmurHash32(numberBytes, 4));
    EXPECT_EQ(hash(std::string("Hello, world!")), 0xC0363E43u);
    EXPECT_EQ(hash("Hello, world!"), 0xC0363E43u);
    EXPECT_EQ(hash(std::string_view("Hello, world!")), 0xC0363E43u);
    int object = 0;
    const uint64_t address = reinterpret_cast<uintptr_t>(&object);
    uint8_t addressBytes[8];
    for (int index = 0; index < 8; ++index)
        addressBytes[index] = static_cast<uint8_t>(address >> (8 * index));
    EXPECT_EQ(hash(&object), MurmurHash32(addressBytes, 8));

    CQelUnorderedMap<const int*, int> byPointer;
    byPointer.InsertOrAssign(&object, 4);
    EXPECT_EQ(*byPointer.FindValue(&object), 4);
    EXPECT_EQ(byPointer.GetTable().begin().GetSlot()->m_Hash, hash(&object));
}

TEST(QelUnorderedMap, CopiesAndMoves)
{
    CQelUnorderedMap<int, std::string> map;
    for (int key = 0; key < 50; ++key)
        map.InsertOrAssign(key, std::to_string(key));
    CQelUnorderedMap<int, std::string> copy(map);
    EXPECT_EQ(copy.GetSize(), 50);
    EXPECT_EQ(*copy.FindValue(17), "17");
    EXPECT_TRUE(HasValidLayout(copy.GetTable()));
    CQelUnorderedMap<int, std::string> moved(std::move(copy));
    EXPECT_EQ(moved.GetSize(), 50);
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_EQ(copy.GetTable().GetSlotCount(), 2);
    copy = moved;
    EXPECT_EQ(*copy.FindValue(49), "49");
    moved = CQelUnorderedMap<int, std::string>();
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_EQ(moved.Find(3), moved.end());
}

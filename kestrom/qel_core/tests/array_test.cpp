#include "containers/qel_array.h"
#include "containers/qel_refcount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Counts what passes through it and forwards to the default allocator.
class CCountingAllocator : public CQelAllocator
{
public:
    void* Allocate(size_t bytes, size_t alignment) override
    {
        ++m_Allocations;
        m_LastBytes = bytes;
        return GetDefaultAllocator()->Allocate(bytes, alignment);
    }
    void Free(void* memory) override
    {
        if (memory)
            ++m_Frees;
        GetDefaultAllocator()->Free(memory);
    }

    int m_Allocations = 0;
    int m_Frees = 0;
    size_t m_LastBytes = 0;
};

// Tracks live instances so that every construction is matched by one destruction.
struct SCounted
{
    static inline int s_Live = 0;

    SCounted() : m_Value(0) { ++s_Live; }
    explicit SCounted(int value) : m_Value(value) { ++s_Live; }
    SCounted(const SCounted& other) : m_Value(other.m_Value) { ++s_Live; }
    SCounted(SCounted&& other) noexcept : m_Value(other.m_Value)
    {
        other.m_Value = -1;
        ++s_Live;
    }
    SCounted& operator=(const SCounted&) = default;
    SCounted& operator=(SCounted&& other) noexcept
    {
        m_Value = other.m_Value;
        other.m_Value = -1;
        return *this;
    }
    ~SCounted() { --s_Live; }
    bool operator==(const SCounted& other) const { return m_Value == other.m_Value; }

    int m_Value;
};

template <typename TArray>
std::vector<int> ValuesOf(const TArray& array)
{
    std::vector<int> values;
    for (const auto& element : array)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(element)>, SCounted>)
            values.push_back(element.m_Value);
        else
            values.push_back(static_cast<int>(element));
    }
    return values;
}

bool LiesInside(const void* pointer, const void* object, size_t size)
{
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto start = reinterpret_cast<uintptr_t>(object);
    return address >= start && address < start + size;
}
}  // namespace

TEST(QelArray, AppendingDoublesTheCapacity)
{
    CQelArray<int> array;
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetAllocator(), GetDefaultAllocator());
    std::vector<int> capacities;
    for (int value = 0; value < 17; ++value)
    {
        array.Add(value);
        capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32}));
    EXPECT_EQ(array.GetSize(), 17);
    for (int value = 0; value < 17; ++value)
        EXPECT_EQ(array[value], value);
}

TEST(QelArray, NullAllocatorMeansTheDefaultOne)
{
    CQelArray<int> array(nullptr);
    EXPECT_EQ(array.GetAllocator(), GetDefaultAllocator());
    EXPECT_EQ(&CQelNewDeleteAllocator::GetInstance(), GetDefaultAllocator());
}

TEST(QelArray, ReserveTakesExactlyWhatIsAskedOnAnEmptyArray)
{
    CQelArray<int> array;
    array.Reserve(20000);
    EXPECT_EQ(array.GetCapacity(), 20000);
    EXPECT_EQ(array.GetSize(), 0);
    array.Reserve(100);
    EXPECT_EQ(array.GetCapacity(), 20000);
    array.Reserve(20001);
    EXPECT_EQ(array.GetCapacity(), 40000);
}

TEST(QelArray, RangeInsertGrowsToWhatIsRequired)
{
    CCountingAllocator allocator;
    {
        CQelArray<int> array(&allocator);
        for (int value = 0; value < 4; ++value)
            array.Add(value);
        ASSERT_EQ(array.GetCapacity(), 4);
        const int range[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        int* first = array.InsertRange(2, range, 10);
        EXPECT_EQ(first, array.GetData() + 2);
        EXPECT_EQ(array.GetCapacity(), 14);
        EXPECT_EQ(allocator.m_LastBytes, 14 * sizeof(int));
        EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 3}));
    }
    EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
}

TEST(QelArray, InsertWithRoomRotatesIntoPlace)
{
    CQelArray<SCounted> array;
    array.Reserve(16);
    for (int value = 0; value < 5; ++value)
        array.Emplace(value);
    SCounted& inserted = array.Insert(1, SCounted(100));
    EXPECT_EQ(&inserted, &array[1]);
    const SCounted range[3] = {SCounted(7), SCounted(8), SCounted(9)};
    array.InsertRange(3, range, 3);
    array.InsertRange(0, range, 0);
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 100, 1, 7, 8, 9, 2, 3, 4}));
    EXPECT_EQ(array.GetCapacity(), 16);
    array.Insert(array.GetSize(), SCounted(5));
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 100, 1, 7, 8, 9, 2, 3, 4, 5}));
}

TEST(QelArray, InsertingOwnElementSurvivesGrowthAndShift)
{
    // With and without room: the element is copied before anything moves.
    for (const bool withRoom : {false, true})
    {
        CQelArray<std::string> array;
        array.Add("alpha");
        array.Add("beta");
        if (withRoom)
            array.Reserve(8);
        array.Insert(0, array[1]);
        array.Add(array[0]);
        EXPECT_EQ(array[0], "beta") << withRoom;
        EXPECT_EQ(array[1], "alpha") << withRoom;
        EXPECT_EQ(array[2], "beta") << withRoom;
        EXPECT_EQ(array[3], "beta") << withRoom;
        array.InsertRange(1, array.GetData(), 2);
        EXPECT_EQ(array.GetSize(), 6);
        EXPECT_EQ(array[1], "beta");
        EXPECT_EQ(array[2], "alpha");
        EXPECT_EQ(array[3], "alpha");
    }
}

TEST(QelArray, EraseAndClearKeepTheCapacity)
{
    SCounted::s_Live = 0;
    {
        CQelArray<SCounted> array;
        for (int value = 0; value < 10; ++value)
            array.Emplace(value);
        const int capacity = array.GetCapacity();
        EXPECT_EQ(array.Erase(2, 5), 3);
        EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 1, 5, 6, 7, 8, 9}));
        EXPECT_EQ(SCounted::s_Live, 7);
        EXPECT_EQ(array.Erase(3, 3), 0);
        EXPECT_EQ(array.EraseAt(6), 1);
        EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 1, 5, 6, 7, 8}));
        EXPECT_EQ(array.GetCapacity(), capacity);
        array.Clear();
        EXPECT_TRUE(array.IsEmpty());
        EXPECT_EQ(SCounted::s_Live, 0);
        EXPECT_EQ(array.GetCapacity(), capacity);
        array.Resize(0);
        EXPECT_EQ(array.GetCapacity(), capacity);
    }
    EXPECT_EQ(SCounted::s_Live, 0);
}

TEST(QelArray, RemoveErasesEveryEqualValueInOrder)
{
    CQelArray<int> array;
    for (int value : {3, 1, 3, 2, 3, 4, 3})
        array.Add(value);
    EXPECT_EQ(array.Remove(3), 4);
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(array.Remove(9), 0);

    // The value may be one of the array's own elements.
    CQelArray<std::string> names;
    for (const char* name : {"a", "b", "a", "c", "a"})
        names.Add(name);
    EXPECT_EQ(names.Remove(names[0]), 3);
    ASSERT_EQ(names.GetSize(), 2);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[1], "c");
}

TEST(QelArray, ResizeValueInitialisesAndDestroys)
{
    CQelArray<int*> pointers;
    pointers.Resize(5);
    EXPECT_EQ(pointers.GetCapacity(), 5);
    for (int* pointer : pointers)
        EXPECT_EQ(pointer, nullptr);

    CQelArray<std::string> texts;
    texts.Add("x");
    texts.Resize(3);
    EXPECT_EQ(texts[0], "x");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts.GetCapacity(), 3);

    SCounted::s_Live = 0;
    {
        CQelArray<SCounted> counted;
        counted.Resize(6);
        EXPECT_EQ(SCounted::s_Live, 6);
        counted.Resize(2);
        EXPECT_EQ(SCounted::s_Live, 2);
        EXPECT_EQ(counted.GetCapacity(), 6);
    }
    EXPECT_EQ(SCounted::s_Live, 0);

    CQelArray<uint8_t> bytes;
    bytes.ResizeUninitialized(100);
    EXPECT_EQ(bytes.GetSize(), 100);
    EXPECT_EQ(bytes.GetCapacity(), 100);
}

TEST(QelArray, AssignReplacesTheContents)
{
    CQelArray<int> array;
    array.Add(9);
    const int source[4] = {1, 2, 3, 4};
    array.Assign(4, source);
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(array.GetCapacity(), 4);
    array.Assign(2, array.GetData() + 2);
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{3, 4}));
    array.Assign(0, nullptr);
    EXPECT_TRUE(array.IsEmpty());
}

TEST(QelArray, CopyUsesTheDefaultAllocator)
{
    CCountingAllocator allocator;
    CQelArray<std::string> original(&allocator);
    original.Add("one");
    original.Add("two");
    CQelArray<std::string> copy(original);
    EXPECT_EQ(copy.GetAllocator(), GetDefaultAllocator());
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_EQ(copy[1], "two");
    EXPECT_EQ(original.GetSize(), 2);

    CQelArray<std::string> assigned(&allocator);
    assigned = original;
    EXPECT_EQ(assigned.GetAllocator(), &allocator);
    EXPECT_EQ(assigned[0], "one");
}

TEST(QelArray, MoveOnTheSameAllocatorTakesTheBuffer)
{
    CQelArray<std::string> source;
    source.Add("a");
    source.Add("b");
    std::string* buffer = source.GetData();
    CQelArray<std::string> target;
    target.Add("old");
    target = std::move(source);
    EXPECT_EQ(target.GetData(), buffer);
    EXPECT_EQ(target.GetSize(), 2);
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(source.GetSize(), 0);
    EXPECT_EQ(source.GetCapacity(), 0);

    CQelArray<std::string> constructed(std::move(target));
    EXPECT_EQ(constructed.GetData(), buffer);
    EXPECT_EQ(target.GetData(), nullptr);
}

TEST(QelArray, MoveAcrossAllocatorsMovesTheElements)
{
    CCountingAllocator allocator;
    SCounted::s_Live = 0;
    {
        CQelArray<SCounted> source(&allocator);
        for (int value = 0; value < 3; ++value)
            source.Emplace(value);
        SCounted* sourceBuffer = source.GetData();
        const int sourceCapacity = source.GetCapacity();
        CQelArray<SCounted> target;
        target = std::move(source);
        EXPECT_EQ(ValuesOf(target), (std::vector<int>{0, 1, 2}));
        EXPECT_NE(target.GetData(), sourceBuffer);
        EXPECT_EQ(source.GetSize(), 0);
        EXPECT_EQ(source.GetData(), sourceBuffer);
        EXPECT_EQ(source.GetCapacity(), sourceCapacity);
        EXPECT_EQ(SCounted::s_Live, 3);
    }
    EXPECT_EQ(SCounted::s_Live, 0);
    EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
}

TEST(QelArray, SwapExchangesBuffersOrElements)
{
    CQelArray<int> first;
    CQelArray<int> second;
    first.Add(1);
    second.Add(2);
    second.Add(3);
    int* firstBuffer = first.GetData();
    int* secondBuffer = second.GetData();
    first.Swap(second);
    EXPECT_EQ(first.GetData(), secondBuffer);
    EXPECT_EQ(second.GetData(), firstBuffer);
    EXPECT_EQ(ValuesOf(first), (std::vector<int>{2, 3}));
    EXPECT_EQ(ValuesOf(second), (std::vector<int>{1}));

    CCountingAllocator allocator;
    {
        CQelArray<std::string> own(&allocator);
        own.Add("x");
        CQelInlineBufArray<std::string, 4> inlined;
        inlined.Add("p");
        inlined.Add("q");
        own.Swap(inlined);
        EXPECT_EQ(own.GetAllocator(), &allocator);
        ASSERT_EQ(own.GetSize(), 2);
        EXPECT_EQ(own[0], "p");
        EXPECT_EQ(own[1], "q");
        ASSERT_EQ(inlined.GetSize(), 1);
        EXPECT_EQ(inlined[0], "x");
        EXPECT_TRUE(inlined.IsUsingInlineStorage());
    }
    EXPECT_EQ(allocator.m_Allocations, allocator.m_Frees);
}

TEST(QelArray, DestructionFreesThroughTheAllocator)
{
    CCountingAllocator allocator;
    {
        CQelArray<int> array(&allocator);
        for (int value = 0; value < 5; ++value)
            array.Add(value);
        EXPECT_EQ(allocator.m_Allocations, 4);
        EXPECT_EQ(allocator.m_Frees, 3);
    }
    EXPECT_EQ(allocator.m_Frees, 4);
}

TEST(QelArray, OwningPointersAreDeletedWithTheArray)
{
    struct SOwned
    {
        explicit SOwned(int* deaths) : m_Deaths(deaths) {}
        ~SOwned() { ++*m_Deaths; }
        int* m_Deaths;
    };
    int deaths = 0;
    {
        CQelArray<CQelScopedPtrImpl<SOwned>> owned;
        for (int index = 0; index < 5; ++index)
            owned.Add(CQelScopedPtrImpl<SOwned>(index == 2 ? nullptr : new SOwned(&deaths)));
        owned.EraseAt(0);
        EXPECT_EQ(deaths, 1);
        owned.Clear();
        EXPECT_EQ(deaths, 4);
        owned.Add(CQelScopedPtrImpl<SOwned>(new SOwned(&deaths)));
    }
    EXPECT_EQ(deaths, 5);
}

TEST(QelInlineBufArray, HoldsNElementsInlineThenMovesToTheHeap)
{
    CQelInlineBufArray<char, 256> text;
    EXPECT_EQ(text.GetCapacity(), 256);
    EXPECT_EQ(text.GetSize(), 0);
    EXPECT_TRUE(LiesInside(text.GetData(), &text, sizeof(text)));
    for (int index = 0; index < 256; ++index)
        text.Add(static_cast<char>('a' + index % 26));
    EXPECT_TRUE(text.IsUsingInlineStorage());
    EXPECT_EQ(text.GetCapacity(), 256);
    text.Add('!');
    EXPECT_FALSE(text.IsUsingInlineStorage());
    EXPECT_FALSE(LiesInside(text.GetData(), &text, sizeof(text)));
    EXPECT_EQ(text.GetCapacity(), 512);
    EXPECT_EQ(text.GetSize(), 257);
    for (int index = 0; index < 256; ++index)
        ASSERT_EQ(text[index], static_cast<char>('a' + index % 26));
    EXPECT_EQ(text[256], '!');
    // It never goes back to the inline storage.
    text.Clear();
    text.Resize(1);
    EXPECT_FALSE(text.IsUsingInlineStorage());
}

TEST(QelInlineBufArray, DestroysItsElementsInBothStates)
{
    SCounted::s_Live = 0;
    {
        CQelInlineBufArray<SCounted, 3> inlined;
        inlined.Emplace(1);
        inlined.Emplace(2);
        CQelInlineBufArray<SCounted, 3> grown;
        for (int value = 0; value < 7; ++value)
            grown.Emplace(value);
        EXPECT_EQ(SCounted::s_Live, 9);
    }
    EXPECT_EQ(SCounted::s_Live, 0);
}

TEST(QelInlineBufArray, CopiesAndMovesKeepTheirOwnStorage)
{
    CQelInlineBufArray<std::string, 4> first;
    first.Add("a");
    first.Add("b");
    CQelInlineBufArray<std::string, 4> copy(first);
    EXPECT_TRUE(copy.IsUsingInlineStorage());
    EXPECT_EQ(copy[1], "b");
    CQelInlineBufArray<std::string, 4> moved(std::move(copy));
    EXPECT_TRUE(moved.IsUsingInlineStorage());
    EXPECT_EQ(moved.GetSize(), 2);
    EXPECT_EQ(copy.GetSize(), 0);
    EXPECT_TRUE(copy.IsUsingInlineStorage());

    CQelArray<std::string> plain;
    plain.Add("z");
    moved = std::move(plain);
    EXPECT_TRUE(moved.IsUsingInlineStorage());
    ASSERT_EQ(moved.GetSize(), 1);
    EXPECT_EQ(moved[0], "z");
}

TEST(QelHybridArrayAllocator, GivesItsStorageOnlyToTheArrayInFrontOfIt)
{
    CQelHybridArrayAllocator<int, 8> allocator;
    CQelArray<int> array(&allocator);
    int* items = nullptr;
    int32_t capacity = 0;
    allocator.ProvideBuffer(&array, items, capacity);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(capacity, 0);
    // Used from elsewhere it is an ordinary heap allocator that never frees its storage.
    for (int value = 0; value < 3; ++value)
        array.Add(value);
    EXPECT_NE(array.GetData(), allocator.GetInlineStorage());
    allocator.Free(allocator.GetInlineStorage());
    allocator.Free(nullptr);

    struct SPair
    {
        CQelArray<int> m_Array;
        CQelStaticArrayAllocator<int, 8> m_Allocator;
    } pair;
    pair.m_Allocator.ProvideBuffer(&pair.m_Array, items, capacity);
    EXPECT_EQ(items, pair.m_Allocator.GetInlineStorage());
    EXPECT_EQ(capacity, 8);
}

TEST(QelPreAllocatedArray, UsesTheCallersBufferUntilItGrows)
{
    int buffer[4];
    CQelPreAllocatedArray<int> array(buffer, 4);
    EXPECT_EQ(array.GetData(), buffer);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(array.GetSize(), 0);
    for (int value = 0; value < 4; ++value)
        array.Add(value);
    EXPECT_EQ(array.GetData(), buffer);

    testing::internal::CaptureStderr();
    array.Add(4);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Wrapping array growing, GetSize(): 4 GetCapacity(): 4"), std::string::npos) << log;
    EXPECT_NE(array.GetData(), buffer);
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 1, 2, 3, 4}));

    // Growing again on the heap is ordinary.
    testing::internal::CaptureStderr();
    for (int value = 5; value < 9; ++value)
        array.Add(value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(array.GetCapacity(), 16);
}

TEST(QelPreAllocatedArray, StartsFullAndDestroysTheElementsItHolds)
{
    int full[3] = {7, 8, 9};
    {
        CQelPreAllocatedArray<int> array(full, 3, 3);
        EXPECT_EQ(ValuesOf(array), (std::vector<int>{7, 8, 9}));
    }

    SCounted::s_Live = 0;
    alignas(SCounted) unsigned char storage[sizeof(SCounted) * 4];
    {
        CQelPreAllocatedArray<SCounted> array(reinterpret_cast<SCounted*>(storage), 4);
        array.Emplace(1);
        array.Emplace(2);
        EXPECT_EQ(SCounted::s_Live, 2);
    }
    EXPECT_EQ(SCounted::s_Live, 0);
    {
        testing::internal::CaptureStderr();
        CQelPreAllocatedArray<SCounted> array(reinterpret_cast<SCounted*>(storage), 4);
        for (int value = 0; value < 6; ++value)
            array.Emplace(value);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(SCounted::s_Live, 6);
        EXPECT_EQ(ValuesOf(array), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    EXPECT_EQ(SCounted::s_Live, 0);
}

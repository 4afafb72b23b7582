#include "containers/qel_null_object.h"
#include "page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

namespace
{
struct SProvince
{
    virtual ~SProvince() = default;
    virtual bool IsNull() const { return false; }

    int m_Id = 7;
    const char* m_Key = "";
    SProvince* m_Neighbour = nullptr;
};

// A second type per test keeps every test on null objects of its own.
struct SWritten : SProvince
{
};
struct SReadEarly : SProvince
{
};
struct SFirst : SProvince
{
};
struct SSecond : SProvince
{
};
struct SBig
{
    char m_Bytes[10000] = {};
};

size_t PageSize()
{
    return PlatformGetPageSize();
}

void WriteTo(volatile int* where)
{
    *where = 42;
}

int ReadFrom(const volatile int* where)
{
    return *where;
}
}  // namespace

TEST(QelNullObject, PageRecordLayout)
{
    for (const size_t length : {size_t(1), size_t(100), PageSize() - 16, PageSize() - 15, size_t(3) * PageSize()})
    {
        SQelNullObjectPage* page = AllocateNullObjectPage(length);
        ASSERT_NE(page, nullptr);
        const auto base = reinterpret_cast<uintptr_t>(page->m_BlockBase);
        EXPECT_EQ(base % PageSize(), 0u);
        EXPECT_EQ(page->m_BlockLength % PageSize(), 0u);
        EXPECT_GE(page->m_BlockLength, length + 16);
        EXPECT_LT(page->m_BlockLength, length + 16 + PageSize());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page->m_ObjectAddress), (base & ~uintptr_t(15)) + 16);
        EXPECT_EQ(page->m_ObjectLength, length);
        EXPECT_EQ(page->m_ProtectionState, kNullObjectReadWrite);
        ReleaseNullObjectPage(page);
    }
}

TEST(QelNullObject, StepsBuildAReadOnlyObjectOfTheNullType)
{
    using TNull = TQelNullObject<SProvince>;
    EXPECT_EQ(TNull::Get(), nullptr);
    TNull::RunConstructionStep();
    EXPECT_EQ(TNull::Get(), nullptr);

    TNull::RunAllocationStep();
    SProvince* object = TNull::Get();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object, TNull::GetPage()->m_ObjectAddress);
    EXPECT_EQ(TNull::GetPage()->m_ProtectionState, kNullObjectNoAccess);
    EXPECT_FALSE(TNull::IsConstructed());
    TNull::RunAllocationStep();
    EXPECT_EQ(TNull::Get(), object);

    TNull::RunConstructionStep();
    EXPECT_TRUE(TNull::IsConstructed());
    EXPECT_EQ(TNull::Get(), object);
    EXPECT_EQ(TNull::GetPage()->m_ProtectionState, kNullObjectReadOnly);
    EXPECT_EQ(object->m_Id, 7);
    EXPECT_STREQ(object->m_Key, "");
    EXPECT_NE(dynamic_cast<TNull*>(object), nullptr);
}

TEST(QelNullObjectDeathTest, WritingAConstructedNullObjectFaults)
{
    using TNull = TQelNullObject<SWritten>;
    TNull::RunAllocationStep();
    TNull::RunConstructionStep();
    ASSERT_TRUE(TNull::IsConstructed());
    EXPECT_DEATH(WriteTo(&TNull::Get()->m_Id), "");
    EXPECT_EQ(TNull::Get()->m_Id, 7);
}

TEST(QelNullObjectDeathTest, ReadingBetweenThePassesFaults)
{
    using TNull = TQelNullObject<SReadEarly>;
    TNull::RunAllocationStep();
    ASSERT_NE(TNull::Get(), nullptr);
    EXPECT_DEATH(ReadFrom(&TNull::Get()->m_Id), "");
    TNull::RunConstructionStep();
    EXPECT_EQ(ReadFrom(&TNull::Get()->m_Id), 7);
}

TEST(QelNullObject, NullObjectsMayReferToEachOtherBeforeTheyAreBuilt)
{
    using TFirst = TQelNullObject<SFirst>;
    using TSecond = TQelNullObject<SSecond>;
    TFirst::RunAllocationStep();
    TSecond::RunAllocationStep();
    const SQelNullObjectPage* first = TFirst::GetPage();
    const SQelNullObjectPage* second = TSecond::GetPage();
    // Separate pages: protecting one never reaches the other.
    const auto firstStart = reinterpret_cast<uintptr_t>(first->m_BlockBase);
    const auto secondStart = reinterpret_cast<uintptr_t>(second->m_BlockBase);
    EXPECT_TRUE(firstStart + first->m_BlockLength <= secondStart || secondStart + second->m_BlockLength <= firstStart);

    TFirst::RunConstructionStep();
    EXPECT_EQ(second->m_ProtectionState, kNullObjectNoAccess);
    TSecond::RunConstructionStep();
    EXPECT_EQ(first->m_ProtectionState, kNullObjectReadOnly);
    EXPECT_EQ(second->m_ProtectionState, kNullObjectReadOnly);
    EXPECT_EQ(TFirst::Get()->m_Id, 7);
    EXPECT_EQ(TSecond::Get()->m_Id, 7);
}

TEST(QelNullObject, ProtectingOnePageLeavesTheNextWritable)
{
    SQelNullObjectPage* first = AllocateNullObjectPage(sizeof(int));
    SQelNullObjectPage* second = AllocateNullObjectPage(sizeof(int));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(SetNullObjectPageProtection(first, kNullObjectReadOnly));
    WriteTo(static_cast<int*>(second->m_ObjectAddress));
    EXPECT_EQ(ReadFrom(static_cast<int*>(second->m_ObjectAddress)), 42);
    EXPECT_DEATH(WriteTo(static_cast<int*>(first->m_ObjectAddress)), "");
    ASSERT_TRUE(SetNullObjectPageProtection(second, kNullObjectNoAccess));
    EXPECT_EQ(ReadFrom(static_cast<int*>(first->m_ObjectAddress)), 0);
    ReleaseNullObjectPage(first);
    ReleaseNullObjectPage(second);
}

TEST(QelNullObjectDeathTest, AnObjectLargerThanAPageIsProtectedWhole)
{
    using TNull = TQelNullObject<SBig>;
    TNull::RunAllocationStep();
    TNull::RunConstructionStep();
    ASSERT_TRUE(TNull::IsConstructed());
    EXPECT_EQ(TNull::Get()->m_Bytes[9999], 0);
    EXPECT_DEATH(reinterpret_cast<volatile char*>(TNull::Get()->m_Bytes)[9999] = 1, "");
}

TEST(QelNullObject, InvalidProtectionStateIsRefused)
{
    SQelNullObjectPage* page = AllocateNullObjectPage(64);
    ASSERT_NE(page, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SetNullObjectPageProtection(page, 5));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid null object protection state 5."),
              std::string::npos);
    EXPECT_EQ(page->m_ProtectionState, kNullObjectReadWrite);
    EXPECT_FALSE(SetNullObjectPageProtection(nullptr, kNullObjectReadOnly));
    ReleaseNullObjectPage(page);
}

namespace
{
// A keyed type: its null object is built with the arguments it names, and holds heap memory.
struct SKeyed
{
    SKeyed(int index, const std::string& key) : m_Index(index), m_Key(key), m_Heap(new int(index)) {}
    virtual ~SKeyed() { delete m_Heap; }
    static std::tuple<int, std::string> GetNullObjectArguments() { return {-1, "null key long enough for the heap"}; }

    int m_Index;
    std::string m_Key;
    int* m_Heap;
};

// A type with a validity test of its own answers for its null object itself.
struct SOwnTest
{
    virtual ~SOwnTest() = default;
    virtual bool IsValid() const { return this != TQelNullObject<SOwnTest>::Get(); }
};
}  // namespace

TEST(QelNullObject, ATypeNamesTheArgumentsOfItsNullObject)
{
    using TNull = TQelNullObject<SKeyed>;
    TNull::RunAllocationStep();
    TNull::RunConstructionStep();
    ASSERT_TRUE(TNull::IsConstructed());
    EXPECT_EQ(TNull::Get()->m_Index, -1);
    EXPECT_EQ(TNull::Get()->m_Key, "null key long enough for the heap");
    EXPECT_EQ(*TNull::Get()->m_Heap, -1);
    EXPECT_FALSE(IsConstructingNullObject());
}

TEST(QelNullObject, ATypeWithoutAValidityTestGetsOneThatOnlyItsNullObjectReaches)
{
    using TNull = TQelNullObject<SSecond>;
    TNull::RunAllocationStep();
    TNull::RunConstructionStep();
    EXPECT_FALSE(static_cast<const TNull*>(TNull::Get())->IsValid());
    static_assert(!CQelHasValidityTest<SSecond>);

    using TOwn = TQelNullObject<SOwnTest>;
    TOwn::RunAllocationStep();
    TOwn::RunConstructionStep();
    const SOwnTest* none = TOwn::Get();
    EXPECT_FALSE(none->IsValid());
    EXPECT_TRUE(SOwnTest().IsValid());
}

#include "qel_any.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Counts live instances, to see which operations construct and destroy.
struct SCounted
{
    static inline int32_t s_Live = 0;
    static inline int32_t s_Assigned = 0;
    int32_t m_Value = 0;

    explicit SCounted(int32_t value) : m_Value(value) { ++s_Live; }
    SCounted(const SCounted& other) : m_Value(other.m_Value) { ++s_Live; }
    SCounted& operator=(const SCounted& other)
    {
        m_Value = other.m_Value;
        ++s_Assigned;
        return *this;
    }
    ~SCounted() { --s_Live; }
    bool operator==(const SCounted& other) const { return m_Value == other.m_Value; }
};

class CNumberVisitor : public CQelAnyVisitor, public CQelAnyTypedVisitor<int32_t>, public CQelAnyTypedVisitor<float>
{
public:
    void Visit(const int32_t& value) override { m_Text += "int " + std::to_string(value); }
    void Visit(const float& value) override { m_Text += "float " + std::to_string(static_cast<int32_t>(value)); }
    std::string m_Text;
};

class CFloatOnlyVisitor : public CQelAnyVisitor, public CQelAnyTypedVisitor<float>
{
public:
    void Visit(const float&) override { ++m_Calls; }
    int32_t m_Calls = 0;
};
}  // namespace

TEST(QelAny, EmptyValuesAndTypeIdentity)
{
    CQelAny<> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetType(), QelAnyImpl::GetEmptyTypeInstance());
    EXPECT_EQ(empty.GetAs<int32_t>(), nullptr);
    EXPECT_TRUE(empty == CQelAny<>());

    CQelAny<> number(int32_t{5});
    ASSERT_NE(number.GetAs<int32_t>(), nullptr);
    EXPECT_EQ(*number.GetAs<int32_t>(), 5);
    // No conversions: an int is no float, and the same type in another size is another type.
    EXPECT_EQ(number.GetAs<float>(), nullptr);
    EXPECT_EQ(number.GetAs<uint32_t>(), nullptr);
    EXPECT_NE(QelAnyImpl::GetTypeInstance<int32_t>(), (QelAnyImpl::GetTypeInstance<int32_t, 8>()));
    EXPECT_FALSE(number == empty);
    EXPECT_TRUE(number.EqualsValue(int32_t{5}));
    EXPECT_FALSE(number.EqualsValue(5.0f));

    // A pointer and a pointer to const are different types.
    int32_t target = 1;
    CQelAny<> pointer(&target);
    CQelAny<> constPointer(static_cast<const int32_t*>(&target));
    EXPECT_NE(pointer.GetAs<int32_t*>(), nullptr);
    EXPECT_EQ(pointer.GetAs<const int32_t*>(), nullptr);
    EXPECT_EQ(constPointer.GetAs<int32_t*>(), nullptr);
    EXPECT_FALSE(pointer == constPointer);
}

TEST(QelAny, AssigningReplacesOrAssignsInPlace)
{
    SCounted::s_Live = 0;
    SCounted::s_Assigned = 0;
    {
        CQelAny<> value(SCounted(1));
        EXPECT_EQ(SCounted::s_Live, 1);
        // The same type is assigned over the held value: nothing is destroyed or made.
        value.Set(SCounted(2));
        EXPECT_EQ(SCounted::s_Live, 1);
        EXPECT_EQ(SCounted::s_Assigned, 1);
        EXPECT_EQ(value.GetAs<SCounted>()->m_Value, 2);
        // Another type destroys the held value first.
        value.Set(int32_t{3});
        EXPECT_EQ(SCounted::s_Live, 0);
        EXPECT_EQ(*value.GetAs<int32_t>(), 3);

        CQelAny<> copy(value);
        copy.Set(std::string("text"));
        EXPECT_EQ(*value.GetAs<int32_t>(), 3);
        CQelAny<> moved(std::move(copy));
        EXPECT_TRUE(copy.IsEmpty());
        EXPECT_EQ(*moved.GetAs<std::string>(), "text");
    }
    EXPECT_EQ(SCounted::s_Live, 0);
}

TEST(QelAny, LargeValuesLiveOnTheHeap)
{
    const std::string text = "a text long enough to leave any small-string buffer behind";
    CQelAny<16> small(text);
    CQelAny<32> large(text);
    const auto* smallValue = small.GetAs<std::string>();
    const auto* largeValue = large.GetAs<std::string>();
    ASSERT_TRUE(smallValue && largeValue);
    EXPECT_EQ(*smallValue, text);
    // In place the value sits inside the any; on the heap it does not.
    const auto* largeBytes = reinterpret_cast<const char*>(&large);
    EXPECT_TRUE(reinterpret_cast<const char*>(largeValue) >= largeBytes &&
                reinterpret_cast<const char*>(largeValue) < largeBytes + sizeof(large));
    const auto* smallBytes = reinterpret_cast<const char*>(&small);
    EXPECT_FALSE(reinterpret_cast<const char*>(smallValue) >= smallBytes &&
                 reinterpret_cast<const char*>(smallValue) < smallBytes + sizeof(small));
    CQelAny<16> copy(small);
    EXPECT_TRUE(copy == small);
    EXPECT_NE(copy.GetAs<std::string>(), smallValue);
    small.Reset();
    EXPECT_TRUE(small.IsEmpty());
    EXPECT_EQ(*copy.GetAs<std::string>(), text);
}

TEST(QelAny, FloatEquality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CQelAny<> notANumber(nan);
    CQelAny<> copy(notANumber);
    EXPECT_FALSE(notANumber == copy);
    EXPECT_FALSE(notANumber.EqualsValue(nan));
    EXPECT_TRUE(CQelAny<>(0.0f) == CQelAny<>(-0.0f));
}

TEST(QelAny, VisitorsSeeOnlyTheirTypes)
{
    CNumberVisitor numbers;
    EXPECT_TRUE(CQelAny<>(int32_t{7}).Accept(numbers));
    EXPECT_TRUE(CQelAny<>(2.0f).Accept(numbers));
    EXPECT_FALSE(CQelAny<>(std::string("x")).Accept(numbers));
    EXPECT_EQ(numbers.m_Text, "int 7float 2");

    CFloatOnlyVisitor floats;
    EXPECT_FALSE(CQelAny<>(int32_t{7}).Accept(floats));
    EXPECT_EQ(floats.m_Calls, 0);
    // A heap value is visited as well.
    class CStringVisitor : public CQelAnyVisitor, public CQelAnyTypedVisitor<std::string>
    {
    public:
        void Visit(const std::string& value) override { m_Seen = value; }
        std::string m_Seen;
    } strings;
    EXPECT_TRUE(CQelAny<8>(std::string("on the heap")).Accept(strings));
    EXPECT_EQ(strings.m_Seen, "on the heap");
}

TEST(QelAny, MovingRangesEmptiesTheSources)
{
    CQelAny<> sources[3] = {CQelAny<>(int32_t{1}), CQelAny<>(std::string("two")), CQelAny<>()};
    alignas(CQelAny<>) unsigned char raw[sizeof(CQelAny<>) * 3];
    auto* destinations = reinterpret_cast<CQelAny<>*>(raw);
    MoveAnyValueRange(destinations, sources, 3);
    for (const CQelAny<>& source : sources)
        EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(*destinations[0].GetAs<int32_t>(), 1);
    EXPECT_EQ(*destinations[1].GetAs<std::string>(), "two");
    EXPECT_TRUE(destinations[2].IsEmpty());
    for (int32_t index = 0; index < 3; ++index)
        destinations[index].~CQelAny<>();
}

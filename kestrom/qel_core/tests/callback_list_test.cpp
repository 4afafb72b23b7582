#include "containers/qel_callback_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using CList = CQelCallbackList<void(int)>;

const void* KeyOf(int index)
{
    static const char keys[16] = {};
    return &keys[index];
}
}  // namespace

TEST(QelCallbackList, CallsEveryEntryInOrderWithTheArguments)
{
    CQelCallbackList<void(const std::string&, int)> list;
    std::vector<std::string> calls;
    for (int index = 0; index < 3; ++index)
        list.Add(KeyOf(index), [&calls, index](const std::string& text, int number) {
            calls.push_back(text + std::to_string(number + index));
        });
    list.InvokeAll("x", 10);
    EXPECT_EQ(calls, (std::vector<std::string>{"x10", "x11", "x12"}));
}

TEST(QelCallbackList, SelfRemovalDoesNotSkipTheNext)
{
    CList list;
    std::vector<int> calls;
    list.Add(KeyOf(0), [&](int) { calls.push_back(0); });
    list.Add(KeyOf(1), [&](int) {
        calls.push_back(1);
        list.RemoveByKey(KeyOf(1));
    });
    list.Add(KeyOf(2), [&](int) { calls.push_back(2); });
    list.InvokeAll(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.GetSize(), 2);
    calls.clear();
    list.InvokeAll(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 2}));
}

TEST(QelCallbackList, RemovalOfEarlierAndLaterEntriesDuringAPass)
{
    CList list;
    std::vector<int> calls;
    list.Add(KeyOf(0), [&](int) { calls.push_back(0); });
    list.Add(KeyOf(1), [&](int) {
        calls.push_back(1);
        list.RemoveByKey(KeyOf(0));
        list.RemoveByKey(KeyOf(3));
    });
    list.Add(KeyOf(2), [&](int) { calls.push_back(2); });
    list.Add(KeyOf(3), [&](int) { calls.push_back(3); });
    list.Add(KeyOf(4), [&](int) { calls.push_back(4); });
    list.InvokeAll(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 4}));
}

TEST(QelCallbackList, EntriesAddedDuringAPassWaitForTheNext)
{
    CList list;
    std::vector<int> calls;
    // Enough additions to make the entry array move while the adding callback runs.
    list.Add(KeyOf(0), [&](int value) {
        calls.push_back(value);
        if (value == 1)
        {
            for (int index = 0; index < 20; ++index)
                list.Add(KeyOf(5), [&](int) { calls.push_back(5); });
        }
    });
    list.Add(KeyOf(1), [&](int) { calls.push_back(10); });
    list.InvokeAll(1);
    EXPECT_EQ(calls, (std::vector<int>{1, 10}));
    EXPECT_EQ(list.GetSize(), 22);
    calls.clear();
    list.InvokeAll(2);
    EXPECT_EQ(calls.size(), 22u);
}

TEST(QelCallbackList, RemovingAnEntryAddedDuringThePassKeepsTheRest)
{
    CList list;
    std::vector<int> calls;
    list.Add(KeyOf(0), [&](int) {
        calls.push_back(0);
        list.Add(KeyOf(9), [&](int) { calls.push_back(9); });
        list.RemoveByKey(KeyOf(9));
    });
    list.Add(KeyOf(1), [&](int) { calls.push_back(1); });
    list.InvokeAll(0);
    EXPECT_EQ(calls, (std::vector<int>{0, 1}));
}

TEST(QelCallbackList, RemoveByKeyRemovesEveryRegistration)
{
    CList list;
    int calls = 0;
    list.Add(KeyOf(0), [&](int) { ++calls; });
    list.Add(KeyOf(1), [&](int) { calls += 10; });
    list.Add(KeyOf(0), [&](int) { ++calls; });
    list.RemoveByKey(KeyOf(0));
    EXPECT_EQ(list.GetSize(), 1);
    list.InvokeAll(0);
    EXPECT_EQ(calls, 10);
    list.RemoveByKey(KeyOf(7));
    EXPECT_EQ(list.GetSize(), 1);
}

TEST(QelCallbackList, EmptyFunctionThrowsAndTheListStaysUsable)
{
    CList list;
    int calls = 0;
    list.Add(KeyOf(0), [&](int) { ++calls; });
    list.Add(KeyOf(1), CList::Function());
    EXPECT_THROW(list.InvokeAll(0), std::bad_function_call);
    list.RemoveByKey(KeyOf(1));
    list.InvokeAll(0);
    EXPECT_EQ(calls, 2);
}

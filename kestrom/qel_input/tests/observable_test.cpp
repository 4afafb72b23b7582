#include "qel_observable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class CCountObserver
{
public:
    virtual ~CCountObserver() = default;
    virtual void OnCount(int value) = 0;
};

using CCountObservable = TObservable<CCountObserver>;

class CRecorder : public CCountObserver
{
public:
    CRecorder(std::vector<std::string>& log, std::string name) : m_Log(log), m_Name(std::move(name)) {}
    void OnCount(int value) override
    {
        m_Log.push_back(m_Name + std::to_string(value));
        if (m_OnCall)
            m_OnCall();
    }

    std::function<void()> m_OnCall;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

void Deliver(CCountObservable& list, int value)
{
    list.NotifyObservers([value](CCountObserver* observer) { observer->OnCount(value); });
}
}  // namespace

TEST(Observable, DeliversInListOrder)
{
    std::vector<std::string> log;
    CRecorder a(log, "a");
    CRecorder b(log, "b");
    CRecorder c(log, "c");
    CCountObservable list;
    list.AddObserver(&b);
    list.AddObserver(&a);
    list.AddObserver(&c);
    Deliver(list, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a1", "c1"}));
    EXPECT_EQ(list.GetObserverCount(), 3);
}

TEST(Observable, RemovalOutsideADeliveryFreesAtOnce)
{
    std::vector<std::string> log;
    CRecorder a(log, "a");
    CRecorder b(log, "b");
    CCountObservable list;
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&a);
    list.RemoveObserver(&a);
    EXPECT_EQ(list.GetObserverCount(), 2);
    Deliver(list, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"b2", "a2"}));
    CRecorder stranger(log, "s");
    list.RemoveObserver(&stranger);
    EXPECT_EQ(list.GetObserverCount(), 2);
}

TEST(Observable, RemovalDuringADeliveryIsSkippedAndFreedAfterIt)
{
    std::vector<std::string> log;
    CRecorder a(log, "a");
    CRecorder b(log, "b");
    CRecorder c(log, "c");
    CCountObservable list;
    list.AddObserver(&a);
    list.AddObserver(&b);
    list.AddObserver(&c);
    // a removes c (later in the list) and itself while the delivery runs.
    a.m_OnCall = [&] {
        list.RemoveObserver(&c);
        list.RemoveObserver(&a);
        EXPECT_EQ(list.GetObserverCount(), 3);
    };
    Deliver(list, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));
    EXPECT_EQ(list.GetObserverCount(), 1);
    log.clear();
    Deliver(list, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"b2"}));
}

TEST(Observable, NestedDeliveryKeepsMarkedEntriesUntilTheOuterOneEnds)
{
    std::vector<std::string> log;
    CRecorder a(log, "a");
    CRecorder b(log, "b");
    CCountObservable list;
    list.AddObserver(&a);
    list.AddObserver(&b);
    bool nested = false;
    a.m_OnCall = [&] {
        if (nested)
            return;
        nested = true;
        list.RemoveObserver(&b);
        Deliver(list, 9);
        EXPECT_EQ(list.GetObserverCount(), 2);
    };
    Deliver(list, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a9"}));
    EXPECT_EQ(list.GetObserverCount(), 1);
}

TEST(Observable, ClassCountedListsCountThemselvesAndTheirObservers)
{
    class CTallyObserver
    {
    public:
        virtual ~CTallyObserver() = default;
    };
    using CTallyObservable = TObservable<CTallyObserver>;
    CTallyObserver first;
    CTallyObserver second;
    {
        CTallyObservable plain;
        plain.AddObserver(&first);
        EXPECT_EQ(CTallyObservable::GetInstanceCount(), 0);
        CTallyObservable counted(true);
        EXPECT_EQ(CTallyObservable::GetInstanceCount(), 1);
        counted.AddObserver(&first);
        counted.AddObserver(&second);
        EXPECT_EQ(CTallyObservable::GetInstanceCount(), 3);
        counted.RemoveObserver(&first);
        EXPECT_EQ(CTallyObservable::GetInstanceCount(), 2);
        counted.RemoveObserver(&first);
        EXPECT_EQ(CTallyObservable::GetInstanceCount(), 2);
        counted.RemoveObserver(&second);
    }
    EXPECT_EQ(CTallyObservable::GetInstanceCount(), 0);
}

TEST(Observable, ClassObserverGoesWithTheLastButOneCount)
{
    class CKindObserver
    {
    public:
        explicit CKindObserver(bool* deleted) : m_Deleted(deleted) {}
        virtual ~CKindObserver()
        {
            if (m_Deleted)
                *m_Deleted = true;
        }

    private:
        bool* m_Deleted;
    };
    using CKindObservable = TObservable<CKindObserver>;
    bool deleted = false;
    CKindObserver* classObserver = new CKindObserver(&deleted);
    CKindObservable::SetClassObserver(classObserver);
    {
        CKindObservable list(true);
        EXPECT_EQ(list.GetClassObservable(), classObserver);
        list.AddObserver(classObserver);
        EXPECT_EQ(CKindObservable::GetInstanceCount(), 2);
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(CKindObservable::GetInstanceCount(), 1);
    CKindObservable other;
    EXPECT_EQ(other.GetClassObservable(), nullptr);
}

#include "containers/qel_refcount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct STracked : CQelRefCounted
{
    explicit STracked(int* deaths) : m_Deaths(deaths) {}
    ~STracked() override { ++*m_Deaths; }
    int* m_Deaths;
};

struct SDerivedTracked : STracked
{
    using STracked::STracked;
};

std::atomic<int> s_CachedDeaths{0};
std::atomic<int> s_CachedHeldReleases{0};

struct SCachedJob : CQelRefCountedCached<SCachedJob, 64>
{
    ~SCachedJob() override { ++s_CachedDeaths; }
    void ReleaseHeld()
    {
        ++s_CachedHeldReleases;
        m_Held.Reset();
    }

    CQelPtr<STracked> m_Held;
};

std::atomic<int> s_ThreadedDeaths{0};

struct SThreadedJob : CQelRefCountedCached<SThreadedJob, 8>
{
    ~SThreadedJob() override { ++s_ThreadedDeaths; }
};
}  // namespace

TEST(QelPtr, CountsReferencesAndDeletesAtZero)
{
    int deaths = 0;
    {
        CQelPtr<STracked> first(new STracked(&deaths));
        EXPECT_EQ(first->GetRefCount(), 1);
        CQelPtr<STracked> second = first;
        EXPECT_EQ(first->GetRefCount(), 2);
        CQelPtr<STracked> third(std::move(second));
        EXPECT_FALSE(second);
        EXPECT_EQ(third->GetRefCount(), 2);
        third = first.Get();
        EXPECT_EQ(third->GetRefCount(), 2);
        third = first;
        EXPECT_EQ(third->GetRefCount(), 2);
        first.Reset();
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(third->GetRefCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(QelPtr, ReassignmentReleasesTheOldObject)
{
    int deaths = 0;
    CQelPtr<STracked> pointer(new STracked(&deaths));
    pointer = new STracked(&deaths);
    EXPECT_EQ(deaths, 1);
    CQelPtr<STracked> other(new SDerivedTracked(&deaths));
    pointer = std::move(other);
    EXPECT_EQ(deaths, 2);
    CQelPtr<STracked> base = CQelPtr<SDerivedTracked>(new SDerivedTracked(&deaths));
    EXPECT_EQ(base->GetRefCount(), 1);
    pointer = nullptr;
    base = nullptr;
    EXPECT_EQ(deaths, 4);
}

TEST(QelPtr, ReleasesFromManyThreadsDeleteOnce)
{
    int deaths = 0;
    CQelPtr<STracked> shared(new STracked(&deaths));
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
    {
        threads.emplace_back([copy = shared]() mutable {
            for (int round = 0; round < 1000; ++round)
            {
                CQelPtr<STracked> local = copy;
                local.Reset();
            }
        });
    }
    shared.Reset();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(deaths, 1);
}

TEST(QelRefCountedCached, KeepsSixtyFourAndDeletesTheRest)
{
    std::vector<CQelPtr<SCachedJob>> jobs;
    for (int index = 0; index < 65; ++index)
        jobs.push_back(SCachedJob::Acquire());
    int deaths = 0;
    jobs[0]->m_Held = new STracked(&deaths);
    SCachedJob* lastReleased = jobs[63].Get();
    for (int index = 0; index < 64; ++index)
        jobs[index].Reset();
    EXPECT_EQ(SCachedJob::GetCachedCount(), 64);
    EXPECT_EQ(s_CachedDeaths, 0);
    EXPECT_EQ(s_CachedHeldReleases, 64);
    // What a cached object held is dropped when it is released, not when it is reused.
    EXPECT_EQ(deaths, 1);

    jobs[64].Reset();
    EXPECT_EQ(s_CachedDeaths, 1);
    EXPECT_EQ(SCachedJob::GetCachedCount(), 64);

    // Reuse takes the most recently cached object.
    CQelPtr<SCachedJob> reused = SCachedJob::Acquire();
    EXPECT_EQ(reused.Get(), lastReleased);
    EXPECT_EQ(reused->GetRefCount(), 1);
    EXPECT_EQ(SCachedJob::GetCachedCount(), 63);
}

TEST(QelRefCountedCached, RecyclesAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
    {
        threads.emplace_back([] {
            for (int round = 0; round < 500; ++round)
            {
                CQelPtr<SThreadedJob> first = SThreadedJob::Acquire();
                CQelPtr<SThreadedJob> second = SThreadedJob::Acquire();
                EXPECT_NE(first.Get(), second.Get());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(SThreadedJob::GetCachedCount(), 8);
    EXPECT_GE(SThreadedJob::GetCachedCount(), 2);
}

TEST(QelScopedPtrImpl, OwnsAndHandsOver)
{
    int deaths = 0;
    {
        CQelScopedPtrImpl<STracked> owner(new STracked(&deaths));
        CQelScopedPtrImpl<STracked> taken(std::move(owner));
        EXPECT_FALSE(owner);
        EXPECT_TRUE(taken);
        taken.Reset(new SDerivedTracked(&deaths));
        EXPECT_EQ(deaths, 1);
        CQelScopedPtrImpl<STracked> other(new STracked(&deaths));
        other = std::move(taken);
        EXPECT_EQ(deaths, 2);
        STracked* detached = other.Detach();
        EXPECT_EQ(deaths, 2);
        delete detached;
    }
    EXPECT_EQ(deaths, 3);
}

TEST(QelPtr, TryAddRefNeverRevivesAnObjectWithoutReferences)
{
    int deaths = 0;
    STracked* raw = new STracked(&deaths);
    EXPECT_FALSE(raw->TryAddRef());
    EXPECT_EQ(raw->GetRefCount(), 0);
    {
        CQelPtr<STracked> held(raw);
        EXPECT_TRUE(raw->TryAddRef());
        EXPECT_EQ(raw->GetRefCount(), 2);
        EXPECT_FALSE(raw->DropRef());
    }
    EXPECT_EQ(deaths, 1);
}

#include "containers/qel_resource_cache.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> s_Created{0};
std::atomic<int> s_Deleted{0};

class CTestResource : public CQelResource
{
public:
    explicit CTestResource(std::string key) : m_Key(std::move(key)) { ++s_Created; }
    ~CTestResource() override { ++s_Deleted; }
    std::string m_Key;
};

// The key's own text decides equality; every key hashes alike when m_SameHash is set.
struct SKey
{
    std::string m_Text;
    bool m_SameHash = false;

    uint64_t GetHash() const { return m_SameHash ? 42 : std::hash<std::string>{}(m_Text); }
    bool operator==(const SKey& other) const { return m_Text == other.m_Text; }
};

using CTestCache = CQelResourceCache<CTestResource, SKey>;

CQelPtr<CTestResource> GetOrMake(CTestCache& cache, const SKey& key)
{
    return GetOrCreateResource(cache, key, [&key] { return CQelPtr<CTestResource>(new CTestResource(key.m_Text)); });
}

class ResourceCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Created = 0;
        s_Deleted = 0;
    }

    CTestCache m_Cache;
};
}  // namespace

TEST_F(ResourceCache, FifteenThreadsMissingOneKeyCreateItOnce)
{
    constexpr int kThreads = 15;
    std::atomic<int> arrived{0};
    std::atomic<int> creations{0};
    std::vector<CQelPtr<CTestResource>> results(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index)
        threads.emplace_back([&, index] {
            const SKey key{"sampler"};
            ++arrived;
            while (arrived.load() < kThreads)
                std::this_thread::yield();
            results[index] = GetOrCreateResource(m_Cache, key, [&] {
                ++creations;
                // A slow creation: the others pile up behind it.
                std::this_thread::yield();
                return CQelPtr<CTestResource>(new CTestResource(key.m_Text));
            });
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(creations.load(), 1);
    for (const CQelPtr<CTestResource>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
    EXPECT_EQ(m_Cache.GetSize(), 1);
    EXPECT_EQ(m_Cache.GetInFlightCount(), 0);
}

TEST_F(ResourceCache, AResourceFoundWhileItsLastReferenceGoesIsReplacedThroughTheDyingList)
{
    CQelPtr<CTestResource> old = GetOrMake(m_Cache, SKey{"state"});
    CTestResource* dying = old.Get();
    // Another thread has just dropped the last reference and not yet reached the cache.
    dying->AddRef();
    old.Reset();
    ASSERT_TRUE(dying->DropRef());

    CQelPtr<CTestResource> fresh = GetOrMake(m_Cache, SKey{"state"});
    EXPECT_NE(fresh.Get(), dying);
    EXPECT_EQ(m_Cache.GetDyingCount(), 1);
    EXPECT_EQ(m_Cache.GetSize(), 1);
    // Its release goes on: the cache forgets it from the dying list and keeps the fresh one.
    CQelResource::OnLastReference(dying);
    EXPECT_EQ(m_Cache.GetDyingCount(), 0);
    EXPECT_EQ(m_Cache.GetSize(), 1);
    EXPECT_EQ(GetOrMake(m_Cache, SKey{"state"}).Get(), fresh.Get());
    EXPECT_EQ(s_Deleted.load(), 1);
}

TEST_F(ResourceCache, ReleasesRacingLookupsNeverLoseOrDoubleDeleteAResource)
{
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index)
        threads.emplace_back([&, index] {
            const SKey key{index % 2 == 0 ? "even" : "odd"};
            for (int round = 0; round < 2000; ++round)
            {
                CQelPtr<CTestResource> resource = GetOrMake(m_Cache, key);
                ASSERT_TRUE(resource);
                ASSERT_EQ(resource->m_Key, key.m_Text);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(m_Cache.GetSize(), 0);
    EXPECT_EQ(m_Cache.GetDyingCount(), 0);
    EXPECT_EQ(s_Created.load(), s_Deleted.load());
}

TEST_F(ResourceCache, TwoKeysOfOneHashAreCreatedOneAfterTheOther)
{
    SQelResourceCacheCreateGuard<> guard;
    const SKey first{"first", true};
    const SKey second{"second", true};
    ASSERT_FALSE(m_Cache.Find(first, guard));
    ASSERT_TRUE(guard.IsCreating());

    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    CQelPtr<CTestResource> secondResource;
    std::thread other([&] {
        started = true;
        secondResource = GetOrMake(m_Cache, second);
        returned = true;
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    // The other thread cannot finish while a creation of its hash is in flight.
    EXPECT_FALSE(returned.load());
    CQelPtr<CTestResource> firstResource(new CTestResource("first"));
    m_Cache.Insert(first, firstResource.Get(), guard);
    other.join();
    ASSERT_TRUE(secondResource);
    EXPECT_EQ(secondResource->m_Key, "second");
    EXPECT_EQ(m_Cache.GetSize(), 2);
    EXPECT_EQ(GetOrMake(m_Cache, first).Get(), firstResource.Get());
    EXPECT_EQ(GetOrMake(m_Cache, second).Get(), secondResource.Get());
}

TEST_F(ResourceCache, AFailedCreationLeavesNothingAndLetsAWaiterCreate)
{
    std::atomic<bool> waiting{false};
    CQelPtr<CTestResource> waiterResult;
    std::thread waiter;
    {
        SQelResourceCacheCreateGuard<> guard;
        ASSERT_FALSE(m_Cache.Find(SKey{"texture"}, guard));
        waiter = std::thread([&] {
            waiting = true;
            waiterResult = GetOrMake(m_Cache, SKey{"texture"});
        });
        ASSERT_TRUE(WaitFor([&] { return waiting.load(); }));
        EXPECT_EQ(m_Cache.GetInFlightCount(), 1);
        // The creation fails: nothing is inserted and the guard goes.
    }
    waiter.join();
    ASSERT_TRUE(waiterResult);
    EXPECT_EQ(m_Cache.GetSize(), 1);
    EXPECT_EQ(m_Cache.GetInFlightCount(), 0);

    SQelResourceCacheCreateGuard<> guard;
    {
        SQelResourceCacheCreateGuard<> failed;
        EXPECT_FALSE(m_Cache.Find(SKey{"missing"}, failed));
    }
    EXPECT_EQ(m_Cache.GetSize(), 1);
    EXPECT_EQ(m_Cache.GetInFlightCount(), 0);
    EXPECT_FALSE(m_Cache.Find(SKey{"missing"}, guard));
    EXPECT_TRUE(guard.IsCreating());
}

TEST_F(ResourceCache, TheCacheKeepsNoReferenceOfItsOwn)
{
    CQelPtr<CTestResource> first = GetOrMake(m_Cache, SKey{"blend"});
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->GetOwningCache(), &m_Cache);
    first.Reset();
    EXPECT_EQ(s_Deleted.load(), 1);
    EXPECT_EQ(m_Cache.GetSize(), 0);
    CQelPtr<CTestResource> again = GetOrMake(m_Cache, SKey{"blend"});
    EXPECT_EQ(s_Created.load(), 2);
}

TEST(ResourceCacheLifetime, ResourcesOutlivingTheirCacheNoLongerCallIntoIt)
{
    CQelPtr<CTestResource> survivor;
    {
        CTestCache cache;
        survivor = GetOrMake(cache, SKey{"survivor"});
    }
    EXPECT_EQ(survivor->GetOwningCache(), nullptr);
    survivor.Reset();
}

TEST(ResourceCacheNoLock, WorksOnOneThread)
{
    CQelResourceCache<CTestResource, SKey, SQelResourceNoLock> cache;
    CQelPtr<CTestResource> first =
        GetOrCreateResource(cache, SKey{"one"}, [] { return CQelPtr<CTestResource>(new CTestResource("one")); });
    CQelPtr<CTestResource> second =
        GetOrCreateResource(cache, SKey{"one"}, [] { return CQelPtr<CTestResource>(new CTestResource("other")); });
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(cache.GetSize(), 1);
}

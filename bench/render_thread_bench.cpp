// The render thread beside a Boost.Asio io_context run on one thread: one small job queued and waited for, from 1
// to 14 producer threads at once, with the heap allocations each round trip costs after warm-up.
#include "gfx_render_thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

namespace
{
std::atomic<int64_t> s_Allocations{0};
}  // namespace

// Every heap allocation of the process is counted, so that a round trip's own allocations show. The replaced pair
// allocates with malloc and frees with free, which the compiler cannot see across the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    s_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace
{
CGfxRenderThread& GetRenderThread()
{
    static CGfxRenderThread* thread = [] {
        auto* started = new CGfxRenderThread;
        started->Start();
        return started;
    }();
    return *thread;
}

struct SAsioThread
{
    SAsioThread() : m_Work(boost::asio::make_work_guard(m_Context)), m_Thread([this] { m_Context.run(); }) {}

    boost::asio::io_context m_Context;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_Work;
    std::thread m_Thread;
};

SAsioThread& GetAsioThread()
{
    static SAsioThread* asio = new SAsioThread;
    return *asio;
}

// The job: a counter the consumer thread bumps.
std::atomic<int64_t> s_Jobs{0};

void ReportAllocations(benchmark::State& state, int64_t before)
{
    if (state.thread_index() == 0)
        state.counters["allocs/op"] =
            benchmark::Counter(static_cast<double>(s_Allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_RenderThreadQueueAndWait(benchmark::State& state)
{
    CGfxRenderThread& thread = GetRenderThread();
    // Warm-up: the free lists and the queue's ring take their size.
    for (int round = 0; round < 200; ++round)
        thread.QueueTask([] { s_Jobs.fetch_add(1, std::memory_order_relaxed); })->Wait();
    const int64_t before = s_Allocations.load();
    for (auto _ : state)
    {
        CQelPtr<CGfxTask> task = thread.QueueTask([] { s_Jobs.fetch_add(1, std::memory_order_relaxed); });
        task->Wait();
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderThreadQueueAndWait)->ThreadRange(1, 8)->Threads(14)->UseRealTime();

void BM_AsioPostAndWaitOnFuture(benchmark::State& state)
{
    SAsioThread& asio = GetAsioThread();
    for (int round = 0; round < 200; ++round)
    {
        std::promise<void> done;
        boost::asio::post(asio.m_Context, [&done] { done.set_value(); });
        done.get_future().wait();
    }
    const int64_t before = s_Allocations.load();
    for (auto _ : state)
    {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        boost::asio::post(asio.m_Context, [&done] {
            s_Jobs.fetch_add(1, std::memory_order_relaxed);
            done.set_value();
        });
        finished.wait();
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsioPostAndWaitOnFuture)->ThreadRange(1, 8)->Threads(14)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();

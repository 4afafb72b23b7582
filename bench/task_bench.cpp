// Task pools and parallel loops beside oneTBB: the cost of one empty task submitted and waited for, and a
// parallel loop over a million small compute-bound items at 1 and 15 threads.
#include "thread/qel_task.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#if DRAVIK_HAVE_TBB
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace
{
constexpr int32_t kItemCount = 1000000;

// About a hundred cycles of arithmetic that the compiler cannot fold away.
inline float ComputeItem(int32_t index)
{
    float value = static_cast<float>(index) * 0.001f;
    for (int32_t step = 0; step < 24; ++step)
        value = std::sqrt(value * value + 1.0f) * 0.999f + static_cast<float>(step) * 0.0001f;
    return value;
}

// Workers plus the calling thread make the thread count.
void UseThreads(int32_t threads)
{
    SetTaskThreadCount(threads - 1);
}

void BM_QelSubmitAndWaitEmptyTask(benchmark::State& state)
{
    UseThreads(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        CQelPtr<CTask> task = StartShortTask([] {});
        task->Wait();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QelSubmitAndWaitEmptyTask)->Arg(15)->UseRealTime();

// Arguments: threads, loop kind (its chunk factor console variable sets the chunk size).
void BM_QelParallelFor(benchmark::State& state)
{
    UseThreads(static_cast<int32_t>(state.range(0)));
    const int32_t kind = static_cast<int32_t>(state.range(1));
    std::vector<float> out(kItemCount);
    for (auto _ : state)
    {
        SParallelForRange range;
        MakeParallelForRange(range, 0, kItemCount, kind);
        ParallelFor(range, [&out](int32_t first, int32_t last) {
            for (int32_t index = first; index < last; ++index)
                out[index] = ComputeItem(index);
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_QelParallelFor)
    ->Args({1, PARALLEL_FOR_SMALL_EQUAL_SIZED})
    ->Args({15, PARALLEL_FOR_SMALL_EQUAL_SIZED})
    ->Args({15, PARALLEL_FOR_SMALL_DIFFERENT_SIZED})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#if DRAVIK_HAVE_TBB
void BM_TbbTaskGroupRunAndWaitEmptyTask(benchmark::State& state)
{
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    arena.execute([&state] {
        tbb::task_group group;
        for (auto _ : state)
        {
            group.run([] {});
            group.wait();
        }
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TbbTaskGroupRunAndWaitEmptyTask)->Arg(15)->UseRealTime();

void BM_TbbParallelFor(benchmark::State& state)
{
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    std::vector<float> out(kItemCount);
    for (auto _ : state)
    {
        arena.execute([&out] {
            tbb::parallel_for(tbb::blocked_range<int32_t>(0, kItemCount), [&out](const tbb::blocked_range<int32_t>& r) {
                for (int32_t index = r.begin(); index < r.end(); ++index)
                    out[index] = ComputeItem(index);
            });
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_TbbParallelFor)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif
}  // namespace

BENCHMARK_MAIN();

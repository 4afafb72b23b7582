// Speed of the math helpers that run in bulk: particle turbulence, map-line tessellation, Poisson scattering and
// search-box matching.
#include "math/qel_gradient_noise.h"
#include "math/qel_poisson_disc.h"
#include "math/qel_spline_strip.h"
#include "text/qel_fuzzy_match.h"

#include <benchmark/benchmark.h>

#include <memory>

static void BM_TurbulenceBatch(benchmark::State& state)
{
    auto field = std::make_unique<STurbulenceNoise>();
    SHashRandom random{1, 2};
    field->Init(random, 8);
    struct SParticle
    {
        float position[3];
        float other[6];
    };
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::unique_ptr<SParticle[]> particles(new SParticle[count]);
    std::unique_ptr<float[]> outputs(new float[3 * count]());
    for (int32_t index = 0; index < count; ++index)
    {
        for (float& coordinate : particles[index].position)
            coordinate = random.NextSignedFloat() * 100.0f;
    }
    float time = 0.0f;
    for (auto _ : state)
    {
        field->Advance(time += 0.016f);
        field->AddTurbulence(particles.get(), count, sizeof(SParticle), outputs.get(), 3 * sizeof(float), 1.0f);
        benchmark::DoNotOptimize(outputs.get());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TurbulenceBatch)->Arg(1000)->Arg(10000);

static void BM_SplineMesh(benchmark::State& state)
{
    SSplineStripSettings settings;
    settings.m_SmoothIterations = 2;
    settings.m_SmoothKernelSize = 2;
    settings.m_SmoothFadeDistance = 3;
    settings.m_MaxAngle = 5.0f * 0.017453292f;
    settings.m_MinSpan = 0.05f;
    settings.m_MaxSpan = 0.5f;
    settings.m_UseTangent = true;
    SHashRandom random{3, 4};
    SSplineBuildData data;
    for (auto _ : state)
    {
        data.m_Points.Clear();
        float x = 0.0f;
        for (int32_t index = 0; index < 100; ++index)
        {
            x += 1.0f + random.NextUnitFloat();
            data.m_Points.Add(SSplinePoint{x, random.NextSignedFloat() * 3.0f, 1.0f});
        }
        BuildSplineMesh(settings, false, data);
        benchmark::DoNotOptimize(data.m_Strip.GetData());
    }
}
BENCHMARK(BM_SplineMesh);

static void BM_PoissonPainterPattern(benchmark::State& state)
{
    SPoissonDiscParams params;
    params.m_AnnulusFactor = 1.2f;
    params.m_Wrap = true;
    params.m_Seed = 1234;
    params.m_Progressive = true;
    params.m_Attempts = 30;
    params.m_ShrinkFactor = 0.98f;
    for (auto _ : state)
    {
        CQelArray<CVector2f> points;
        CPoissonDiscSampler sampler(points, params, CVector2f{16.0f, 16.0f});
        sampler.Generate(0.75f);
        benchmark::DoNotOptimize(points.GetData());
    }
}
BENCHMARK(BM_PoissonPainterPattern);

static void BM_FuzzyMatchNames(benchmark::State& state)
{
    const char* const names[] = {"Threading.TaskThreadCount", "Border.SmoothKernelSize", "Render.ShadowMapSize",
                                 "gfx/map/rivers/rivers.settings", "CMarrunSession::_InternalUpdate"};
    for (auto _ : state)
    {
        for (const char* name : names)
        {
            int32_t score = 0;
            int32_t recursion = 1;
            CQelArray<SFuzzyMatch> source;
            CQelInlineBufArray<SFuzzyMatch, 32> matches;
            benchmark::DoNotOptimize(FuzzyMatch(SUtf8Iterator{0, "srs"}, SUtf8Iterator{0, name}, 0, score, source,
                                                matches, 1024, recursion, 10, SFuzzyMatchWeights{}));
        }
    }
}
BENCHMARK(BM_FuzzyMatchNames);

BENCHMARK_MAIN();

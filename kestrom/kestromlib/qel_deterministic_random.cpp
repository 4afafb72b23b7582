#include "qel_deterministic_random.h"

#include "log/qel_log.h"
#include "math/qel_hash_random.h"
#include "qel_random_log.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Belongs to the thread that runs the simulation step; task threads draw from their own states.
SRandomState s_SyncState;
uint32_t s_GameRandomCount = 0;
uint32_t s_GameRandomSeed = 0;
bool s_ForbiddenArea = false;
bool s_RandomTrace = false;

// Weights above the limit are cut to it, so that the sum of count weights fits 64 bits.
int64_t ClampWeight(int64_t weight, int64_t limit)
{
    return std::clamp<int64_t>(weight, 0, limit);
}

template <typename TWeight>
int32_t PickWeighted(int32_t count, const TWeight* weights, uint32_t r, int32_t defaultIndex)
{
    if (count <= 0 || !weights)
        return defaultIndex;
    const int64_t limit = INT64_MAX / count;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
        sum += ClampWeight(weights[i], limit);
    if (sum == 0)
        return defaultIndex;
    int64_t target = 0;
    if (sum <= 2147483647)
        target = static_cast<int64_t>(r) % sum;
    else
    {
        // 128 bits hold sum times the thousandths of the draw.
        const unsigned __int128 thousandths = static_cast<uint64_t>(r) * 1000 / 2147483647;
        target = static_cast<int64_t>(static_cast<unsigned __int128>(sum) * thousandths / 1000);
    }
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t weight = ClampWeight(weights[i], limit);
        if (weight <= 0)
            continue;
        total += weight;
        if (total > target)
            return i;
    }
    return defaultIndex;
}
}  // namespace

uint32_t DeterministicRandomValue(uint32_t seed, uint32_t count)
{
    // The same hash as the engine's counter-based generator, so both give the same numbers for one state.
    return HashRandomMix(seed - count * 0x4AD685B3u) & 0x7FFFFFFFu;
}

uint32_t MixDeterministicRandomSeed(uint32_t baseSeed)
{
    uint32_t x = baseSeed * 2126043716u;
    x ^= x >> 8;
    x += 282605150u;
    x ^= x << 8;
    x *= 1831007003u;
    x ^= x >> 8;
    return x;
}

uint32_t DeterministicRandomNext(SRandomState& state)
{
    const uint32_t value = DeterministicRandomValue(state.m_Seed, state.m_Count);
    ++state.m_Count;
    return value;
}

float DeterministicRandomFloat(SRandomState& state)
{
    // 31 bits need a double: as a float the largest draws would round up to 1.
    const double value = static_cast<double>(DeterministicRandomNext(state)) * (1.0 / 2147483648.0);
    const float result = static_cast<float>(value);
    return result < 1.0f ? result : 0.99999994f;
}

int64_t DeterministicRandomRange(SRandomState& state, int32_t a, int32_t b)
{
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    return lo + static_cast<int64_t>(DeterministicRandomNext(state)) % (hi - lo + 1);
}

int64_t DeterministicRandomRange64(SRandomState& state, int64_t lo, int64_t hi)
{
    const uint64_t upper = DeterministicRandomNext(state);
    const uint64_t lower = DeterministicRandomNext(state);
    const uint64_t value = (upper << 32) + lower;
    if (hi <= lo)
        return lo;
    // The span may exceed the signed range; unsigned arithmetic keeps it exact.
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    if (span == 0)
        return static_cast<int64_t>(static_cast<uint64_t>(lo) + value);
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + value % span);
}

int32_t PickWeightedIndex(int32_t count, const int32_t* weights, uint32_t r, int32_t defaultIndex)
{
    return PickWeighted(count, weights, r, defaultIndex);
}

int32_t PickWeightedIndex64(int32_t count, const int64_t* weights, uint32_t r, int32_t defaultIndex)
{
    return PickWeighted(count, weights, r, defaultIndex);
}

int32_t PickWeightedIndexFloat(int32_t count, const float* weights, uint32_t r, int32_t defaultIndex)
{
    if (count <= 0 || !weights)
        return defaultIndex;
    // Cut each weight to whole millionths first, as stored weights of other kinds are whole numbers.
    // Not a number and no more than 0 count as 0; beyond 64 bits as the largest, which the pick cuts further.
    std::vector<int64_t> scaled(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const float millionths = weights[i] * 1000000.0f;
        int64_t weight = 0;
        if (millionths >= 9223372036854775808.0f)
            weight = INT64_MAX;
        else if (millionths > 0.0f)
            weight = static_cast<int64_t>(millionths);
        scaled[static_cast<size_t>(i)] = weight;
    }
    return PickWeighted(count, scaled.data(), r, defaultIndex);
}

uint32_t NextDeterministicRandom(const char* file, int32_t line)
{
    if (s_ForbiddenArea)
    {
        if (file)
            QEL_LOG_ERROR("Calling random inside forbidden area! position: \"%s:%d\"\n", file, line);
        else
            QEL_LOG_ERROR("Calling random inside forbidden area!\n");
    }
    const uint32_t value = DeterministicRandomNext(s_SyncState);
    s_GameRandomCount = s_SyncState.m_Count;
    if (s_RandomTrace)
        RandomLogPrintf(file, line, "%i", static_cast<int>(value));
    return value;
}

SRandomState GetDeterministicRandomState()
{
    return s_SyncState;
}

void SetDeterministicRandomState(const SRandomState& state)
{
    s_SyncState = state;
}

uint32_t GetGameRandomCount()
{
    return s_GameRandomCount;
}

void SetGameRandomCount(uint32_t count)
{
    s_GameRandomCount = count;
}

uint32_t GetGameRandomSeed()
{
    return s_GameRandomSeed;
}

void SetGameRandomSeed(uint32_t seed)
{
    s_GameRandomSeed = seed;
}

void EnableRandomTrace()
{
    s_RandomTrace = true;
    CRandomLog& log = CRandomLog::Get();
    log.SetFlags(log.GetFlags() | RANDOM_LOG_FLAG_ON);
}

bool IsRandomTraceOn()
{
    return s_RandomTrace;
}

void DisableRandomTrace()
{
    s_RandomTrace = false;
}

bool IsInForbiddenRandomArea()
{
    return s_ForbiddenArea;
}

CForbiddenRandomArea::CForbiddenRandomArea() : m_Saved(s_ForbiddenArea)
{
    s_ForbiddenArea = true;
}

CForbiddenRandomArea::~CForbiddenRandomArea()
{
    s_ForbiddenArea = m_Saved;
}

CAllowedRandomArea::CAllowedRandomArea() : m_Saved(s_ForbiddenArea)
{
    s_ForbiddenArea = false;
}

CAllowedRandomArea::~CAllowedRandomArea()
{
    s_ForbiddenArea = m_Saved;
}

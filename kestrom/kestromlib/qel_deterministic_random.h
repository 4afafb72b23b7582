// The game simulation's synchronised random numbers: a counter-based hash of a seed and a draw count, so that
// every machine and every reloaded save draws the same sequence.
#pragma once

#include <cstdint>

struct SRandomState
{
    uint32_t m_Count = 0;
    uint32_t m_Seed = 0;
};

// Draw n of a seed without touching any state: a value 0..2^31-1.
uint32_t DeterministicRandomValue(uint32_t seed, uint32_t count);
// The generator seed derived from a game's base seed.
uint32_t MixDeterministicRandomSeed(uint32_t baseSeed);

// Draws on a caller-owned state; each advances the count by the draws it makes.
uint32_t DeterministicRandomNext(SRandomState& state);
// 0 (included) to 1 (excluded).
float DeterministicRandomFloat(SRandomState& state);
// Between the smaller and the larger bound, both included.
int64_t DeterministicRandomRange(SRandomState& state, int32_t a, int32_t b);
// Two draws for a 62-bit number; hi must not be below lo.
int64_t DeterministicRandomRange64(SRandomState& state, int64_t lo, int64_t hi);

// The index that a 31-bit draw r picks among count weights (weights of 0 or less never), defaultIndex when none.
// A weight above INT64_MAX / count counts as that much.
int32_t PickWeightedIndex(int32_t count, const int32_t* weights, uint32_t r, int32_t defaultIndex);
int32_t PickWeightedIndex64(int32_t count, const int64_t* weights, uint32_t r, int32_t defaultIndex);
// Each weight counts in millionths; one that is not a number counts as 0.
int32_t PickWeightedIndexFloat(int32_t count, const float* weights, uint32_t r, int32_t defaultIndex);

// The synchronised instance -----------------------------------------------------------------------------------

// One synchronised draw; file and line name the caller for the forbidden-area report and the random log.
uint32_t NextDeterministicRandom(const char* file, int32_t line);
#define QEL_DETERMINISTIC_RANDOM() ::NextDeterministicRandom(__FILE__, __LINE__)

// Count and seed of the synchronised generator (a game sets them when it starts, loads or gets its seed).
SRandomState GetDeterministicRandomState();
void SetDeterministicRandomState(const SRandomState& state);
// The game's copy of the draw count, saved with the game and updated by every synchronised draw.
uint32_t GetGameRandomCount();
void SetGameRandomCount(uint32_t count);
// The game's base seed as saved ("random_seed"); the generator runs on its mixed form.
uint32_t GetGameRandomSeed();
void SetGameRandomSeed(uint32_t seed);

// Turns the random trace on (every synchronised draw goes to the random log) and switches the random log on.
void EnableRandomTrace();
bool IsRandomTraceOn();
// Turns the random trace off; the random log keeps its own state.
void DisableRandomTrace();

bool IsInForbiddenRandomArea();
// Marks a scope whose code must not draw synchronised numbers (interface, graphics, per-machine code); nests.
class CForbiddenRandomArea
{
public:
    CForbiddenRandomArea();
    ~CForbiddenRandomArea();
    CForbiddenRandomArea(const CForbiddenRandomArea&) = delete;
    CForbiddenRandomArea& operator=(const CForbiddenRandomArea&) = delete;

private:
    bool m_Saved;
};

// Lifts the forbidden-area guard for a scope whose code restores the simulation (loading a save), even when it was
// entered from inside an area; the earlier state comes back on leaving.
class CAllowedRandomArea
{
public:
    CAllowedRandomArea();
    ~CAllowedRandomArea();
    CAllowedRandomArea(const CAllowedRandomArea&) = delete;
    CAllowedRandomArea& operator=(const CAllowedRandomArea&) = delete;

private:
    bool m_Saved;
};

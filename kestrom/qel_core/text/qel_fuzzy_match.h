// Scored subsequence matching of a typed pattern against names (tool search boxes rank entries by it).
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

struct SFuzzyMatchWeights
{
    int32_t m_SequentialBonus = 30;
    int32_t m_SeparatorBonus = 30;
    int32_t m_CamelBonus = 30;
    int32_t m_FirstLetterBonus = 15;
    int32_t m_LeadingLetterPenalty = -5;
    int32_t m_MaxLeadingLetterPenalty = -15;
    int32_t m_UnmatchedLetterPenalty = -1;
};

// A byte position in a zero-terminated UTF-8 text.
struct SUtf8Iterator
{
    int32_t m_Position = 0;
    const char* m_Text = nullptr;
};

// One matched letter: its byte position and code point index in the text.
struct SFuzzyMatch
{
    int32_t m_Position = 0;
    int32_t m_Index = 0;
};

// Matches the pattern's code points in order, case-insensitively, against the text, exploring alternative
// alignments up to the shared recursion count; the score is valid only when the result is true. Callers start
// with both positions and the index at 0, no source matches, a recursion count of 1, a limit of 10 and a
// maximum of 1024 matches. An empty pattern or text never matches.
bool FuzzyMatch(SUtf8Iterator pattern, SUtf8Iterator text, int32_t textIndex, int32_t& outScore,
                const CQelArray<SFuzzyMatch>& sourceMatches, CQelArray<SFuzzyMatch>& outMatches, int32_t maxMatches,
                int32_t& recursionCount, int32_t recursionLimit, const SFuzzyMatchWeights& weights);

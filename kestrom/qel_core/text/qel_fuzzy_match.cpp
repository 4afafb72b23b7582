#include "text/qel_fuzzy_match.h"

#include "text/ConvertUTF.h"

namespace
{

using CMatchList = CQelInlineBufArray<SFuzzyMatch, 32>;

bool IsInside(const SUtf8Iterator& iterator)
{
    return iterator.m_Text != nullptr && iterator.m_Position >= 0 && iterator.m_Text[iterator.m_Position] != 0;
}

int32_t TrailingByteCount(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// The code point starting at the position, decoded strictly; an invalid or cut-off sequence reads as 0.
uint32_t CodePointAt(const char* text, int32_t position)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text + position);
    const int32_t length = TrailingByteCount(bytes[0]) + 1;
    for (int32_t index = 1; index < length; ++index)
    {
        if (bytes[index] == 0)
        {
            return 0;  // the text ends inside the sequence; never read past its terminating zero
        }
    }
    const uint8_t* source = bytes;
    char32_t value = 0;
    char32_t* target = &value;
    if (ConvertUtf8ToUtf32(&source, bytes + length, &target, &value + 1) != UTF_CONVERSION_OK)
    {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

int32_t NextPosition(const char* text, int32_t position)
{
    ++position;
    while ((static_cast<uint8_t>(text[position]) & 0xC0) == 0x80)
    {
        ++position;
    }
    return position;
}

int32_t PreviousPosition(const char* text, int32_t position)
{
    --position;
    while (position > 0 && (static_cast<uint8_t>(text[position]) & 0xC0) == 0x80)
    {
        --position;
    }
    return position;
}

int32_t CountCodePoints(const char* text)
{
    int32_t count = 0;
    for (const char* byte = text; *byte != 0; ++byte)
    {
        count += (static_cast<uint8_t>(*byte) & 0xC0) != 0x80;
    }
    return count;
}

bool IsLowerCase(uint32_t codePoint)
{
    return ToLowerCodePoint(codePoint) == codePoint && ToUpperCodePoint(codePoint) != codePoint;
}

bool IsUpperCase(uint32_t codePoint)
{
    return ToUpperCodePoint(codePoint) == codePoint && ToLowerCodePoint(codePoint) != codePoint;
}

bool IsSeparator(uint32_t codePoint)
{
    return codePoint == ' ' || codePoint == '.' || codePoint == '/' || codePoint == '_';
}

int32_t ScoreMatches(const char* text, const CQelArray<SFuzzyMatch>& matches, const SFuzzyMatchWeights& weights)
{
    int32_t score = 100;
    const int32_t leading = matches[0].m_Index * weights.m_LeadingLetterPenalty;
    score += leading > weights.m_MaxLeadingLetterPenalty ? leading : weights.m_MaxLeadingLetterPenalty;
    score += (CountCodePoints(text) - matches.GetSize()) * weights.m_UnmatchedLetterPenalty;

    for (int32_t index = 0; index < matches.GetSize(); ++index)
    {
        const SFuzzyMatch& match = matches[index];
        if (index > 0 && match.m_Index == matches[index - 1].m_Index + 1)
        {
            score += weights.m_SequentialBonus;
        }
        if (match.m_Index == 0)
        {
            score += weights.m_FirstLetterBonus;
            continue;
        }
        const uint32_t before = CodePointAt(text, PreviousPosition(text, match.m_Position));
        const uint32_t current = CodePointAt(text, match.m_Position);
        if (IsLowerCase(before) && IsUpperCase(current))
        {
            score += weights.m_CamelBonus;
        }
        if (IsSeparator(before))
        {
            score += weights.m_SeparatorBonus;
        }
    }
    return score;
}

}  // namespace

bool FuzzyMatch(SUtf8Iterator pattern, SUtf8Iterator text, int32_t textIndex, int32_t& outScore,
                const CQelArray<SFuzzyMatch>& sourceMatches, CQelArray<SFuzzyMatch>& outMatches, int32_t maxMatches,
                int32_t& recursionCount, int32_t recursionLimit, const SFuzzyMatchWeights& weights)
{
    if (!IsInside(pattern) || !IsInside(text))
    {
        return false;
    }

    bool copiedSource = false;
    bool haveRecursive = false;
    int32_t recursiveScore = 0;
    CMatchList recursiveMatches;
    CMatchList scratch;

    while (IsInside(pattern) && IsInside(text))
    {
        const uint32_t patternCode = CodePointAt(pattern.m_Text, pattern.m_Position);
        const uint32_t textCode = CodePointAt(text.m_Text, text.m_Position);
        if (ToLowerCodePoint(patternCode) == ToLowerCodePoint(textCode))
        {
            if (outMatches.GetSize() >= maxMatches)
            {
                return false;
            }
            if (!copiedSource)
            {
                outMatches = sourceMatches;
                copiedSource = true;
            }

            // Try the rest of the pattern with this text letter skipped. The count is shared by every call and
            // never lowered, so it bounds the whole search.
            ++recursionCount;
            if (recursionCount < recursionLimit)
            {
                scratch.Clear();
                int32_t score = 0;
                const SUtf8Iterator nextText{NextPosition(text.m_Text, text.m_Position), text.m_Text};
                if (FuzzyMatch(pattern, nextText, textIndex + 1, score, outMatches, scratch, maxMatches, recursionCount,
                               recursionLimit, weights) &&
                    (!haveRecursive || score > recursiveScore))
                {
                    haveRecursive = true;
                    recursiveScore = score;
                    recursiveMatches = scratch;
                }
            }

            outMatches.Add(SFuzzyMatch{text.m_Position, textIndex});
            pattern.m_Position = NextPosition(pattern.m_Text, pattern.m_Position);
        }
        text.m_Position = NextPosition(text.m_Text, text.m_Position);
        ++textIndex;
    }

    const bool matched = !IsInside(pattern);
    if (matched)
    {
        outScore = ScoreMatches(text.m_Text, outMatches, weights);
    }
    if (haveRecursive && (!matched || recursiveScore > outScore))
    {
        outMatches = recursiveMatches;
        outScore = recursiveScore;
        return true;
    }
    return matched;
}

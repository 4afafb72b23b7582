#include "qel_substring_distance.h"

#include <algorithm>
#include <vector>

int32_t BoundedEditDistance(std::string_view text, std::string_view pattern, int32_t limit)
{
    if (limit == 0)
        return 0;
    const int32_t patternLength = static_cast<int32_t>(pattern.size());
    const int32_t textLength = static_cast<int32_t>(text.size());
    if (patternLength == 0)
        return 1;
    if (patternLength == 1)
        return text.find(pattern[0]) == std::string_view::npos ? 1 : 0;
    if (textLength == 0)
        return limit >= 0 && limit < patternLength ? limit : patternLength;

    // The row before the first is all zeros: the pattern may begin anywhere in the text.
    std::vector<int32_t> previous(textLength + 1, 0);
    std::vector<int32_t> current(textLength + 1, 0);
    int32_t rowMinimum = 0;
    for (int32_t row = 1; row <= patternLength; ++row)
    {
        const char patternCharacter = pattern[row - 1];
        current[0] = row;
        rowMinimum = row;
        for (int32_t column = 1; column <= textLength; ++column)
        {
            const int32_t substitution = previous[column - 1] + (text[column - 1] == patternCharacter ? 0 : 1);
            const int32_t value = std::min({substitution, current[column - 1] + 1, previous[column] + 1});
            current[column] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // Row minimums never fall, so no later row can come under the limit.
        if (limit >= 0 && rowMinimum >= limit)
            return rowMinimum;
        previous.swap(current);
    }
    return rowMinimum;
}

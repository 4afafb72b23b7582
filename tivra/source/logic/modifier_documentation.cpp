#include "modifier_documentation.h"

namespace
{
struct SModifierCategoryName
{
    uint32_t m_Category;
    const char* m_Name;
};

// category, name
constexpr SModifierCategoryName kCategoryNames[] = {
    {0, "none"},      {2, "character"}, {4, "combat"}, {8, "country"},
    {16, "province"}, {32, "unit"},     {64, "state"}, {0xFFFFFF, "all"},
};
}  // namespace

const char* GetModifierCategoryName(uint32_t category)
{
    for (const SModifierCategoryName& entry : kCategoryNames)
    {
        if (entry.m_Category == category)
            return entry.m_Name;
    }
    return "invalid";
}

void AppendModifierDocumentationLine(std::string& text, const std::string& tag, uint32_t category)
{
    text += "Tag: " + tag + ", Categories: " + GetModifierCategoryName(category) + "\n";
}

std::string GameModifierDocumentation()
{
    // Each modifier definition adds its line here once the game declares them.
    return "Printing Modifier Definitions:\n";
}

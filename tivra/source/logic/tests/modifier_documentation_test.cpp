#include "modifier_documentation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(ModifierDocumentation, HeaderAndOneLinePerDefinition)
{
    EXPECT_EQ(GameModifierDocumentation(), "Printing Modifier Definitions:\n");
    struct SCase
    {
        uint32_t m_Category;
        const char* m_Name;
    };
    const SCase cases[] = {{0, "none"},      {2, "character"}, {4, "combat"},         {8, "country"},
                           {16, "province"}, {32, "unit"},     {64, "state"},         {0xFFFFFF, "all"},
                           {1, "invalid"},   {6, "invalid"},   {0x1000000, "invalid"}};
    for (const SCase& c : cases)
    {
        std::string text;
        AppendModifierDocumentationLine(text, "tax_rate", c.m_Category);
        EXPECT_EQ(text, std::string("Tag: tax_rate, Categories: ") + c.m_Name + "\n") << c.m_Category;
    }
}
}  // namespace

// The game's text of the "script_docs" file "logs/modifiers.log": a header and one line for each modifier
// definition of the game. The game declares no modifier definitions yet, so the text is the header alone.
#pragma once

#include <cstdint>
#include <string>

// The name of a modifier definition's category: "none", "character", "combat", "country", "province", "unit",
// "state", "all", anything else "invalid".
const char* GetModifierCategoryName(uint32_t category);

// "Tag: <tag>, Categories: <category name>\n".
void AppendModifierDocumentationLine(std::string& text, const std::string& tag, uint32_t category);

// The script system's modifier-documentation hook.
std::string GameModifierDocumentation();

// Text forms of GUI values on a script writer: keys, names, floats without trailing zeros, vectors, percentages.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>

class CWriter;

// "%f" with the trailing zeros after the point removed, and the point when nothing follows it.
std::string FormatGuiFloat(float value);
// Whether a text reads back as the same text when written without quotes.
bool IsBareGuiWord(const std::string& text);

// The text as it stands.
void GuiWriteText(CWriter& writer, const char* text);
inline void GuiWriteText(CWriter& writer, const std::string& text)
{
    GuiWriteText(writer, text.c_str());
}
// The keyword of the token and " = ".
void GuiWriteKeyAssign(CWriter& writer, int32_t token);
// The key, " = " and the text: in double quotes when quoted, or when it would not read back without them.
void GuiWriteKeyString(CWriter& writer, int32_t token, const std::string& text, bool quoted);
// A name: bare when it reads back so, else in double quotes.
void GuiWriteName(CWriter& writer, const std::string& text);
void GuiWriteFloat(CWriter& writer, float value);
// One-line blocks: "{ 1 2 }".
void GuiWriteFloats(CWriter& writer, const float* values, int32_t count);
void GuiWriteInts(CWriter& writer, const int32_t* values, int32_t count);
// "{ "a" "b" }".
void GuiWriteTextList(CWriter& writer, const CQelArray<std::string>& texts);

#include "qel_gui_writer.h"

#include "parser/writer.h"
#include "qel_gui_property.h"

#include <cstdio>
#include <cstring>

std::string FormatGuiFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    std::string result(text);
    const size_t point = result.find('.');
    if (point == std::string::npos)
        return result;
    size_t end = result.size();
    while (end > point + 1 && result[end - 1] == '0')
        --end;
    if (end == point + 1)
        --end;
    result.resize(end);
    return result;
}

bool IsBareGuiWord(const std::string& text)
{
    // "@" would name a scripted variable, the others end a word or start a comment.
    if (text.empty() || text[0] == '@')
        return false;
    for (const char c : text)
    {
        if (static_cast<unsigned char>(c) <= ' ' || std::strchr("=\"{}()#;<>!,", c))
            return false;
    }
    return true;
}

void GuiWriteText(CWriter& writer, const char* text)
{
    writer.WriteString(text, true);
}

void GuiWriteKeyAssign(CWriter& writer, int32_t token)
{
    GuiWriteText(writer, GetGuiKeywordText(token));
    GuiWriteText(writer, " = ");
}

void GuiWriteName(CWriter& writer, const std::string& text)
{
    if (IsBareGuiWord(text))
        GuiWriteText(writer, text);
    else
        writer.WriteString(text, false);
}

void GuiWriteKeyString(CWriter& writer, int32_t token, const std::string& text, bool quoted)
{
    GuiWriteKeyAssign(writer, token);
    if (quoted)
        writer.WriteString(text, false);
    else
        GuiWriteName(writer, text);
}

void GuiWriteFloat(CWriter& writer, float value)
{
    GuiWriteText(writer, FormatGuiFloat(value));
}

void GuiWriteFloats(CWriter& writer, const float* values, int32_t count)
{
    GuiWriteText(writer, "{");
    for (int32_t index = 0; index < count; ++index)
    {
        GuiWriteText(writer, " ");
        GuiWriteFloat(writer, values[index]);
    }
    GuiWriteText(writer, " }");
}

void GuiWriteInts(CWriter& writer, const int32_t* values, int32_t count)
{
    GuiWriteText(writer, "{");
    for (int32_t index = 0; index < count; ++index)
    {
        GuiWriteText(writer, " ");
        GuiWriteText(writer, std::to_string(values[index]));
    }
    GuiWriteText(writer, " }");
}

void GuiWriteTextList(CWriter& writer, const CQelArray<std::string>& texts)
{
    GuiWriteText(writer, "{");
    for (const std::string& text : texts)
    {
        GuiWriteText(writer, " ");
        writer.WriteString(text, false);
    }
    GuiWriteText(writer, " }");
}

#include "qel_gui_property.h"

#include "parser/keyword_table.h"
#include "parser/token_tree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void LogDefinitionError(const SLogLocation& location, const SQelGuiDebugData* place, const char* format, ...)
{
    char message[4096];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    // The whole report is cut to the same size as the message.
    std::string text =
        std::string(message) + " - " + GetGuiDebugFileName(place) + ":" + std::to_string(GetGuiDebugLine(place)) + "\n";
    if (text.size() > sizeof(message) - 1)
        text.resize(sizeof(message) - 1);
    GetGlobalLogger()->Log(location.m_Category, location.m_File, static_cast<uint32_t>(location.m_Line), text);
}

void LogWrongGuiPropertyType()
{
    QEL_LOG_ERROR("property has wrong type");
}

bool GetGuiPropertyString(const SQelGuiProperty& property, std::string& text)
{
    const std::string* held = property.m_Value.GetAs<std::string>();
    if (!held)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    text.assign(held->c_str(), std::strlen(held->c_str()));
    return true;
}

const char* GetGuiKeywordText(int32_t token)
{
    // The token tree answers without a walk of the keyword table; it is asked for every property written.
    if (token >= 0 && token < FIRST_DYNAMIC_TOKEN_ID)
    {
        const std::string& text = GetTokenText(token);
        if (!text.empty())
            return text.c_str();
    }
    return FindKeywordTokenEntry(token)->GetText();
}

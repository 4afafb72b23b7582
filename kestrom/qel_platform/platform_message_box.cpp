#include "platform_message_box.h"

#include "debug_output.h"

void PlatformShowMessageBox(const char* caption, const char* text)
{
    // The windowed form belongs to the display layer; here the message goes where a headless run shows it.
    PlatformDebugOutput(caption ? caption : "");
    PlatformDebugOutput(": ");
    PlatformDebugOutput(text ? text : "");
    PlatformDebugOutput("\n");
}

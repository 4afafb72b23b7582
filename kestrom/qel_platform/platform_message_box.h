// Messages the user must see even when nothing else works (start-up failures).
#pragma once

// Shows a message with a caption. Without a display the caption and the text go to standard error, one line.
void PlatformShowMessageBox(const char* caption, const char* text);

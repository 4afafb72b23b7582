// The desktop's file-open dialog: zenity's file selection, run without a shell.
#pragma once

#include <string>

enum class EFileDialogResult
{
    Chosen,        // a path was chosen
    Cancelled,     // the user closed the dialog without a choice
    NotInstalled,  // there is no dialog program on this machine
    Failed,        // the dialog program could not run or gave an answer that is not a path
};

// Shows the dialog for a file, or for a folder when pickFolder is set. The chosen path (its line break removed) is
// stored only when the result is Chosen.
EFileDialogResult PlatformShowFileOpenDialog(std::string& path, bool pickFolder);

// Services for the engine's tools: listing asset files, choosing a file on disk, and the hook lists through which
// developer tools attach work to the frame, the debug overlay and shutdown.
#pragma once

#include "containers/qel_callback_list.h"

#include <string>
#include <vector>

using CAppUtilsCallbackList = CQelCallbackList<void()>;

// Appends to paths the files with the extension anywhere under folder, as full virtual paths (folder + "/" + name),
// kept by the wildcard patterns (all without patterns; once per matching pattern) and, when searchText is not null,
// only those whose lower-cased path contains the lower-cased search text. fresh lists the folders again instead of
// using the listing cache.
void ListAssetFiles(const char* folder, std::vector<std::string>& paths, const std::vector<std::string>& patterns,
                    const char* searchText, bool fresh, const char* extension);

// Lets a developer choose a file, or a folder with pickFolder, in the desktop's file dialog. False, with path
// unchanged, when nothing was chosen; a missing dialog program or a failed dialog is logged.
bool ShowFileOpenDialog(std::string& path, bool pickFolder);

// Run every frame by the front-end, in-game and map-editor idlers while "ApplicationUtils.Update" is on.
CAppUtilsCallbackList& GetAppUtilsUpdateCallbacks();
// Run right before the debug overlay text is drawn.
CAppUtilsCallbackList& GetDebugOverlayCallbacks();
// Run once when the application utilities shut down.
CAppUtilsCallbackList& GetAppUtilsShutdownCallbacks();

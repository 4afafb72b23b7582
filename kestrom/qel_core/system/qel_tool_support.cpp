#include "system/qel_tool_support.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_file_dialog.h"

#include <cctype>

namespace
{
// The longest path the tools take from the dialog; a longer one is refused rather than cut into another path.
constexpr size_t MAX_CHOSEN_PATH_BYTES = 1023;

void LowerBytes(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
}

void ListAssetFiles(const char* folder, std::vector<std::string>& paths, const std::vector<std::string>& patterns,
                    const char* searchText, bool fresh, const char* extension)
{
    const std::string folderText = folder ? folder : "";
    std::vector<std::string> names;
    if (fresh)
        VfsListFiles(folderText.c_str(), names, extension, -1);
    else
        VfsListFilesCached(folderText.c_str(), names, extension, -1);
    for (std::string& name : names)
        name = folderText + "/" + name;

    std::vector<std::string> kept;
    FilterByWildcards(kept, names, patterns);
    paths.reserve(paths.size() + kept.size());
    if (!searchText)
    {
        paths.insert(paths.end(), kept.begin(), kept.end());
        return;
    }
    std::string needle = searchText;
    LowerBytes(needle);
    for (const std::string& path : kept)
    {
        std::string lowered = path;
        LowerBytes(lowered);
        if (lowered.find(needle) != std::string::npos)
            paths.push_back(path);
    }
}

bool ShowFileOpenDialog(std::string& path, bool pickFolder)
{
    std::string chosen;
    switch (PlatformShowFileOpenDialog(chosen, pickFolder))
    {
    case EFileDialogResult::Chosen:
        if (chosen.size() > MAX_CHOSEN_PATH_BYTES)
        {
            QEL_LOG_ERROR("The chosen path is longer than %zu bytes and is not used: %s", MAX_CHOSEN_PATH_BYTES,
                          chosen.c_str());
            return false;
        }
        path = chosen;
        return true;
    case EFileDialogResult::Cancelled: return false;
    case EFileDialogResult::NotInstalled:
        QEL_LOG_ERROR("No file dialog: zenity is not installed, so no %s can be chosen",
                      pickFolder ? "folder" : "file");
        return false;
    case EFileDialogResult::Failed: break;
    }
    QEL_LOG_ERROR("The file dialog (zenity) failed; no %s was chosen", pickFolder ? "folder" : "file");
    return false;
}

CAppUtilsCallbackList& GetAppUtilsUpdateCallbacks()
{
    static CAppUtilsCallbackList s_List;
    return s_List;
}

CAppUtilsCallbackList& GetDebugOverlayCallbacks()
{
    static CAppUtilsCallbackList s_List;
    return s_List;
}

CAppUtilsCallbackList& GetAppUtilsShutdownCallbacks()
{
    static CAppUtilsCallbackList s_List;
    return s_List;
}

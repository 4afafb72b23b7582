// The parts of the virtual file system that need no PhysicsFS call of their own: name filters, path cleaning,
// and the choice of the user folder at start-up.
#include "files/virtualfilesystem.h"

#include "files/file.h"
#include "log/qel_log.h"
#include "platform_files.h"
#include "platform_message_box.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
bool MatchesWildcard(const std::string& name, const std::string& pattern)
{
    const std::vector<std::string> pieces = SplitString(pattern, '*');
    if (pieces.size() == 1)
        return name == pieces[0];

    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    if (!first.empty() && name.compare(0, first.size(), first) != 0)
        return false;
    if (!last.empty() && (name.size() < last.size() || name.compare(name.size() - last.size(), last.size(), last) != 0))
        return false;
    size_t position = 0;
    for (const std::string& piece : pieces)
    {
        const size_t found = name.find(piece, position);
        if (found == std::string::npos || found >= name.size())
            return false;
        position = found + piece.size();
    }
    return true;
}

bool IsAbsoluteFolder(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

void ShowCannotCreateFolder(const std::string& folder)
{
    PlatformShowMessageBox("Could not create or read directory", folder.c_str());
}

constexpr size_t USER_DIR_FILE_LIMIT = 512;
}

void FilterByWildcards(std::vector<std::string>& out, const std::vector<std::string>& names,
                       const std::vector<std::string>& patterns)
{
    if (patterns.empty())
    {
        out.insert(out.end(), names.begin(), names.end());
        return;
    }
    for (const std::string& name : names)
    {
        for (const std::string& pattern : patterns)
        {
            if (MatchesWildcard(name, pattern))
                out.push_back(name);
        }
    }
}

bool SanitizePathInPlace(std::string& path)
{
    const size_t lengthBefore = path.size();
    const bool driveLetter = path.size() >= 2 && path[1] == ':';
    // From the end, so that positions before the cursor keep their meaning while characters go.
    for (size_t index = path.size(); index-- > 0;)
    {
        const unsigned char c = static_cast<unsigned char>(path[index]);
        bool remove = c < 0x20 || c >= 0x80 || std::strchr("<>:\"|?*", c) != nullptr;
        if (c == ':' && index == 1 && driveLetter)
            remove = false;
        if (remove)
            path.erase(index, 1);
        else if (c == '\\')
            path[index] = '/';
        else
            path[index] = static_cast<char>(std::tolower(c));
    }
    return path.size() != lengthBefore;
}

// ---------------------------------------------------------------------------------------------------------------
// User folder

std::string GetDocumentsGameFolder(const char* gameName)
{
    const std::string documents = PlatformGetDocumentsFolder();
    if (documents.empty() || !gameName || !gameName[0])
        return std::string();
    const std::string folder = JoinPath(JoinPath(documents, "Corvane Interactive"), gameName);
    // The trailing '/' makes the game's folder itself part of the chain that is created.
    if (!CreateOsFolderChain(folder + "/"))
        return std::string();
    return folder;
}

std::string ReadUserDirFile(bool* cannotCreate)
{
    if (cannotCreate)
        *cannotCreate = false;
    if (!VfsExists("userdir.txt"))
        return std::string();

    char buffer[USER_DIR_FILE_LIMIT] = {};
    try
    {
        CArchiveFile file("userdir.txt", 0, VFS_MODE_READ);
        const int64_t length = file.Length();
        const size_t count = static_cast<size_t>(std::min<int64_t>(length + 1, USER_DIR_FILE_LIMIT) - 1);
        if (count > 0)
            file.Read(buffer, count);
    }
    catch (const CFileException&)
    {
        return std::string();
    }

    std::string folder = TrimWhitespace(std::string(buffer));
    if (!folder.empty() && folder[0] == '.')
        folder = VfsGetRealDir("userdir.txt") + folder.substr(1);
    if (folder.empty())
        return std::string();

    if (PlatformCreateFolder(folder.c_str()) == EPlatformCreateFolderResult::Failed)
    {
        ShowCannotCreateFolder(folder);
        if (cannotCreate)
            *cannotCreate = true;
        return std::string();
    }
    return folder;
}

int SetupUserDirectory(const char* userdirOption, const char* gameName)
{
    std::string folder;
    if (userdirOption)
        folder = userdirOption;
    else
    {
        bool cannotCreate = false;
        folder = ReadUserDirFile(&cannotCreate);
        if (cannotCreate)
            return USER_FOLDER_EXIT_CODE;
        if (folder.empty())
            folder = GetDocumentsGameFolder(gameName);
    }

    // The folder itself is made too: a player who names a new folder with -userdir expects it to be used.
    if (IsAbsoluteFolder(folder))
        CreateOsFolderChain(folder + "/");

    // Without a write folder nothing the player does could be saved: the program stops here instead.
    if (!VfsSetUserDir(folder.c_str()))
    {
        ShowCannotCreateFolder(folder);
        return USER_FOLDER_EXIT_CODE;
    }
    return 0;
}

int StartupMountFileSystem(const char* userdirOption, const char* gameName, const char* contentArchive)
{
    InitVirtualFileSystem(nullptr, true);
    const int exitCode = SetupUserDirectory(userdirOption, gameName);
    if (exitCode != 0)
        return exitCode;
    if (contentArchive && contentArchive[0])
        MountArchives(&contentArchive, 1);
    return 0;
}

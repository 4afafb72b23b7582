// Operating-system side of files and folders: the user's data folder, folder creation, renames, full paths
// and file status. Paths are UTF-8 with '/' separators.
#pragma once

#include <cstdint>
#include <string>

enum class EPlatformCreateFolderResult
{
    Created,
    Exists,  // a folder of that name was already there
    Failed,  // anything else, also a file in the way
};

// Creates one folder; its parent must exist.
EPlatformCreateFolderResult PlatformCreateFolder(const char* path);

// The folder for the user's game data: $XDG_DATA_HOME when it holds an absolute path, else
// $HOME/.local/share. No trailing '/'. Empty only when no home folder can be found at all.
std::string PlatformGetDocumentsFolder();

// Renames or moves a file or folder; an existing destination file is replaced.
bool PlatformRenamePath(const char* from, const char* to);

// The absolute path with links, "." and ".." resolved; false (output untouched) when the path does not exist.
bool PlatformGetFullPath(const char* path, std::string& fullPath);

struct SPlatformFileStatus
{
    bool m_IsFolder = false;
    int64_t m_Size = 0;
    int64_t m_ModifiedSeconds = 0;      // seconds since 1970-01-01 UTC
    int32_t m_ModifiedNanoseconds = 0;  // within that second
};

// False (status untouched) when nothing exists at the path.
bool PlatformGetFileStatus(const char* path, SPlatformFileStatus& status);

bool PlatformPathExists(const char* path);

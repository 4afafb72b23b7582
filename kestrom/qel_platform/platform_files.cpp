#include "platform_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

EPlatformCreateFolderResult PlatformCreateFolder(const char* path)
{
    if (!path || !*path)
        return EPlatformCreateFolderResult::Failed;
    if (::mkdir(path, 0777) == 0)
        return EPlatformCreateFolderResult::Created;
    if (errno != EEXIST)
        return EPlatformCreateFolderResult::Failed;
    // EEXIST also comes for a file of that name, which is no folder to put things in.
    struct stat info
    {
    };
    if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode))
        return EPlatformCreateFolderResult::Exists;
    return EPlatformCreateFolderResult::Failed;
}

static std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string PlatformGetDocumentsFolder()
{
    // Relative values are ignored, as the XDG rules ask.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        return WithoutTrailingSlashes(dataHome);

    std::string home;
    const char* homeVariable = std::getenv("HOME");
    if (homeVariable && homeVariable[0] != '\0')
        home = homeVariable;
    else
    {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty())
        return std::string();
    home = WithoutTrailingSlashes(home);
    if (home == "/")
        home.clear();
    return home + "/.local/share";
}

bool PlatformRenamePath(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    return std::rename(from, to) == 0;
}

bool PlatformGetFullPath(const char* path, std::string& fullPath)
{
    if (!path || !*path)
        return false;
    char* resolved = ::realpath(path, nullptr);
    if (!resolved)
        return false;
    fullPath = resolved;
    std::free(resolved);
    return true;
}

bool PlatformGetFileStatus(const char* path, SPlatformFileStatus& status)
{
    if (!path || !*path)
        return false;
    struct stat info
    {
    };
    if (::stat(path, &info) != 0)
        return false;
    status.m_IsFolder = S_ISDIR(info.st_mode);
    status.m_Size = static_cast<int64_t>(info.st_size);
    status.m_ModifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    status.m_ModifiedNanoseconds = static_cast<int32_t>(info.st_mtim.tv_nsec);
    return true;
}

bool PlatformPathExists(const char* path)
{
    SPlatformFileStatus status;
    return PlatformGetFileStatus(path, status);
}

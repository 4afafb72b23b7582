// The virtual file system's calls into PhysicsFS and the module's process-wide state.
#include "containers/qel_array.h"
#include "containers/qel_spin_lock.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_files.h"
#include "system/qel_system_utils.h"

#include <physfs.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace
{
// Every open and close of a PhysicsFS file, with the folder chain created before a write.
std::atomic<uint32_t> g_FileSystemLock{0};

struct SReplacePath
{
    std::string m_SearchPathEntry;
    std::string m_Folder;
};

// The module's lists. Mounting happens at start-up and while content loads; listings may run on task threads
// at the same time, so the lists are read and changed under one mutex (never held across PhysicsFS calls that
// could wait on another list user).
struct SVfsState
{
    std::mutex m_Mutex;
    std::vector<std::string> m_SearchPath;   // front first, '\' rewritten as '/'
    std::vector<std::string> m_DataFolders;  // the game data folder stays last
    std::vector<SReplacePath> m_ReplacePaths;
};

SVfsState& GetState()
{
    static SVfsState state;
    return state;
}

constexpr int64_t FILE_BUFFER_SIZE = 1048576;

const char* LastErrorText()
{
    return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
}

void ReplaceBackslashes(std::string& text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
}

bool IsAbsolute(const char* path)
{
    if (!path || !path[0])
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

// True when a name given by a caller would leave the folder it is taken relative to.
bool ClimbsOut(const std::string& name)
{
    if (IsAbsolute(name.c_str()))
        return true;
    std::string normalised = name;
    ReplaceBackslashes(normalised);
    for (const std::string& component : SplitString(normalised, '/'))
    {
        if (component == "..")
            return true;
    }
    return false;
}

bool IsDirectory(const char* path)
{
    PHYSFS_Stat stat;
    return PHYSFS_stat(path, &stat) != 0 && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

bool EndsWith(const char* name, size_t nameLength, const char* ending)
{
    const size_t endingLength = std::strlen(ending);
    return nameLength >= endingLength && std::memcmp(name + nameLength - endingLength, ending, endingLength) == 0;
}
}

// ---------------------------------------------------------------------------------------------------------------
// Set-up and search path

bool InitVirtualFileSystem(const char* programPath, bool mountGameData)
{
    bool initialised = true;
    if (!PHYSFS_init(programPath))
    {
        QEL_LOG_ERROR("Error initialising VFS: %s", LastErrorText());
        initialised = false;
    }
    if (mountGameData)
        MountGameDataDir();
    return initialised;
}

bool VfsShutdown()
{
    SVfsState& state = GetState();
    {
        std::lock_guard<std::mutex> lock(state.m_Mutex);
        state.m_SearchPath.clear();
        state.m_DataFolders.clear();
        state.m_ReplacePaths.clear();
    }
    // Listings of the old search path would be wrong after a new initialisation.
    VfsClearListCache();
    return PHYSFS_deinit() != 0;
}

void MountGameDataDir()
{
    static const char* const kEngineFolders[] = {"../kestrom", nullptr};
    static const char* const kLibraryFolders[] = {"../marrun", nullptr};
    static const char* const* const kGroups[] = {kEngineFolders, kLibraryFolders};
    static const char* const kGameFolders[] = {"../game/", "../../game/", nullptr};

    for (const char* const* group : kGroups)
        MountFirstCandidate(nullptr, group);
    MountFirstCandidate(nullptr, kGameFolders);
}

void MountFirstCandidate(const char* baseFolder, const char* const* candidates)
{
    if (!candidates)
        return;
    std::string base;
    if (baseFolder)
        base = baseFolder;
    else if (const char* programFolder = PHYSFS_getBaseDir())
        base = programFolder;

    for (const char* const* candidate = candidates; *candidate; ++candidate)
    {
        std::string path = JoinAndNormalizePath(base, *candidate);
        // The native separator; the system's own data named these folders with '/' as well.
        ReplaceBackslashes(path);
        if (path.empty() || !PHYSFS_mount(path.c_str(), nullptr, 0))
            continue;
        QEL_LOG_DEBUG("Mounted Data: %s", path.c_str());
        SVfsState& state = GetState();
        std::lock_guard<std::mutex> lock(state.m_Mutex);
        state.m_DataFolders.push_back(path);
        return;
    }

    std::string names;
    for (const char* const* candidate = candidates; *candidate; ++candidate)
    {
        if (candidate != candidates)
            names += ", ";
        names += *candidate;
    }
    QEL_LOG_DEBUG("Failed to mount game dir from candidates: %s", names.c_str());
}

void VfsMountDataFolder(const std::string& folder, const std::string& subPath)
{
    SVfsState& state = GetState();
    size_t countBefore = 0;
    {
        std::lock_guard<std::mutex> lock(state.m_Mutex);
        countBefore = state.m_DataFolders.size();
    }
    const char* const candidates[] = {subPath.c_str(), nullptr};
    MountFirstCandidate(folder.c_str(), candidates);

    std::lock_guard<std::mutex> lock(state.m_Mutex);
    std::vector<std::string>& folders = state.m_DataFolders;
    if (folders.size() > countBefore && folders.size() >= 2)
        std::swap(folders[folders.size() - 1], folders[folders.size() - 2]);
}

std::string VfsGetGameDataFolder()
{
    SVfsState& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Mutex);
    return state.m_DataFolders.empty() ? std::string() : state.m_DataFolders.back();
}

std::string VfsGetBaseDir()
{
    const char* folder = PHYSFS_isInit() ? PHYSFS_getBaseDir() : nullptr;
    return folder ? std::string(folder) : std::string();
}

void MountArchives(const char* const* paths, int count)
{
    for (int index = 0; paths && index < count; ++index)
    {
        if (paths[index] && paths[index][0])
            PHYSFS_mount(paths[index], nullptr, 0);
    }
    RefreshSearchPathCache();
}

void RefreshSearchPathCache()
{
    std::vector<std::string> entries;
    if (char** searchPath = PHYSFS_getSearchPath())
    {
        for (char** entry = searchPath; *entry; ++entry)
        {
            entries.emplace_back(*entry);
            ReplaceBackslashes(entries.back());
        }
        PHYSFS_freeList(searchPath);
    }
    SVfsState& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Mutex);
    state.m_SearchPath = std::move(entries);
}

void VfsGetSearchPath(std::vector<std::string>& out)
{
    SVfsState& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Mutex);
    out.insert(out.end(), state.m_SearchPath.begin(), state.m_SearchPath.end());
}

bool VfsSetUserDir(const char* folder)
{
    if (!folder || !folder[0])
        return false;
    PHYSFS_mount(folder, nullptr, 0);
    if (!PHYSFS_setWriteDir(folder))
    {
        QEL_LOG_ERROR("Could not make '%s' the write folder, error: %s", folder, LastErrorText());
        return false;
    }
    RefreshSearchPathCache();
    return true;
}

void VfsAddReplacePath(const std::string& folder, const std::string& searchPathEntry)
{
    SReplacePath pair{searchPathEntry, folder};
    ReplaceBackslashes(pair.m_SearchPathEntry);
    ReplaceBackslashes(pair.m_Folder);
    SVfsState& state = GetState();
    std::lock_guard<std::mutex> lock(state.m_Mutex);
    state.m_ReplacePaths.push_back(std::move(pair));
}

// ---------------------------------------------------------------------------------------------------------------
// Files

bool VfsExists(const char* path)
{
    // Asked before the file system starts (or after it stopped), nothing exists.
    return path && path[0] && PHYSFS_isInit() && PHYSFS_exists(path);
}

SVfsHandle* VfsOpenFile(const char* path, int mode)
{
    // Before the file system starts (or after it stopped) there is nothing to open: PhysicsFS would crash.
    if (!path || mode < VFS_MODE_READ || mode > VFS_MODE_APPEND || !PHYSFS_isInit())
        return nullptr;

    PHYSFS_File* file = nullptr;
    PHYSFS_ErrorCode error = PHYSFS_ERR_OK;
    {
        CQelScopedSpinLock lock(g_FileSystemLock);
        if (mode == VFS_MODE_READ)
            file = PHYSFS_openRead(path);
        else
        {
            VfsCreateFolderChain(path);
            file = mode == VFS_MODE_WRITE ? PHYSFS_openWrite(path) : PHYSFS_openAppend(path);
        }
        if (!file)
            error = PHYSFS_getLastErrorCode();
    }

    if (!file)
    {
        // Log files are opened here too; a failing log file must not log about itself.
        if (!std::strstr(path, ".log"))
            QEL_LOG_ERROR("Could not open file: %s, error: %s", path, PHYSFS_getErrorByCode(error));
        return nullptr;
    }
    if (!PHYSFS_setBuffer(file, FILE_BUFFER_SIZE))
        QEL_LOG_ERROR("Error setting buffer for file: %s. File may not read/write correctly.", path);
    return new SVfsHandle{file, mode != VFS_MODE_READ};
}

void VfsCloseFile(SVfsHandle* handle)
{
    if (!handle)
        return;
    bool closed = false;
    {
        CQelScopedSpinLock lock(g_FileSystemLock);
        closed = PHYSFS_close(handle->m_File) != 0;
    }
    // A write file whose buffer could not be flushed stays open in PhysicsFS until shutdown; its data is lost.
    if (!closed)
        QEL_LOG_ERROR("Could not close file, error: %s", LastErrorText());
    delete handle;
}

bool VfsSeek(SVfsHandle* handle, int64_t offset, int origin)
{
    if (!handle)
        return false;
    int64_t base = 0;
    if (origin == 1)
        base = PHYSFS_tell(handle->m_File);
    else if (origin == 2)
        base = PHYSFS_fileLength(handle->m_File);
    if (base < 0 || base + offset < 0)
        return false;
    return PHYSFS_seek(handle->m_File, static_cast<PHYSFS_uint64>(base + offset)) != 0;
}

void VfsCreateFolderChain(const char* path)
{
    if (!path || IsAbsolute(path) || !PHYSFS_isInit())
        return;
    std::string folders;
    const char* componentStart = path;
    for (const char* cursor = path; *cursor; ++cursor)
    {
        if (*cursor != '/' && *cursor != '\\')
            continue;
        if (cursor > componentStart)
        {
            folders.append(componentStart, cursor);
            folders += '/';
        }
        componentStart = cursor + 1;
    }
    if (folders.empty())
        return;
    folders.pop_back();
    // A failure shows in the open that follows, which logs it.
    PHYSFS_mkdir(folders.c_str());
}

std::string VfsGetRealDir(const char* path)
{
    if (!path)
        return std::string();
    const char* realDir = PHYSFS_getRealDir(path);
    return realDir ? std::string(realDir) : std::string();
}

bool VfsGetRealPath(const char* path, std::string& out)
{
    out = VfsGetRealDir(path);
    if (out.empty())
        return false;
    const char* rest = path;
    if (const char* mountPoint = PHYSFS_getMountPoint(out.c_str()))
    {
        const size_t length = std::strlen(mountPoint);
        if (length > 0 && std::strncmp(rest, mountPoint, length) == 0)
            rest += length;
        else if (length > 0 && rest[0] == '/' && std::strncmp(rest + 1, mountPoint, length) == 0)
            rest += length + 1;
    }
    if (rest[0] != '/' && (out.empty() || out.back() != '/'))
        out += '/';
    out += rest;
    return true;
}

std::string VfsGetWriteFolder()
{
    // Before the file system starts (or after it ends) there is no write folder.
    const char* writeDir = PHYSFS_isInit() ? PHYSFS_getWriteDir() : nullptr;
    return writeDir ? writeDir : "";
}

std::string VfsGetProgramFolder()
{
    const char* baseDir = PHYSFS_isInit() ? PHYSFS_getBaseDir() : nullptr;
    return baseDir ? baseDir : "";
}

bool VfsReplaceFile(const char* from, const char* to)
{
    const char* writeDir = PHYSFS_getWriteDir();
    if (!writeDir || !from || !to || !from[0] || !to[0])
        return false;
    std::string source = from;
    std::string target = to;
    ReplaceBackslashes(source);
    ReplaceBackslashes(target);
    if (source[0] == '/' || target[0] == '/' || ClimbsOut(source) || ClimbsOut(target))
    {
        QEL_LOG_ERROR("Refused to move %s to %s: it leaves the write folder", from, to);
        return false;
    }
    if (!PlatformRenamePath(JoinPath(writeDir, source).c_str(), JoinPath(writeDir, target).c_str()))
    {
        QEL_LOG_ERROR("Could not move %s to %s in the write folder", from, to);
        return false;
    }
    return true;
}

bool VfsDeleteFile(const char* path)
{
    return path && path[0] && PHYSFS_delete(path) != 0;
}

bool VfsRenameFile(const char* path, const char* newName)
{
    if (!path || !newName || !newName[0])
        return false;
    const char* realDir = PHYSFS_getRealDir(path);
    const char* writeDir = PHYSFS_getWriteDir();
    if (!realDir || !writeDir)
        return false;
    // Only files of the write folder are renamed: the data folders and archives are the game's own.
    std::string realFolder;
    std::string writeFolder;
    if (!PlatformGetFullPath(realDir, realFolder) || !PlatformGetFullPath(writeDir, writeFolder) ||
        realFolder != writeFolder)
    {
        QEL_LOG_ERROR("Refused to rename %s: it is not in the write folder", path);
        return false;
    }

    std::string virtualPath = path;
    ReplaceBackslashes(virtualPath);
    while (!virtualPath.empty() && virtualPath[0] == '/')
        virtualPath.erase(0, 1);
    std::string replacement = newName;
    ReplaceBackslashes(replacement);
    const std::vector<std::string> oldComponents = SplitString(virtualPath, '/');
    const std::vector<std::string> newComponents = SplitString(replacement, '/');
    // The new name may replace components of the virtual path only, so the file stays in the write folder.
    if (ClimbsOut(replacement) || newComponents.size() > oldComponents.size())
    {
        QEL_LOG_ERROR("Refused to rename %s to %s: the new name leaves its folder", path, newName);
        return false;
    }
    for (const std::string& component : newComponents)
    {
        if (component.empty() || component == ".")
            return false;
    }

    std::vector<std::string> target = oldComponents;
    std::copy(newComponents.begin(), newComponents.end(), target.end() - static_cast<ptrdiff_t>(newComponents.size()));
    const std::string from = JoinPath(writeFolder, virtualPath);
    const std::string to = JoinPath(writeFolder, JoinStrings(target, "/"));
    if (from == to)
        return true;
    // Like the wide rename the system used: an existing file of the new name is kept, not replaced.
    if (PlatformPathExists(to.c_str()))
    {
        QEL_LOG_ERROR("Could not rename %s to %s: the new name exists", from.c_str(), to.c_str());
        return false;
    }
    if (!PlatformRenamePath(from.c_str(), to.c_str()))
    {
        QEL_LOG_ERROR("Could not rename %s to %s", from.c_str(), to.c_str());
        return false;
    }
    return true;
}

bool VfsWriteFileToDisk(const char* name, const CQelArray<uint8_t>& bytes, bool intoGameDataFolder)
{
    if (!name || !name[0])
        return false;
    std::string base;
    if (intoGameDataFolder)
        base = VfsGetGameDataFolder();
    else if (const char* writeDir = PHYSFS_getWriteDir())
        base = writeDir;
    if (base.empty())
    {
        QEL_LOG_ERROR("Could not write %s: no folder to write it to", name);
        return false;
    }
    if (ClimbsOut(name))
    {
        QEL_LOG_ERROR("Refused to write %s: the name leaves the folder %s", name, base.c_str());
        return false;
    }
    const std::string path = JoinPath(base, name);
    if (!CreateOsFolderChain(path))
        return false;
    std::ofstream stream(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream)
    {
        QEL_LOG_ERROR("Could not open %s for writing", path.c_str());
        return false;
    }
    if (bytes.GetSize() > 0)
        stream.write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    stream.close();
    if (!stream)
    {
        QEL_LOG_ERROR("Could not write %s", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Listing

namespace
{
std::atomic<uint32_t> g_ListCacheLock{0};

std::unordered_map<std::string, std::vector<std::string>>& GetListCache()
{
    static std::unordered_map<std::string, std::vector<std::string>> cache(8);
    return cache;
}

void ListFilesRecursive(const std::string& folder, std::vector<std::string>& out, const char* extension,
                        const char* substring, const std::string& prefix, int depth, int depthLimit)
{
    if (depthLimit > 0 && depth > depthLimit)
    {
        QEL_LOG_ERROR("Reached max depth when enumerating files recursive: %s", folder.c_str());
        return;
    }

    // Entries from the front of the search path up to the one that replaces this folder, when one does.
    // A pair whose entry is not in the search path replaces nothing.
    std::vector<std::string> allowedEntries;
    bool replaced = false;
    {
        SVfsState& state = GetState();
        std::lock_guard<std::mutex> lock(state.m_Mutex);
        size_t bound = state.m_SearchPath.size();
        for (const SReplacePath& pair : state.m_ReplacePaths)
        {
            if (pair.m_Folder != folder)
                continue;
            const auto found = std::find(state.m_SearchPath.begin(), state.m_SearchPath.end(), pair.m_SearchPathEntry);
            bound = std::min(bound, static_cast<size_t>(found - state.m_SearchPath.begin()));
        }
        if (bound < state.m_SearchPath.size())
        {
            replaced = true;
            allowedEntries.assign(state.m_SearchPath.begin(),
                                  state.m_SearchPath.begin() + static_cast<ptrdiff_t>(bound) + 1);
        }
    }

    char** names = PHYSFS_enumerateFiles(folder.c_str());
    if (!names)
        return;
    for (char** name = names; *name; ++name)
    {
        const std::string full = folder + "/" + *name;
        if (IsDirectory(full.c_str()))
        {
            if (depthLimit != 0)
                ListFilesRecursive(full, out, extension, substring, prefix + *name + "/", depth + 1, depthLimit);
            continue;
        }
        const size_t nameLength = std::strlen(*name);
        if (extension && !EndsWith(*name, nameLength, extension))
            continue;
        if (substring && !std::strstr(*name, substring))
            continue;
        if (replaced)
        {
            const char* realDir = PHYSFS_getRealDir(full.c_str());
            if (!realDir)
                continue;
            std::string realFolder = realDir;
            ReplaceBackslashes(realFolder);
            const bool allowed =
                std::any_of(allowedEntries.begin(), allowedEntries.end(),
                            [&](const std::string& entry) { return realFolder.find(entry) != std::string::npos; });
            if (!allowed)
                continue;
        }
        out.push_back(prefix + *name);
    }
    PHYSFS_freeList(names);
}

std::string ListCacheKey(const char* folder, const char* extension, int depthLimit)
{
    // Built whole, not in a fixed buffer: a cut key would let two long folders share one listing.
    std::string key = folder ? folder : "";
    key += '|';
    key += extension ? extension : "NULL";
    key += "|NULL|";
    key += std::to_string(depthLimit);
    return key;
}
}

void VfsListFiles(const char* folder, std::vector<std::string>& out, const char* extension, int depthLimit)
{
    out.clear();
    if (out.capacity() < 1024)
        out.reserve(1024);
    // Before the file system starts there is nothing to list (PhysFS would crash).
    if (!folder || !PHYSFS_isInit())
        return;
    ListFilesRecursive(folder, out, extension, nullptr, std::string(), 0, depthLimit);
}

void VfsListFilesCached(const char* folder, std::vector<std::string>& out, const char* extension, int depthLimit)
{
    const std::string key = ListCacheKey(folder, extension, depthLimit);
    CQelScopedSpinLock lock(g_ListCacheLock);
    auto& cache = GetListCache();
    const auto found = cache.find(key);
    if (found != cache.end())
    {
        out = found->second;
        return;
    }
    VfsListFiles(folder, out, extension, depthLimit);
    cache.emplace(key, out);
}

void VfsClearListCache()
{
    CQelScopedSpinLock lock(g_ListCacheLock);
    auto& cache = GetListCache();
    cache.clear();
    cache.rehash(8);
}

void VfsListDirectories(const char* folder, std::vector<std::string>& out)
{
    out.clear();
    if (out.capacity() < 1024)
        out.reserve(1024);
    if (!folder || !PHYSFS_isInit())
        return;
    char** names = PHYSFS_enumerateFiles(folder);
    if (!names)
        return;
    for (char** name = names; *name; ++name)
    {
        const std::string full = std::string(folder) + "/" + *name;
        if (!IsDirectory(full.c_str()))
            continue;
        const bool ascii =
            std::all_of(*name, *name + std::strlen(*name), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii)
        {
            QEL_LOG_ERROR("Invalid directoryname found: %s", *name);
            continue;
        }
        out.emplace_back(*name);
    }
    PHYSFS_freeList(names);
}

void VfsDeleteDirectory(const char* folder)
{
    // An empty name would mean the whole write folder, the user's saves and settings with it.
    if (!folder || !folder[0] || std::strcmp(folder, "/") == 0)
    {
        QEL_LOG_ERROR("Refused to delete the root of the write folder");
        return;
    }
    std::vector<std::string> folders;
    std::vector<std::string> files;
    VfsListDirectories(folder, folders);
    VfsListFiles(folder, files, nullptr, 0);
    for (const std::string& file : files)
        PHYSFS_delete((std::string(folder) + "/" + file).c_str());
    for (const std::string& subfolder : folders)
        VfsDeleteDirectory((std::string(folder) + "/" + subfolder).c_str());
    if (!PHYSFS_delete(folder))
        QEL_LOG_DEBUG("Failed to delete directory '%s': %s", folder, LastErrorText());
}

const char* VfsVirtualPathFromRealPath(const char* path)
{
    if (!IsAbsolute(path))
        return nullptr;
    std::vector<std::string> searchPath;
    VfsGetSearchPath(searchPath);
    const auto normalise = [](char c) {
        return c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    const size_t pathLength = std::strlen(path);
    for (const std::string& entry : searchPath)
    {
        if (entry.empty() || entry.size() > pathLength)
            continue;
        bool prefix = true;
        for (size_t index = 0; index < entry.size() && prefix; ++index)
            prefix = normalise(path[index]) == normalise(entry[index]);
        if (!prefix)
            continue;
        const char* rest = path + entry.size();
        if (entry.back() == '/' || entry.back() == '\\')
            return rest;
        if (*rest == '\0')
            return rest;
        // "C:/g/game" must not claim "C:/g/gameplus/x.txt".
        if (*rest == '/' || *rest == '\\')
            return rest + 1;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// ScopedVfsFile

ScopedVfsFile::ScopedVfsFile(const char* path, int mode) : m_Handle(nullptr), m_Path(path ? path : ""), m_Mode(mode)
{
    m_Handle = VfsOpenFile(m_Path.c_str(), mode);
}

ScopedVfsFile::ScopedVfsFile(const std::string& path, int mode) : ScopedVfsFile(path.c_str(), mode)
{
}

ScopedVfsFile::~ScopedVfsFile()
{
    VfsCloseFile(m_Handle);
}

bool ScopedVfsFile::ReadAll(CQelArray<uint8_t>& out)
{
    if (!m_Handle)
        return false;
    int64_t length = PHYSFS_fileLength(m_Handle->m_File);
    if (length < 0)
        length = 0;
    if (length > INT32_MAX)
        return false;
    out.Resize(static_cast<int32_t>(length));
    if (length == 0)
        return true;
    return PHYSFS_readBytes(m_Handle->m_File, out.GetData(), static_cast<PHYSFS_uint64>(length)) == length;
}

bool ScopedVfsFile::WriteText(const std::string& text)
{
    return WriteText(text.data(), text.size());
}

bool ScopedVfsFile::WriteText(const char* text, size_t length)
{
    if (length == 0)
        return true;
    if (!m_Handle || !text)
        return false;
    return PHYSFS_writeBytes(m_Handle->m_File, text, length) == static_cast<PHYSFS_sint64>(length);
}

bool ScopedVfsFile::Flush()
{
    return m_Handle && PHYSFS_flush(m_Handle->m_File) != 0;
}

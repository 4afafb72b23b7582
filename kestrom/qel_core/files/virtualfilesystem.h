// The one virtual file system of the process: a search path of folders and archives over PhysicsFS, read front
// first, with a single write folder (the user folder). Virtual paths are relative and use '/'; letter case counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

template <typename T>
class CQelArray;

struct PHYSFS_File;

// An open file of the virtual file system. Made by VfsOpenFile, freed only by VfsCloseFile (or its owner).
struct SVfsHandle
{
    PHYSFS_File* m_File;
    bool m_Writing;
};

// Open modes, also the access values of CFile.
constexpr int VFS_MODE_READ = 0;
constexpr int VFS_MODE_WRITE = 1;
constexpr int VFS_MODE_APPEND = 2;

// Set-up and search path ------------------------------------------------------------------------------------------

// Initialises PhysicsFS (programPath may be null) and, when asked, mounts the data folders next to the program
// (also after a failed initialisation, as the start-up always tried). Returns whether PhysicsFS came up.
bool InitVirtualFileSystem(const char* programPath, bool mountGameData);
// Forgets the module's lists and shuts PhysicsFS down; returns whether PhysicsFS shut down.
bool VfsShutdown();
// Mounts the engine's, the shared library's and the game's data folders, so that the game's is searched first.
void MountGameDataDir();
// Mounts, in front, the first of the null-ended candidates that mounts, each taken relative to baseFolder
// (null: the program's folder), and records it as a data folder.
void MountFirstCandidate(const char* baseFolder, const char* const* candidates);
// Mounts folder/subPath as a data folder that stays before the game data folder in the data-folder list.
void VfsMountDataFolder(const std::string& folder, const std::string& subPath);
// The game data folder (the last data folder mounted), or "" when none.
std::string VfsGetGameDataFolder();
// The folder of the program's executable with a trailing separator, or "" while the file system is not set up.
std::string VfsGetBaseDir();
// Mounts each path in front, in array order (the last is searched first), then rebuilds the search-path list.
void MountArchives(const char* const* paths, int count);
void RefreshSearchPathCache();
// Appends the search-path list, front first; out is not cleared.
void VfsGetSearchPath(std::vector<std::string>& out);
// Mounts the folder in front and makes it the write folder; false when it cannot be the write folder.
bool VfsSetUserDir(const char* folder);
// The write folder as a real path, "" when there is none.
std::string VfsGetWriteFolder();
// The folder the program was started from, "" before the file system is initialised.
std::string VfsGetProgramFolder();
// Pairs {search-path entry, virtual folder}: the folder then lists only files of that entry and those in front.
void VfsAddReplacePath(const std::string& folder, const std::string& searchPathEntry);

// Files -----------------------------------------------------------------------------------------------------------

bool VfsExists(const char* path);
// Opens path in mode 0 (read), 1 (write, truncated or created) or 2 (append); null on failure (logged unless the
// path names a log file). Writing creates the file's folders in the write folder first.
SVfsHandle* VfsOpenFile(const char* path, int mode);
// Closes and frees the handle under the file-system lock; null does nothing.
void VfsCloseFile(SVfsHandle* handle);
// Seeks to offset from the start (origin 0), the current position (1) or the end (2).
bool VfsSeek(SVfsHandle* handle, int64_t offset, int origin);
// Creates, in the write folder, the folders of a file path (the last component is the file).
void VfsCreateFolderChain(const char* path);
// The search-path entry that holds the path, or "" when none.
std::string VfsGetRealDir(const char* path);
// The real path of a virtual path; false when no entry holds it.
bool VfsGetRealPath(const char* path, std::string& out);
// Renames a file of the write folder on disk: newName replaces as many trailing components of the path as it has.
// False (and nothing moved) when the file is not in the write folder, when newName would leave the folder the
// file is in, or when the rename fails.
bool VfsRenameFile(const char* path, const char* newName);
// Moves a file of the write folder over another name there in one step, replacing that file when it exists
// (how a finished temporary file takes the place of the old one). Both are relative to the write folder.
bool VfsReplaceFile(const char* from, const char* to);
// Deletes a file of the write folder.
bool VfsDeleteFile(const char* path);
// Writes bytes to a real file named relative to the write folder (or, with the flag, to the game data folder)
// outside PhysicsFS. False when the name is absolute or climbs out of that folder, or when anything fails.
bool VfsWriteFileToDisk(const char* name, const CQelArray<uint8_t>& bytes, bool intoGameDataFolder);

// Listing ---------------------------------------------------------------------------------------------------------

// Depth limit: 0 the folder alone, n > 0 down to n levels below it, negative without limit. Names are relative to
// the folder ("a.txt", "sub/b.txt"); extension (null: any) must end the name, with letter case.
void VfsListFiles(const char* folder, std::vector<std::string>& out, const char* extension, int depthLimit);
// Like VfsListFiles, from a process-wide cache filled on first use and emptied by VfsClearListCache.
void VfsListFilesCached(const char* folder, std::vector<std::string>& out, const char* extension, int depthLimit);
void VfsClearListCache();
// The subfolder names of a folder (names with bytes above 0x7F are left out and logged).
void VfsListDirectories(const char* folder, std::vector<std::string>& out);
// Deletes a folder of the write folder with everything in it.
void VfsDeleteDirectory(const char* folder);
// Appends every name that matches a pattern ('*' matches any run of characters); all names without patterns.
void FilterByWildcards(std::vector<std::string>& out, const std::vector<std::string>& names,
                       const std::vector<std::string>& patterns);
// The part of an absolute real path after the search-path entry that begins it (letter case and '\' ignored),
// pointing into path; null when no entry begins it.
const char* VfsVirtualPathFromRealPath(const char* path);
// Lower-cases a path, turns '\' into '/' and removes characters a virtual path cannot hold; true when any went.
bool SanitizePathInPlace(std::string& path);

// A handle owned for a scope. When the open failed the handle is null and nothing else may be used.
class ScopedVfsFile
{
public:
    ScopedVfsFile(const char* path, int mode);
    ScopedVfsFile(const std::string& path, int mode);
    ~ScopedVfsFile();
    ScopedVfsFile(const ScopedVfsFile&) = delete;
    ScopedVfsFile& operator=(const ScopedVfsFile&) = delete;

    bool IsOpen() const { return m_Handle != nullptr; }
    SVfsHandle* GetHandle() const { return m_Handle; }
    const std::string& GetPath() const { return m_Path; }
    int GetMode() const { return m_Mode; }

    // The whole file; false when fewer bytes than its length came.
    bool ReadAll(CQelArray<uint8_t>& out);
    // All characters of the text in one write; false on a short write.
    bool WriteText(const std::string& text);
    bool WriteText(const char* text, size_t length);
    bool Flush();

private:
    SVfsHandle* m_Handle;
    std::string m_Path;
    int m_Mode;
};

// User folder and start-up mounting -------------------------------------------------------------------------------

// The exit code of a program whose user folder cannot be created or used.
constexpr int USER_FOLDER_EXIT_CODE = 1;

// documents folder/"Corvane Interactive"/gameName, created when missing; "" when it cannot be made.
std::string GetDocumentsGameFolder(const char* gameName);
// The folder named by "userdir.txt" in the data folders (a leading '.' stands for the folder holding the file),
// created; "" when there is none. When the named folder cannot be created the message is shown, "" returned and
// *cannotCreate set (when not null): the caller then ends the program.
std::string ReadUserDirFile(bool* cannotCreate);
// Chooses the user folder (userdirOption when not null, else "userdir.txt", else the documents folder) and makes
// it the write folder. Returns 0, or the exit code the program ends with after the message was shown.
int SetupUserDirectory(const char* userdirOption, const char* gameName);
// The whole start-up of the file system: data folders, user folder, then the content archive in front (null: none).
// Returns 0 or the exit code to end the program with.
int StartupMountFileSystem(const char* userdirOption, const char* gameName, const char* contentArchive);

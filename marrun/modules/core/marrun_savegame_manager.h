// Stores and restores games: the save is written into a buffer on the caller's thread and stored as a file (or a
// cloud file) on the long-task pool; saves are listed with their meta part, loaded under the game-state lock and
// deleted. The game supplies the eight callbacks; the manager knows nothing of its content.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "marrun_save_format.h"
#include "parser/persistent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFile;
class CMemoryFile;
class CTask;

// What the load screens show of a save: where it lies (from the file system or the cloud) and the defaults of what
// the game's reader of the "meta" section fills in.
class CMarrunSaveGameDescriptorBase : public CPersistent
{
public:
    // Splits the path at its last "/" into the folder and the display name, the name without the save extension.
    CMarrunSaveGameDescriptorBase(const std::string& path, uint64_t modificationTime, bool fromCloud);
    ~CMarrunSaveGameDescriptorBase() override;

    const std::string& GetVersionText() const { return m_VersionText; }
    int32_t GetSaveVersion() const { return m_SaveVersion; }
    const std::string& GetFolder() const { return m_Folder; }
    const std::string& GetSavePath() const { return m_SavePath; }
    const std::string& GetDisplayName() const { return m_DisplayName; }
    uint64_t GetModificationTime() const { return m_ModificationTime; }
    bool IsFromCloud() const { return m_Cloud != 0; }

protected:
    // The game build that wrote the save, and the code revision.
    std::string m_VersionText = "Unknown version";
    int32_t m_SaveVersion = -1;

private:
    std::string m_Folder;
    std::string m_SavePath;
    std::string m_DisplayName;
    uint64_t m_ModificationTime;
    int32_t m_Cloud;
};

// The extension of save files (with its dot), which descriptors leave out of the display name; the save manager
// sets it when it is made.
const std::string& GetSaveGameExtension();
void SetSaveGameExtension(const std::string& extension);

struct SMarrunSaveGameCallbacks
{
    std::function<void()> m_CreateGameState;
    std::function<void()> m_DestroyGameState;
    std::function<CPersistent*()> m_GetGameState;
    // The object that writes the save: its sections by the writer's file name ("meta" or "gamestate"). Not owned.
    std::function<const CPersistent*()> m_GetSaveObject;
    // (save path, last-modified seconds, from cloud).
    std::function<std::unique_ptr<CMarrunSaveGameDescriptorBase>(const std::string&, int64_t, bool)> m_MakeDescriptor;
    // Integrity ok; false as well when loading failed.
    std::function<void(bool)> m_AfterLoad;
    std::function<std::string()> m_GetIntegrityText;
    std::function<std::string()> m_GetSaveDescription;
};

using TSaveDescriptors = std::vector<std::unique_ptr<CMarrunSaveGameDescriptorBase>>;

class CMarrunSaveGameManagerBase
{
public:
    CMarrunSaveGameManagerBase(const std::string& saveFolder, const std::string& extension,
                               const SMarrunSaveGameCallbacks& callbacks);
    // Waits for the save being stored.
    virtual ~CMarrunSaveGameManagerBase();
    CMarrunSaveGameManagerBase(const CMarrunSaveGameManagerBase&) = delete;
    CMarrunSaveGameManagerBase& operator=(const CMarrunSaveGameManagerBase&) = delete;

    // Saving: the results say whether the save was written into the buffer and its store step started; the
    // store step's own result comes from WaitForSave.
    bool SaveGame(const std::string& name, bool toCloud);
    bool SaveToFile(const std::string& name, int32_t kind, bool toCloud);
    bool WriteSaveToMemory(CMemoryFile& file);
    bool WriteSave(CFile& file, int32_t kind);
    // Saves under name and moves the older saves up one number each (name, name_1 ... name_<count-1>), the oldest
    // going; they move only once the new save is written and checked, right before it takes the first name.
    bool RotateSaves(const std::string& name, int32_t count);
    // Waits for the last store step; false when it failed (the old save then stays as it was).
    bool WaitForSave();

    // Loading: false, with the after-load callback called with false, when the save cannot be read whole.
    bool LoadGame(const std::string& path);
    bool LoadFromMemory(CMemoryFile& file);

    // Waits for the save being stored first.
    bool DeleteSave(const std::string& name, bool fromCloud);
    bool SaveExists(const std::string& name, const std::string& folder, const std::string& extension, bool fromCloud);
    std::unique_ptr<CMarrunSaveGameDescriptorBase> GetSaveInfo(const std::string& name, const std::string& folder,
                                                               const std::string& extension);
    std::unique_ptr<CMarrunSaveGameDescriptorBase> ReadSaveInfo(const std::string& path, bool fromCloud);
    void ListSaves(TSaveDescriptors& out, const std::string& folder);
    void ListCloudSaves(TSaveDescriptors& out, const std::string& folder);
    std::string FullPath(const std::string& name) const;

    bool IsLoading() const { return m_Loading; }
    bool IsBusy() const { return m_Busy; }
    uint8_t GetSaveKind() const { return m_SaveKind; }
    void SetSaveKind(uint8_t kind) { m_SaveKind = kind; }
    const std::string& GetSaveFolder() const { return m_SaveFolder; }
    const std::string& GetExtension() const { return m_Extension; }

private:
    // Under m_Lock: runs the store step here when no worker has started it, else waits for it.
    void WaitForSaveTask();
    // Writes the save into the buffer and starts its store step; rotateCount > 0 rotates the older saves there.
    bool StartSave(const std::string& name, int32_t kind, bool toCloud, int32_t rotateCount);
    void RotateOlderSaves(const std::string& name, int32_t count);
    bool StoreLocal(const std::string& name, const SMostRecentSaveInfo& info, int32_t rotateCount);
    bool StoreCloud(const std::string& name, const SMostRecentSaveInfo& info);
    std::unique_ptr<CMarrunSaveGameDescriptorBase> ReadSaveInfoFromFile(CFile& file, const std::string& path,
                                                                        int64_t time, bool fromCloud);

    CQelPtr<CTask> m_SaveTask;
    CQelArray<uint8_t> m_SaveBuffer;
    std::atomic<bool> m_Loading;
    std::atomic<bool> m_Busy;
    std::string m_SaveFolder;
    std::string m_Extension;
    uint8_t m_SaveKind;
    int32_t m_CompressionMethod;
    int32_t m_CompressionLevel;
    SMarrunSaveGameCallbacks m_Callbacks;
    std::recursive_mutex m_Lock;
    std::atomic<bool> m_LastStoreSucceeded;
    int32_t m_ChecksumToken;
};

// Writes the bytes under path + ".tmp", flushes and reads them back, and only then renames the file over path;
// beforeReplace, when given, runs just before that rename. False on any failure; the file at path is then
// untouched when the failure came before beforeReplace.
bool WriteFileViaTemp(const std::string& path, const CQelArray<uint8_t>& buffer,
                      const std::function<void()>& beforeReplace = nullptr);

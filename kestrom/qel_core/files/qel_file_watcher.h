// The file watcher: the files of watched folders of the virtual file system are checked on disk, and a file whose
// modification time or size changed is reported to the reload manager under the folder's reload category, with its
// virtual path as the argument ("gui", "gui/frontend.gui"), as the reload command would name it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQelFileWatcher
{
public:
    // Lists the files with the extension under the folder now and remembers their state on disk.
    void WatchFolder(const std::string& category, const std::string& folder, const std::string& extension);
    // Checks every watched file; each file changed since the last check is reported once. Returns how many were.
    int32_t Poll();
    // Polls when at least the interval passed since the last poll made through it.
    int32_t PollEvery(double nowSeconds, double intervalSeconds);
    int32_t GetWatchedFileCount() const { return static_cast<int32_t>(m_Files.size()); }

private:
    struct SFile
    {
        std::string m_Category;
        std::string m_Path;
        std::string m_RealPath;
        bool m_Exists = false;
        int64_t m_Size = 0;
        int64_t m_ModifiedSeconds = 0;
        int32_t m_ModifiedNanoseconds = 0;
    };

    // Reads the file's state; true when it differs from the one stored.
    static bool Refresh(SFile& file);

    std::vector<SFile> m_Files;
    double m_LastPoll = -1.0;
};

// The program's watcher while the file watcher runs; null otherwise. The setter does not take ownership.
CQelFileWatcher* GetFileWatcher();
void SetFileWatcher(CQelFileWatcher* watcher);

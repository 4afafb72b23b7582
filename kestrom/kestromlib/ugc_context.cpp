#include "ugc_context.h"

#include "platform_files.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
namespace fs = std::filesystem;

bool ParseItemId(const std::string& name, uint64_t& id)
{
    if (name.empty() || name.size() > 20 || !IsAllDigits(name))
        return false;
    id = 0;
    for (const char c : name)
    {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (id > (UINT64_MAX - digit) / 10)
            return false;
        id = id * 10 + digit;
    }
    return true;
}

// The ids of the item folders, in ascending order.
std::vector<uint64_t> ListItems(const std::string& folder)
{
    std::vector<uint64_t> ids;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    {
        uint64_t id = 0;
        if (entry->is_directory(error) && ParseItemId(entry->path().filename().string(), id))
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
}

CLocalUGCContext::CLocalUGCContext(const std::string& folder) : m_Folder(folder)
{
}

std::string CLocalUGCContext::ItemFolder(uint64_t id) const
{
    return m_Folder + "/" + std::to_string(id);
}

uint32_t CLocalUGCContext::GetNumSubscribedItems()
{
    return static_cast<uint32_t>(ListItems(m_Folder).size());
}

uint32_t CLocalUGCContext::GetSubscribedItems(uint64_t* ids, uint32_t capacity)
{
    const std::vector<uint64_t> items = ListItems(m_Folder);
    uint32_t count = 0;
    for (; ids && count < capacity && count < items.size(); ++count)
        ids[count] = items[count];
    return count;
}

uint32_t CLocalUGCContext::GetItemState(uint64_t id)
{
    SPlatformFileStatus status;
    if (!PlatformGetFileStatus(ItemFolder(id).c_str(), status) || !status.m_IsFolder)
        return 0;
    return UGC_ITEM_SUBSCRIBED | UGC_ITEM_INSTALLED;
}

bool CLocalUGCContext::GetItemInstallInfo(uint64_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                          uint32_t* timeStamp)
{
    const std::string path = ItemFolder(id);
    SPlatformFileStatus status;
    // A folder text that would not fit is no usable install, rather than a cut path.
    if (!PlatformGetFileStatus(path.c_str(), status) || !status.m_IsFolder || !folder || path.size() >= folderSize)
        return false;
    uint64_t size = 0;
    int64_t newest = status.m_ModifiedSeconds;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
    {
        SPlatformFileStatus fileStatus;
        const std::string file = entry->path().string();
        if (!PlatformGetFileStatus(file.c_str(), fileStatus) || fileStatus.m_IsFolder)
            continue;
        size += static_cast<uint64_t>(fileStatus.m_Size);
        newest = std::max(newest, fileStatus.m_ModifiedSeconds);
    }
    if (sizeOnDisk)
        *sizeOnDisk = size;
    if (timeStamp)
        *timeStamp = static_cast<uint32_t>(std::clamp<int64_t>(newest, 0, UINT32_MAX));
    std::memcpy(folder, path.c_str(), path.size() + 1);
    return true;
}

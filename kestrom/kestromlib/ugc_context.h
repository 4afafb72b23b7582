// User content (workshop items) of the platform services. The stand-in keeps each subscribed item as a folder
// named by its decimal id in one local folder; nothing leaves the machine.
#pragma once

#include <cstdint>
#include <string>

class CUGCContext
{
public:
    virtual ~CUGCContext() = default;

    virtual uint32_t GetNumSubscribedItems() = 0;
    // Fills up to capacity ids; returns how many were written.
    virtual uint32_t GetSubscribedItems(uint64_t* ids, uint32_t capacity) = 0;
    virtual uint32_t GetItemState(uint64_t id) = 0;
    // False when the item is not installed or its folder text does not fit folderSize bytes with its zero.
    virtual bool GetItemInstallInfo(uint64_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
};

// Item state bits the stand-in reports.
constexpr uint32_t UGC_ITEM_SUBSCRIBED = 1;
constexpr uint32_t UGC_ITEM_INSTALLED = 4;

// Items are the subfolders of one folder whose names are decimal ids; an item's time stamp is the newest
// modification time of its files, its size their sum.
class CLocalUGCContext : public CUGCContext
{
public:
    explicit CLocalUGCContext(const std::string& folder);

    uint32_t GetNumSubscribedItems() override;
    uint32_t GetSubscribedItems(uint64_t* ids, uint32_t capacity) override;
    uint32_t GetItemState(uint64_t id) override;
    bool GetItemInstallInfo(uint64_t id, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override;

private:
    std::string ItemFolder(uint64_t id) const;

    std::string m_Folder;
};

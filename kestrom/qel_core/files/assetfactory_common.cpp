#include "files/assetfactory_common.h"

#include "containers/qel_array.h"
#include "log/qel_log.h"

namespace
{
CQelArray<CQelPtr<CAssetReloadDispatcher>>& GetRegistry()
{
    static CQelArray<CQelPtr<CAssetReloadDispatcher>> s_Registry;
    return s_Registry;
}

int32_t FindIndex(const std::string& folder)
{
    const CQelArray<CQelPtr<CAssetReloadDispatcher>>& registry = GetRegistry();
    for (int32_t index = 0; index < registry.GetSize(); ++index)
    {
        if (registry[index]->GetFolder() == folder)
            return index;
    }
    return -1;
}
}  // namespace

void AddAssetReloader(CAssetReloadDispatcher* reloader)
{
    if (!reloader)
        return;
    // Held from here: a refused reloader ends with this call.
    const CQelPtr<CAssetReloadDispatcher> held(reloader);
    if (FindIndex(reloader->GetFolder()) >= 0)
    {
        QEL_LOG_ERROR("Reloader for '%s' already registered", reloader->GetFolder().c_str());
        return;
    }
    if (CReloadManager* manager = GetReloadManager())
        manager->AddListener(reloader->GetFolder(), reloader);
    GetRegistry().Add(held);
}

bool RemoveAssetReloader(const std::string& folder)
{
    const int32_t index = FindIndex(folder);
    if (index < 0)
    {
        QEL_LOG_ERROR("No reloader for '%s' registered", folder.c_str());
        return false;
    }
    CQelArray<CQelPtr<CAssetReloadDispatcher>>& registry = GetRegistry();
    if (CReloadManager* manager = GetReloadManager())
        manager->RemoveListener(folder, registry[index].Get());
    registry.EraseAt(index);
    return true;
}

CAssetReloadDispatcher* FindAssetReloader(const std::string& folder)
{
    const int32_t index = FindIndex(folder);
    return index >= 0 ? GetRegistry()[index].Get() : nullptr;
}

int32_t GetAssetReloaderCount()
{
    return GetRegistry().GetSize();
}

void ClearAssetReloaders()
{
    CQelArray<CQelPtr<CAssetReloadDispatcher>>& registry = GetRegistry();
    // A reloader still known to the reload manager would be called after it ends.
    if (CReloadManager* manager = GetReloadManager())
    {
        for (const CQelPtr<CAssetReloadDispatcher>& reloader : registry)
            manager->RemoveListener(reloader->GetFolder(), reloader.Get());
    }
    registry.Clear();
}

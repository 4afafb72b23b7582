#include "qel_gui_asset_loading.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "qel_gui_context.h"
#include "system/qel_tool_support.h"

void CQelGuiContext::LoadGuiFiles(bool reload, const std::string& folder, const std::vector<std::string>& exclusions,
                                  const char* filter)
{
    std::vector<std::string> paths;
    ListAssetFiles(folder.c_str(), paths, {}, filter, reload, ".gui");
    for (const std::string& path : paths)
    {
        if (!exclusions.empty())
        {
            std::vector<std::string> excluded;
            FilterByWildcards(excluded, {path}, exclusions);
            if (!excluded.empty())
                continue;
        }
        LoadGuiFile(path, reload);
    }
    ApplyLoadedGui(reload);
}

CGuiAssetReloader::CGuiAssetReloader(CQelGuiContext* context, const std::string& folder)
    : CAssetReloadDispatcher(folder), m_Context(context)
{
}

bool CGuiAssetReloader::ReloadFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        m_Context->LoadGuiFiles(true, GetFolder(), {}, path.c_str());
    return true;
}

bool CGuiAssetReloader::ReloadAll()
{
    m_Context->LoadGuiFiles(true, GetFolder(), {}, nullptr);
    return true;
}

void CGuiAssetReloader::ListFiles(std::vector<std::string>& paths)
{
    ListAssetFiles(GetFolder().c_str(), paths, {}, nullptr, true, ".gui");
}

void RegisterGuiAssetReloader(CQelGuiContext* context)
{
    AddAssetReloader(new CGuiAssetReloader(context, QEL_GUI_FOLDER));
}

void UnregisterGuiAssetReloader()
{
    RemoveAssetReloader(QEL_GUI_FOLDER);
}

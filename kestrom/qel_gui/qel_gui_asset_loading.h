// Loading the .gui files of a folder at start-up and again when they change: the "gui" asset reloader that the
// reload manager calls with the changed files.
#pragma once

#include "files/assetfactory_common.h"

#include <string>
#include <vector>

class CQelGuiContext;

// The folder every .gui file lies under.
constexpr const char* QEL_GUI_FOLDER = "gui";

class CGuiAssetReloader : public CAssetReloadDispatcher
{
public:
    CGuiAssetReloader(CQelGuiContext* context, const std::string& folder);

    // Each changed path is loaded again (with every other path of the folder that contains its text).
    bool ReloadFiles(const std::vector<std::string>& paths);
    bool ReloadWithArguments(const std::vector<std::string>& paths) override { return ReloadFiles(paths); }
    bool ReloadAll() override;
    // The folder's .gui files, listed afresh.
    void ListFiles(std::vector<std::string>& paths);
    void ListReloadables(std::vector<std::string>& names) override { ListFiles(names); }

private:
    CQelGuiContext* m_Context;
};

// The reloader of the folder "gui" for the context, added to the reloader registry.
void RegisterGuiAssetReloader(CQelGuiContext* context);
// Removes it; logs when there is none.
void UnregisterGuiAssetReloader();

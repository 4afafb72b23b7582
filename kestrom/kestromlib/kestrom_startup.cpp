#include "kestrom_startup.h"

#include "files/qel_paths.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "settings/qel_settings.h"

#include <FreeImage.h>

namespace
{
TStartupObjectList* s_StartupObjects = nullptr;

void StartSettings()
{
    if (!CreateSettingsManager())
        QEL_LOG_ERROR("Failed creating settings manager");
}

void StartPaths()
{
    if (VfsExists("paths.settings"))
        ReadPathsSettings();
}
}  // namespace

CCallbackStartup::CCallbackStartup(const std::string& name, TFunction startup, TFunction shutdown)
    : CKestromStartup(name), m_Startup(std::move(startup)), m_Shutdown(std::move(shutdown))
{
}

// An empty function would throw out of the start-up or the shutdown and end the program there.
void CCallbackStartup::Startup()
{
    if (m_Startup)
        m_Startup();
    else
        QEL_LOG_ERROR("Start-up object '%s' has no start function", GetName().c_str());
}

void CCallbackStartup::Shutdown()
{
    if (m_Shutdown)
        m_Shutdown();
    else
        QEL_LOG_ERROR("Start-up object '%s' has no stop function", GetName().c_str());
}

void CFreeImageStartup::Startup()
{
    FreeImage_Initialise(FALSE);
}

void CFreeImageStartup::Shutdown()
{
    FreeImage_DeInitialise();
}

void RunStartupObjects()
{
    auto* list = new TStartupObjectList;
    list->Add(new CCallbackStartup("qel_settings", StartSettings, DestroySettingsManager));
    list->Add(new CCallbackStartup("qel_paths", StartPaths, [] {}));
    list->Add(new CFreeImageStartup);
    RunStartupObjects(list);
}

void RunStartupObjects(TStartupObjectList* list)
{
    if (s_StartupObjects)
    {
        ShutdownStartupObjects();
        DestroyStartupObjectList();
    }
    s_StartupObjects = list;
    for (CKestromStartup* object : *s_StartupObjects)
        object->Startup();
}

void ShutdownStartupObjects()
{
    if (!s_StartupObjects)
        return;
    for (int32_t i = s_StartupObjects->GetSize() - 1; i >= 0; --i)
        (*s_StartupObjects)[i]->Shutdown();
}

void DestroyStartupObjectList()
{
    if (!s_StartupObjects)
        return;
    for (CKestromStartup* object : *s_StartupObjects)
        delete object;
    delete s_StartupObjects;
    s_StartupObjects = nullptr;
}

const TStartupObjectList* GetStartupObjectList()
{
    return s_StartupObjects;
}

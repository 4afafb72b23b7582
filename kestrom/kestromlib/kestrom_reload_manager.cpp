#include "kestrom_reload_manager.h"

#include "log/qel_log.h"

namespace
{
TReloadLocalizationFunction s_ReloadLocalization = nullptr;

bool IsLocalizationName(const std::string& name)
{
    return name == "loc" || name == "localization" || name == "text" || name == "localize";
}

bool ReloadLocalization()
{
    if (!s_ReloadLocalization)
    {
        QEL_LOG_ERROR("No localisation is loaded that could be reloaded");
        return false;
    }
    return s_ReloadLocalization();
}
}  // namespace

bool CKestromReloadManager::Reload(const std::vector<std::string>& arguments, std::string& message)
{
    if (arguments.empty())
    {
        message = "Please specify the file name/target";
        return false;
    }

    const std::string& name = arguments[0];
    if (arguments.size() == 1)
    {
        if (!ReloadSingleName(name))
        {
            message = "Failed to reload '" + name + "'";
            return false;
        }
        message = name + " reloaded!";
        return true;
    }

    if (!HasCategory(name))
    {
        message = "No such reload target that takes arguments: '" + name + "'";
        return false;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    const bool reloaded =
        CallDispatchers(name, [&rest](CReloadDispatcher& dispatcher) { return dispatcher.ReloadWithArguments(rest); });
    // When no dispatcher reloaded anything the request failed, and the message says so.
    message = reloaded ? "'" + name + "' reloaded!" : "Failed to reload '" + name + "'";
    return reloaded;
}

bool CKestromReloadManager::ReloadSingleName(const std::string& name)
{
    bool reloaded = false;
    bool targetMatched = false;
    for (const SReloadTarget& target : GetTargets())
    {
        if (name.find(target.m_Name) == std::string::npos)
            continue;
        targetMatched = true;
        // Copied: the target may add targets while it runs.
        const SReloadTarget matched = target;
        if (matched.m_Function)
            reloaded = matched.m_Function(matched.m_UserPointer, name);
        break;
    }
    if (!targetMatched && IsLocalizationName(name))
        reloaded = ReloadLocalization() || reloaded;
    if (CallDispatchers(name, [](CReloadDispatcher& dispatcher) { return dispatcher.ReloadAll(); }))
        reloaded = true;
    return reloaded;
}

void CreateKestromReloadManager()
{
    InstallReloadManager(new CKestromReloadManager);
}

void SetReloadLocalizationHook(TReloadLocalizationFunction function)
{
    s_ReloadLocalization = function;
}

#include "settings/qel_reload_manager.h"

#include <algorithm>

namespace
{
CReloadManager* s_ReloadManager = nullptr;

// Deletes the installed manager at process exit. The pointer is cleared with it, so dispatchers destroyed
// later in the exit find no manager instead of a deleted one.
struct SReloadManagerExitGuard
{
    ~SReloadManagerExitGuard() { InstallReloadManager(nullptr); }
};
const SReloadManagerExitGuard s_ExitGuard;
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Dispatchers

CReloadDispatcher::~CReloadDispatcher() = default;

bool CReloadDispatcher::ReloadWithArguments(const std::vector<std::string>& arguments)
{
    return false;
}

bool CReloadDispatcher::ReloadAll()
{
    return false;
}

void CReloadDispatcher::ListReloadables(std::vector<std::string>& names)
{
}

CReloadableInterface::CReloadableInterface(const std::string& category) : m_Category(category)
{
    if (CReloadManager* manager = GetReloadManager())
        manager->AddListener(m_Category, this);
}

CReloadableInterface::~CReloadableInterface()
{
    if (CReloadManager* manager = GetReloadManager())
        manager->RemoveListener(m_Category, this);
}

CBoostFuncReloadDispatcher::CBoostFuncReloadDispatcher(TReloadAllFunction reloadAll,
                                                       TReloadWithArgumentsFunction reloadWithArguments,
                                                       TListFunction list)
    : m_ReloadAll(std::move(reloadAll)), m_ReloadWithArguments(std::move(reloadWithArguments)), m_List(std::move(list))
{
}

bool CBoostFuncReloadDispatcher::ReloadWithArguments(const std::vector<std::string>& arguments)
{
    return m_ReloadWithArguments ? m_ReloadWithArguments(arguments) : false;
}

bool CBoostFuncReloadDispatcher::ReloadAll()
{
    return m_ReloadAll ? m_ReloadAll() : false;
}

void CBoostFuncReloadDispatcher::ListReloadables(std::vector<std::string>& names)
{
    if (m_List)
        m_List(names);
}

// ---------------------------------------------------------------------------------------------------------------
// Manager

CReloadManager::CReloadManager() = default;

CReloadManager::~CReloadManager() = default;

void CReloadManager::AddTarget(const SReloadTarget& target)
{
    m_Targets.push_back(target);
}

void CReloadManager::ListCategories(std::vector<std::string>& names) const
{
    for (const auto& category : m_Categories)
        names.push_back(category.first);
}

void CReloadManager::ListArguments(const std::string& category, std::vector<std::string>& names) const
{
    const auto found = m_Categories.find(category);
    if (found == m_Categories.end())
        return;
    for (CReloadDispatcher* dispatcher : found->second)
        dispatcher->ListReloadables(names);
}

bool CReloadManager::Reload(const std::string& name)
{
    std::string message;
    return Reload(std::vector<std::string>{name}, message);
}

void CReloadManager::AddListener(const std::string& category, CReloadDispatcher* dispatcher)
{
    m_Categories[category].push_back(dispatcher);
}

void CReloadManager::RemoveListener(const std::string& category, CReloadDispatcher* dispatcher)
{
    const auto found = m_Categories.find(category);
    if (found == m_Categories.end())
        return;
    std::vector<CReloadDispatcher*>& dispatchers = found->second;
    const auto entry = std::find(dispatchers.begin(), dispatchers.end(), dispatcher);
    if (entry != dispatchers.end())
        dispatchers.erase(entry);
    if (dispatchers.empty())
        m_Categories.erase(found);
}

bool CReloadManager::CallDispatchers(const std::string& category, const std::function<bool(CReloadDispatcher&)>& call)
{
    const auto found = m_Categories.find(category);
    if (found == m_Categories.end())
        return false;
    // A reload may rebuild a view, which removes and adds dispatchers while this loop runs; the pass walks a
    // copy and skips any entry no longer registered, so it never calls a dispatcher that is gone.
    const std::vector<CReloadDispatcher*> pass = found->second;
    bool anySucceeded = false;
    for (CReloadDispatcher* dispatcher : pass)
    {
        const auto live = m_Categories.find(category);
        if (live == m_Categories.end())
            break;
        if (std::find(live->second.begin(), live->second.end(), dispatcher) == live->second.end())
            continue;
        if (call(*dispatcher))
            anySucceeded = true;
    }
    return anySucceeded;
}

CReloadManager* GetReloadManager()
{
    return s_ReloadManager;
}

void InstallReloadManager(CReloadManager* manager)
{
    CReloadManager* previous = s_ReloadManager;
    s_ReloadManager = manager;
    if (previous != manager)
        delete previous;
}

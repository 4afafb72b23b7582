#include "qel_module.h"

#include "log/qel_log.h"
#include "settings/qel_console_command.h"

#include <algorithm>

namespace
{
CQelModuleManager* s_ModuleManager = nullptr;

SConsoleCommandResult* Answer(SConsoleCommandResult& result, bool success, const std::string& message)
{
    result.m_Success = success;
    result.m_Message = message;
    return &result;
}

SConsoleCommandResult* ToggleModules(SConsoleCommandResult& result, const std::vector<std::string>& arguments,
                                     void* userData)
{
    CQelModuleManager* manager = static_cast<CQelModuleManager*>(userData);
    if (!manager)
        return Answer(result, false, "CQelModuleManager is not initialized");
    if (arguments.empty())
        return Answer(result, false, "Missing module name.\nUsage: module <Name>...");
    // Every name is checked before any state changes.
    for (const std::string& name : arguments)
    {
        if (!manager->FindEntry(name))
            return Answer(result, false, "Module '" + name + "' doesn't exist");
    }
    std::string message;
    for (const std::string& name : arguments)
    {
        SQelModuleEntry* entry = manager->FindEntry(name);
        if (entry->m_State == QEL_MODULE_STOPPED)
        {
            message += "Starting '" + name + "'\n";
            entry->m_State = QEL_MODULE_START_REQUESTED;
        }
        else if (entry->m_State == QEL_MODULE_RUNNING)
        {
            message += "Stopping '" + name + "'\n";
            entry->m_State = QEL_MODULE_STOP_REQUESTED;
        }
    }
    return Answer(result, true, message);
}

void CompleteModuleNames(const std::string&, std::vector<std::string>& candidates, void*)
{
    if (!s_ModuleManager)
        return;
    for (const auto& [name, entry] : s_ModuleManager->GetEntries())
        candidates.push_back(name);
}

// Pops the entry off the visiting list when a start or stop ends, whichever way it ends.
class CScopedVisit
{
public:
    CScopedVisit(std::vector<const SQelModuleEntry*>& visiting, const SQelModuleEntry& entry) : m_Visiting(visiting)
    {
        m_Visiting.push_back(&entry);
    }
    ~CScopedVisit() { m_Visiting.pop_back(); }
    CScopedVisit(const CScopedVisit&) = delete;
    CScopedVisit& operator=(const CScopedVisit&) = delete;

private:
    std::vector<const SQelModuleEntry*>& m_Visiting;
};
}

CQelModuleManager::CQelModuleManager()
{
    m_Entries.max_load_factor(1.0f);
    m_Entries.rehash(8);

    SConsoleCommand command;
    command.m_Released = false;
    command.m_Name = "module";
    command.m_Help = "Toggle modules ";
    command.m_Handler = &ToggleModules;
    command.m_Completer = &CompleteModuleNames;
    command.m_UserData = this;
    command.m_ArgumentCount = 1;
    command.m_Usages[0] = "Module names";
    CConsoleCommandRegistry::CreateGlobal().RegisterCommand(command);
    s_ModuleManager = this;
}

CQelModuleManager::~CQelModuleManager()
{
    for (auto& [name, entry] : m_Entries)
    {
        if (entry.m_State == QEL_MODULE_STOPPED)
            continue;
        try
        {
            StopModule(entry);
        }
        catch (...)
        {
            // Shutting down goes on whatever one module does.
        }
    }
    // The command stays registered; without a manager it answers that none exists.
    if (CConsoleCommandRegistry* registry = CConsoleCommandRegistry::GetGlobal())
    {
        if (const SConsoleCommand* found = registry->FindCommand("module"); found && found->m_UserData == this)
        {
            SConsoleCommand command = *found;
            command.m_UserData = nullptr;
            registry->RegisterCommand(command);
        }
    }
    if (s_ModuleManager == this)
        s_ModuleManager = nullptr;
}

bool CQelModuleManager::RegisterModule(const std::string& name, IQelModule* module,
                                       const std::vector<std::string>& dependencies)
{
    if (!module)
    {
        QEL_LOG_ERROR("Module '%s' has no implementation", name.c_str());
        return false;
    }
    const auto [where, inserted] = m_Entries.try_emplace(name);
    if (!inserted)
    {
        QEL_LOG_ERROR("Module '%s' is already registered", name.c_str());
        return false;
    }
    SQelModuleEntry& entry = where->second;
    entry.m_Name = name;
    entry.m_Module = module;
    for (const std::string& dependency : dependencies)
        entry.m_Dependencies.Add(dependency);
    return true;
}

SQelModuleEntry* CQelModuleManager::FindEntry(const std::string& name)
{
    const auto found = m_Entries.find(name);
    return found == m_Entries.end() ? nullptr : &found->second;
}

bool CQelModuleManager::FindDependencies(const SQelModuleEntry& entry, std::vector<SQelModuleEntry*>& dependencies)
{
    for (const std::string& name : entry.m_Dependencies)
    {
        SQelModuleEntry* dependency = FindEntry(name);
        if (!dependency)
        {
            QEL_LOG_ERROR("Dependencies missing for module '%s'", entry.m_Name.c_str());
            return false;
        }
        dependencies.push_back(dependency);
    }
    return true;
}

bool CQelModuleManager::IsVisiting(const SQelModuleEntry& entry) const
{
    return std::find(m_Visiting.begin(), m_Visiting.end(), &entry) != m_Visiting.end();
}

bool CQelModuleManager::StartModule(SQelModuleEntry& entry)
{
    return TryStart(entry) == EStartResult::Running;
}

CQelModuleManager::EStartResult CQelModuleManager::TryStart(SQelModuleEntry& entry)
{
    // Running with a stop requested is still running: it is kept, not started a second time.
    if (entry.m_State == QEL_MODULE_STOP_REQUESTED)
        entry.m_State = QEL_MODULE_RUNNING;
    if (entry.m_State == QEL_MODULE_RUNNING)
        return EStartResult::Running;
    // A module that needs itself, directly or through others, could never start; without this the start would recurse
    // until the stack runs out.
    if (IsVisiting(entry))
    {
        QEL_LOG_ERROR("Dependency cycle through module '%s'", entry.m_Name.c_str());
        return EStartResult::Failed;
    }
    CScopedVisit visit(m_Visiting, entry);

    std::vector<SQelModuleEntry*> dependencies;
    if (!FindDependencies(entry, dependencies))
        return EStartResult::Failed;
    for (SQelModuleEntry* dependency : dependencies)
    {
        const EStartResult result = TryStart(*dependency);
        if (result == EStartResult::Failed)
        {
            QEL_LOG_ERROR("Could not initialize all dependencies for module '%s'", entry.m_Name.c_str());
            return EStartResult::Failed;
        }
        // A dependency whose own start did not succeed yet: this module waits for it, quietly as that one does.
        if (result == EStartResult::NotYet)
            return EStartResult::NotYet;
    }
    // A start that fails leaves the state as it is: a requested start is tried again next frame.
    if (!entry.m_Module->Start())
        return EStartResult::NotYet;
    for (SQelModuleEntry* dependency : dependencies)
        dependency->m_Dependents.Add(entry.m_Name);
    entry.m_State = QEL_MODULE_RUNNING;
    return EStartResult::Running;
}

bool CQelModuleManager::StopModule(SQelModuleEntry& entry)
{
    if (IsVisiting(entry))
    {
        QEL_LOG_ERROR("Dependency cycle through module '%s'", entry.m_Name.c_str());
        return false;
    }
    CScopedVisit visit(m_Visiting, entry);

    // A copy: stopping a dependent removes its name from this list.
    const CQelArray<std::string> dependents = entry.m_Dependents;
    for (const std::string& name : dependents)
    {
        SQelModuleEntry* dependent = FindEntry(name);
        if (dependent && dependent->m_State != QEL_MODULE_STOPPED && !StopModule(*dependent))
        {
            QEL_LOG_ERROR("Could not shutdown all modules that depend on '%s'", entry.m_Name.c_str());
            return false;
        }
    }
    if (!entry.m_Module->Stop())
        return false;
    std::vector<SQelModuleEntry*> dependencies;
    if (!FindDependencies(entry, dependencies))
        return false;
    for (SQelModuleEntry* dependency : dependencies)
    {
        CQelArray<std::string>& list = dependency->m_Dependents;
        for (int32_t index = 0; index < list.GetSize(); ++index)
        {
            if (list[index] == entry.m_Name)
            {
                list.EraseAt(index);
                break;
            }
        }
    }
    entry.m_State = QEL_MODULE_STOPPED;
    return true;
}

void CQelModuleManager::Update()
{
    for (auto& [name, entry] : m_Entries)
    {
        if (entry.m_State == QEL_MODULE_START_REQUESTED)
            StartModule(entry);
        else if (entry.m_State == QEL_MODULE_STOP_REQUESTED)
            StopModule(entry);
    }
    for (auto& [name, entry] : m_Entries)
    {
        if (entry.m_State == QEL_MODULE_RUNNING)
            entry.m_Module->Update();
    }
}

void CQelModuleManager::Draw()
{
    for (auto& [name, entry] : m_Entries)
    {
        if (entry.m_State == QEL_MODULE_RUNNING)
            entry.m_Module->Draw();
    }
}

CQelModuleManager* GetModuleManager()
{
    return s_ModuleManager;
}

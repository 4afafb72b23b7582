// Named optional engine modules, started and stopped on request in the order their dependencies need.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class IQelModule
{
public:
    // True when the module now runs.
    virtual bool Start() = 0;
    // True when the module has stopped.
    virtual bool Stop() = 0;
    // Once per frame while running.
    virtual void Update() = 0;
    // Once per frame from the drawing pass while running.
    virtual void Draw() = 0;
    virtual ~IQelModule() = default;
};

constexpr int32_t QEL_MODULE_STOPPED = 0;
constexpr int32_t QEL_MODULE_RUNNING = 1;
constexpr int32_t QEL_MODULE_START_REQUESTED = 2;
constexpr int32_t QEL_MODULE_STOP_REQUESTED = 3;

struct SQelModuleEntry
{
    // Modules that must run before this one.
    CQelArray<std::string> m_Dependencies;
    // Running modules that depend on this one.
    CQelArray<std::string> m_Dependents;
    std::string m_Name;
    IQelModule* m_Module = nullptr;
    int32_t m_State = QEL_MODULE_STOPPED;
};

class CQelModuleManager
{
public:
    // Registers the console command "module" and becomes the process's manager.
    CQelModuleManager();
    // Stops every module that is not stopped, so every registered module object must outlive the manager.
    ~CQelModuleManager();
    CQelModuleManager(const CQelModuleManager&) = delete;
    CQelModuleManager& operator=(const CQelModuleManager&) = delete;

    // Adds a stopped module; the caller keeps the module object alive until the manager is destroyed (modules cannot
    // be removed, and the manager stops the running ones when it goes). False (logged) when the name is taken or
    // there is no module.
    bool RegisterModule(const std::string& name, IQelModule* module, const std::vector<std::string>& dependencies);
    SQelModuleEntry* FindEntry(const std::string& name);
    const std::unordered_map<std::string, SQelModuleEntry>& GetEntries() const { return m_Entries; }

    // Starts the dependencies first; the module starts only once every one of them runs. A running module (also one
    // with a stop requested, whose request is dropped) is not started again. True when the module runs afterwards;
    // false when a dependency is missing or in a cycle (logged), or when the module's or a dependency's Start() did
    // not succeed (quiet; the state stays as it was, so a requested start is tried again next frame).
    bool StartModule(SQelModuleEntry& entry);
    // Stops the running dependents first. False when one of them or the module itself does not stop.
    bool StopModule(SQelModuleEntry& entry);

    // Carries out the requested starts and stops, then updates the running modules.
    void Update();
    void Draw();

private:
    enum class EStartResult
    {
        Running,
        // A Start() did not succeed; tried again on the next request.
        NotYet,
        // Missing dependency or cycle, logged.
        Failed,
    };
    EStartResult TryStart(SQelModuleEntry& entry);
    bool IsVisiting(const SQelModuleEntry& entry) const;
    bool FindDependencies(const SQelModuleEntry& entry, std::vector<SQelModuleEntry*>& dependencies);

    std::unordered_map<std::string, SQelModuleEntry> m_Entries;
    // The entries whose start or stop is under way, to tell a dependency cycle from a deep chain.
    std::vector<const SQelModuleEntry*> m_Visiting;
};

// The process's manager, or null while there is none.
CQelModuleManager* GetModuleManager();

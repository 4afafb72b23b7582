// Start-up objects: engine services started after the loggers and task pools and before SDL, and stopped in the
// reverse order after SDL and before the task pools.
#pragma once

#include "containers/qel_array.h"

#include <functional>
#include <string>

class CKestromStartup
{
public:
    explicit CKestromStartup(const std::string& name) : m_Name(name) {}
    CKestromStartup(const CKestromStartup&) = delete;
    CKestromStartup& operator=(const CKestromStartup&) = delete;
    virtual ~CKestromStartup() = default;

    virtual void Startup() = 0;
    virtual void Shutdown() = 0;

    const std::string& GetName() const { return m_Name; }

private:
    std::string m_Name;
};

// Either function may be empty; it is then skipped with an error line.
class CCallbackStartup : public CKestromStartup
{
public:
    using TFunction = std::function<void()>;

    CCallbackStartup(const std::string& name, TFunction startup, TFunction shutdown);

    void Startup() override;
    void Shutdown() override;

private:
    TFunction m_Startup;
    TFunction m_Shutdown;
};

// The image library, named "FreeImage".
class CFreeImageStartup : public CKestromStartup
{
public:
    CFreeImageStartup() : CKestromStartup("FreeImage") {}

    void Startup() override;
    void Shutdown() override;
};

using TStartupObjectList = CQelArray<CKestromStartup*>;

// Builds the engine's list ("qel_settings", "qel_paths", "FreeImage"), publishes it and starts every object in
// order. An earlier list is shut down and destroyed first.
void RunStartupObjects();
// Starts the objects of a given list in order and publishes it; the list is taken.
void RunStartupObjects(TStartupObjectList* list);
// Shuts every object down from the last to the first; the list stays.
void ShutdownStartupObjects();
// Deletes every object and the list.
void DestroyStartupObjectList();
// Null before RunStartupObjects and after DestroyStartupObjectList.
const TStartupObjectList* GetStartupObjectList();

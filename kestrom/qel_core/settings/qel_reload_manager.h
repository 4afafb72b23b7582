// Reloading data files on request: parts of the program register reload dispatchers under category names, and
// the one process-wide reload manager calls the dispatchers of the category a request names.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

class CReloadDispatcher
{
public:
    CReloadDispatcher() = default;
    CReloadDispatcher(const CReloadDispatcher&) = delete;
    CReloadDispatcher& operator=(const CReloadDispatcher&) = delete;
    virtual ~CReloadDispatcher();

    // Reloads what the arguments name (the category already removed).
    virtual bool ReloadWithArguments(const std::vector<std::string>& arguments);
    // Reloads everything this dispatcher covers.
    virtual bool ReloadAll();
    // Appends the names of what it can reload, for console completion.
    virtual void ListReloadables(std::vector<std::string>& names);
};

// A reload target of the single-name reload: called when its name occurs in the requested name.
struct SReloadTarget
{
    using TFunction = bool (*)(void* userPointer, const std::string& requestedName);

    std::string m_Name;
    void* m_UserPointer = nullptr;
    TFunction m_Function = nullptr;
};

class CReloadManager
{
public:
    CReloadManager();
    CReloadManager(const CReloadManager&) = delete;
    CReloadManager& operator=(const CReloadManager&) = delete;

    virtual void AddTarget(const SReloadTarget& target);
    // Every category name once, ascending.
    virtual void ListCategories(std::vector<std::string>& names) const;
    // Asks the dispatchers of the category (exact name) for their reloadables; nothing for an unknown one.
    virtual void ListArguments(const std::string& category, std::vector<std::string>& names) const;
    // Reload by argument list with the name alone; the message is discarded.
    virtual bool Reload(const std::string& name);
    // Reload by argument list (category or name first), with the text shown to the user.
    virtual bool Reload(const std::vector<std::string>& arguments, std::string& message) = 0;
    virtual ~CReloadManager();
    // No duplicate check: a dispatcher added twice is called twice and needs two removals.
    virtual void AddListener(const std::string& category, CReloadDispatcher* dispatcher);
    // Removes the first entry of the dispatcher; a category without dispatchers is erased.
    virtual void RemoveListener(const std::string& category, CReloadDispatcher* dispatcher);

    const std::vector<SReloadTarget>& GetTargets() const { return m_Targets; }
    bool HasCategory(const std::string& category) const { return m_Categories.count(category) != 0; }

protected:
    // Calls each dispatcher of the category in registration order with the call; true when any returned true.
    // Dispatchers removed by an earlier call of the same pass are skipped, ones added during it wait.
    bool CallDispatchers(const std::string& category, const std::function<bool(CReloadDispatcher&)>& call);

private:
    std::map<std::string, std::vector<CReloadDispatcher*>> m_Categories;
    std::vector<SReloadTarget> m_Targets;
};

// The installed manager, or null: registrations and removals are skipped while there is none.
CReloadManager* GetReloadManager();
// Deletes the installed manager and installs this one (null leaves none).
void InstallReloadManager(CReloadManager* manager);

// Registers itself under its category while it lives.
class CReloadableInterface : public CReloadDispatcher
{
public:
    explicit CReloadableInterface(const std::string& category);
    ~CReloadableInterface() override;

    bool ReloadAll() override = 0;

    const std::string& GetCategory() const { return m_Category; }

private:
    std::string m_Category;
};

// A dispatcher over three function objects, each of which may be empty.
class CBoostFuncReloadDispatcher : public CReloadDispatcher
{
public:
    using TReloadAllFunction = std::function<bool()>;
    using TReloadWithArgumentsFunction = std::function<bool(const std::vector<std::string>& arguments)>;
    using TListFunction = std::function<void(std::vector<std::string>& names)>;

    CBoostFuncReloadDispatcher(TReloadAllFunction reloadAll, TReloadWithArgumentsFunction reloadWithArguments,
                               TListFunction list);

    bool ReloadWithArguments(const std::vector<std::string>& arguments) override;
    bool ReloadAll() override;
    void ListReloadables(std::vector<std::string>& names) override;

private:
    TReloadAllFunction m_ReloadAll;
    TReloadWithArgumentsFunction m_ReloadWithArguments;
    TListFunction m_List;
};

#include "recording_reload_dispatcher.h"
#include "settings/qel_reload_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Every category reload with arguments calls each dispatcher with them; enough to test the registry.
class CTestReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;

    bool Reload(const std::vector<std::string>& arguments, std::string& message) override
    {
        m_LastArguments = arguments;
        message = "scratch";
        const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
        return CallDispatchers(arguments[0],
                               [&rest](CReloadDispatcher& dispatcher) { return dispatcher.ReloadWithArguments(rest); });
    }

    std::vector<std::string> m_LastArguments;
};

class CTestReloadable : public CReloadableInterface
{
public:
    explicit CTestReloadable(const std::string& category) : CReloadableInterface(category) {}
    bool ReloadAll() override { return true; }
};

std::vector<std::string> Categories(const CReloadManager& manager)
{
    std::vector<std::string> names;
    manager.ListCategories(names);
    return names;
}
}  // namespace

TEST(ReloadManager, CategoriesAreSortedAndExistWhileTheyHaveDispatchers)
{
    CTestReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher texture(calls, "texture", false);
    CRecordingDispatcher anim(calls, "anim", false);
    CRecordingDispatcher gui(calls, "gui", false);
    manager.AddListener("texture", &texture);
    manager.AddListener("anim", &anim);
    manager.AddListener("gui", &gui);
    manager.AddListener("anim", &gui);
    EXPECT_EQ(Categories(manager), (std::vector<std::string>{"anim", "gui", "texture"}));

    manager.RemoveListener("anim", &anim);
    EXPECT_EQ(Categories(manager), (std::vector<std::string>{"anim", "gui", "texture"}));
    manager.RemoveListener("anim", &gui);
    EXPECT_EQ(Categories(manager), (std::vector<std::string>{"gui", "texture"}));
    // Removing what is not registered changes nothing.
    manager.RemoveListener("texture", &gui);
    manager.RemoveListener("none", &gui);
    EXPECT_EQ(Categories(manager), (std::vector<std::string>{"gui", "texture"}));
}

TEST(ReloadManager, TwiceRegisteredDispatcherIsCalledTwiceAndNeedsTwoRemovals)
{
    CTestReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher first(calls, "first", false);
    CRecordingDispatcher second(calls, "second", true);
    manager.AddListener("coa", &first);
    manager.AddListener("coa", &second);
    manager.AddListener("coa", &first);

    std::string message;
    EXPECT_TRUE(manager.Reload({"coa", "a", "b"}, message));
    EXPECT_EQ(calls, (std::vector<std::string>{"first:args a b", "second:args a b", "first:args a b"}));

    manager.RemoveListener("coa", &first);
    manager.RemoveListener("coa", &second);
    EXPECT_TRUE(manager.HasCategory("coa"));
    manager.RemoveListener("coa", &first);
    EXPECT_FALSE(manager.HasCategory("coa"));
}

TEST(ReloadManager, ReloadByNameDiscardsTheMessage)
{
    CTestReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher dispatcher(calls, "defines", true);
    manager.AddListener("defines", &dispatcher);
    EXPECT_TRUE(manager.Reload("defines"));
    EXPECT_EQ(manager.m_LastArguments, (std::vector<std::string>{"defines"}));
    EXPECT_FALSE(manager.Reload("nothing"));
}

TEST(ReloadManager, ListArgumentsAsksTheCategorysDispatchers)
{
    CTestReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher assets(calls, "assets", false);
    CRecordingDispatcher more(calls, "more", false);
    manager.AddListener("assets", &assets);
    manager.AddListener("assets", &more);

    std::vector<std::string> names = {"kept"};
    manager.ListArguments("assets", names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "assets.file", "more.file"}));
    manager.ListArguments("Assets", names);
    manager.ListArguments("none", names);
    EXPECT_EQ(names.size(), 3u);
}

TEST(ReloadManager, TargetsAreKeptInOrder)
{
    CTestReloadManager manager;
    manager.AddTarget({"first", nullptr, nullptr});
    manager.AddTarget({"second", nullptr, nullptr});
    ASSERT_EQ(manager.GetTargets().size(), 2u);
    EXPECT_EQ(manager.GetTargets()[1].m_Name, "second");
}

TEST(ReloadManager, DispatcherRemovedDuringAPassIsNotCalled)
{
    CTestReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher last(calls, "last", true);
    CBoostFuncReloadDispatcher remover(
        nullptr,
        [&](const std::vector<std::string>&) {
            manager.RemoveListener("gui", &last);
            manager.AddListener("gui", &last);
            calls.push_back("remover");
            return false;
        },
        nullptr);
    manager.AddListener("gui", &remover);
    manager.AddListener("gui", &last);
    std::string message;
    // The re-added dispatcher is still registered, so it is called once in this pass.
    EXPECT_TRUE(manager.Reload({"gui", "x"}, message));
    EXPECT_EQ(calls, (std::vector<std::string>{"remover", "last:args x"}));

    calls.clear();
    CBoostFuncReloadDispatcher dropper(
        nullptr,
        [&](const std::vector<std::string>&) {
            manager.RemoveListener("view", &last);
            return false;
        },
        nullptr);
    manager.AddListener("view", &dropper);
    manager.AddListener("view", &last);
    EXPECT_FALSE(manager.Reload({"view", "x"}, message));
    EXPECT_TRUE(calls.empty());
}

TEST(ReloadDispatcher, FunctionObjectDispatcherWithEmptyFunctions)
{
    int reloadAllCalls = 0;
    CBoostFuncReloadDispatcher onlyAll([&reloadAllCalls] { return ++reloadAllCalls > 0; }, nullptr, nullptr);
    EXPECT_TRUE(onlyAll.ReloadAll());
    EXPECT_FALSE(onlyAll.ReloadWithArguments({"a"}));
    std::vector<std::string> names;
    onlyAll.ListReloadables(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(reloadAllCalls, 1);

    CBoostFuncReloadDispatcher full([] { return false; },
                                    [](const std::vector<std::string>& arguments) { return arguments.size() == 2; },
                                    [](std::vector<std::string>& out) { out.push_back("a.asset"); });
    EXPECT_FALSE(full.ReloadAll());
    EXPECT_TRUE(full.ReloadWithArguments({"a", "b"}));
    full.ListReloadables(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.asset"}));

    CReloadDispatcher base;
    EXPECT_FALSE(base.ReloadAll());
    EXPECT_FALSE(base.ReloadWithArguments({}));
}

TEST(ReloadableInterface, RegistersWithTheInstalledManagerWhileItLives)
{
    InstallReloadManager(nullptr);
    {
        // Without a manager nothing is registered and destruction touches no registry.
        CTestReloadable orphan("gui/orphan.gui");
    }

    CTestReloadManager* manager = new CTestReloadManager;
    InstallReloadManager(manager);
    EXPECT_EQ(GetReloadManager(), manager);
    {
        CTestReloadable view("gui/main.gui");
        CTestReloadable other("gui/main.gui");
        EXPECT_EQ(view.GetCategory(), "gui/main.gui");
        EXPECT_EQ(Categories(*manager), (std::vector<std::string>{"gui/main.gui"}));
    }
    EXPECT_TRUE(Categories(*manager).empty());

    CTestReloadable survivor("gui/survivor.gui");
    InstallReloadManager(nullptr);
    EXPECT_EQ(GetReloadManager(), nullptr);
}

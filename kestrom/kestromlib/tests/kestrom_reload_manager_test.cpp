#include "kestrom_reload_manager.h"

#include "recording_reload_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct STargetLog
{
    std::vector<std::string> m_Calls;
    bool m_Answer = true;
};

bool RecordTarget(void* userPointer, const std::string& requestedName)
{
    STargetLog* log = static_cast<STargetLog*>(userPointer);
    log->m_Calls.push_back(requestedName);
    return log->m_Answer;
}

int s_LocalizationReloads = 0;
bool CountLocalizationReload()
{
    ++s_LocalizationReloads;
    return true;
}

struct SReloadAnswer
{
    bool m_Result;
    std::string m_Message;
};

SReloadAnswer RunReload(CKestromReloadManager& manager, const std::vector<std::string>& arguments)
{
    SReloadAnswer answer;
    answer.m_Result = manager.Reload(arguments, answer.m_Message);
    return answer;
}
}  // namespace

TEST(KestromReloadManager, Messages)
{
    CKestromReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher texture(calls, "texture", true);
    CRecordingDispatcher failing(calls, "failing", false);
    manager.AddListener("texture", &texture);
    manager.AddListener("failing", &failing);

    struct SCase
    {
        std::vector<std::string> m_Arguments;
        bool m_Result;
        const char* m_Message;
    };
    const SCase kCases[] = {
        {{}, false, "Please specify the file name/target"},
        {{"texture"}, true, "texture reloaded!"},
        {{"failing"}, false, "Failed to reload 'failing'"},
        {{"nothing"}, false, "Failed to reload 'nothing'"},
        {{"Texture"}, false, "Failed to reload 'Texture'"},
        {{"texture", "all"}, true, "'texture' reloaded!"},
        {{"failing", "x"}, false, "Failed to reload 'failing'"},
        {{"nothing", "x"}, false, "No such reload target that takes arguments: 'nothing'"},
    };
    for (const SCase& testCase : kCases)
    {
        const SReloadAnswer answer = RunReload(manager, testCase.m_Arguments);
        const std::string label = testCase.m_Arguments.empty() ? "<none>" : testCase.m_Arguments[0];
        EXPECT_EQ(answer.m_Result, testCase.m_Result) << label;
        EXPECT_EQ(answer.m_Message, testCase.m_Message) << label;
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"texture:all", "failing:all", "texture:args all", "failing:args x"}));
}

TEST(KestromReloadManager, EveryDispatcherOfACategoryIsCalled)
{
    CKestromReloadManager manager;
    std::vector<std::string> calls;
    CRecordingDispatcher yes(calls, "yes", true);
    CRecordingDispatcher no(calls, "no", false);
    manager.AddListener("assets", &no);
    manager.AddListener("assets", &yes);
    manager.AddListener("assets", &no);

    EXPECT_TRUE(RunReload(manager, {"assets", "a.asset", "b"}).m_Result);
    EXPECT_EQ(calls, (std::vector<std::string>{"no:args a.asset b", "yes:args a.asset b", "no:args a.asset b"}));
    calls.clear();
    EXPECT_TRUE(manager.Reload("assets"));
    EXPECT_EQ(calls, (std::vector<std::string>{"no:all", "yes:all", "no:all"}));
}

TEST(KestromReloadManager, SingleNameTriesTargetsThenLocalizationThenTheCategory)
{
    CKestromReloadManager manager;
    STargetLog first;
    STargetLog second;
    manager.AddTarget({"map", &first, &RecordTarget});
    manager.AddTarget({"map/rivers", &second, &RecordTarget});

    // The first target whose name occurs in the given name, and only that one.
    EXPECT_TRUE(RunReload(manager, {"gfx/map/rivers.settings"}).m_Result);
    EXPECT_EQ(first.m_Calls, (std::vector<std::string>{"gfx/map/rivers.settings"}));
    EXPECT_TRUE(second.m_Calls.empty());

    // A failing target with a category of the same name: the category still runs and decides.
    first.m_Answer = false;
    std::vector<std::string> calls;
    CRecordingDispatcher category(calls, "category", true);
    manager.AddListener("map", &category);
    EXPECT_TRUE(RunReload(manager, {"map"}).m_Result);
    EXPECT_EQ(calls, (std::vector<std::string>{"category:all"}));
    manager.RemoveListener("map", &category);
    EXPECT_FALSE(RunReload(manager, {"map"}).m_Result);

    // Localisation names reload the localisation when no target matched; until its hook is set they fail.
    SetReloadLocalizationHook(nullptr);
    for (const char* name : {"loc", "localization", "text", "localize"})
    {
        const SReloadAnswer answer = RunReload(manager, {name});
        EXPECT_FALSE(answer.m_Result) << name;
        EXPECT_EQ(answer.m_Message, std::string("Failed to reload '") + name + "'");
    }
    SetReloadLocalizationHook(&CountLocalizationReload);
    s_LocalizationReloads = 0;
    for (const char* name : {"loc", "localization", "text", "localize"})
        EXPECT_EQ(RunReload(manager, {name}).m_Message, std::string(name) + " reloaded!");
    EXPECT_EQ(s_LocalizationReloads, 4);
    EXPECT_FALSE(RunReload(manager, {"LOC"}).m_Result);

    // A target that matches a localisation name takes the request instead.
    STargetLog textTarget;
    manager.AddTarget({"tex", &textTarget, &RecordTarget});
    EXPECT_TRUE(RunReload(manager, {"text"}).m_Result);
    EXPECT_EQ(s_LocalizationReloads, 4);
    EXPECT_EQ(textTarget.m_Calls.size(), 1u);
    SetReloadLocalizationHook(nullptr);
}

TEST(KestromReloadManager, CreationReplacesTheInstalledManager)
{
    CreateKestromReloadManager();
    CReloadManager* first = GetReloadManager();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<CKestromReloadManager*>(first), nullptr);
    CreateKestromReloadManager();
    EXPECT_NE(GetReloadManager(), nullptr);
    InstallReloadManager(nullptr);
    EXPECT_EQ(GetReloadManager(), nullptr);
}

#include "kestrom_startup.h"

#include "files/virtualfilesystem.h"
#include "qel_testing.h"
#include "settings/qel_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StartupObjects, StartInOrderAndStopInReverse)
{
    std::vector<std::string> calls;
    auto* list = new TStartupObjectList;
    for (const char* name : {"one", "two", "three"})
    {
        list->Add(new CCallbackStartup(
            name, [&calls, name] { calls.push_back(std::string("start ") + name); },
            [&calls, name] { calls.push_back(std::string("stop ") + name); }));
    }
    RunStartupObjects(list);
    ShutdownStartupObjects();
    DestroyStartupObjectList();
    EXPECT_EQ(calls, (std::vector<std::string>{"start one", "start two", "start three", "stop three", "stop two",
                                               "stop one"}));
    EXPECT_EQ(GetStartupObjectList(), nullptr);
}

TEST(StartupObjects, AnEmptyFunctionIsLoggedNotThrown)
{
    CScopedRecordingLogger logger;
    auto* list = new TStartupObjectList;
    list->Add(new CCallbackStartup("empty", nullptr, nullptr));
    RunStartupObjects(list);
    ShutdownStartupObjects();
    DestroyStartupObjectList();
    EXPECT_TRUE(logger.Contains("Start-up object 'empty' has no start function"));
    EXPECT_TRUE(logger.Contains("Start-up object 'empty' has no stop function"));
}

TEST(StartupObjects, TheEngineListMakesTheSettingsManagerFirstAndFreesItLast)
{
    // A user folder without "paths.settings": a missing paths file is no error.
    CScopedTempDir folder;
    ASSERT_TRUE(InitVirtualFileSystem(nullptr, false));
    ASSERT_TRUE(VfsSetUserDir(folder.GetPath().c_str()));
    CScopedRecordingLogger logger;
    RunStartupObjects();
    const TStartupObjectList* list = GetStartupObjectList();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (const CKestromStartup* object : *list)
        names.push_back(object->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"qel_settings", "qel_paths", "FreeImage"}));
    EXPECT_NE(GetSettingsManager(), nullptr);
    ShutdownStartupObjects();
    EXPECT_EQ(GetSettingsManager(), nullptr);
    DestroyStartupObjectList();
    VfsShutdown();
    EXPECT_FALSE(logger.Contains("paths.settings"));
}

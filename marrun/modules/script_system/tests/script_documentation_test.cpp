// The console command "script_docs": its six files in the user folder, a folder it cannot write into, and its
// refusal while a multiplayer or ironman game runs.
#include "script_documentation.h"

#include "files/virtualfilesystem.h"
#include "marrun_effect.h"
#include "qel_testing.h"
#include "script_system_setup.h"
#include "script_system_test_support.h"
#include "settings/qel_console_command.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;

namespace
{
constexpr int32_t kGameScopeTypes = 22;

SScriptSystemSetup MakeDocumentationSetup()
{
    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_ScopeTypeCount = kGameScopeTypes;
    setup.m_GetScopeTypeName = [](uint16_t type) { return "game_type_" + std::to_string(type); };
    setup.m_GetModifierDocumentation = []() { return std::string("Modifier Documentation:\ntest_modifier\n"); };
    return setup;
}

class ScriptDocumentationTest : public CMountedFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CMountedFolderTest::SetUp());
        ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().c_str()));
    }
    void TearDown() override
    {
        if (CConsoleCommandRegistry* console = CConsoleCommandRegistry::GetGlobal())
            console->SetMultiplayerOrIronmanLock(false);
        CMountedFolderTest::TearDown();
    }

    static SConsoleCommandResult Run(const char* word)
    {
        SConsoleCommandResult result;
        CConsoleCommandRegistry* console = CConsoleCommandRegistry::GetGlobal();
        if (console)
            console->Execute(result, {word});
        return result;
    }

    CScopedScriptSetup m_Setup{MakeDocumentationSetup()};
};

TEST_F(ScriptDocumentationTest, WritesTheSixFilesIntoTheUserFolder)
{
    for (const char* word : {"script_docs", "SCRIPT_DOCUMENTATION"})
    {
        std::filesystem::remove_all(m_Dir.GetPath() / "logs");
        const SConsoleCommandResult result = Run(word);
        EXPECT_TRUE(result.m_Success) << word << ": " << result.m_Message;
        EXPECT_EQ(result.m_Message, "Logs created in directory: logs/");
        std::string scopes = "Event Scope Types:\nnone\nvalue\nbool\nflag\ncolor\n";
        for (int32_t type = 5; type < kGameScopeTypes; ++type)
            scopes += "game_type_" + std::to_string(type) + "\n";
        const std::string expected[kScriptDocumentationFileCount] = {
            GetTriggerRegistry().WriteDocumentation(),
            GetEffectRegistry().WriteEffectDocumentation(),
            WriteEventTargetDocumentation(),
            scopes,
            "Modifier Documentation:\ntest_modifier\n",
            "",
        };
        for (int32_t index = 0; index < kScriptDocumentationFileCount; ++index)
        {
            EXPECT_EQ(ReadRealFile(m_Dir.GetPath() / kScriptDocumentationFiles[index]), expected[index])
                << kScriptDocumentationFiles[index];
        }
    }
    const std::string effects = ReadRealFile(m_Dir.GetPath() / "logs/effects.log");
    EXPECT_EQ(effects.rfind("Effect Documentation:", 0), 0u);
    EXPECT_NE(effects.find("\n\n--------------------\n\nset_variable - Sets a variable\n"), std::string::npos);
    EXPECT_NE(ReadRealFile(m_Dir.GetPath() / "logs/event_targets.log").find("Event Targets Saved from Code:"),
              std::string::npos);
}

TEST_F(ScriptDocumentationTest, AnUnwritableFolderAndLockedGamesAnswerStatusZero)
{
    // "logs" is a file, so nothing can be written under it.
    WriteRealFile(m_Dir.GetPath() / "logs", "not a folder");
    SConsoleCommandResult result = Run("script_docs");
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Could not write: logs/triggers.log, logs/effects.log, logs/event_targets.log, "
                                "logs/event_scopes.log, logs/modifiers.log, logs/on_actions.log");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not write logs/"), kScriptDocumentationFileCount) << m_Log.Dump();

    std::filesystem::remove(m_Dir.GetPath() / "logs");
    CConsoleCommandRegistry::GetGlobal()->SetMultiplayerOrIronmanLock(true);
    result = Run("script_docs");
    EXPECT_FALSE(result.m_Success);
    EXPECT_FALSE(std::filesystem::exists(m_Dir.GetPath() / "logs/effects.log"));
    CConsoleCommandRegistry::GetGlobal()->SetMultiplayerOrIronmanLock(false);

    // Arguments are refused, and so is a game without modifier documentation.
    result = Run("script_docs");
    EXPECT_TRUE(result.m_Success) << result.m_Message;
    SConsoleCommandResult withArgument;
    CConsoleCommandRegistry::GetGlobal()->Execute(withArgument, {"script_docs", "extra"});
    EXPECT_FALSE(withArgument.m_Success);
    SScriptSystemSetup bare = MakeDocumentationSetup();
    bare.m_GetModifierDocumentation = nullptr;
    CScopedScriptSetup noModifiers(bare);
    result = Run("script_docs");
    EXPECT_FALSE(result.m_Success);
    EXPECT_EQ(result.m_Message, "Project does not have modifier documentation function pointer set");
}
}  // namespace

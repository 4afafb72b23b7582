#include "script_system_setup.h"

#include "files/virtualfilesystem.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "marrun_trigger.h"
#include "qel_testing.h"
#include "script_argument.h"
#include "script_system_test_support.h"
#include "script_tokens.h"
#include "trigger_registry.h"

#include <gtest/gtest.h>

#include <string>

using namespace scripttest;

TEST(ScriptSystemSetup, ReportScriptError)
{
    CScopedRecordingLogger log;
    ReportScriptError("something broke", "   file: events/a.txt line: 7");
    ReportScriptError("", nullptr);
    const std::vector<std::string> texts = log.GetTexts(LOG_KESTROM_ERROR);
    ASSERT_EQ(texts.size(), 2u);
    // Leading blanks of the location go; with a location no call stack follows.
    EXPECT_EQ(texts[0],
              "Script system error!\n  Error: something broke\n  Script location: file: events/a.txt line: 7\n");
    // Without one the message and the location read "Unknown", and the native call stack follows.
    EXPECT_EQ(
        texts[1].rfind("Script system error!\n  Error: Unknown\n  Script location: Unknown\n  Call stack:\n    ", 0),
        0u)
        << texts[1];
}

TEST(ScriptSystemSetup, InitialisesOnceAndMapsTypeKeywords)
{
    // The environment installed the test game's setup; a second call changes nothing.
    SScriptSystemSetup other;
    other.m_ScopeTypeCount = 22;
    InitScriptSystem(other);
    EXPECT_TRUE(IsScriptSystemInitialized());
    EXPECT_EQ(GetScriptSystemSetup().m_ScopeTypeCount, 0);
    EXPECT_NE(GetScriptSystemSetup().m_IsGameScopeValid, nullptr);

    CScript script("x = y");
    CReader& reader = script.Reader();
    struct SCase
    {
        int32_t m_Token;
        uint16_t m_Type;
    };
    const SCase builtIn[] = {
        {NScriptTokens::kNone, SCOPE_TYPE_NONE},    {NScriptTokens::kValue, SCOPE_TYPE_VALUE},
        {NScriptTokens::kBoolean, SCOPE_TYPE_BOOL}, {NScriptTokens::kYes, SCOPE_TYPE_BOOL},
        {NScriptTokens::kNo, SCOPE_TYPE_BOOL},      {NScriptTokens::kFlag, SCOPE_TYPE_FLAG},
        {NScriptTokens::kColor, SCOPE_TYPE_COLOR},
    };
    for (const SCase& c : builtIn)
        EXPECT_EQ(MapTypeKeywordToScopeType(c.m_Token, reader), c.m_Type) << GetTokenText(c.m_Token);

    // Game keywords go to the game's hook; without one they are no type.
    SScriptSystemSetup mapping;
    mapping.m_TypeKeywordToScopeType = [](int32_t token, CReader&) -> uint16_t {
        return token == CountryKeyword() ? kCountry : 0;
    };
    {
        CScopedScriptSetup withHook(mapping);
        EXPECT_EQ(MapTypeKeywordToScopeType(CountryKeyword(), reader), kCountry);
    }
    EXPECT_EQ(MapTypeKeywordToScopeType(CountryKeyword(), reader), SCOPE_TYPE_NONE);
    EXPECT_EQ(GetModifierDocumentation(), "");
}

TEST(ScriptSystemSetup, ScriptElementTextAndGameHooks)
{
    CAndTrigger empty;
    CMarrunTopScope top;
    std::string text = "old";
    GetScriptElementText(text, empty, top);
    EXPECT_EQ(text, "");

    SScriptSystemSetup setup = MakeTestSetup();
    setup.m_GetEffectText = [](const CMarrunEffect&, const CMarrunTopScope&, std::string&) {};
    setup.m_GetScriptTextOverride = [](std::string& out, const CMarrunTrigger&, const CMarrunTopScope&) {
        out = "from the game";
    };
    setup.m_GetModifierDocumentation = [] { return std::string("modifiers"); };
    CScopedScriptSetup withHooks(setup);
    GetScriptElementText(text, empty, top);
    EXPECT_EQ(text, "from the game");
    EXPECT_EQ(GetModifierDocumentation(), "modifiers");
}

TEST(ScriptSystemSetup, NullObjectsOfTheScriptDatabases)
{
    const CQelArray<SScriptNullObjectCreator> creators = GetScriptNullObjectCreators();
    // Each database object type has its creator; the steps build the null objects.
    for (const SScriptNullObjectCreator& creator : creators)
    {
        creator.m_Reserve();
        creator.m_Construct();
    }
    ASSERT_GE(creators.GetSize(), 1);
    const CMarrunScriptedEffectTemplate* null = TQelNullObject<CMarrunScriptedEffectTemplate>::Get();
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(null->IsValid());
    EXPECT_EQ(null->GetSource(), "");
    EXPECT_EQ(TQelNullObject<CMarrunScriptedEffectTemplate>::GetPage()->m_ProtectionState, kNullObjectReadOnly);
}

class TriggerDocumentationFileTest : public CMountedFolderTest
{
};

TEST_F(TriggerDocumentationFileTest, WrittenToTheLogsFolder)
{
    ASSERT_TRUE(VfsSetUserDir(m_Dir.GetPath().c_str()));
    ASSERT_TRUE(WriteTriggerDocumentationFile());
    const std::string written = ReadRealFile(m_Dir.GetPath() / "logs/triggers.log");
    EXPECT_EQ(written, GetTriggerRegistry().WriteDocumentation());
    EXPECT_EQ(written.rfind("Trigger Documentation:", 0), 0u);
}

// Installs the test game's setup and the texts the script system's tooltips and debug texts use.
#include "qel_localize.h"
#include "script_system_test_support.h"

#include <gtest/gtest.h>

namespace
{
class CScriptTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InitScriptSystem(scripttest::MakeTestSetup());
        SetCurrentLanguage("l_english");
        const std::string texts = "\xEF\xBB\xBFl_english:\n"
                                  " TRIGGER_YES:0 \"(*) \"\n"
                                  " TRIGGER_NO:0 \"(X) \"\n"
                                  " AND_TRIGGER_STARTS:0 \"All of\"\n"
                                  " OR_TRIGGER_STARTS:0 \"One of\"\n"
                                  " CONTEXT_TRIGGER_SCOPE_NAME:0 \"In $NAME$:\"\n"
                                  " SCOPE_DEBUG_MARRUN_VALUE:0 \"value $VALUE$\"\n"
                                  " SCOPE_DEBUG_MARRUN_INTEGER_FLAG:0 \"flag $NAME$ ($ID$)\"\n"
                                  " SCOPE_DEBUG_MARRUN_COLOR:0 \"rgba $RED$ $GREEN$ $BLUE$ $ALPHA$\"\n"
                                  " MARRUN_YES:0 \"Yes\"\n"
                                  " MARRUN_NO:0 \"No\"\n"
                                  " treasury_doc:0 \"Compares the money in the treasury\"\n";
        ParseLocalizationBuffer(texts.data(), texts.size(), "script_system_l_english.yml", false);
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new CScriptTestEnvironment);
}  // namespace

#include "marrun_join_requests.h"
#include "marrun_server_information.h"
#include "marrun_session.h"
#include "marrun_session_data.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
class SessionDataTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Factory = &StartDataSystem();
        // The module's tests have no data folder of their own: the path is normalised before it is opened.
        const std::filesystem::path file = (std::filesystem::path(DRAVIK_TEST_DATA_DIR) /
                                            "../../../../data/localization/marrun_multiplayer_l_english.yml")
                                               .lexically_normal();
        const std::string text = ReadRealFile(file);
        ASSERT_FALSE(text.empty());
        ShutdownLocalization();
        SetCurrentLanguage("l_english");
        ParseLocalizationBuffer(text.data(), text.size(), "marrun_multiplayer_l_english.yml", false);
    }
    void TearDown() override
    {
        ShutdownLocalization();
        StopDataSystem();
    }

    std::string Text(const char* type, const char* name, const void* object)
    {
        CQelDataValue value;
        if (!m_Factory->CallFunction(type, name, object, nullptr, 0, value))
            return "<failed>";
        const std::string* text = value.GetAs<std::string>();
        return text ? *text : "<no text>";
    }
    int Flag(const char* type, const char* name, const void* object)
    {
        CQelDataValue value;
        if (!m_Factory->CallFunction(type, name, object, nullptr, 0, value))
            return -1;
        const bool* flag = value.GetAs<bool>();
        return flag ? (*flag ? 1 : 0) : -2;
    }
    int GlobalFlag(const char* name)
    {
        CQelDataValue value;
        if (!m_Factory->CallGlobalFunction(name, nullptr, 0, value))
            return -1;
        const bool* flag = value.GetAs<bool>();
        return flag ? (*flag ? 1 : 0) : -2;
    }

    CQelDataFactory* m_Factory = nullptr;
};
}  // namespace

TEST_F(SessionDataTest, TheServerInformationShowsItsFieldsAndMode)
{
    CMarrunServerInformation information;
    EXPECT_EQ(Flag("ServerInformation", "HasServerName", &information), 0);
    EXPECT_EQ(Flag("ServerInformation", "HasServerID", &information), 0);
    EXPECT_EQ(Text("ServerInformation", "GetMPMode", &information), "Private");
    information.m_Name = "Rivers";
    information.m_Id = "SL:44";
    information.m_Type = MARRUN_SERVER_PUBLIC;
    EXPECT_EQ(Text("ServerInformation", "GetServerName", &information), "Rivers");
    EXPECT_EQ(Text("ServerInformation", "GetServerID", &information), "SL:44");
    EXPECT_EQ(Text("ServerInformation", "GetMPMode", &information), "Public");
    EXPECT_EQ(Flag("ServerInformation", "HasServerID", &information), 1);
    // A null object gives no value.
    EXPECT_EQ(Text("ServerInformation", "GetServerName", nullptr), "<failed>");
}

TEST_F(SessionDataTest, JoinRequestsAnswerOnlyWhileListedAndTheGlobalsReadTheSession)
{
    SPlayerJoinRequest request{&GetMarrunSession(), "Ada", 7};
    EXPECT_EQ(Text("PlayerJoinRequest", "GetPlayerName", &request), "Ada");
    CQelDataValue value;
    EXPECT_FALSE(m_Factory->ExecuteCallback("PlayerJoinRequest", "Accept", &request, nullptr, 0, value));
    EXPECT_FALSE(m_Factory->ExecuteCallback("PlayerJoinRequest", "Reject", &request, nullptr, 0, value));

    EXPECT_EQ(GlobalFlag("MarrunHasPlayerJoinRequests"), 0);
    EXPECT_EQ(GlobalFlag("IsPreparationLobby"), 0);
    // Single player is local.
    EXPECT_EQ(GlobalFlag("MarrunIsHostOrLocal"), 1);
    ASSERT_TRUE(m_Factory->CallGlobalFunction("MarrunAccessPlayerJoinRequests", nullptr, 0, value));
    const CQelArray<SPlayerJoinRequest>* const* list = value.GetAs<const CQelArray<SPlayerJoinRequest>*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE((*list)->IsEmpty());

    // Without a matchmaking context multiplayer is out of reach, through an unknown back end.
    EXPECT_EQ(GlobalFlag("MarrunIsMultiplayerAccessible"), 0);
    ASSERT_TRUE(m_Factory->CallGlobalFunction("MarrunGetMultiplayerAccessibleString", nullptr, 0, value));
    ASSERT_NE(value.GetAs<std::string>(), nullptr);
    EXPECT_EQ(*value.GetAs<std::string>(), "Multiplayer cannot be reached through UNKNOWN.");
}

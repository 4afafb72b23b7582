// The message popup of a program with graphics: made by the queue in posting order, answered through the data
// functions of "Message", closed by its keep-open function, shown in the console form until the GUI layer makes its
// window.
#include "marrun_message_popup.h"
#include "qel_data_factory.h"
#include "qel_program.h"
#include "qel_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class MessagePopupTest : public CRecordingLoggerTest
{
protected:
    void SetUp() override
    {
        m_Factory = &StartDataSystem();
        CreateProgram(nullptr);
        SInputDeviceChoice choice;
        choice.m_HasOverride = true;
        choice.m_GraphicsOverride = true;
        CreateInputDevices(GetProgram(), choice, SInputDeviceSettings());
        ASSERT_TRUE(GetProgram()->HasGraphics());
    }
    void TearDown() override
    {
        m_Queue.Clear();
        SetMessageWidgetMaker(nullptr);
        DestroyProgram();
        StopDataSystem();
    }

    CMarrunMessagePopup* Popup(int32_t index) { return dynamic_cast<CMarrunMessagePopup*>(m_Queue.GetActive(index)); }
    std::string Text(const char* name, const CMarrunMessagePopup* popup)
    {
        CQelDataValue value;
        if (!m_Factory->CallFunction("Message", name, popup, nullptr, 0, value))
            return "<failed>";
        const std::string* text = value.GetAs<std::string>();
        return text ? *text : "<no text>";
    }
    int32_t Flag(const char* name, const CMarrunMessagePopup* popup)
    {
        CQelDataValue value;
        if (!m_Factory->CallFunction("Message", name, popup, nullptr, 0, value))
            return -1;
        const bool* flag = value.GetAs<bool>();
        return flag ? (*flag ? 1 : 0) : -2;
    }
    bool Act(const char* name, CMarrunMessagePopup* popup)
    {
        CQelDataValue value;
        return m_Factory->ExecuteCallback("Message", name, popup, nullptr, 0, value);
    }
    void ProcessQuietly()
    {
        testing::internal::CaptureStdout();
        m_Queue.Process();
        m_Output += testing::internal::GetCapturedStdout();
    }

    CQelDataFactory* m_Factory = nullptr;
    CMarrunMessageQueue m_Queue;
    std::string m_Output;
};

SMarrunMessageData MakeData(const std::string& title)
{
    SMarrunMessageData data;
    data.m_Title = title;
    data.m_Text = title + " text";
    data.m_AcceptText = "Yes";
    data.m_DeclineText = "No";
    return data;
}
}  // namespace

TEST_F(MessagePopupTest, PopupsWaitForTheirAnswerThroughTheMessageFunctions)
{
    int32_t accepted = 0;
    SMarrunMessageData first = MakeData("First");
    first.m_OnAccept = [&accepted] { ++accepted; };
    m_Queue.Post(first);
    m_Queue.Post(MakeData("Second"));
    ProcessQuietly();
    // Both are windows now, in posting order, and stay until answered.
    ASSERT_EQ(m_Queue.GetActiveCount(), 2);
    CMarrunMessagePopup* firstPopup = Popup(0);
    CMarrunMessagePopup* secondPopup = Popup(1);
    ASSERT_NE(firstPopup, nullptr);
    ASSERT_NE(secondPopup, nullptr);
    EXPECT_EQ(Text("GetTitle", firstPopup), "First");
    EXPECT_EQ(Text("GetText", secondPopup), "Second text");
    EXPECT_EQ(Text("GetAcceptButtonText", firstPopup), "Yes");
    EXPECT_EQ(Text("GetDeclineButtonText", firstPopup), "No");
    EXPECT_EQ(Flag("HasOnAccept", firstPopup), 1);
    EXPECT_EQ(Flag("HasOnDecline", firstPopup), 0);
    EXPECT_EQ(Flag("HasOnAccept", secondPopup), 0);
    // Without a window of the GUI layer each is shown once in the console form.
    EXPECT_EQ(m_Output.find("================ First ================"),
              m_Output.rfind("================ First ================"));
    EXPECT_NE(m_Output.find("================ Second ================"), std::string::npos);
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 2);

    // A decline without an action still closes; an accept runs its action once, even when asked twice.
    EXPECT_TRUE(Act("OnDecline", secondPopup));
    EXPECT_TRUE(Act("OnAccept", firstPopup));
    EXPECT_TRUE(Act("OnAccept", firstPopup));
    EXPECT_EQ(accepted, 1);
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
}

TEST_F(MessagePopupTest, APopupNoLongerWantedClosesWithoutAnyAction)
{
    bool wanted = true;
    int32_t actions = 0;
    SMarrunMessageData data = MakeData("Kept");
    data.m_OnAccept = [&actions] { ++actions; };
    data.m_OnDecline = [&actions] { ++actions; };
    data.m_KeepOpen = [&wanted] { return wanted; };
    m_Queue.Post(data);
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 1);
    wanted = false;
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
    EXPECT_EQ(actions, 0);

    // Not wanted from the start: gone before it is shown.
    m_Output.clear();
    m_Queue.Post(data);
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
    EXPECT_EQ(m_Output, "");
}

TEST_F(MessagePopupTest, TheGuiLayersWindowShowsThePopup)
{
    struct SWindow : CMarrunMessageWindow
    {
        explicit SWindow(int32_t& alive) : m_Alive(alive) { ++m_Alive; }
        ~SWindow() override { --m_Alive; }
        int32_t& m_Alive;
    };
    int32_t alive = 0;
    std::string file;
    std::string widget;
    SetMessageWidgetMaker([&](CMarrunMessagePopup&, const char* guiFile, const char* widgetName) {
        file = guiFile;
        widget = widgetName;
        return std::unique_ptr<CMarrunMessageWindow>(new SWindow(alive));
    });
    m_Queue.Post(MakeData("Windowed"));
    ProcessQuietly();
    EXPECT_EQ(file, "gui/message/marrun_message.gui");
    EXPECT_EQ(widget, "marrun_message");
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(Popup(0)->HasWindow());
    EXPECT_EQ(m_Output, "");
    Popup(0)->OnAccept();
    ProcessQuietly();
    EXPECT_EQ(alive, 0);

    // A maker that cannot make the window leaves the console form.
    SetMessageWidgetMaker([](CMarrunMessagePopup&, const char*, const char*) { return nullptr; });
    m_Queue.Post(MakeData("Fallback"));
    ProcessQuietly();
    EXPECT_NE(m_Output.find("================ Fallback ================"), std::string::npos);
    EXPECT_EQ(m_Log.Count(0x1000, "Could not create \"marrun_message\""), 1) << m_Log.Dump();
}

TEST_F(MessagePopupTest, WithoutGraphicsMessagesStayInTheConsoleForm)
{
    DestroyProgram();
    int32_t accepted = 0;
    SMarrunMessageData data = MakeData("Console");
    data.m_OnAccept = [&accepted] { ++accepted; };
    m_Queue.Post(data);
    ProcessQuietly();
    EXPECT_EQ(m_Queue.GetActiveCount(), 0);
    EXPECT_EQ(accepted, 1);
}

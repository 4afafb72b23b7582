#include "marrun_message_popup.h"

#include "log/qel_log.h"
#include "qel_data_factory.h"

#include <mutex>

namespace
{
std::mutex s_WidgetMakerMutex;
TMarrunMessageWidgetMaker s_WidgetMaker;

CMarrunMessage* MakePopup(const SMarrunMessageData& data)
{
    return new CMarrunMessagePopup(data);
}

const CMarrunMessagePopup* AsPopup(const void* object)
{
    return static_cast<const CMarrunMessagePopup*>(object);
}

template <const std::string& (CMarrunMessagePopup::*TGetter)() const>
bool GetText(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set((AsPopup(object)->*TGetter)());
    return true;
}

template <bool (CMarrunMessagePopup::*TGetter)() const>
bool GetFlag(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set((AsPopup(object)->*TGetter)());
    return true;
}

template <void (CMarrunMessagePopup::*TAction)()>
bool RunAction(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    (static_cast<CMarrunMessagePopup*>(object)->*TAction)();
    return true;
}

bool RegisterMessageData()
{
    SetMessagePopupMaker(&MakePopup);
    const int32_t text = GetDataTypeId<std::string>();
    const int32_t flag = GetDataTypeId<bool>();
    bool registered = RegisterDataType<CMarrunMessagePopup>("Message");
    struct SGetter
    {
        const char* m_Name;
        int32_t m_ReturnType;
        TQelDataConstFunction m_Function;
    };
    // name, result, function
    const SGetter getters[] = {
        {"HasOnAccept", flag, &GetFlag<&CMarrunMessagePopup::HasOnAccept>},
        {"HasOnDecline", flag, &GetFlag<&CMarrunMessagePopup::HasOnDecline>},
        {"GetTitle", text, &GetText<&CMarrunMessagePopup::GetTitle>},
        {"GetText", text, &GetText<&CMarrunMessagePopup::GetText>},
        {"GetAcceptButtonText", text, &GetText<&CMarrunMessagePopup::GetAcceptButtonText>},
        {"GetDeclineButtonText", text, &GetText<&CMarrunMessagePopup::GetDeclineButtonText>},
    };
    for (const SGetter& getter : getters)
        registered =
            RegisterDataGetter<CMarrunMessagePopup>(getter.m_Name, 0, getter.m_ReturnType, getter.m_Function) &&
            registered;
    const std::pair<const char*, TQelDataFunction> actions[] = {
        {"OnAccept", &RunAction<&CMarrunMessagePopup::OnAccept>},
        {"OnDecline", &RunAction<&CMarrunMessagePopup::OnDecline>},
    };
    for (const auto& [name, callback] : actions)
    {
        SQelDataFunctionDesc action;
        action.m_Name = name;
        action.m_Callback = callback;
        registered = RegisterDataFunction(GetDataTypeId<CMarrunMessagePopup>(), action) && registered;
    }
    return registered;
}

[[maybe_unused]] const bool s_MessageDataRegistered = RegisterMessageData();
}  // namespace

CMarrunMessageWindow::~CMarrunMessageWindow() = default;

void SetMessageWidgetMaker(TMarrunMessageWidgetMaker maker)
{
    std::lock_guard<std::mutex> lock(s_WidgetMakerMutex);
    s_WidgetMaker = std::move(maker);
}

CMarrunMessagePopup::CMarrunMessagePopup(const SMarrunMessageData& data) : CMarrunMessage(data)
{
}

CMarrunMessagePopup::~CMarrunMessagePopup() = default;

bool CMarrunMessagePopup::Update()
{
    // A popup that is no longer wanted goes without any action.
    if (m_Data.m_KeepOpen && !m_Data.m_KeepOpen())
        return false;
    if (!m_Shown)
        Show();
    return !m_Closed;
}

void CMarrunMessagePopup::Show()
{
    m_Shown = true;
    TMarrunMessageWidgetMaker maker;
    {
        std::lock_guard<std::mutex> lock(s_WidgetMakerMutex);
        maker = s_WidgetMaker;
    }
    if (maker)
        m_Window = maker(*this, MARRUN_MESSAGE_GUI_FILE, MARRUN_MESSAGE_WIDGET);
    if (m_Window)
        return;
    if (maker)
        QEL_LOG_ERROR("Could not create \"%s\" of \"%s\"; the message is shown in the console", MARRUN_MESSAGE_WIDGET,
                      MARRUN_MESSAGE_GUI_FILE);
    PrintMessageBanner(m_Data.m_Title, m_Data.m_Text);
}

void CMarrunMessagePopup::Answer(const std::function<void()>& action)
{
    // A second click on a closing window answers nothing more.
    if (m_Closed)
        return;
    m_Closed = true;
    if (action)
        action();
}

void CMarrunMessagePopup::OnAccept()
{
    Answer(m_Data.m_OnAccept);
}

void CMarrunMessagePopup::OnDecline()
{
    Answer(m_Data.m_OnDecline);
}

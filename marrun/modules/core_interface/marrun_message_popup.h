// A message shown as a window: the widget "marrun_message" of "gui/message/marrun_message.gui", bound to the popup
// through the data type "Message". Until the GUI layer installs its widget maker the popup shows itself in the
// console form and waits for its answer through the data functions.
#pragma once

#include "marrun_message_queue.h"

#include <functional>
#include <memory>

constexpr const char* MARRUN_MESSAGE_GUI_FILE = "gui/message/marrun_message.gui";
constexpr const char* MARRUN_MESSAGE_WIDGET = "marrun_message";

class CMarrunMessagePopup;

// The window of a popup, made by the GUI layer; it goes with the popup.
class CMarrunMessageWindow
{
public:
    virtual ~CMarrunMessageWindow();
};

// Creates the popup's window (file, widget, the popup as the data context's object); null when it could not.
using TMarrunMessageWidgetMaker = std::function<std::unique_ptr<CMarrunMessageWindow>(
    CMarrunMessagePopup& popup, const char* file, const char* widget)>;
// An empty maker leaves the popups in the console form.
void SetMessageWidgetMaker(TMarrunMessageWidgetMaker maker);

class CMarrunMessagePopup : public CMarrunMessage
{
public:
    explicit CMarrunMessagePopup(const SMarrunMessageData& data);
    ~CMarrunMessagePopup() override;

    // Shown on the first update; false once answered, or at once when the keep-open function answers false.
    bool Update() override;

    // The data functions of "Message". An answer runs its action (when there is one) once and closes the popup.
    void OnAccept();
    void OnDecline();
    bool HasOnAccept() const { return static_cast<bool>(m_Data.m_OnAccept); }
    bool HasOnDecline() const { return static_cast<bool>(m_Data.m_OnDecline); }
    const std::string& GetTitle() const { return m_Data.m_Title; }
    const std::string& GetText() const { return m_Data.m_Text; }
    const std::string& GetAcceptButtonText() const { return m_Data.m_AcceptText; }
    const std::string& GetDeclineButtonText() const { return m_Data.m_DeclineText; }

    bool IsShown() const { return m_Shown; }
    bool HasWindow() const { return m_Window != nullptr; }

private:
    void Show();
    void Answer(const std::function<void()>& action);

    bool m_Shown = false;
    std::unique_ptr<CMarrunMessageWindow> m_Window;
};

// The front end's window: built from its .gui definition when the front end starts and built again whenever that
// file is reloaded. Its button shows and hides its panel through the data functions "FrontEndPanelShown" and
// "ToggleFrontEndPanel".
#pragma once

#include "containers/qel_refcount.h"
#include "marrun_load_screen_graphics.h"
#include "qel_gui_reloadable_widget.h"

class CQelGuiContext;
class CQelGuiWidget;

// Where the front end's window is defined.
constexpr const char* FRONTEND_GUI_FILE = "gui/frontend.gui";
constexpr const char* FRONTEND_WINDOW = "frontend_window";

class CFrontendGuiIdlerGfx : public CMarrunFrontendGuiIdlerGfx
{
public:
    // Without a context, the game setup's GUI context at activation.
    explicit CFrontendGuiIdlerGfx(CQelGuiContext* context = nullptr);
    ~CFrontendGuiIdlerGfx() override;

    void CreateInterfaceHandler() override {}
    void OnIdlerEvent(int32_t id, int32_t argument, void* data) override {}
    // One frame of the GUI: only with a graphics device, as nothing else would show it.
    void Update() override;
    // Builds the window into the GUI context's default layer.
    void OnActivate() override;
    void OnDeactivate() override;
    void SetContext(CMouse* mouse, CKeyBoard* keyboard, CQelGameControllerGroup* controllers) override {}
    void DrawGui() override {}

    CQelGuiWidget* GetWindow() const;
    bool IsPanelShown() const { return m_PanelShown; }
    void TogglePanel();

private:
    // Puts a built window into the default layer.
    void Place(CQelGuiWidget* root);

    CQelGuiContext* m_Context;
    CQelPtr<CQelGuiReloadableWidget<CQelGuiWidget>> m_Window;
    bool m_PanelShown = true;
    bool m_DrawReported = false;
};

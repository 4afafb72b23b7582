#include "frontend_view.h"

#include "gfx_master_context.h"
#include "log/qel_log.h"
#include "qel_context_owner.h"
#include "qel_data_factory.h"
#include "qel_game_setup.h"
#include "qel_gui_context.h"
#include "qel_gui_drawer.h"
#include "qel_gui_widget.h"

namespace
{
// The front end's window shown now; the data functions act on it.
CFrontendGuiIdlerGfx* s_CurrentView = nullptr;

bool IsPanelShown(const void*, CQelDataValue* value, const SQelDataCallArgs&)
{
    value->Set(s_CurrentView && s_CurrentView->IsPanelShown());
    return true;
}

bool TogglePanel(void*, CQelDataValue*, const SQelDataCallArgs&)
{
    if (!s_CurrentView)
        return false;
    s_CurrentView->TogglePanel();
    return true;
}

bool RegisterFrontendData()
{
    SQelDataFunctionDesc shown;
    shown.m_Name = "FrontEndPanelShown";
    shown.m_ReturnType = GetDataTypeId<bool>();
    shown.m_ConstFunction = &IsPanelShown;
    SQelDataFunctionDesc toggle;
    toggle.m_Name = "ToggleFrontEndPanel";
    toggle.m_Callback = &TogglePanel;
    const bool registered = RegisterGlobalDataFunction(shown);
    return RegisterGlobalDataFunction(toggle) && registered;
}

[[maybe_unused]] const bool s_FrontendDataRegistered = RegisterFrontendData();

CQelGuiContext* FindGuiContext()
{
    CQelGameSetup* setup = GetGameSetup();
    return setup ? setup->GetContextOwner().GetGuiContext() : nullptr;
}
}  // namespace

CFrontendGuiIdlerGfx::CFrontendGuiIdlerGfx(CQelGuiContext* context) : m_Context(context)
{
}

CFrontendGuiIdlerGfx::~CFrontendGuiIdlerGfx()
{
    if (s_CurrentView == this)
        s_CurrentView = nullptr;
}

void CFrontendGuiIdlerGfx::Update()
{
    if (!GetGfxMasterContext())
        return;
    RenderFrame();
    // Said once for each build of the window, so that a rebuilt window is seen drawn again.
    CQelGuiDrawer* drawer = m_Context ? m_Context->GetDrawer() : nullptr;
    if (m_DrawReported || !GetWindow() || !drawer || drawer->GetFrameQuadCount() == 0)
        return;
    m_DrawReported = true;
    QEL_LOG_DEBUG("Front end window drawn: %d quads in %d batches", drawer->GetFrameQuadCount(),
                  drawer->GetFrameBatchCount());
}

void CFrontendGuiIdlerGfx::OnActivate()
{
    s_CurrentView = this;
    if (!m_Context)
        m_Context = FindGuiContext();
    if (!m_Context || m_Window)
        return;
    m_Window = new CQelGuiReloadableWidget<CQelGuiWidget>(m_Context, FRONTEND_GUI_FILE, FRONTEND_WINDOW);
    m_Window->GetAfterReloadCallbacks().Add(this, [this](CQelGuiWidget* root, CQelGuiReloadState&) { Place(root); });
    m_Window->CreateWidget();
    Place(m_Window->GetRoot());
}

void CFrontendGuiIdlerGfx::OnDeactivate()
{
    m_Window.Reset();
    if (s_CurrentView == this)
        s_CurrentView = nullptr;
}

CQelGuiWidget* CFrontendGuiIdlerGfx::GetWindow() const
{
    return m_Window ? m_Window->GetRoot() : nullptr;
}

void CFrontendGuiIdlerGfx::TogglePanel()
{
    m_PanelShown = !m_PanelShown;
    QEL_LOG_DEBUG("Front end panel %s", m_PanelShown ? "shown" : "hidden");
}

void CFrontendGuiIdlerGfx::Place(CQelGuiWidget* root)
{
    if (!root || !m_Context)
    {
        QEL_LOG_ERROR("The front end has no window: '%s' of '%s' was not built", FRONTEND_WINDOW, FRONTEND_GUI_FILE);
        return;
    }
    root->SetParent(m_Context->GetDefaultLayer());
    m_DrawReported = false;
    const CVector2f& position = root->GetPosition();
    const CVector2f& size = root->GetSize();
    QEL_LOG_DEBUG("Front end window built from '%s' at %.0f,%.0f size %.0fx%.0f", FRONTEND_GUI_FILE, position.x,
                  position.y, size.x, size.y);
}

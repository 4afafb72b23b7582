#include "qel_gui_reloadable_widget.h"

#include "qel_gui_context.h"
#include "qel_gui_factory.h"
#include "qel_gui_widget.h"

CQelGuiReloadableWidgetBase::CQelGuiReloadableWidgetBase(CQelGuiContext* context, const std::string& path,
                                                         const std::string& name)
    : CReloadableInterface(path), m_Context(context), m_Path(path), m_Name(name)
{
}

CQelGuiReloadableWidgetBase::~CQelGuiReloadableWidgetBase()
{
    DestroyWidgetTree(m_Root);
    m_Root = nullptr;
}

void CQelGuiReloadableWidgetBase::DestroyWidget()
{
    DestroyWidgetTree(m_Root);
    m_Root = nullptr;
}

bool CQelGuiReloadableWidgetBase::Reload()
{
    // Held through the callbacks when counted: one of them may drop the view's reference.
    CQelPtr<CQelGuiReloadableWidgetBase> keep;
    if (GetRefCount() > 0)
        keep = this;
    CQelGuiReloadState state;
    m_BeforeReload.InvokeAll(m_Root, state);
    DestroyWidget();
    CreateWidget();
    m_AfterReload.InvokeAll(m_Root, state);
    return m_Root != nullptr;
}

bool CQelGuiReloadableWidgetBase::ReloadWithArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0] != m_Name)
        return false;
    return Reload();
}

void CQelGuiReloadableWidgetBase::SetRootWidget(CQelGuiWidget* root)
{
    m_Root = root;
    // The tree may also end with its context or its parent; the root is then forgotten, never destroyed twice.
    if (m_Root)
        m_Root->GetDestroyCallbacks().Add(this, [this](CQelGuiWidget* destroyed) {
            if (destroyed == m_Root)
                m_Root = nullptr;
        });
}

void CQelGuiReloadableWidgetTree::CreateWidget()
{
    SetRootWidget(m_Context->GetFactory().CreateWidgetFromFile(m_Path.c_str(),
                                                               m_Name.empty() ? nullptr : m_Name.c_str(), nullptr));
}

CQelPtr<CQelGuiReloadableWidget<CQelGuiWidget>> CreateReloadableWidget(CQelGuiContext* context, const std::string& path,
                                                                       const std::string& name)
{
    CQelPtr<CQelGuiReloadableWidget<CQelGuiWidget>> reloadable(
        new CQelGuiReloadableWidget<CQelGuiWidget>(context, path, name));
    reloadable->CreateWidget();
    return reloadable;
}

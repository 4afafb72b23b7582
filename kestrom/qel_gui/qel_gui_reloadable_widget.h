// Reloadable widget roots: a view owns its widget tree through one, which builds the tree from a definition of a
// .gui file and builds it again when the reload manager reloads that file. Views keep their state across a reload
// through the before- and after-reload callbacks, which share one list of values.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_refcount.h"
#include "qel_any.h"
#include "settings/qel_reload_manager.h"

#include <string>
#include <vector>

class CQelGuiContext;
class CQelGuiWidget;

// What the before-reload callbacks keep for the after-reload callbacks of the same reload.
using CQelGuiReloadState = CQelArray<CQelAny<32>>;

class CQelGuiReloadableWidgetBase : public CQelRefCounted, public CReloadableInterface
{
public:
    using TReloadCallbacks = CQelCallbackList<void(CQelGuiWidget* root, CQelGuiReloadState& state)>;

    // Registers under the path with the reload manager when there is one; the tree is not built yet.
    CQelGuiReloadableWidgetBase(CQelGuiContext* context, const std::string& path, const std::string& name);
    // Destroys the tree and unregisters.
    ~CQelGuiReloadableWidgetBase() override;

    virtual void CreateWidget() = 0;
    // Destroys the tree; the root is null after it.
    virtual void DestroyWidget();

    // Runs the before-reload callbacks, builds the tree again and runs the after-reload callbacks (also when the
    // tree could not be built). True when a root exists now.
    bool Reload();
    // Reloads when the first argument is the root's name.
    bool ReloadWithArguments(const std::vector<std::string>& arguments) override;
    bool ReloadAll() override { return Reload(); }

    CQelGuiWidget* GetRootWidget() const { return m_Root; }
    CQelGuiContext* GetGuiContext() const { return m_Context; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetName() const { return m_Name; }
    TReloadCallbacks& GetBeforeReloadCallbacks() { return m_BeforeReload; }
    TReloadCallbacks& GetAfterReloadCallbacks() { return m_AfterReload; }

protected:
    // Takes a built tree as the root.
    void SetRootWidget(CQelGuiWidget* root);

    TReloadCallbacks m_BeforeReload;
    TReloadCallbacks m_AfterReload;
    CQelGuiWidget* m_Root = nullptr;
    CQelGuiContext* m_Context;
    std::string m_Path;
    std::string m_Name;
};

// Builds the definition named in the file, without parent, as its root.
class CQelGuiReloadableWidgetTree : public CQelGuiReloadableWidgetBase
{
public:
    using CQelGuiReloadableWidgetBase::CQelGuiReloadableWidgetBase;
    void CreateWidget() override;
};

// The root seen as the widget class of the view.
template <typename T>
class CQelGuiReloadableWidget : public CQelGuiReloadableWidgetTree
{
public:
    using CQelGuiReloadableWidgetTree::CQelGuiReloadableWidgetTree;
    // Null when there is no root or it is of another class.
    T* GetRoot() const { return dynamic_cast<T*>(m_Root); }
};

// A reloadable root of plain widgets, its tree built at once.
CQelPtr<CQelGuiReloadableWidget<CQelGuiWidget>> CreateReloadableWidget(CQelGuiContext* context, const std::string& path,
                                                                       const std::string& name);

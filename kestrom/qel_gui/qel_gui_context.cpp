#include "qel_gui_context.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"
#include "gfx_master_context.h"
#include "gfx_render_thread.h"
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_data_factory.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_debug_data.h"
#include "qel_gui_dockable_manager.h"
#include "qel_gui_drawer.h"
#include "qel_gui_extra_values.h"
#include "qel_gui_factory.h"
#include "qel_gui_file_model.h"
#include "qel_gui_reader.h"
#include "qel_gui_scale.h"
#include "qel_gui_shortcut_manager.h"
#include "qel_gui_widget.h"
#include "qel_gui_widget_services.h"
#include "settings/qel_settings.h"
#include "system/qel_clock.h"

#include <algorithm>
#include <cmath>

namespace QelGui
{
bool g_DrawEnabled = true;
bool g_DebugEnabled = false;
}  // namespace QelGui

namespace
{
CQelGuiContext* s_CurrentContext = nullptr;
constexpr uint32_t kDefaultMouseHistorySize = 15;
constexpr float kInitialScreenSize = 10000.0f;

// Whether the file's own statements need its top description: widgets, templates, blocks, properties, "using".
bool NeedsTopDescription(const GuiFile::SFile& model)
{
    for (const CQelPtr<GuiFile::SNode>& child : model.m_Children)
    {
        switch (child->GetKind())
        {
        case GuiFile::ENodeKind::TypeCategory:
        case GuiFile::ENodeKind::TextIcon:
        case GuiFile::ENodeKind::TextFormatting:
        case GuiFile::ENodeKind::WidgetSettings:
        case GuiFile::ENodeKind::EndOfList: break;
        default: return true;
        }
    }
    return false;
}

template <typename TEntry>
void InsertByPriority(CQelArray<TEntry>& list, TEntry entry)
{
    // After every entry of equal or higher priority.
    int32_t index = 0;
    while (index < list.GetSize() && list[index].m_Priority >= entry.m_Priority)
        ++index;
    list.Insert(index, std::move(entry));
}

template <typename TEntry>
void RemoveByOwner(CQelArray<TEntry>& list, const void* owner)
{
    for (int32_t index = list.GetSize() - 1; index >= 0; --index)
    {
        if (list[index].m_Owner == owner)
            list.EraseAt(index);
    }
}

void CompactFilters(CQelArray<SQelGuiEventFilterEntry>& filters)
{
    int32_t kept = 0;
    for (int32_t index = 0; index < filters.GetSize(); ++index)
    {
        if (!filters[index].m_Removed)
            filters[kept++] = filters[index];
    }
    filters.Resize(kept);
}
}  // namespace

SQelGuiLastMouseMove& GetLastGuiMouseMove()
{
    static SQelGuiLastMouseMove s_LastMove;
    return s_LastMove;
}

// Construction and teardown -------------------------------------------------------------------------------------

CQelGuiContext::CQelGuiContext(CMouse* mouse, CKeyBoard* keyboard)
    : m_Mouse(mouse), m_Keyboard(keyboard), m_Factory(std::make_unique<CQelGuiFactory>(this)),
      m_TextFormatter(std::make_unique<CQelTextFormatter>()),
      m_WidgetSettings(std::make_unique<CQelGuiWidgetSettingsRegistry>()),
      m_ShortcutManager(std::make_unique<CQelGuiShortcutManager>(this)),
      m_DockableManager(std::make_unique<CQelGuiDockableManager>(this))
{
    // Statements of GUI files compile against the data system's registrations.
    StartDataSystem();
    m_ShortcutManager->Init();
    m_Root = CreateOwnWidget("_root_", __LINE__);
    m_Root->SetTabFocusRoot(true);
    m_TooltipRoot = CreateOwnWidget("_tooltip_root_", __LINE__);
    m_TooltipRoot->SetTabFocusRoot(true);
    m_DefaultLayer = CreateLayer(0);
    SetScreenSize({kInitialScreenSize, kInitialScreenSize});
    m_Clock = std::make_unique<CHighPerformanceClock>();
    m_Clock->Start();
    m_Now = m_Clock->GetElapsed();
    m_LastTooltipUpdate = m_Now;
    s_CurrentContext = this;
    SetMouseHistorySize(kDefaultMouseHistorySize);
    QelGui::GetGuiScaleSetting().GetChangedCallbacks().Add(this, [this](CQelSetting*) { ApplyScale(); });
    ApplyScale();
}

CQelGuiContext::~CQelGuiContext()
{
    QelGui::GetGuiScaleSetting().GetChangedCallbacks().RemoveByKey(this);
    // The root trees go with the context: nothing else frees them.
    DestroyWidgetTree(m_Root);
    DestroyWidgetTree(m_TooltipRoot);
    ProcessPendingDeletions();
    m_Clock.reset();
    m_Drawer.reset();
    m_DockableManager.reset();
    m_ShortcutManager.reset();
    m_Factory.reset();
    if (s_CurrentContext == this)
        s_CurrentContext = nullptr;
}

CQelGuiContext* CQelGuiContext::GetCurrent()
{
    return s_CurrentContext;
}

CQelGuiWidget* CQelGuiContext::CreateOwnWidget(const char* name, int32_t line)
{
    static const CQelPtr<SQelGuiSharedFilename> s_Source(new SQelGuiSharedFilename("kestrom/qel_gui/qel_gui_context"));
    CQelGuiWidget* widget = new CQelGuiWidget(this, new SQelGuiDebugData(line, s_Source));
    widget->SetKind(LookupKeywordToken("widget"));
    widget->SetName(name);
    return widget;
}

void CQelGuiContext::AttachDrawer(std::unique_ptr<CQelGuiDrawer> drawer)
{
    m_Drawer = std::move(drawer);
}

void CQelGuiContext::SetTimeSource(int64_t (*timeSource)())
{
    m_Clock = std::make_unique<CHighPerformanceClock>(timeSource);
    m_Clock->Start();
    m_Now = m_Clock->GetElapsed();
}

// GUI files -----------------------------------------------------------------------------------------------------

bool CQelGuiContext::ReadGuiFile(const std::string& path, const char* data, size_t size, bool reload)
{
    return ReadGuiFileFromMemory(*this, path, data, size, reload);
}

bool CQelGuiContext::LoadGuiFile(const std::string& path, bool reload)
{
    CQelArray<uint8_t> bytes;
    {
        ScopedVfsFile file(path, VFS_MODE_READ);
        if (!file.IsOpen())
            return false;
        if (!file.ReadAll(bytes))
        {
            QEL_LOG_ERROR("GUI file '%s' could not be read whole", path.c_str());
            return false;
        }
    }
    return ReadGuiFile(path, reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()),
                       reload);
}

void CQelGuiContext::ApplyLoadedGui(bool reload)
{
    if (reload)
    {
        m_WidgetIds = CQelUnorderedMap<std::string, CQelGuiWidget*>();
        m_AppearWatchers = CQelUnorderedMap<std::string, std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>>();
    }
    m_Factory->ResolveAll(reload, m_Factory->IsChanged());
    m_Factory->SetChanged(false);
    m_WidgetSettings->Refresh(*m_Factory);
}

bool CQelGuiContext::WriteGuiFile(CWriter& writer, GuiFile::SFile& model)
{
    GuiFile::GetWriteDepth() = -1;
    const CQelGuiFactory::SGuiAsset* asset = m_Factory->FindGuiAsset(model.m_Path);
    if (asset)
        return model.Write(this, writer, asset->m_Desc);
    // A file of types and sections only has no GUI asset; it is still written whole.
    if (NeedsTopDescription(model))
    {
        QEL_LOG_ERROR("Couldn't find file description for %s", model.m_Path.c_str());
        return false;
    }
    const SQelGuiFileDesc empty;
    return model.Write(this, writer, empty);
}

// Layers and size -----------------------------------------------------------------------------------------------

CQelGuiWidget* CQelGuiContext::CreateLayer(int32_t layer)
{
    CQelGuiWidget* widget = CreateOwnWidget("_layer_", __LINE__);
    widget->Resize(m_Root->GetSize(), QelGui::ANCHOR_TOP_LEFT, false, false);
    widget->SetParent(m_Root);
    widget->SetTabFocusRoot(true);
    SetExtraValue<SLayerData>(widget->GetExtraValues(), SLayerData{layer});
    const CQelArray<CQelGuiWidget*>& children = m_Root->GetChildren();
    for (CQelGuiWidget* child : children)
    {
        const SLayerData* data = FindExtraValue<SLayerData>(child->GetExtraValues());
        if (child != widget && data && data->m_Layer > layer)
        {
            widget->StackBehind(child);
            return widget;
        }
    }
    widget->BringToFront();
    return widget;
}

void CQelGuiContext::SetScreenSize(const CVector2f& size)
{
    if (size == m_ScreenSize)
        return;
    m_ScreenSize = size;
    ResizeRoots(size * QelGui::GetGuiInverseScale());
}

void CQelGuiContext::ApplyScale()
{
    const float scale = QelGui::SnapGuiScale(QelGui::GetGuiScale());
    QelGui::SetGuiInverseScale(1.0f / scale);
    ResizeRoots(m_ScreenSize * QelGui::GetGuiInverseScale());
    m_Root->SetScale(scale);
    m_TooltipRoot->SetScale(scale);
}

void CQelGuiContext::ResizeRoots(const CVector2f& virtualSize)
{
    // The root and its layers cover the screen.
    m_Root->Resize(virtualSize, QelGui::ANCHOR_TOP_LEFT, false, false);
    for (CQelGuiWidget* child : m_Root->GetChildren())
    {
        if (HasExtraValue<SLayerData>(child->GetExtraValues()))
            child->Resize(virtualSize, QelGui::ANCHOR_TOP_LEFT, false, false);
    }
    m_TooltipRoot->Resize(virtualSize, QelGui::ANCHOR_TOP_LEFT, false, false);
}

// Widget ids ----------------------------------------------------------------------------------------------------

void CQelGuiContext::RegisterWidgetId(const std::string& id, CQelGuiWidget* widget)
{
    m_WidgetIds.InsertOrAssign(id, widget);
    if (std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>* watchers = m_AppearWatchers.FindValue(id))
        (*watchers)->InvokeAll(widget);
}

void CQelGuiContext::UnregisterWidgetId(const std::string& id, CQelGuiWidget* widget)
{
    m_WidgetIds.Erase(id);
    std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>* watchers = m_DisappearWatchers.FindValue(id);
    if (!watchers)
        return;
    // The list is moved out first: its callbacks may watch the id again, which starts a new list.
    std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>> called = std::move(*watchers);
    m_DisappearWatchers.Erase(id);
    called->InvokeAll(widget);
}

CQelGuiWidget* CQelGuiContext::FindWidgetById(const std::string& id) const
{
    CQelGuiWidget* const* widget = m_WidgetIds.FindValue(id);
    return widget ? *widget : nullptr;
}

void CQelGuiContext::WatchWidgetIdAppear(const std::string& id, CQelGuiWidget* watcher, TWidgetIdCallback callback)
{
    if (CQelGuiWidget* registered = FindWidgetById(id))
        callback(registered);
    std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>& list = m_AppearWatchers[id];
    if (!list)
        list = std::make_unique<CQelCallbackList<void(CQelGuiWidget*)>>();
    list->Add(watcher, std::move(callback));
}

void CQelGuiContext::WatchWidgetIdDisappear(const std::string& id, CQelGuiWidget* watcher, TWidgetIdCallback callback)
{
    std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>& list = m_DisappearWatchers[id];
    if (!list)
        list = std::make_unique<CQelCallbackList<void(CQelGuiWidget*)>>();
    list->Add(watcher, std::move(callback));
}

void CQelGuiContext::UnwatchWidgetIdAppear(const std::string& id, CQelGuiWidget* watcher)
{
    if (std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>* list = m_AppearWatchers.FindValue(id))
        (*list)->RemoveByKey(watcher);
}

void CQelGuiContext::UnwatchWidgetIdDisappear(const std::string& id, CQelGuiWidget* watcher)
{
    if (std::unique_ptr<CQelCallbackList<void(CQelGuiWidget*)>>* list = m_DisappearWatchers.FindValue(id))
        (*list)->RemoveByKey(watcher);
}

// Event filters and delivery ------------------------------------------------------------------------------------

uint64_t CQelGuiContext::AddEventFilter(CQelGuiEventFilter* filter)
{
    const uint64_t id = AllocateGuiEventFilterId();
    m_GlobalFilters.Add(SQelGuiEventFilterEntry{filter, id, false});
    return id;
}

void CQelGuiContext::MarkRemoved(CQelArray<SQelGuiEventFilterEntry>& filters, CQelGuiEventFilter* filter, int64_t id)
{
    for (SQelGuiEventFilterEntry& entry : filters)
    {
        if (id == -1 ? entry.m_Filter == filter : entry.m_Id == static_cast<uint64_t>(id))
            entry.m_Removed = true;
    }
    m_FilterCompactionPending = true;
}

void CQelGuiContext::RemoveGlobalEventFilter(CQelGuiEventFilter* filter, int64_t id)
{
    MarkRemoved(m_GlobalFilters, filter, id);
}

void CQelGuiContext::RemoveEventFilter(CQelGuiWidget* widget, CQelGuiEventFilter* filter, int64_t id)
{
    if (!widget)
    {
        MarkRemoved(m_GlobalFilters, filter, id);
        return;
    }
    MarkRemoved(widget->GetEventFilters(), filter, id);
    if (std::find(m_FilterListsToCompact.begin(), m_FilterListsToCompact.end(), widget) == m_FilterListsToCompact.end())
        m_FilterListsToCompact.Add(widget);
}

bool CQelGuiContext::OfferToFilters(CQelArray<SQelGuiEventFilterEntry>& filters, CQelGuiWidget* widget,
                                    CQelGuiEvent& event)
{
    // Up to the count the list had when the visit began; by index, since a filter may add entries.
    const int32_t count = filters.GetSize();
    for (int32_t index = 0; index < count && index < filters.GetSize(); ++index)
    {
        const SQelGuiEventFilterEntry entry = filters[index];
        if (entry.m_Removed)
            continue;
        if (entry.m_Filter->FilterEvent(widget, event, entry.m_Id))
            return true;
    }
    return false;
}

bool CQelGuiContext::OfferToAllFilters(CQelGuiWidget* widget, CQelGuiEvent& event)
{
    return OfferToFilters(m_GlobalFilters, widget, event) || OfferToFilters(widget->GetEventFilters(), widget, event);
}

bool CQelGuiContext::SendEvent(CQelGuiWidget* widget, CQelGuiEvent& event)
{
    if (!widget || widget->IsDestroyed())
        return false;
    if (OfferToAllFilters(widget, event))
        return true;
    return widget->HandleEvent(event);
}

CQelGuiWidget* CQelGuiContext::DispatchEvent(CQelGuiWidget* stop, CQelGuiWidget* start, CQelGuiEvent& event)
{
    for (CQelGuiWidget* widget = start; widget; widget = widget->GetParent())
    {
        event.Accept();
        if (!widget->IsDestroyed())
        {
            const bool taken = OfferToAllFilters(widget, event) || widget->HandleEvent(event);
            if (taken && event.IsAccepted())
                return widget;
        }
        if (widget == stop)
            break;
    }
    return nullptr;
}

// Overlays and modality -----------------------------------------------------------------------------------------

void CQelGuiContext::SetOverlayWidget(CQelGuiWidget* widget, bool on, int32_t list)
{
    CQelArray<CQelGuiWidget*>& overlays = m_OverlayLists[list & 1];
    widget->SetOverlayFlag(on);
    if (on)
    {
        overlays.Add(widget);
        widget->GetDestroyCallbacks().Add(this, [this](CQelGuiWidget* gone) {
            m_OverlayLists[0].Remove(gone);
            m_OverlayLists[1].Remove(gone);
        });
        return;
    }
    overlays.Remove(widget);
    widget->GetDestroyCallbacks().RemoveByKey(this);
}

void CQelGuiContext::UpdateModal(CQelGuiWidget* widget)
{
    if (widget->IsModal())
    {
        m_ModalStack.Add(widget);
        widget->GetVisibilityCallbacks().Add(this, [this](CQelGuiWidget* changed) { EnforceModal(changed); });
        EnforceModal(widget);
        return;
    }
    m_ModalStack.Remove(widget);
    widget->GetVisibilityCallbacks().RemoveByKey(this);
}

void CQelGuiContext::EnforceModal(CQelGuiWidget* widget)
{
    if (widget->IsHidden())
        return;
    const auto outside = [widget](const CQelGuiWidget* other) { return other && !other->IsChildOf(widget, true); };
    if (outside(m_Hovered))
        SetHoveredWidget(nullptr);
    if (outside(m_Focus))
    {
        CQelGuiWidget* old = m_Focus;
        if (!old->IsDestroyed())
        {
            CQelGuiFocusEvent lost(EQelGuiEventKind::FocusOut, EQelGuiFocusReason::ModalElsewhere);
            SendEvent(old, lost);
        }
        m_Focus = nullptr;
    }
    if (m_DragSource)
    {
        if (outside(m_DragSource))
            SetDragSource(nullptr, {}, 0, 0, false);
        if (outside(m_DropTarget))
            SetDropTarget(nullptr, {}, 0, 0);
        // The visual follows the same rule as the other items: it stops following the pointer only when it lies
        // outside the modal widget.
        if (outside(m_DragData.m_Visual))
            m_DragData.m_Visual = nullptr;
    }
    if (outside(m_Capture))
    {
        m_Capture = nullptr;
        m_Pressed = nullptr;
    }
}

CQelGuiWidget* CQelGuiContext::GetTopVisibleModal() const
{
    for (int32_t index = m_ModalStack.GetSize() - 1; index >= 0; --index)
    {
        if (!m_ModalStack[index]->IsHidden())
            return m_ModalStack[index];
    }
    return nullptr;
}

// Timers --------------------------------------------------------------------------------------------------------

int32_t CQelGuiContext::AddTimer(uint32_t intervalMilliseconds, std::function<void(int32_t id)> callback)
{
    int32_t id;
    if (!m_FreeTimerIds.IsEmpty() && m_FreeTimerIds[m_FreeTimerIds.GetSize() - 1] != 0)
    {
        id = m_FreeTimerIds[m_FreeTimerIds.GetSize() - 1];
        m_FreeTimerIds.EraseAt(m_FreeTimerIds.GetSize() - 1);
    }
    else
    {
        id = m_NextTimerId++;
    }
    STimer timer;
    timer.m_Interval = static_cast<double>(intervalMilliseconds) / 1000.0;
    timer.m_LastFired = m_Clock->GetElapsed();
    timer.m_Callback = std::move(callback);
    timer.m_Id = id;
    m_Timers.Add(std::move(timer));
    return id;
}

void CQelGuiContext::RemoveTimer(int32_t id)
{
    for (int32_t index = m_Timers.GetSize() - 1; index >= 0; --index)
    {
        if (m_Timers[index].m_Id != id)
            continue;
        const int32_t last = m_Timers.GetSize() - 1;
        m_RemovedTimers.Add(std::move(m_Timers[index]));
        if (index != last)
            m_Timers[index] = std::move(m_Timers[last]);
        m_Timers.EraseAt(last);
        m_FreeTimerIds.Add(id);
    }
}

void CQelGuiContext::UpdateTimers()
{
    m_Now = m_Clock->GetElapsed();
    if (m_Timers.IsEmpty())
        return;
    m_TimerScratch = m_Timers;
    for (STimer& timer : m_TimerScratch)
    {
        if (!(timer.m_Interval < m_Now - timer.m_LastFired))
            continue;
        // The callbacks are the copy's: a timer removed by an earlier one still fires in this pass.
        timer.m_Callback(timer.m_Id);
        for (STimer& active : m_Timers)
        {
            if (active.m_Id == timer.m_Id)
                active.m_LastFired = m_Now;
        }
    }
    m_TimerScratch.Clear();
}

// The frame -----------------------------------------------------------------------------------------------------

void CQelGuiContext::Update()
{
    m_BeforeUpdate.InvokeAll();
    UpdateWidgetData(m_Root);
    UpdateWidgetData(m_TooltipRoot);
    UpdateTooltips();
    ClampTopTooltip();
    m_AfterUpdate.InvokeAll();
}

void CQelGuiContext::ClampTopTooltip()
{
    if (m_TooltipStack.IsEmpty())
        return;
    CQelGuiWidget* tooltip = m_TooltipStack[m_TooltipStack.GetSize() - 1].m_Tooltip;
    const SRectf rect = tooltip->GetScreenRect();
    const float maxX = std::max(0.0f, m_ScreenSize.x - rect.width);
    const float maxY = std::max(0.0f, m_ScreenSize.y - rect.height);
    const CVector2f clamped{std::max(0.0f, std::min(rect.x, maxX)), std::max(0.0f, std::min(rect.y, maxY))};
    if (CQelGuiWidget* parent = tooltip->GetParent())
        tooltip->SetPosition(parent->MapFromScreen(clamped));
    else
        tooltip->SetPosition(clamped);
}

void CQelGuiContext::Render()
{
    CQelPtr<CGfxTask> task = QueueRenderThreadTask([this] { Draw(); });
    if (task)
        task->Wait();
}

void CQelGuiContext::Draw()
{
    if (!QelGui::g_DrawEnabled || !m_Drawer)
        return;
    m_Drawer->BeginFrame(m_ScreenSize);
    RenderWidget(m_Root, {}, 1.0f, false);
    RenderOverlayList(0);
    RenderWidget(m_TooltipRoot, {}, 1.0f, false);
    RenderOverlayList(1);
    m_Drawer->EndFrame();
}

void CQelGuiContext::RenderWidget(CQelGuiWidget* widget, const CVector2f& parentOrigin, float parentScale,
                                  bool drawOverlays)
{
    if (!widget || widget->IsHidden() || (widget->IsOverlay() && !drawOverlays))
        return;
    const float scale = widget->GetParent() ? widget->GetEffectiveScale() : widget->GetScale();
    const CVector2f visualOrigin = widget->GetVisualOrigin();
    const CVector2f origin = parentOrigin + visualOrigin * parentScale;
    const SRectf rect{origin.x, origin.y, widget->GetSize().x * scale, widget->GetSize().y * scale};
    widget->DrawBackgrounds(rect);

    const bool hadClip = m_Drawer->IsClipping();
    const SQelGuiClipRect previous = m_Drawer->GetClipRect();
    if (widget->IsScissor())
    {
        SQelGuiClipRect clip{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                             static_cast<int32_t>(std::ceil(rect.width)), static_cast<int32_t>(std::ceil(rect.height))};
        if (hadClip)
        {
            const int32_t left = std::max(clip.m_X, previous.m_X);
            const int32_t top = std::max(clip.m_Y, previous.m_Y);
            const int32_t right = std::min(clip.m_X + clip.m_Width, previous.m_X + previous.m_Width);
            const int32_t bottom = std::min(clip.m_Y + clip.m_Height, previous.m_Y + previous.m_Height);
            clip = {left, top, right - left, bottom - top};
        }
        m_Drawer->PushClipRect(clip);
    }
    const bool overlaps =
        !hadClip || !(rect.x + rect.width < previous.m_X || rect.x > previous.m_X + previous.m_Width ||
                      rect.y + rect.height < previous.m_Y || rect.y > previous.m_Y + previous.m_Height);
    if (overlaps)
    {
        widget->Draw(rect);
        const CQelArray<CQelGuiWidget*>& children = widget->GetChildren();
        for (int32_t index = 0; index < children.GetSize(); ++index)
            RenderWidget(children[index], origin, scale, false);
    }
    if (widget->IsScissor())
    {
        if (hadClip)
            m_Drawer->PushClipRect(previous);
        else
            m_Drawer->DisableClipping();
    }
}

void CQelGuiContext::RenderOverlayList(int32_t list)
{
    for (CQelGuiWidget* widget : m_OverlayLists[list & 1])
    {
        const CQelGuiWidget* parent = widget->GetParent();
        const CVector2f origin = parent ? parent->MapToScreen({}) : CVector2f{};
        const float scale = parent ? parent->GetEffectiveScale() : 1.0f;
        RenderWidget(widget, origin, scale, true);
    }
}

void CQelGuiContext::OnWidgetDestroyed(CQelGuiWidget* widget)
{
    m_PendingDeletions.Add(widget);
    widget->SetPendingDeletion();
    if (widget == m_Hovered)
        SetHoveredWidget(nullptr);
    if (widget == m_Focus)
    {
        if (!widget->IsDestroyed())
        {
            CQelGuiFocusEvent lost(EQelGuiEventKind::FocusOut, EQelGuiFocusReason::Destroyed);
            SendEvent(widget, lost);
        }
        m_Focus = nullptr;
    }
    for (int32_t index = m_TooltipStack.GetSize() - 1; index >= 0; --index)
    {
        STooltipEntry& entry = m_TooltipStack[index];
        if (entry.m_Tooltip != widget && entry.m_Owner != widget)
            continue;
        if (entry.m_Tooltip != widget)
            entry.m_Tooltip->Hide();
        m_TooltipStack.EraseAt(index);
    }
    if (m_DragSource)
    {
        if (widget == m_DragSource)
            SetDragSource(nullptr, {}, 0, 0, false);
        if (widget == m_DropTarget)
            SetDropTarget(nullptr, {}, 0, 0);
        if (widget == m_DragData.m_Visual)
        {
            m_DragData.m_Visual = nullptr;
            m_DragData.m_VisualOwned = false;
        }
    }
    if (widget == m_Capture)
    {
        m_Capture = nullptr;
        m_Pressed = nullptr;
    }
    if (widget == m_Pressed)
        m_Pressed = nullptr;
    if (widget->IsModal())
        m_ModalStack.Remove(widget);
}

void CQelGuiContext::ProcessPendingDeletions()
{
    if (m_FilterCompactionPending)
    {
        for (CQelGuiWidget* widget : m_FilterListsToCompact)
            CompactFilters(widget->GetEventFilters());
        CompactFilters(m_GlobalFilters);
        m_FilterListsToCompact.Clear();
        m_FilterCompactionPending = false;
    }
    // Widgets queued by deletion callbacks wait for the next pass.
    const int32_t count = m_PendingDeletions.GetSize();
    for (int32_t index = 0; index < count; ++index)
    {
        CQelGuiWidget* widget = m_PendingDeletions[index];
        widget->GetDeletionCallbacks().InvokeAll(widget);
        // A filter list that names the widget must not outlive it.
        m_FilterListsToCompact.Remove(widget);
        delete widget;
        // Helpers deleted with the widget may have marked entries of lists that this pass already compacted.
    }
    m_PendingDeletions.Erase(0, count);
    m_RemovedTimers.Clear();
}

// Tooltips ------------------------------------------------------------------------------------------------------

void CQelGuiContext::AddTooltipProvider(const void* owner, TTooltipProvider provider)
{
    InsertByPriority(m_TooltipProviders, SOwnedCallback<TTooltipProvider>{owner, std::move(provider), -1});
}

void CQelGuiContext::RemoveTooltipProviders(const void* owner)
{
    RemoveByOwner(m_TooltipProviders, owner);
}

void CQelGuiContext::AddTextLinkTooltipHandler(const void* owner, TTextLinkTooltipHandler handler, int32_t priority)
{
    InsertByPriority(m_TextLinkHandlers, SOwnedCallback<TTextLinkTooltipHandler>{owner, std::move(handler), priority});
}

void CQelGuiContext::RemoveTextLinkTooltipHandlers(const void* owner)
{
    RemoveByOwner(m_TextLinkHandlers, owner);
}

bool CQelGuiContext::RunTextWidgetCallbacks(CQelGuiWidget* textWidget, CQelGuiTooltipEvent& event,
                                            const std::string& link)
{
    const CQelArray<SOwnedCallback<TTextLinkTooltipHandler>> handlers = m_TextLinkHandlers;
    for (const SOwnedCallback<TTextLinkTooltipHandler>& handler : handlers)
    {
        if (handler.m_Function(textWidget, event, link))
            return true;
    }
    return false;
}

void CQelGuiContext::SetTooltipTimes(float openTime, float delayedTime, float closeTime)
{
    m_TooltipOpenTime = openTime;
    m_TooltipDelayedTime = delayedTime;
    m_TooltipCloseTime = closeTime;
}

void CQelGuiContext::SetMouseHistorySize(uint32_t size)
{
    m_MouseHistory.Clear();
    m_MouseHistory.Resize(static_cast<int32_t>(size));
    m_MouseHistoryCapacity = size;
    m_MouseHistoryHead = 0;
    m_MouseHistoryCount = 0;
}

bool CQelGuiContext::TakeDebugCycleRequest()
{
    const bool requested = m_DebugCycleRequest;
    m_DebugCycleRequest = false;
    return requested;
}

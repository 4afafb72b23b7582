#include "qel_gui_widget.h"

#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_debug_data.h"
#include "qel_gui_drawer.h"
#include "qel_gui_filter_helpers.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_property.h"
#include "qel_gui_shortcut_manager.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"
#include "qel_gui_widget_states.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int32_t kTabKeyCode = 9;

bool IsMouseOrKeyKind(EQelGuiEventKind kind)
{
    const int32_t value = static_cast<int32_t>(kind);
    return (value >= static_cast<int32_t>(EQelGuiEventKind::MouseMove) &&
            value <= static_cast<int32_t>(EQelGuiEventKind::MouseWheel)) ||
           kind == EQelGuiEventKind::KeyPress || kind == EQelGuiEventKind::KeyRelease;
}

float AxisOffset(int32_t code, float extent, int32_t farCode, int32_t centreCode)
{
    if (code == farCode)
        return extent;
    if (code == centreCode)
        return std::round(0.5f * extent);
    return 0.0f;
}
}  // namespace

CVector2f GetAnchorOffset(int32_t anchor, const CVector2f& extent)
{
    return {AxisOffset(anchor & 0x07, extent.x, QelGui::ANCHOR_RIGHT, QelGui::ANCHOR_HCENTER),
            AxisOffset(anchor & 0x70, extent.y, QelGui::ANCHOR_BOTTOM, QelGui::ANCHOR_VCENTER)};
}

STooltipData::STooltipData() = default;
STooltipData::STooltipData(const STooltipData& other) = default;
STooltipData& STooltipData::operator=(const STooltipData& other) = default;
STooltipData::~STooltipData() = default;

// Construction and destruction ----------------------------------------------------------------------------------

CQelGuiWidget::CQelGuiWidget(CQelGuiContext* context, SQelGuiDebugData* debugData)
    : m_Context(context), m_PreviousTabTarget(this), m_NextTabTarget(this), m_DebugData(debugData)
{
}

CQelGuiWidget::~CQelGuiWidget()
{
    // Helpers in the extra values leave filter lists of this widget's callbacks; those must still exist.
    m_ExtraValues.Clear();
    // Bound properties below may remember contexts held in this widget's record.
    InvalidateDataContextCaches();
}

void DestroyWidgetTree(CQelGuiWidget* widget)
{
    // A destroy callback that destroys its own widget again changes nothing.
    if (!widget || widget->m_BeingDestroyed)
        return;
    widget->m_BeingDestroyed = true;
    CQelGuiContext* context = widget->m_Context;
    widget->m_DestroyCallbacks.InvokeAll(widget);
    // Built without parent, the tooltip widget has no one else to end it.
    widget->DestroyTooltipWidget();
    RemoveWidgetStates(widget);
    if (!widget->m_WidgetId.empty())
        context->UnregisterWidgetId(widget->m_WidgetId, widget);
    ReleaseWidgetIdWatches(widget);
    // A child's clean-up may remove siblings: the index is clamped to the children left after each one.
    int32_t index = widget->m_Children.GetSize() - 1;
    while (index >= 0)
    {
        if (index >= widget->m_Children.GetSize())
        {
            index = widget->m_Children.GetSize() - 1;
            continue;
        }
        DestroyWidgetTree(widget->m_Children[index]);
        --index;
    }
    context->OnWidgetDestroyed(widget);
    widget->UnlinkFromTabRing();
    widget->SetParent(nullptr);
    widget->m_GfxType.Reset();
    widget->SetStateFlag(CQelGuiWidget::STATE_DESTROYED, true);
}

// Virtual operations --------------------------------------------------------------------------------------------

bool CQelGuiWidget::FilterEvent(CQelGuiWidget*, CQelGuiEvent&, uint64_t)
{
    return false;
}

void CQelGuiWidget::OnScaleChanged()
{
    if (m_GfxType)
        m_GfxType->OnScaleChanged(GetEffectiveScale());
}

bool CQelGuiWidget::ContainsPoint(const CVector2f& point) const
{
    return point.x >= 0.0f && point.y >= 0.0f && point.x < m_Size.x && point.y < m_Size.y;
}

bool CQelGuiWidget::HandleEvent(CQelGuiEvent& event)
{
    const EQelGuiEventKind kind = event.GetKind();
    if (IsDisabled() && IsMouseOrKeyKind(kind))
        return false;
    switch (kind)
    {
    case EQelGuiEventKind::ChildAdded: OnChildAdded(static_cast<CQelGuiChildEvent&>(event)); break;
    case EQelGuiEventKind::ChildRemoved: OnChildRemoved(static_cast<CQelGuiChildEvent&>(event)); break;
    case EQelGuiEventKind::DataContextChanged:
        OnDataContextChanged(static_cast<CQelGuiDataContextChangedEvent&>(event));
        break;
    case EQelGuiEventKind::StackChanged: OnStackChanged(static_cast<CQelGuiStackChangedEvent&>(event)); break;
    case EQelGuiEventKind::Move: OnMove(static_cast<CQelGuiMoveEvent&>(event)); break;
    case EQelGuiEventKind::Resize: OnResize(static_cast<CQelGuiResizeEvent&>(event)); break;
    case EQelGuiEventKind::Show: OnShow(static_cast<CQelGuiShowEvent&>(event)); break;
    case EQelGuiEventKind::Hide:
        if (HasFocus())
        {
            // The widget hears that it loses the focus while it still holds it.
            if (!IsDestroyed())
            {
                CQelGuiFocusEvent lost(EQelGuiEventKind::FocusOut, EQelGuiFocusReason::Hidden);
                m_Context->SendEvent(this, lost);
            }
            m_Context->SetFocusWidget(nullptr);
        }
        OnHide(static_cast<CQelGuiHideEvent&>(event));
        break;
    case EQelGuiEventKind::ParentMoved: OnParentMoved(static_cast<CQelGuiMoveEvent&>(event)); break;
    case EQelGuiEventKind::MouseMove: OnMouseMove(static_cast<CQelGuiMouseEvent&>(event)); break;
    case EQelGuiEventKind::MousePress:
    case EQelGuiEventKind::MouseRelease:
    case EQelGuiEventKind::MouseDoubleClick:
    {
        CQelGuiMouseEvent& mouse = static_cast<CQelGuiMouseEvent&>(event);
        if (kind == EQelGuiEventKind::MousePress)
            OnMousePress(mouse);
        else if (kind == EQelGuiEventKind::MouseRelease)
            OnMouseRelease(mouse);
        else
            OnMouseDoubleClick(mouse);
        const bool swallow = (mouse.m_Button == QelGui::BUTTON_LEFT && (m_BehaviorFlags & BEHAVIOR_SWALLOW_LEFT)) ||
                             (mouse.m_Button == QelGui::BUTTON_RIGHT && (m_BehaviorFlags & BEHAVIOR_SWALLOW_RIGHT)) ||
                             (mouse.m_Button == QelGui::BUTTON_MIDDLE && (m_MouseFilterFlags & MOUSE_FILTER_MIDDLE));
        if (swallow)
            event.Accept();
        break;
    }
    case EQelGuiEventKind::MouseWheel:
        OnMouseWheel(static_cast<CQelGuiMouseWheelEvent&>(event));
        if (m_MouseFilterFlags & MOUSE_FILTER_WHEEL)
            event.Accept();
        break;
    case EQelGuiEventKind::MouseEnter: OnMouseEnter(static_cast<CQelGuiMouseEnterEvent&>(event)); break;
    case EQelGuiEventKind::MouseLeave: OnMouseLeave(static_cast<CQelGuiMouseLeaveEvent&>(event)); break;
    case EQelGuiEventKind::MouseHierarchyEnter: OnMouseHierarchyEnter(event); break;
    case EQelGuiEventKind::MouseHierarchyLeave: OnMouseHierarchyLeave(event); break;
    case EQelGuiEventKind::FocusIn: OnFocusIn(static_cast<CQelGuiFocusEvent&>(event)); break;
    case EQelGuiEventKind::FocusOut: OnFocusOut(static_cast<CQelGuiFocusEvent&>(event)); break;
    case EQelGuiEventKind::KeyPress:
    {
        CQelGuiKeyEvent& key = static_cast<CQelGuiKeyEvent&>(event);
        const bool tab = key.m_KeyCode == kTabKeyCode && HasFocus() &&
                         (key.m_Modifiers & (QelGui::MODIFIER_CTRL | QelGui::MODIFIER_ALT)) == 0;
        if (!tab || !FocusNextTabTarget((key.m_Modifiers & QelGui::MODIFIER_SHIFT) == 0))
            OnKeyPress(key);
        break;
    }
    case EQelGuiEventKind::KeyRelease: OnKeyRelease(static_cast<CQelGuiKeyEvent&>(event)); break;
    case EQelGuiEventKind::TextInput: OnTextInput(static_cast<CQelGuiTextInputEvent&>(event)); break;
    case EQelGuiEventKind::Timer: OnTimer(static_cast<CQelGuiTimerEvent&>(event)); break;
    case EQelGuiEventKind::Tooltip: OnTooltip(static_cast<CQelGuiTooltipEvent&>(event)); break;
    case EQelGuiEventKind::DragQuery: OnDragQuery(event); break;
    case EQelGuiEventKind::DragStart: OnDragStart(static_cast<CQelGuiDragStartEvent&>(event)); break;
    case EQelGuiEventKind::DragEnter: OnDragEnter(static_cast<CQelGuiDragDropEvent&>(event)); break;
    case EQelGuiEventKind::DragLeave: OnDragLeave(static_cast<CQelGuiDragDropEvent&>(event)); break;
    case EQelGuiEventKind::DragMove: OnDragMove(static_cast<CQelGuiDragDropEvent&>(event)); break;
    case EQelGuiEventKind::Drop: OnDrop(static_cast<CQelGuiDragDropEvent&>(event)); break;
    case EQelGuiEventKind::DragCompleted: OnDragCompleted(static_cast<CQelGuiDragDropCompletedEvent&>(event)); break;
    default: return false;
    }
    return true;
}

bool CQelGuiWidget::GetProperty(SQelGuiProperty& property)
{
    static const int32_t s_Size = LookupKeywordToken("size");
    static const int32_t s_Scale = LookupKeywordToken("scale");
    static const int32_t s_Alpha = LookupKeywordToken("alpha");
    if (property.m_Token == s_Size)
    {
        CQelGuiVector2f* value = property.m_Value.GetAs<CQelGuiVector2f>();
        if (!value)
        {
            QEL_LOG_ERROR("property has wrong type");
            return false;
        }
        *value = CQelGuiVector2f(m_Size.x, m_Size.y);
        return true;
    }
    if (property.m_Token == s_Scale || property.m_Token == s_Alpha)
    {
        float* value = property.m_Value.GetAs<float>();
        if (!value)
        {
            QEL_LOG_ERROR("property has wrong type");
            return false;
        }
        *value = property.m_Token == s_Scale ? m_Scale : m_Alpha;
        return true;
    }
    return false;
}

bool CQelGuiWidget::AddState(SQelGuiWidgetState& state)
{
    state.m_Widget = this;
    if (state.m_Kind == EQelGuiWidgetStateKind::Show)
    {
        RegisterWidgetState(
            state,
            [](CQelGuiWidget* widget) {
                widget->SetStateFlag(STATE_OWN_HIDDEN, false);
                widget->PropagateHidden(widget->IsParentHidden());
            },
            nullptr);
        if (IsVisible())
            QueueWidgetState(FindWidgetState(this, EQelGuiWidgetStateKind::Show));
        return true;
    }
    if (state.m_Kind == EQelGuiWidgetStateKind::Hide)
    {
        RegisterWidgetState(state, nullptr, [](CQelGuiWidget* widget) {
            widget->SetStateFlag(STATE_OWN_HIDDEN, true);
            widget->PropagateHidden(true);
        });
        if (IsHidden())
            QueueWidgetState(FindWidgetState(this, EQelGuiWidgetStateKind::Hide));
        return true;
    }
    RegisterWidgetState(state, nullptr, nullptr);
    return true;
}

void CQelGuiWidget::SetGfxType(CQelGuiGfxType* gfxType)
{
    if (m_GfxType.Get() != gfxType)
        m_GfxType = gfxType;
}

CQelGuiGfxType* CQelGuiWidget::GetGfxType() const
{
    return m_GfxType.Get();
}

void CQelGuiWidget::OnParentMoved(CQelGuiMoveEvent& event)
{
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
    {
        CQelGuiWidget* child = m_Children[index];
        if (!child->IsDestroyed())
            m_Context->SendEvent(child, event);
    }
}

void CQelGuiWidget::OnMouseEnter(CQelGuiMouseEnterEvent& event)
{
    if (!IsDisabled())
        SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::MouseLeave, EQelGuiWidgetStateKind::MouseEnter);
    event.Ignore();
}

void CQelGuiWidget::OnMouseLeave(CQelGuiMouseLeaveEvent& event)
{
    if (!IsDisabled())
        SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::MouseEnter, EQelGuiWidgetStateKind::MouseLeave);
    event.Ignore();
}

void CQelGuiWidget::OnMouseHierarchyEnter(CQelGuiEvent&)
{
    if (!IsDisabled())
        SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::MouseHierarchyLeave,
                                   EQelGuiWidgetStateKind::MouseHierarchyEnter);
}

void CQelGuiWidget::OnMouseHierarchyLeave(CQelGuiEvent&)
{
    if (!IsDisabled())
        SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::MouseHierarchyEnter,
                                   EQelGuiWidgetStateKind::MouseHierarchyLeave);
}

void CQelGuiWidget::OnTooltip(CQelGuiTooltipEvent& event)
{
    m_PreTooltipCallbacks.InvokeAll(this, event);
    SQelGuiTooltipRequest* request = event.m_Request;
    if (!request)
    {
        event.Ignore();
        return;
    }
    if (request->m_CustomWidget || !request->m_Tooltip.empty() || !request->m_DelayedTooltip.empty())
        return;
    bool customWidget = false;
    if (IsTooltipEnabled() && GetTooltipWidgetDesc())
    {
        // A failed build falls back to the texts; it is tried again on the next tooltip event.
        if (CQelGuiWidget* tooltip = BuildTooltipWidget())
        {
            request->m_CustomWidget = tooltip;
            customWidget = true;
        }
    }
    EvaluateTooltipProperties(this);
    const bool hasText =
        m_TooltipTexts && (!m_TooltipTexts->m_Tooltip.empty() || !m_TooltipTexts->m_DelayedTooltip.empty());
    if (IsTooltipEnabled() && hasText)
    {
        request->m_Tooltip = m_TooltipTexts->m_Tooltip;
        request->m_DelayedTooltip = m_TooltipTexts->m_DelayedTooltip;
    }
    else if (!customWidget)
    {
        event.Ignore();
        m_PostTooltipCallbacks.InvokeAll(this, event);
        return;
    }
    if (const STooltipData* data = FindExtraValue<STooltipData>(m_ExtraValues))
    {
        request->m_Offset = data->m_Offset;
        request->m_Callback = data->m_Callback;
    }
    m_PostTooltipCallbacks.InvokeAll(this, event);
}

void CQelGuiWidget::OnDragQuery(CQelGuiEvent& event)
{
    event.SetAccepted(!m_DragDropProxies.IsEmpty());
}

template <typename TEvent, typename TCall>
void CQelGuiWidget::OfferToProxies(TEvent& event, TCall call)
{
    // References held for the walk: a handler may add or remove proxies.
    const CQelArray<CQelPtr<CQelGuiDragDropProxy>> proxies = m_DragDropProxies;
    for (const CQelPtr<CQelGuiDragDropProxy>& proxy : proxies)
    {
        event.Accept();
        call(*proxy, event);
        if (event.IsAccepted())
            return;
    }
    event.Ignore();
}

void CQelGuiWidget::OnDragStart(CQelGuiDragStartEvent& event)
{
    OfferToProxies(event,
                   [this](CQelGuiDragDropProxy& proxy, CQelGuiDragStartEvent& e) { proxy.OnDragStart(this, e); });
}

void CQelGuiWidget::OnDragEnter(CQelGuiDragDropEvent& event)
{
    OfferToProxies(event, [this](CQelGuiDragDropProxy& proxy, CQelGuiDragDropEvent& e) { proxy.OnDragEnter(this, e); });
}

void CQelGuiWidget::OnDragLeave(CQelGuiDragDropEvent& event)
{
    OfferToProxies(event, [this](CQelGuiDragDropProxy& proxy, CQelGuiDragDropEvent& e) { proxy.OnDragLeave(this, e); });
}

void CQelGuiWidget::OnDragMove(CQelGuiDragDropEvent& event)
{
    OfferToProxies(event, [this](CQelGuiDragDropProxy& proxy, CQelGuiDragDropEvent& e) { proxy.OnDragMove(this, e); });
}

void CQelGuiWidget::OnDrop(CQelGuiDragDropEvent& event)
{
    OfferToProxies(event, [this](CQelGuiDragDropProxy& proxy, CQelGuiDragDropEvent& e) { proxy.OnDrop(this, e); });
}

void CQelGuiWidget::OnDragCompleted(CQelGuiDragDropCompletedEvent& event)
{
    OfferToProxies(event, [this](CQelGuiDragDropProxy& proxy, CQelGuiDragDropCompletedEvent& e) {
        proxy.OnDragCompleted(this, e);
    });
}

void CQelGuiWidget::DrawBackgrounds(const SRectf& screenRect)
{
    CQelGuiDrawer* drawer = m_Context->GetDrawer();
    if (!drawer)
        return;
    for (const CQelPtr<CQelGuiGfxTypeBackground>& background : m_Backgrounds)
        background->Draw(*drawer, *this, screenRect);
}

void CQelGuiWidget::Draw(const SRectf& screenRect)
{
    CQelGuiDrawer* drawer = m_Context->GetDrawer();
    if (m_GfxType && drawer)
        m_GfxType->Draw(*drawer, *this, screenRect);
}

void CQelGuiWidget::AppendDebugDescription(std::string& text)
{
    char line[256];
    std::snprintf(line, sizeof(line), "Type: %s\n", m_Kind > 0 ? GetTokenText(m_Kind).c_str() : "");
    text += line;
    text += "Name: " + m_Name + "\n";
    const SRectf screen = GetScreenRect();
    std::snprintf(line, sizeof(line), "Position: %.1f, %.1f (%.1f, %.1f)\n", m_Position.x, m_Position.y, screen.x,
                  screen.y);
    text += line;
    std::snprintf(line, sizeof(line), "Size: %.1f, %.1f (%.1f, %.1f)\n", m_Size.x, m_Size.y, screen.width,
                  screen.height);
    text += line;
}

void CQelGuiWidget::AppendGfxTypeDebugDescription(std::string& text)
{
    if (m_GfxType)
        m_GfxType->AppendDebugText(text);
}

// Tree ----------------------------------------------------------------------------------------------------------

void CQelGuiWidget::SendThroughContext(CQelGuiEvent& event)
{
    if (!IsDestroyed())
        m_Context->SendEvent(this, event);
}

void CQelGuiWidget::SetParent(CQelGuiWidget* parent)
{
    if (parent == m_Parent)
        return;
    CQelGuiWidget* oldParent = m_Parent;
    CQelGuiWidget* oldRoot = GetFocusRoot();
    const CVector2f anchorRelative = GetAnchorRelativePosition();
    if (oldParent)
    {
        oldParent->m_Children.Remove(this);
        CQelGuiChildEvent removed(EQelGuiEventKind::ChildRemoved, this);
        oldParent->SendThroughContext(removed);
    }
    m_Parent = parent;
    InvalidateDataContextCaches();
    if (parent)
    {
        parent->m_Children.Add(this);
        CQelGuiChildEvent added(EQelGuiEventKind::ChildAdded, this);
        parent->SendThroughContext(added);
        SetInheritedScale(parent->GetEffectiveScale());
        PropagateDisabled(parent->IsDisabled());
        // A widget moved into a hidden parent is hidden too, or its shortcuts and tab focus would still reach it.
        PropagateHidden(parent->IsHidden());
    }
    else
    {
        SetInheritedScale(1.0f);
        PropagateDisabled(false);
    }
    SetPosition(ApplyAnchors(anchorRelative, GetParentSize(), m_Size, m_WidgetAnchor));
    DropPercentPosition();
    RelinkTabRing(oldRoot);
    CQelGuiSetParentEvent changed(oldParent, parent);
    SendThroughContext(changed);
}

int32_t CQelGuiWidget::IndexInParent() const
{
    if (!m_Parent)
        return -1;
    const CQelArray<CQelGuiWidget*>& siblings = m_Parent->m_Children;
    for (int32_t index = 0; index < siblings.GetSize(); ++index)
    {
        if (siblings[index] == this)
            return index;
    }
    return -1;
}

void CQelGuiWidget::BringToFront()
{
    if (!m_Parent || m_Parent->m_Children.GetSize() < 2)
        return;
    CQelArray<CQelGuiWidget*>& siblings = m_Parent->m_Children;
    const int32_t former = IndexInParent();
    const int32_t last = siblings.GetSize() - 1;
    if (former < 0 || former == last)
        return;
    siblings.EraseAt(former);
    siblings.Add(this);
    CQelGuiStackChangedEvent event(former, last);
    SendThroughContext(event);
}

void CQelGuiWidget::SendToBack()
{
    if (!m_Parent || m_Parent->m_Children.GetSize() < 2)
        return;
    CQelArray<CQelGuiWidget*>& siblings = m_Parent->m_Children;
    const int32_t former = IndexInParent();
    if (former <= 0)
        return;
    siblings.EraseAt(former);
    siblings.Insert(0, this);
    CQelGuiStackChangedEvent event(former, 0);
    SendThroughContext(event);
}

void CQelGuiWidget::StackBehind(CQelGuiWidget* sibling)
{
    if (!m_Parent || sibling == this || m_Parent->m_Children.GetSize() < 2)
        return;
    CQelArray<CQelGuiWidget*>& siblings = m_Parent->m_Children;
    int32_t former = -1;
    bool found = false;
    for (int32_t index = 0; index < siblings.GetSize(); ++index)
    {
        if (siblings[index] == this)
            former = index;
        if (siblings[index] == sibling)
            found = true;
    }
    if (former < 0 || !found)
        return;
    siblings.EraseAt(former);
    int32_t target = 0;
    while (siblings[target] != sibling)
        ++target;
    siblings.Insert(target, this);
    if (target == former)
        return;
    CQelGuiStackChangedEvent event(former, target);
    SendThroughContext(event);
}

bool CQelGuiWidget::HasChild(const CQelGuiWidget* other, bool recursive) const
{
    if (!other)
        return false;
    return other->IsChildOf(this, recursive);
}

bool CQelGuiWidget::IsChildOf(const CQelGuiWidget* ancestor, bool recursive) const
{
    if (!ancestor)
        return false;
    if (!recursive)
        return m_Parent == ancestor;
    for (const CQelGuiWidget* parent = m_Parent; parent; parent = parent->m_Parent)
    {
        if (parent == ancestor)
            return true;
    }
    return false;
}

int32_t CQelGuiWidget::CountWidgets() const
{
    int32_t count = 1;
    for (const CQelGuiWidget* child : m_Children)
        count += child->CountWidgets();
    return count;
}

CQelGuiWidget* CQelGuiWidget::FindChildByPath(const std::string& path) const
{
    if (path.empty())
        return nullptr;
    const CQelGuiWidget* current = this;
    size_t start = 0;
    while (true)
    {
        const size_t dot = path.find('.', start);
        const std::string_view part(path.data() + start, (dot == std::string::npos ? path.size() : dot) - start);
        const CQelGuiWidget* found = nullptr;
        for (const CQelGuiWidget* child : current->m_Children)
        {
            if (child->m_Name == part)
            {
                found = child;
                break;
            }
        }
        if (!found)
            return nullptr;
        if (dot == std::string::npos)
            return const_cast<CQelGuiWidget*>(found);
        current = found;
        start = dot + 1;
    }
}

CQelGuiWidget* CQelGuiWidget::FindWidgetRecursive(const std::string& path) const
{
    if (CQelGuiWidget* found = FindChildByPath(path))
        return found;
    for (const CQelGuiWidget* child : m_Children)
    {
        if (CQelGuiWidget* found = child->FindWidgetRecursive(path))
            return found;
    }
    return nullptr;
}

void CQelGuiWidget::SetName(const std::string& name)
{
    if (m_Name != name)
        m_Name = name;
}

void CQelGuiWidget::SetWidgetId(const std::string& widgetId)
{
    if (m_WidgetId == widgetId)
        return;
    if (!m_WidgetId.empty())
        m_Context->UnregisterWidgetId(m_WidgetId, this);
    m_WidgetId = widgetId;
    if (!m_WidgetId.empty())
        m_Context->RegisterWidgetId(m_WidgetId, this);
}

// Flags, visibility and enabling --------------------------------------------------------------------------------

void CQelGuiWidget::SetStateFlag(uint8_t flag, bool on)
{
    m_StateFlags = on ? static_cast<uint8_t>(m_StateFlags | flag) : static_cast<uint8_t>(m_StateFlags & ~flag);
}

void CQelGuiWidget::SetBehaviorFlag(uint8_t flag, bool on)
{
    m_BehaviorFlags = on ? static_cast<uint8_t>(m_BehaviorFlags | flag) : static_cast<uint8_t>(m_BehaviorFlags & ~flag);
}

bool CQelGuiWidget::PropagateHidden(bool parentHidden)
{
    const bool old = IsHidden();
    const bool hidden = IsOwnHidden() || parentHidden;
    if (hidden == old)
        return old;
    SetStateFlag(STATE_HIDDEN, hidden);
    if (hidden)
    {
        CQelGuiHideEvent event;
        SendThroughContext(event);
    }
    else
    {
        CQelGuiShowEvent event;
        SendThroughContext(event);
    }
    m_VisibilityCallbacks.InvokeAll(this);
    // The state is read again for each child: a callback may have changed it.
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        m_Children[index]->PropagateHidden(IsHidden());
    return old;
}

void CQelGuiWidget::ApplyVisibility()
{
    const bool target = IsOwnHidden() || IsParentHidden();
    if (target != IsHidden())
    {
        const bool switched =
            target ? SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::Show, EQelGuiWidgetStateKind::Hide)
                   : SwitchWidgetStateAnimation(EQelGuiWidgetStateKind::Hide, EQelGuiWidgetStateKind::Show);
        if (switched)
            return;
    }
    PropagateHidden(IsParentHidden());
}

void CQelGuiWidget::Show()
{
    SetStateFlag(STATE_OWN_HIDDEN, false);
    ApplyVisibility();
}

void CQelGuiWidget::Hide()
{
    SetStateFlag(STATE_OWN_HIDDEN, true);
    ApplyVisibility();
}

void CQelGuiWidget::SetVisible(bool visible)
{
    SetStateFlag(STATE_OWN_HIDDEN, !visible);
    ApplyVisibility();
}

void CQelGuiWidget::SetChildrenVisible(bool visible)
{
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        m_Children[index]->SetVisible(visible);
}

void CQelGuiWidget::PropagateDisabled(bool parentDisabled)
{
    const bool disabled = IsOwnDisabled() || parentDisabled;
    if (disabled == IsDisabled())
        return;
    SetStateFlag(STATE_DISABLED, disabled);
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        m_Children[index]->PropagateDisabled(disabled);
}

void CQelGuiWidget::SetEnabled(bool enabled)
{
    SetStateFlag(STATE_OWN_DISABLED, !enabled);
    // The parent's state always counts: a child of a disabled panel stays disabled whatever its own flag says.
    PropagateDisabled(IsParentDisabled());
}

void CQelGuiWidget::SetAlwaysTransparent(bool transparent)
{
    SetStateFlag(STATE_TRANSPARENT, transparent);
}

void CQelGuiWidget::SetScissor(bool scissor)
{
    SetStateFlag(STATE_SCISSOR, scissor);
}

void CQelGuiWidget::SetDropTarget(bool dropTarget)
{
    SetBehaviorFlag(BEHAVIOR_DROP_TARGET, dropTarget);
}

void CQelGuiWidget::SetTooltipEnabled(bool enabled)
{
    SetBehaviorFlag(BEHAVIOR_TOOLTIP_ENABLED, enabled);
}

void CQelGuiWidget::SetMouseFilter(int32_t mask)
{
    SetBehaviorFlag(BEHAVIOR_SWALLOW_LEFT, (mask & QelGui::FILTER_MOUSE_LEFT) != 0);
    SetBehaviorFlag(BEHAVIOR_SWALLOW_RIGHT, (mask & QelGui::FILTER_MOUSE_RIGHT) != 0);
    m_MouseFilterFlags = static_cast<uint8_t>(((mask & QelGui::FILTER_MOUSE_MIDDLE) ? MOUSE_FILTER_MIDDLE : 0) |
                                              ((mask & QelGui::FILTER_MOUSE_WHEEL) ? MOUSE_FILTER_WHEEL : 0));
}

void CQelGuiWidget::SetModal(bool modal)
{
    if (modal == IsModal())
        return;
    SetStateFlag(STATE_MODAL, modal);
    m_Context->UpdateModal(this);
}

void CQelGuiWidget::SetOverlayFlag(bool overlay)
{
    SetBehaviorFlag(BEHAVIOR_OVERLAY, overlay);
}

// Tab ring ------------------------------------------------------------------------------------------------------

CQelGuiWidget* CQelGuiWidget::GetFocusRoot()
{
    CQelGuiWidget* top = this;
    for (CQelGuiWidget* widget = this; widget; widget = widget->m_Parent)
    {
        if (widget->IsTabFocusRoot())
            return widget;
        top = widget;
    }
    return top;
}

void CQelGuiWidget::UnlinkFromTabRing()
{
    m_PreviousTabTarget->m_NextTabTarget = m_NextTabTarget;
    m_NextTabTarget->m_PreviousTabTarget = m_PreviousTabTarget;
    m_PreviousTabTarget = this;
    m_NextTabTarget = this;
}

void CQelGuiWidget::SetTabTarget(CQelGuiWidget* next)
{
    if (!next || next == this)
        return;
    if (GetFocusRoot() != next->GetFocusRoot())
    {
        QEL_LOG_ERROR("Setting tab target in different focus roots is not allowed");
        return;
    }
    next->UnlinkFromTabRing();
    next->m_PreviousTabTarget = this;
    next->m_NextTabTarget = m_NextTabTarget;
    m_NextTabTarget->m_PreviousTabTarget = next;
    m_NextTabTarget = next;
}

void CQelGuiWidget::SetTabFocusRoot(bool root)
{
    if (root == IsTabFocusRoot())
        return;
    CQelGuiWidget* oldRoot = GetFocusRoot();
    SetBehaviorFlag(BEHAVIOR_TAB_FOCUS_ROOT, root);
    RelinkTabRing(oldRoot);
}

void CQelGuiWidget::RelinkTabRing(CQelGuiWidget* oldRoot)
{
    CQelGuiWidget* newRoot = GetFocusRoot();
    if (newRoot == oldRoot)
        return;
    CQelArray<CQelGuiWidget*> kept;
    CQelArray<CQelGuiWidget*> others;
    CQelGuiWidget* member = this;
    do
    {
        if (member == this || member->IsChildOf(this, true))
            kept.Add(member);
        else
            others.Add(member);
        member = member->m_NextTabTarget;
    } while (member != this);

    const auto closeRing = [](CQelArray<CQelGuiWidget*>& ring) {
        const int32_t count = ring.GetSize();
        for (int32_t index = 0; index < count; ++index)
        {
            ring[index]->m_NextTabTarget = ring[(index + 1) % count];
            ring[index]->m_PreviousTabTarget = ring[(index + count - 1) % count];
        }
    };
    if (!others.IsEmpty())
        closeRing(others);
    if (newRoot == this)
    {
        closeRing(kept);
        return;
    }
    CQelGuiWidget* before = newRoot->m_PreviousTabTarget;
    CQelGuiWidget* previous = before;
    for (CQelGuiWidget* widget : kept)
    {
        previous->m_NextTabTarget = widget;
        widget->m_PreviousTabTarget = previous;
        previous = widget;
    }
    previous->m_NextTabTarget = newRoot;
    newRoot->m_PreviousTabTarget = previous;
}

bool CQelGuiWidget::HasFocus() const
{
    return m_Context->GetFocusWidget() == this;
}

bool CQelGuiWidget::FocusNextTabTarget(bool forward)
{
    CQelGuiWidget* candidate = forward ? m_NextTabTarget : m_PreviousTabTarget;
    while (candidate && candidate != this)
    {
        if (!candidate->IsPendingDeletion() && !candidate->IsHidden() &&
            (candidate->m_FocusPolicy & QelGui::FOCUS_TAB) != 0)
            break;
        candidate = forward ? candidate->m_NextTabTarget : candidate->m_PreviousTabTarget;
    }
    if (!candidate || candidate == this)
        return false;
    CQelGuiWidget* old = m_Context->GetFocusWidget();
    if (old == candidate)
        return true;
    const EQelGuiFocusReason reason = forward ? EQelGuiFocusReason::TabForward : EQelGuiFocusReason::TabBackward;
    if (old && !old->IsDestroyed())
    {
        CQelGuiFocusEvent lost(EQelGuiEventKind::FocusOut, reason);
        m_Context->SendEvent(old, lost);
    }
    m_Context->SetFocusWidget(candidate);
    if (!candidate->IsDestroyed())
    {
        CQelGuiFocusEvent gained(EQelGuiEventKind::FocusIn, reason);
        m_Context->SendEvent(candidate, gained);
    }
    return true;
}

// Filters, tooltips, proxies, backgrounds, shortcuts ------------------------------------------------------------

uint64_t CQelGuiWidget::AddEventFilter(CQelGuiEventFilter* filter)
{
    const uint64_t id = AllocateGuiEventFilterId();
    m_EventFilters.Add(SQelGuiEventFilterEntry{filter, id, false});
    return id;
}

STooltipData& CQelGuiWidget::GetOrCreateTooltipData()
{
    if (STooltipData* data = FindExtraValue<STooltipData>(m_ExtraValues))
        return *data;
    STooltipData data;
    data.m_Callback = CQelPtr<CQelGuiTooltipCallback>(new CQelGuiTooltipCallback);
    return *SetExtraValue<STooltipData>(m_ExtraValues, std::move(data));
}

void CQelGuiWidget::SetTooltipParentAnchor(int32_t anchor)
{
    STooltipData& data = GetOrCreateTooltipData();
    if (data.m_ParentAnchor != anchor)
        data.m_ParentAnchor = anchor;
}

void CQelGuiWidget::SetTooltipWidgetAnchor(int32_t anchor)
{
    STooltipData& data = GetOrCreateTooltipData();
    if (data.m_WidgetAnchor != anchor)
        data.m_WidgetAnchor = anchor;
}

void CQelGuiWidget::SetTooltipHorizontalBehavior(int32_t behavior)
{
    STooltipData& data = GetOrCreateTooltipData();
    if (data.m_HorizontalBehavior != behavior)
        data.m_HorizontalBehavior = behavior;
}

void CQelGuiWidget::SetTooltipVerticalBehavior(int32_t behavior)
{
    STooltipData& data = GetOrCreateTooltipData();
    if (data.m_VerticalBehavior != behavior)
        data.m_VerticalBehavior = behavior;
}

void CQelGuiWidget::SetTooltipOffset(const CVector2f& offset)
{
    STooltipData& data = GetOrCreateTooltipData();
    if (!(data.m_Offset == offset))
        data.m_Offset = offset;
}

void CQelGuiWidget::SetTooltipText(const std::string& text)
{
    if (!m_TooltipTexts)
        m_TooltipTexts = CQelPtr<CQelGuiTooltipText>(new CQelGuiTooltipText);
    if (m_TooltipTexts->m_Tooltip != text)
        m_TooltipTexts->m_Tooltip = text;
}

void CQelGuiWidget::SetDelayedTooltipText(const std::string& text)
{
    if (!m_TooltipTexts)
        m_TooltipTexts = CQelPtr<CQelGuiTooltipText>(new CQelGuiTooltipText);
    if (m_TooltipTexts->m_DelayedTooltip != text)
        m_TooltipTexts->m_DelayedTooltip = text;
}

void CQelGuiWidget::AddDragDropProxy(CQelGuiDragDropProxy* proxy)
{
    if (proxy)
        m_DragDropProxies.Add(CQelPtr<CQelGuiDragDropProxy>(proxy));
}

void CQelGuiWidget::AddBackground(CQelGuiGfxTypeBackground* background)
{
    if (background)
        m_Backgrounds.Add(CQelPtr<CQelGuiGfxTypeBackground>(background));
}

void CQelGuiWidget::SetShortcut(const std::string& name)
{
    const uint32_t handle = m_Context->GetShortcutManager().AddWidgetShortcut(this, name);
    if (!m_ShortcutName.empty())
        return;
    m_ShortcutName = name;
    m_ShortcutHandle = handle;
}

std::string CQelGuiWidget::GetShortcutText() const
{
    if (m_ShortcutHandle == 0)
        return std::string();
    std::string keyText;
    std::string modifiersText;
    m_Context->GetShortcutManager().GetHandleShortcutText(m_ShortcutHandle, keyText, modifiersText);
    return modifiersText.empty() ? keyText : modifiersText + keyText;
}

std::string CQelGuiWidget::GetShortcutTextInParentheses() const
{
    const std::string text = GetShortcutText();
    return text.empty() ? text : "(" + text + ")";
}

// Widget states -------------------------------------------------------------------------------------------------

bool CQelGuiWidget::SwitchWidgetStateAnimation(EQelGuiWidgetStateKind from, EQelGuiWidgetStateKind to)
{
    const int32_t target = FindWidgetState(this, to);
    if (target < 0)
        return false;
    const float progress = StopWidgetState(FindWidgetState(this, from));
    StartWidgetState(target, progress);
    return true;
}

bool CQelGuiWidget::QueueStatePlay(EQelGuiWidgetStateKind kind)
{
    const int32_t index = FindWidgetState(this, kind);
    if (index < 0)
        return false;
    QueueWidgetState(index);
    return true;
}

float CQelGuiWidget::InterruptState(EQelGuiWidgetStateKind kind)
{
    return StopWidgetState(FindWidgetState(this, kind));
}

bool CQelGuiWidget::PlayStateByName(const std::string& name)
{
    return StartWidgetState(FindWidgetStateByName(this, name), 1.0f);
}

float CQelGuiWidget::InterruptStateByName(const std::string& name)
{
    return StopWidgetState(FindWidgetStateByName(this, name));
}

bool CQelGuiWidget::SwitchWidgetStateAnimationByName(const std::string& from, const std::string& to)
{
    const int32_t target = FindWidgetStateByName(this, to);
    if (target < 0)
        return false;
    StartWidgetState(target, StopWidgetState(FindWidgetStateByName(this, from)));
    return true;
}

#include "qel_gui_filter_helpers.h"

#include "qel_gui_context.h"
#include "qel_gui_drawer.h"
#include "qel_gui_widget.h"

#include <algorithm>

namespace
{
using TPositionWrapper = CQelGuiWidgetEventFilterWrapper<CQelGuiPositionPercentEventFilterHelper>;
using TSizeWrapper = CQelGuiWidgetEventFilterWrapper<CQelGuiSizePercentEventFilterHelper>;
using TResizeParentWrapper = CQelGuiWidgetEventFilterWrapper<CQelGuiWidgetResizeParentEventFilterHelper>;
using TAttachWrapper = CQelGuiWidgetEventFilterWrapper<CQelGuiAttachToWidgetEventFilterHelper>;
using TSignalWrapper = CQelGuiWidgetEventFilterWrapper<CQelGuiSignalEventFilterHelper>;

CVector2f Scaled(const CVector2f& value, float scale)
{
    return {value.x * scale, value.y * scale};
}

CVector2f ComputePercent(const CQelGuiWidget* widget, const CQelGuiPercentValue<2, float>& value)
{
    const CVector2f parentSize = widget->GetParentSize();
    return {value.m_Percent[0] ? value.m_Values[0] * parentSize.x : value.m_Values[0],
            value.m_Percent[1] ? value.m_Values[1] * parentSize.y : value.m_Values[1]};
}

void StopWatchingTargetVisibility(CQelGuiWidget* widget, QelGui::SAttachToWidget& settings)
{
    if (settings.m_Target)
        settings.m_Target->GetVisibilityCallbacks().RemoveByKey(widget);
}

void WatchAttachTargetDisappear(CQelGuiWidget* widget, const std::string& id)
{
    CQelGuiContext* context = widget->GetContext();
    context->UnwatchWidgetIdDisappear(id, widget);
    context->WatchWidgetIdDisappear(id, widget, [widget](CQelGuiWidget*) { OnAttachTargetUnregistered(widget); });
}
}  // namespace

// Helper bases --------------------------------------------------------------------------------------------------

CQelGuiWidgetEventFilterHelper::CQelGuiWidgetEventFilterHelper(CQelGuiWidget* widget) : m_Widget(widget)
{
    if (!widget)
        return;
    m_FilterId = widget->AddEventFilter(this);
    widget->GetDestroyCallbacks().Add(this, [this](CQelGuiWidget*) { Detach(); });
}

CQelGuiWidgetEventFilterHelper::~CQelGuiWidgetEventFilterHelper()
{
    DetachWidget();
}

void CQelGuiWidgetEventFilterHelper::Detach()
{
    DetachWidget();
}

void CQelGuiWidgetEventFilterHelper::DetachWidget()
{
    if (!m_Widget)
        return;
    m_Widget->GetDestroyCallbacks().RemoveByKey(this);
    m_Widget->GetContext()->RemoveEventFilter(m_Widget, this, static_cast<int64_t>(m_FilterId));
    m_Widget = nullptr;
}

CQelGuiWidgetAndParentEventFilterHelper::CQelGuiWidgetAndParentEventFilterHelper(CQelGuiWidget* widget)
    : CQelGuiWidgetEventFilterHelper(widget)
{
    if (widget && widget->GetParent())
    {
        m_Parent = widget->GetParent();
        m_ParentFilterId = m_Parent->AddEventFilter(this);
    }
}

CQelGuiWidgetAndParentEventFilterHelper::~CQelGuiWidgetAndParentEventFilterHelper()
{
    DetachParent();
}

void CQelGuiWidgetAndParentEventFilterHelper::Detach()
{
    DetachParent();
    DetachWidget();
}

void CQelGuiWidgetAndParentEventFilterHelper::DetachParent()
{
    if (!m_Parent)
        return;
    m_Parent->GetContext()->RemoveEventFilter(m_Parent, this, static_cast<int64_t>(m_ParentFilterId));
    m_Parent = nullptr;
}

bool CQelGuiWidgetAndParentEventFilterHelper::FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t)
{
    if (widget == m_Widget && event.GetKind() == EQelGuiEventKind::SetParent)
    {
        const CQelPtr<CQelGuiWidgetEventFilterHelper> keep(this);
        OnParentChanged(static_cast<CQelGuiSetParentEvent&>(event));
    }
    return false;
}

void CQelGuiWidgetAndParentEventFilterHelper::OnParentChanged(CQelGuiSetParentEvent& event)
{
    DetachParent();
    if (event.m_NewParent)
    {
        m_Parent = event.m_NewParent;
        m_ParentFilterId = m_Parent->AddEventFilter(this);
    }
}

// Percent geometry ----------------------------------------------------------------------------------------------

bool CQelGuiWidgetPercentEventFilterHelper::FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t)
{
    // Reapplying may end the helper: it stays alive until it returns.
    const CQelPtr<CQelGuiWidgetEventFilterHelper> keep(this);
    if (widget == m_Parent && widget != m_Widget && event.GetKind() == EQelGuiEventKind::Resize)
        Reapply();
    else if (widget == m_Widget && event.GetKind() == EQelGuiEventKind::SetParent)
        OnParentChanged(static_cast<CQelGuiSetParentEvent&>(event));
    return false;
}

void CQelGuiWidgetPercentEventFilterHelper::OnParentChanged(CQelGuiSetParentEvent& event)
{
    CQelGuiWidgetAndParentEventFilterHelper::OnParentChanged(event);
    Reapply();
}

void CQelGuiPositionPercentEventFilterHelper::Reapply()
{
    if (!m_Widget)
        return;
    if (const SQelGuiPositionPercentType* value =
            FindExtraValue<SQelGuiPositionPercentType>(m_Widget->GetExtraValues()))
        SetPercentPosition(m_Widget, *value);
}

void CQelGuiSizePercentEventFilterHelper::Reapply()
{
    if (!m_Widget)
        return;
    if (const SQelGuiSizePercentType* value = FindExtraValue<SQelGuiSizePercentType>(m_Widget->GetExtraValues()))
        SetPercentSize(m_Widget, *value);
}

void SetPercentPosition(CQelGuiWidget* widget, const CQelGuiPercentValue<2, float>& value)
{
    if (!value.m_Percent[0] && !value.m_Percent[1])
    {
        widget->SetAnchoredPosition({value.m_Values[0], value.m_Values[1]}, widget->GetWidgetAnchor(), true);
        return;
    }
    // A copy: the value may be the stored one, which is replaced below.
    const SQelGuiPositionPercentType stored{value};
    const CVector2f point = ComputePercent(widget, stored);
    if (!widget->HasPercentPosition() && widget->GetParent())
    {
        SetExtraValue<TPositionWrapper>(widget->GetExtraValues(),
                                        TPositionWrapper{CQelPtr<CQelGuiPositionPercentEventFilterHelper>(
                                            new CQelGuiPositionPercentEventFilterHelper(widget))});
        widget->SetPercentPositionFlag(true);
    }
    SetExtraValue<SQelGuiPositionPercentType>(widget->GetExtraValues(), stored);
    widget->SetAnchoredPosition(point, widget->GetWidgetAnchor(), false);
}

void SetPercentSize(CQelGuiWidget* widget, const CQelGuiPercentValue<2, float>& value)
{
    const SQelGuiSizePercentType stored{value};
    const bool anyPercent = value.m_Percent[0] || value.m_Percent[1];
    const CVector2f size = ComputePercent(widget, stored);
    if (anyPercent)
    {
        if (!widget->HasPercentSize() && widget->GetParent())
        {
            SetExtraValue<TSizeWrapper>(widget->GetExtraValues(),
                                        TSizeWrapper{CQelPtr<CQelGuiSizePercentEventFilterHelper>(
                                            new CQelGuiSizePercentEventFilterHelper(widget))});
            widget->SetPercentSizeFlag(true);
        }
        SetExtraValue<SQelGuiSizePercentType>(widget->GetExtraValues(), stored);
    }
    widget->Resize(size, widget->GetWidgetAnchor(), !anyPercent, true);
}

void RemovePercentPositionHelper(CQelGuiWidget* widget)
{
    RemoveExtraValue<TPositionWrapper>(widget->GetExtraValues());
    RemoveExtraValue<SQelGuiPositionPercentType>(widget->GetExtraValues());
}

void RemovePercentSizeHelper(CQelGuiWidget* widget)
{
    RemoveExtraValue<TSizeWrapper>(widget->GetExtraValues());
    RemoveExtraValue<SQelGuiSizePercentType>(widget->GetExtraValues());
}

// Resize parent -------------------------------------------------------------------------------------------------

bool CQelGuiWidgetResizeParentEventFilterHelper::FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t)
{
    const CQelPtr<CQelGuiWidgetEventFilterHelper> keep(this);
    if (event.GetKind() == EQelGuiEventKind::Resize && m_Widget && (widget == m_Widget || widget == m_Parent))
    {
        CQelGuiWidget* parent = m_Widget->GetParent();
        if (parent)
        {
            const int32_t anchor =
                widget == parent ? static_cast<CQelGuiResizeEvent&>(event).m_Anchor : parent->GetWidgetAnchor();
            parent->Resize(m_Widget->GetSize(), anchor, true, true);
        }
    }
    else if (widget == m_Widget && event.GetKind() == EQelGuiEventKind::SetParent)
    {
        OnParentChanged(static_cast<CQelGuiSetParentEvent&>(event));
    }
    return false;
}

void CQelGuiWidgetResizeParentEventFilterHelper::OnParentChanged(CQelGuiSetParentEvent& event)
{
    CQelGuiWidgetAndParentEventFilterHelper::OnParentChanged(event);
    if (m_Widget && m_Parent)
        m_Parent->Resize(m_Widget->GetSize(), m_Parent->GetWidgetAnchor(), true, true);
}

void SetResizeParent(CQelGuiWidget* widget, bool resizeParent)
{
    if (!resizeParent)
    {
        RemoveExtraValue<TResizeParentWrapper>(widget->GetExtraValues());
        return;
    }
    CQelPtr<CQelGuiWidgetResizeParentEventFilterHelper> helper(new CQelGuiWidgetResizeParentEventFilterHelper(widget));
    if (CQelGuiWidget* parent = widget->GetParent())
        parent->Resize(widget->GetSize(), parent->GetWidgetAnchor(), true, true);
    SetExtraValue<TResizeParentWrapper>(widget->GetExtraValues(), TResizeParentWrapper{helper});
}

// Attach to widget ----------------------------------------------------------------------------------------------

CQelGuiAttachToWidgetEventFilterHelper::CQelGuiAttachToWidgetEventFilterHelper(CQelGuiWidget* target,
                                                                               CQelGuiWidget* attached)
    : CQelGuiWidgetEventFilterHelper(target), m_Attached(attached)
{
}

bool CQelGuiAttachToWidgetEventFilterHelper::FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t)
{
    if (widget != m_Widget || m_Attached->IsDestroyed())
        return false;
    const CQelPtr<CQelGuiWidgetEventFilterHelper> keep(this);
    switch (event.GetKind())
    {
    case EQelGuiEventKind::StackChanged:
        RestackByAttach(m_Attached, static_cast<CQelGuiStackChangedEvent&>(event).m_NewIndex);
        break;
    case EQelGuiEventKind::Move:
    case EQelGuiEventKind::Resize:
    case EQelGuiEventKind::ParentMoved: PositionAttached(m_Attached); break;
    default: break;
    }
    return false;
}

void SetAttachTo(CQelGuiWidget* widget, const QelGui::SAttachToWidget& settings)
{
    CQelGuiContext* context = widget->GetContext();
    // Pointers into the extra values last only until the next value is added or removed.
    if (QelGui::SAttachToWidget* existing = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues()))
    {
        if (existing->m_TargetId == settings.m_TargetId && existing->m_Target == settings.m_Target)
            return;
        if (!existing->m_TargetId.empty())
        {
            context->UnwatchWidgetIdAppear(existing->m_TargetId, widget);
            context->UnwatchWidgetIdDisappear(existing->m_TargetId, widget);
        }
        StopWatchingTargetVisibility(widget, *existing);
        // The old target's helper would go on placing the widget after its settings changed.
        RemoveExtraValue<TAttachWrapper>(widget->GetExtraValues());
    }
    SetExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues(), settings);
    const std::string id = settings.m_TargetId;
    if (id.empty())
        return;
    context->WatchWidgetIdDisappear(id, widget, [widget](CQelGuiWidget*) { OnAttachTargetUnregistered(widget); });
    context->WatchWidgetIdAppear(id, widget,
                                 [widget](CQelGuiWidget* target) { OnAttachTargetRegistered(widget, target); });
}

void OnAttachTargetRegistered(CQelGuiWidget* widget, CQelGuiWidget* target)
{
    QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues());
    if (!settings || settings->m_Target == target)
        return;
    // The earlier target keeps no callback that names this widget: it may outlive it.
    StopWatchingTargetVisibility(widget, *settings);
    settings->m_Target = target;
    if (!target)
        return;
    const std::string id = settings->m_TargetId;
    if (settings->m_InheritVisibility != 0)
    {
        target->GetVisibilityCallbacks().Add(
            widget, [widget](CQelGuiWidget* changed) { OnAttachTargetVisibilityChanged(widget, changed); });
    }
    SetExtraValue<TAttachWrapper>(widget->GetExtraValues(),
                                  TAttachWrapper{CQelPtr<CQelGuiAttachToWidgetEventFilterHelper>(
                                      new CQelGuiAttachToWidgetEventFilterHelper(target, widget))});
    // A disappear watch is used up when it fires; a target that registers again must be watched again.
    WatchAttachTargetDisappear(widget, id);
    PositionAttached(widget);
    const bool sibling = widget->GetParent() && target->GetParent() == widget->GetParent();
    RestackByAttach(widget, sibling ? target->IndexInParent() : -1);
}

void OnAttachTargetUnregistered(CQelGuiWidget* widget)
{
    QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues());
    if (!settings || !settings->m_Target)
        return;
    StopWatchingTargetVisibility(widget, *settings);
    settings->m_Target = nullptr;
    RemoveExtraValue<TAttachWrapper>(widget->GetExtraValues());
}

void PositionAttached(CQelGuiWidget* widget)
{
    const QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues());
    if (!settings || !settings->m_Target)
        return;
    const CQelGuiWidget* target = settings->m_Target;
    const float targetScale = target->GetEffectiveScale();
    const float widgetScale = widget->GetEffectiveScale();
    const CVector2f offsetPoint = target->MapToScreen(widget->GetRequestedPosition());
    const CVector2f scaledSize = Scaled(widget->GetSize(), widgetScale);
    const auto topLeftFor = [&](int32_t ownAnchor, int32_t targetAnchor) {
        const CVector2f anchorPoint =
            offsetPoint + Scaled(GetAnchorOffset(targetAnchor, target->GetSize()), targetScale);
        return anchorPoint - Scaled(GetAnchorOffset(ownAnchor, widget->GetSize()), widgetScale);
    };
    int32_t ownAnchor = settings->m_WidgetAnchor;
    int32_t targetAnchor = settings->m_ParentAnchor;
    const CVector2f correction = ComputeOnScreenCorrection(settings->m_HorizontalBehavior, settings->m_VerticalBehavior,
                                                           topLeftFor(ownAnchor, targetAnchor), scaledSize, ownAnchor,
                                                           targetAnchor, widget->GetContext()->GetScreenSize());
    const CVector2f screen = topLeftFor(ownAnchor, targetAnchor) + correction;
    const CQelGuiWidget* parent = widget->GetParent();
    widget->StorePosition(parent ? parent->MapFromScreen(screen) : screen);
}

void RestackByAttach(CQelGuiWidget* widget, int32_t targetIndex)
{
    const QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues());
    if (targetIndex < 0 || !settings || settings->m_StackMode == QelGui::EStackMode::None)
        return;
    switch (settings->m_StackMode)
    {
    case QelGui::EStackMode::Top: widget->BringToFront(); return;
    case QelGui::EStackMode::Bottom: widget->SendToBack(); return;
    default: break;
    }
    // Front and behind place the widget next to its target, which must be a sibling.
    CQelGuiWidget* target = settings->m_Target;
    CQelGuiWidget* parent = widget->GetParent();
    if (!target || !parent || target->GetParent() != parent)
        return;
    if (settings->m_StackMode == QelGui::EStackMode::Behind)
    {
        widget->StackBehind(target);
        return;
    }
    const CQelArray<CQelGuiWidget*>& siblings = parent->GetChildren();
    const int32_t index = target->IndexInParent();
    if (index + 1 >= siblings.GetSize())
        widget->BringToFront();
    else if (siblings[index + 1] != widget)
        widget->StackBehind(siblings[index + 1]);
}

void OnAttachTargetVisibilityChanged(CQelGuiWidget* widget, CQelGuiWidget* target)
{
    const QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues());
    if (!settings)
        return;
    if (target->IsVisible() && (settings->m_InheritVisibility & QelGui::INHERIT_VISIBILITY_SHOW))
        widget->Show();
    else if (target->IsHidden() && (settings->m_InheritVisibility & QelGui::INHERIT_VISIBILITY_HIDE))
        widget->Hide();
}

// Signals -------------------------------------------------------------------------------------------------------

bool CQelGuiSignalEventFilterHelper::FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t)
{
    if (widget != m_Widget)
        return false;
    const CQelPtr<CQelGuiWidgetEventFilterHelper> keep(this);
    // A copy: delivery may destroy a target, which removes its entries.
    const CQelArray<SSignal> signals = m_Signals;
    for (const SSignal& signal : signals)
    {
        if (signal.m_Kind == event.GetKind() && signal.m_Target && !signal.m_Target->IsDestroyed())
            widget->GetContext()->SendEvent(signal.m_Target, event);
    }
    return false;
}

void AddEventSignal(CQelGuiWidget* widget, const std::string& targetId, EQelGuiEventKind kind)
{
    TSignalWrapper* wrapper = FindExtraValue<TSignalWrapper>(widget->GetExtraValues());
    if (!wrapper)
    {
        wrapper = SetExtraValue<TSignalWrapper>(
            widget->GetExtraValues(),
            TSignalWrapper{CQelPtr<CQelGuiSignalEventFilterHelper>(new CQelGuiSignalEventFilterHelper(widget))});
    }
    wrapper->m_Helper->m_Signals.Add({targetId, nullptr, kind});
    CQelGuiContext* context = widget->GetContext();
    context->UnwatchWidgetIdDisappear(targetId, widget);
    context->WatchWidgetIdDisappear(
        targetId, widget, [widget, targetId](CQelGuiWidget*) { OnSignalTargetUnregistered(widget, targetId); });
    context->UnwatchWidgetIdAppear(targetId, widget);
    context->WatchWidgetIdAppear(targetId, widget, [widget, targetId](CQelGuiWidget* target) {
        OnSignalTargetRegistered(widget, targetId, target);
    });
}

void OnSignalTargetRegistered(CQelGuiWidget* widget, const std::string& targetId, CQelGuiWidget* target)
{
    TSignalWrapper* wrapper = FindExtraValue<TSignalWrapper>(widget->GetExtraValues());
    if (!wrapper)
        return;
    for (CQelGuiSignalEventFilterHelper::SSignal& signal : wrapper->m_Helper->m_Signals)
    {
        if (signal.m_TargetId == targetId)
            signal.m_Target = target;
    }
}

void OnSignalTargetUnregistered(CQelGuiWidget* widget, const std::string& targetId)
{
    if (TSignalWrapper* wrapper = FindExtraValue<TSignalWrapper>(widget->GetExtraValues()))
    {
        CQelArray<CQelGuiSignalEventFilterHelper::SSignal>& signals = wrapper->m_Helper->m_Signals;
        for (int32_t index = signals.GetSize() - 1; index >= 0; --index)
        {
            if (signals[index].m_TargetId != targetId)
                continue;
            const int32_t last = signals.GetSize() - 1;
            if (index != last)
                signals[index] = signals[last];
            signals.EraseAt(last);
        }
    }
    CQelGuiContext* context = widget->GetContext();
    context->UnwatchWidgetIdAppear(targetId, widget);
    context->UnwatchWidgetIdDisappear(targetId, widget);
}

void ReleaseWidgetIdWatches(CQelGuiWidget* widget)
{
    CQelGuiContext* context = widget->GetContext();
    if (QelGui::SAttachToWidget* settings = FindExtraValue<QelGui::SAttachToWidget>(widget->GetExtraValues()))
    {
        if (!settings->m_TargetId.empty())
        {
            context->UnwatchWidgetIdAppear(settings->m_TargetId, widget);
            context->UnwatchWidgetIdDisappear(settings->m_TargetId, widget);
        }
        StopWatchingTargetVisibility(widget, *settings);
    }
    if (TSignalWrapper* wrapper = FindExtraValue<TSignalWrapper>(widget->GetExtraValues()))
    {
        for (const CQelGuiSignalEventFilterHelper::SSignal& signal : wrapper->m_Helper->m_Signals)
        {
            context->UnwatchWidgetIdAppear(signal.m_TargetId, widget);
            context->UnwatchWidgetIdDisappear(signal.m_TargetId, widget);
        }
    }
}

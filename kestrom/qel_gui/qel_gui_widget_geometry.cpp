// Widget geometry: anchors, positions, sizes and their limits, layout hints, scale, mapping to and from the
// screen, and hit testing.
#include "qel_gui_context.h"
#include "qel_gui_filter_helpers.h"
#include "qel_gui_widget.h"

#include <algorithm>
#include <cmath>

namespace
{
CVector2f Scaled(const CVector2f& size, float scale)
{
    return {size.x * scale, size.y * scale};
}

SRectf Intersect(const SRectf& a, const SRectf& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width);
    const float bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}
}  // namespace

CVector2f CQelGuiWidget::GetParentSize() const
{
    return m_Parent ? m_Parent->m_Size : CVector2f{};
}

CVector2f CQelGuiWidget::ApplyAnchors(const CVector2f& position, const CVector2f& parentSize, const CVector2f& ownSize,
                                      int32_t widgetAnchor) const
{
    return position + GetAnchorOffset(m_ParentAnchor, parentSize) - GetAnchorOffset(widgetAnchor, ownSize);
}

CVector2f CQelGuiWidget::RemoveAnchors(const CVector2f& point, const CVector2f& parentSize, const CVector2f& ownSize,
                                       int32_t widgetAnchor) const
{
    return point - GetAnchorOffset(m_ParentAnchor, parentSize) + GetAnchorOffset(widgetAnchor, ownSize);
}

void CQelGuiWidget::SetPosition(const CVector2f& position)
{
    if (position == m_Position)
        return;
    const CVector2f old = m_Position;
    m_Position = position;
    m_RequestedPosition = position;
    CQelGuiMoveEvent moved(EQelGuiEventKind::Move, position, old);
    SendThroughContext(moved);
    // The subtree hears that it moved on screen.
    CQelGuiMoveEvent parentMoved(EQelGuiEventKind::ParentMoved, position, old);
    OnParentMoved(parentMoved);
}

void CQelGuiWidget::SetAnchoredPosition(const CVector2f& position, int32_t widgetAnchor, bool dropPercent)
{
    SetPosition(ApplyAnchors(position, GetParentSize(), m_Size, widgetAnchor));
    if (dropPercent)
        DropPercentPosition();
}

CVector2f CQelGuiWidget::GetAnchorRelativePosition() const
{
    return RemoveAnchors(m_Position, GetParentSize(), m_Size, m_WidgetAnchor);
}

void CQelGuiWidget::ReanchorInParent(const CVector2f& anchorRelative, int32_t widgetAnchor, bool dropPercent)
{
    const CVector2f position = ApplyAnchors(anchorRelative, GetParentSize(), m_Size, widgetAnchor);
    if (!(position == m_Position))
    {
        m_Position = position;
        m_RequestedPosition = position;
    }
    if (dropPercent)
        DropPercentPosition();
}

void CQelGuiWidget::Resize(const CVector2f& size, int32_t widgetAnchor, bool dropPercent, bool setHint)
{
    const CVector2f minimum = GetMinimumSize();
    const CVector2f maximum = GetMaximumSize();
    // The minimum wins over a smaller maximum.
    const CVector2f clamped{size.x < minimum.x ? minimum.x : std::min(size.x, maximum.x),
                            size.y < minimum.y ? minimum.y : std::min(size.y, maximum.y)};
    if (!(clamped == m_Size))
    {
        const CVector2f old = m_Size;
        const CVector2f anchorRelative = RemoveAnchors(m_Position, GetParentSize(), old, widgetAnchor);
        m_Size = clamped;
        CQelGuiResizeEvent event(clamped, old, widgetAnchor);
        if (widgetAnchor != QelGui::ANCHOR_TOP_LEFT)
        {
            SetPosition(ApplyAnchors(anchorRelative, GetParentSize(), clamped, widgetAnchor));
            DropPercentPosition();
        }
        for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        {
            CQelGuiWidget* child = m_Children[index];
            if (child->m_ParentAnchor == QelGui::ANCHOR_TOP_LEFT)
                continue;
            const CVector2f childRelative =
                child->RemoveAnchors(child->m_Position, old, child->m_Size, child->m_WidgetAnchor);
            // Percent positioning survives: its helper computes the position again on this resize event.
            child->ReanchorInParent(childRelative, child->m_WidgetAnchor, false);
        }
        SendThroughContext(event);
        if (setHint)
            SetSizeHint(clamped);
    }
    if (dropPercent)
        DropPercentSize();
}

void CQelGuiWidget::SendLayoutHintsChanged()
{
    CQelGuiEvent event(EQelGuiEventKind::LayoutHintsChanged);
    SendThroughContext(event);
}

void CQelGuiWidget::SetSizeHint(const CVector2f& size)
{
    if (size == m_SizeHint)
        return;
    m_SizeHint = size;
    SendLayoutHintsChanged();
}

void CQelGuiWidget::SetMinimumSize(const CVector2f& size)
{
    const CVector2f minimum{size.x > 0.0f ? size.x : 0.0f, size.y > 0.0f ? size.y : 0.0f};
    if (minimum == m_MinimumSize)
        return;
    m_MinimumSize = minimum;
    SendLayoutHintsChanged();
    if (m_Size.x < minimum.x || m_Size.y < minimum.y)
        Resize({std::max(m_Size.x, minimum.x), std::max(m_Size.y, minimum.y)}, m_WidgetAnchor, false, false);
}

void CQelGuiWidget::SetMaximumSize(const CVector2f& size)
{
    const CVector2f maximum{size.x < 0.0f ? QelGui::UNLIMITED_SIZE : size.x,
                            size.y < 0.0f ? QelGui::UNLIMITED_SIZE : size.y};
    if (maximum == m_MaximumSize)
        return;
    m_MaximumSize = maximum;
    SendLayoutHintsChanged();
    if (m_Size.x > maximum.x || m_Size.y > maximum.y)
        Resize({std::min(m_Size.x, maximum.x), std::min(m_Size.y, maximum.y)}, m_WidgetAnchor, false, false);
}

void CQelGuiWidget::SetLayoutPolicyHorizontal(int32_t policy)
{
    if (policy == m_LayoutPolicy[0])
        return;
    m_LayoutPolicy[0] = policy;
    SendLayoutHintsChanged();
}

void CQelGuiWidget::SetLayoutPolicyVertical(int32_t policy)
{
    if (policy == m_LayoutPolicy[1])
        return;
    m_LayoutPolicy[1] = policy;
    SendLayoutHintsChanged();
}

void CQelGuiWidget::SetLayoutStretchFactorHorizontal(int32_t factor)
{
    const int32_t horizontal = factor < 1 ? 0 : factor;
    const int32_t vertical = m_StretchFactor[1] < 1 ? 0 : m_StretchFactor[1];
    const bool changed = horizontal != m_StretchFactor[0] || vertical != m_StretchFactor[1];
    m_StretchFactor[0] = horizontal;
    m_StretchFactor[1] = vertical;
    if (changed)
        SendLayoutHintsChanged();
}

void CQelGuiWidget::SetLayoutStretchFactorVertical(int32_t factor)
{
    const int32_t horizontal = m_StretchFactor[0] < 1 ? 0 : m_StretchFactor[0];
    const int32_t vertical = factor < 1 ? 0 : factor;
    const bool changed = horizontal != m_StretchFactor[0] || vertical != m_StretchFactor[1];
    m_StretchFactor[0] = horizontal;
    m_StretchFactor[1] = vertical;
    if (changed)
        SendLayoutHintsChanged();
}

void CQelGuiWidget::SetParentAnchor(int32_t anchor)
{
    if (anchor == m_ParentAnchor)
        return;
    const CVector2f anchorRelative = GetAnchorRelativePosition();
    m_ParentAnchor = anchor;
    SetPosition(ApplyAnchors(anchorRelative, GetParentSize(), m_Size, m_WidgetAnchor));
    DropPercentPosition();
}

void CQelGuiWidget::SetWidgetAnchor(int32_t anchor)
{
    if (anchor == m_WidgetAnchor)
        return;
    const CVector2f anchorRelative = GetAnchorRelativePosition();
    m_WidgetAnchor = anchor;
    SetPosition(ApplyAnchors(anchorRelative, GetParentSize(), m_Size, m_WidgetAnchor));
    DropPercentPosition();
}

void CQelGuiWidget::SetScale(float scale)
{
    if (scale == m_Scale)
        return;
    m_Scale = scale;
    OnScaleChanged();
    const float effective = GetEffectiveScale();
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
    {
        CQelGuiWidget* child = m_Children[index];
        if (child->m_InheritedScale != effective)
            child->SetInheritedScale(effective);
    }
}

void CQelGuiWidget::SetInheritedScale(float scale)
{
    if (scale == m_InheritedScale)
        return;
    m_InheritedScale = scale;
    OnScaleChanged();
    const float effective = GetEffectiveScale();
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        m_Children[index]->SetInheritedScale(effective);
}

CVector2f CQelGuiWidget::GetVisualOrigin() const
{
    if (m_ParentAnchor == QelGui::ANCHOR_TOP_LEFT && m_WidgetAnchor == QelGui::ANCHOR_TOP_LEFT)
        return m_Position;
    const CVector2f parentSize = GetParentSize();
    const CVector2f anchorRelative = RemoveAnchors(m_Position, parentSize, m_Size, m_WidgetAnchor);
    return ApplyAnchors(anchorRelative, parentSize, Scaled(m_Size, m_Scale), m_WidgetAnchor);
}

CVector2f CQelGuiWidget::MapToParent(const CVector2f& point) const
{
    return GetVisualOrigin() + point * m_Scale;
}

CVector2f CQelGuiWidget::MapToScreen(const CVector2f& point) const
{
    CVector2f mapped = point;
    for (const CQelGuiWidget* widget = this; widget; widget = widget->m_Parent)
        mapped = widget->MapToParent(mapped);
    return mapped;
}

CVector2f CQelGuiWidget::MapFromScreen(const CVector2f& point) const
{
    const CVector2f origin = MapToScreen({});
    const float scale = GetEffectiveScale();
    const CVector2f local = point - origin;
    return scale != 0.0f ? CVector2f{local.x / scale, local.y / scale} : CVector2f{};
}

CVector2f CQelGuiWidget::MapFromScreenToParent(const CVector2f& point) const
{
    return MapToParent(MapFromScreen(point));
}

SRectf CQelGuiWidget::MapRectToScreen(const SRectf& rect) const
{
    const CVector2f corner = MapToScreen({rect.x, rect.y});
    const float scale = GetEffectiveScale();
    return {corner.x, corner.y, rect.width * scale, rect.height * scale};
}

SRectf CQelGuiWidget::MapRectFromScreen(const SRectf& rect) const
{
    const CVector2f corner = MapFromScreen({rect.x, rect.y});
    const float scale = GetEffectiveScale();
    if (scale == 0.0f)
        return {corner.x, corner.y, 0.0f, 0.0f};
    return {corner.x, corner.y, rect.width / scale, rect.height / scale};
}

SRectf CQelGuiWidget::GetScreenRect() const
{
    return MapRectToScreen({0.0f, 0.0f, m_Size.x, m_Size.y});
}

SRectf CQelGuiWidget::GetScissorRect() const
{
    const CVector2f& screen = m_Context->GetScreenSize();
    SRectf rect{0.0f, 0.0f, screen.x, screen.y};
    for (const CQelGuiWidget* widget = this; widget; widget = widget->m_Parent)
    {
        if (widget == this || widget->IsScissor())
            rect = Intersect(rect, widget->GetScreenRect());
        // Nothing above an overlay clips its subtree.
        if (widget->IsOverlay())
            break;
    }
    return rect;
}

void CQelGuiWidget::DropPercentPosition()
{
    if (!HasPercentPosition())
        return;
    RemovePercentPositionHelper(this);
    SetBehaviorFlag(BEHAVIOR_PERCENT_POSITION, false);
}

void CQelGuiWidget::DropPercentSize()
{
    if (!HasPercentSize())
        return;
    RemovePercentSizeHelper(this);
    SetBehaviorFlag(BEHAVIOR_PERCENT_SIZE, false);
}

// Hit testing ---------------------------------------------------------------------------------------------------

CQelGuiWidget* CQelGuiWidget::FindWidgetAt(const CVector2f& point, bool includeTransparent, bool searchOutside)
{
    if (IsHidden())
        return nullptr;
    const bool inside = ContainsPoint(point);
    if (!inside && !m_AllowOutside && !searchOutside)
        return nullptr;
    for (int32_t index = m_Children.GetSize() - 1; index >= 0; --index)
    {
        CQelGuiWidget* child = m_Children[index];
        const CVector2f origin = child->GetVisualOrigin();
        const float scale = child->m_Scale;
        if (scale == 0.0f)
            continue;
        const CVector2f local{(point.x - origin.x) / scale, (point.y - origin.y) / scale};
        if (CQelGuiWidget* hit = child->FindWidgetAt(local, includeTransparent, searchOutside))
            return hit;
    }
    if (inside && (!IsTransparent() || includeTransparent))
        return this;
    return nullptr;
}

void CQelGuiWidget::CollectWidgetsAt(CQelArray<CQelGuiWidget*>& widgets, const CVector2f& point,
                                     bool includeTransparent, bool searchOutside)
{
    if (IsHidden())
        return;
    const bool inside = ContainsPoint(point);
    if (!inside && !m_AllowOutside && !searchOutside)
        return;
    for (int32_t index = m_Children.GetSize() - 1; index >= 0; --index)
    {
        CQelGuiWidget* child = m_Children[index];
        const float scale = child->m_Scale;
        if (scale == 0.0f)
            continue;
        const CVector2f origin = child->GetVisualOrigin();
        child->CollectWidgetsAt(widgets, {(point.x - origin.x) / scale, (point.y - origin.y) / scale},
                                includeTransparent, searchOutside);
    }
    if (inside && (!IsTransparent() || includeTransparent))
        widgets.Add(this);
}

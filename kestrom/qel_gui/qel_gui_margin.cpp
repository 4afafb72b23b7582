#include "qel_gui_margin.h"

#include "qel_gui_enums.h"
#include "qel_gui_widget.h"

#include <algorithm>

namespace
{
float Shift(int32_t anchor, int32_t nearCode, int32_t farCode, int32_t centreCode, float nearChange, float farChange)
{
    if (anchor == farCode)
        return -farChange;
    if (anchor == centreCode)
        return (nearChange - farChange) * 0.5f;
    return nearChange;
}
}  // namespace

void ShiftChildrenForMargins(const CQelArray<CQelGuiWidget*>& children, const CVector2f& leftTopChange,
                             const CVector2f& rightBottomChange)
{
    for (int32_t index = 0; index < children.GetSize(); ++index)
    {
        CQelGuiWidget* child = children[index];
        const int32_t anchor = child->GetParentAnchor();
        CVector2f position = child->GetAnchorRelativePosition();
        position.x += Shift(anchor & 0x07, QelGui::ANCHOR_LEFT, QelGui::ANCHOR_RIGHT, QelGui::ANCHOR_HCENTER,
                            leftTopChange.x, rightBottomChange.x);
        position.y += Shift(anchor & 0x70, QelGui::ANCHOR_TOP, QelGui::ANCHOR_BOTTOM, QelGui::ANCHOR_VCENTER,
                            leftTopChange.y, rightBottomChange.y);
        child->SetAnchoredPosition(position, child->GetWidgetAnchor(), true);
    }
}

void ClampChildrenToMargins(const CQelArray<CQelGuiWidget*>& children, const CVector2f& widgetSize,
                            const SQelGuiMargins& margins)
{
    if (widgetSize.y == 0.0f)
        return;
    const float availableWidth = widgetSize.x - margins.m_Left - margins.m_Right;
    const float availableHeight = widgetSize.y - margins.m_Top - margins.m_Bottom;
    for (int32_t index = 0; index < children.GetSize(); ++index)
    {
        CQelGuiWidget* child = children[index];
        if (!child->HasPercentSize())
            continue;
        const CVector2f position = child->GetAnchorRelativePosition();
        const CVector2f size = child->GetSize();
        if (position.x + size.x > availableWidth || position.y + size.y > availableHeight)
            child->Resize({std::min(size.x, availableWidth), std::min(size.y, availableHeight)},
                          child->GetWidgetAnchor(), false, true);
    }
}

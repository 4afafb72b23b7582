// Child placement of the margin widget: children keep their place when the margins change, and children sized in
// percent are kept inside the margins.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_vector.h"

class CQelGuiWidget;

// The margins in the order left, right, top, bottom.
struct SQelGuiMargins
{
    float m_Left = 0.0f;
    float m_Right = 0.0f;
    float m_Top = 0.0f;
    float m_Bottom = 0.0f;
};

// After a margin changed: the change of the left and top margins, and of the right and bottom ones (new minus
// old). Left- and top-anchored children move by the first, right- and bottom-anchored ones by the second, and
// centred ones by half the difference, so they stay centred between the margins.
void ShiftChildrenForMargins(const CQelArray<CQelGuiWidget*>& children, const CVector2f& leftTopChange,
                             const CVector2f& rightBottomChange);
// Children sized in percent that overflow the space inside the margins are shrunk to it; nothing while the
// widget's height is 0.
void ClampChildrenToMargins(const CQelArray<CQelGuiWidget*>& children, const CVector2f& widgetSize,
                            const SQelGuiMargins& margins);

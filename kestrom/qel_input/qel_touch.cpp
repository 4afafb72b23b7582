#include "qel_touch.h"

CTouchDevice::~CTouchDevice() = default;

STouchPoint CQelTouchDevice::GetTouchByIndex(int32_t index) const
{
    if (index < 0 || index >= m_Touches.GetSize())
        return STouchPoint{};
    return m_Touches[index];
}

STouchPoint CQelTouchDevice::GetTouchById(int32_t id) const
{
    const int32_t index = FindIndex(id);
    return index < 0 ? STouchPoint{} : m_Touches[index];
}

void CQelTouchDevice::ApplyTouch(int32_t id, int32_t phase, int32_t x, int32_t y)
{
    if (phase == TOUCH_PHASE_DOWN)
    {
        m_Touches.Add(STouchPoint{id, x, y, 0, 0});
        return;
    }
    const int32_t index = FindIndex(id);
    if (index < 0)
        return;
    if (phase == TOUCH_PHASE_UP)
    {
        m_Touches.EraseAt(index);
    }
    else if (phase == TOUCH_PHASE_MOVE)
    {
        STouchPoint& point = m_Touches[index];
        point.m_PreviousX = point.m_X;
        point.m_PreviousY = point.m_Y;
        point.m_X = x;
        point.m_Y = y;
    }
}

int32_t CQelTouchDevice::FindIndex(int32_t id) const
{
    for (int32_t index = 0; index < m_Touches.GetSize(); ++index)
    {
        if (m_Touches[index].m_Id == id)
            return index;
    }
    return -1;
}

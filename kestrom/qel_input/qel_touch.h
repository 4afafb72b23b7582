// Touch devices: the list of active touch points. The event pump produces no touch input, so in the game the list
// stays empty; the device is there for callers that feed it.
#pragma once

#include "containers/qel_array.h"

#include <cstdint>

struct STouchPoint
{
    int32_t m_Id = -1;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_PreviousX = 0;
    int32_t m_PreviousY = 0;
};

// Phases of ApplyTouch.
constexpr int32_t TOUCH_PHASE_DOWN = 0;
constexpr int32_t TOUCH_PHASE_UP = 1;
constexpr int32_t TOUCH_PHASE_MOVE = 2;

class CTouchDevice
{
public:
    CTouchDevice() = default;
    CTouchDevice(const CTouchDevice&) = delete;
    CTouchDevice& operator=(const CTouchDevice&) = delete;
    virtual ~CTouchDevice();

    virtual int32_t GetTouchCount() const = 0;
    // Id -1 and zero positions when the index is out of range.
    virtual STouchPoint GetTouchByIndex(int32_t index) const = 0;
    // The first point with the id; id -1 and zero positions when there is none.
    virtual STouchPoint GetTouchById(int32_t id) const = 0;
    virtual void ApplyTouch(int32_t id, int32_t phase, int32_t x, int32_t y) = 0;
};

// Stands in before SDL is up: there is never a touch.
class CNullTouchDevice : public CTouchDevice
{
public:
    int32_t GetTouchCount() const override { return 0; }
    STouchPoint GetTouchByIndex(int32_t index) const override { return STouchPoint{}; }
    STouchPoint GetTouchById(int32_t id) const override { return STouchPoint{}; }
    void ApplyTouch(int32_t id, int32_t phase, int32_t x, int32_t y) override {}
};

class CQelTouchDevice : public CTouchDevice
{
public:
    int32_t GetTouchCount() const override { return m_Touches.GetSize(); }
    STouchPoint GetTouchByIndex(int32_t index) const override;
    STouchPoint GetTouchById(int32_t id) const override;
    // Down appends a point; up removes the first point of the id (later points move down); move keeps the old
    // position as the previous one. Other phases and unknown ids change nothing.
    void ApplyTouch(int32_t id, int32_t phase, int32_t x, int32_t y) override;

private:
    int32_t FindIndex(int32_t id) const;

    CQelArray<STouchPoint> m_Touches;
};

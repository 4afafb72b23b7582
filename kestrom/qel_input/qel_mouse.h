// The mouse device: the pointer state read each frame, observers of presses, releases, double clicks, moves and
// wheel steps, the program's cursors, and SDL's cursor, warp and relative-mode calls.
#pragma once

#include "math/qel_vector.h"
#include "qel_observable.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Cursor;

// The position of each button in a button notification: the acting button holds the event position, the others
// (-1, -1).
struct SMouseButtonPositions
{
    CVector2i m_Left{-1, -1};
    CVector2i m_Right{-1, -1};
    CVector2i m_Middle{-1, -1};
};

class CMouseButtonPressedObserver
{
public:
    virtual ~CMouseButtonPressedObserver() = default;
    virtual void OnMouseButtonPressed(const SMouseButtonPositions& positions) = 0;
};

class CMouseButtonReleasedObserver
{
public:
    virtual ~CMouseButtonReleasedObserver() = default;
    virtual void OnMouseButtonReleased(const SMouseButtonPositions& positions) = 0;
};

class CMouseDoubleClickObserver
{
public:
    virtual ~CMouseDoubleClickObserver() = default;
    virtual void OnMouseDoubleClick(const SMouseButtonPositions& positions) = 0;
};

class CMouseMovedObserver
{
public:
    virtual ~CMouseMovedObserver() = default;
    virtual void OnMouseMoved(int32_t x, int32_t y) = 0;
};

class CMouseWheelObserver
{
public:
    virtual ~CMouseWheelObserver() = default;
    virtual void OnMouseWheel(int32_t step) = 0;
};

using CMouseButtonPressedClassObservable = TObservable<CMouseButtonPressedObserver>;
using CMouseButtonReleasedClassObservable = TObservable<CMouseButtonReleasedObserver>;
using CMouseDoubleClickClassObservable = TObservable<CMouseDoubleClickObserver>;
using CMouseMovedClassObservable = TObservable<CMouseMovedObserver>;
using CMouseWheelClassObservable = TObservable<CMouseWheelObserver>;

// Kinds of OnMouseEvent.
constexpr int32_t MOUSE_EVENT_WHEEL = 0;
constexpr int32_t MOUSE_EVENT_PRESS_LEFT = 1;
constexpr int32_t MOUSE_EVENT_PRESS_RIGHT = 2;
constexpr int32_t MOUSE_EVENT_PRESS_MIDDLE = 3;
constexpr int32_t MOUSE_EVENT_RELEASE_LEFT = 4;
constexpr int32_t MOUSE_EVENT_RELEASE_RIGHT = 5;
constexpr int32_t MOUSE_EVENT_RELEASE_MIDDLE = 6;
constexpr int32_t MOUSE_EVENT_DOUBLE_CLICK_LEFT = 7;
constexpr int32_t MOUSE_EVENT_DOUBLE_CLICK_RIGHT = 8;
constexpr int32_t MOUSE_EVENT_DOUBLE_CLICK_MIDDLE = 9;
constexpr int32_t MOUSE_EVENT_RELATIVE_MOTION = 10;

// Modes: SDL is asked; the stored position is the pointer; the pointer is away at (-100, -100).
constexpr int32_t MOUSE_MODE_NORMAL = 0;
constexpr int32_t MOUSE_MODE_VIRTUAL = 1;
constexpr int32_t MOUSE_MODE_AWAY = 2;

constexpr int32_t MOUSE_CURSOR_COUNT = 28;

// Base of the mice: it is the pressed-button observable and holds the four other observables and the pointer
// state. The operations that need a real pointer are pure.
class CMouse : public CMouseButtonPressedClassObservable
{
public:
    CMouse() = default;
    ~CMouse() override;

    virtual void SetCursor(int32_t index) = 0;
    virtual void ShowCursor(bool show) = 0;
    // Null on success, else SDL's error text.
    virtual const char* SetRelativeMode(bool relative) = 0;
    virtual bool IsRelativeMode() = 0;
    virtual void WarpTo(int32_t x, int32_t y) = 0;
    virtual int32_t GetCursor() const { return m_CurrentCursor; }
    // Up to MOUSE_CURSOR_COUNT file names of the virtual file system, by cursor index.
    virtual void LoadCursors(const std::vector<std::string>& names) = 0;
    // a, b: the position for the button kinds, the step in b for the wheel, the motion for relative motion.
    virtual bool OnMouseEvent(int32_t kind, int32_t a, int32_t b);
    virtual bool UpdatePosition() = 0;
    virtual void SetWheelScale(int32_t scale) { m_WheelScale = scale; }
    virtual void ClearPolledFlag() { m_PositionPolled = false; }
    virtual bool IsRightDown() const { return m_RightDown; }
    virtual bool IsLeftDown() const { return m_LeftDown; }
    virtual bool IsMiddleDown() const { return m_MiddleDown; }
    // Stores the position clamped to 0 and the bounds.
    virtual void SetPosition(int32_t x, int32_t y);
    virtual void SetBounds(int32_t width, int32_t height);
    virtual void ClearInputFlag() { m_InputThisFrame = false; }
    virtual CVector2i GetMotion() const { return m_Motion; }
    virtual CVector2i GetPosition() = 0;
    virtual bool HasMoved() const { return m_Motion.x != 0 || m_Motion.y != 0; }
    virtual int32_t GetWheelTotal() const { return m_WheelScale * m_WheelTotal; }
    virtual int32_t GetWheelStep() const { return m_WheelScale * m_LastWheelStep; }
    virtual CVector2i GetGlobalPosition() = 0;
    virtual CVector2i GetRelativeMotion() const = 0;
    virtual bool HadInput() const { return m_InputThisFrame; }
    virtual bool IsInsideWindow() const { return m_InsideWindow; }
    virtual void SetInsideWindow(bool inside) { m_InsideWindow = inside; }
    virtual int32_t GetMode() const { return m_Mode; }
    virtual void SetMode(int32_t mode) { m_Mode = mode; }
    virtual void ClampPosition();

    CMouseButtonReleasedClassObservable& GetReleasedObservable() { return m_Released; }
    CMouseDoubleClickClassObservable& GetDoubleClickObservable() { return m_DoubleClick; }
    CMouseMovedClassObservable& GetMovedObservable() { return m_Moved; }
    CMouseWheelClassObservable& GetWheelObservable() { return m_Wheel; }

    CVector2i GetBounds() const { return {m_MaxX, m_MaxY}; }
    bool WasPositionPolled() const { return m_PositionPolled; }

protected:
    // Relative motion belongs to the platform mouse.
    virtual void SetRelativeMotion(int32_t dx, int32_t dy) {}
    void NotifyMoved(int32_t x, int32_t y);
    CVector2i Clamped(int32_t x, int32_t y) const;

    int32_t m_CurrentCursor = 0;
    CVector2i m_Motion;
    int32_t m_LastWheelStep = 0;
    CVector2i m_Position;
    int32_t m_WheelTotal = 0;
    bool m_LeftDown = false;
    bool m_RightDown = false;
    bool m_MiddleDown = false;
    int32_t m_Mode = MOUSE_MODE_NORMAL;
    int32_t m_WheelScale = 1;
    int32_t m_MaxX = 0;
    int32_t m_MaxY = 0;
    bool m_WheelMoved = false;
    bool m_InputThisFrame = false;
    bool m_PositionPolled = false;
    bool m_InsideWindow = false;

private:
    CMouseButtonReleasedClassObservable m_Released;
    CMouseDoubleClickClassObservable m_DoubleClick;
    CMouseMovedClassObservable m_Moved;
    CMouseWheelClassObservable m_Wheel;
};

// The mouse of a program without graphics: it reports no input and touches no pointer.
class CNullMouse : public CMouse
{
public:
    void SetCursor(int32_t index) override {}
    void ShowCursor(bool show) override {}
    const char* SetRelativeMode(bool relative) override { return nullptr; }
    bool IsRelativeMode() override { return false; }
    void WarpTo(int32_t x, int32_t y) override {}
    void LoadCursors(const std::vector<std::string>& names) override {}
    bool OnMouseEvent(int32_t kind, int32_t a, int32_t b) override { return false; }
    bool UpdatePosition() override { return false; }
    CVector2i GetPosition() override { return {}; }
    CVector2i GetGlobalPosition() override { return {}; }
    CVector2i GetRelativeMotion() const override { return {}; }

    int32_t GetValue() const { return m_Value; }
    void SetValue(int32_t value) { m_Value = value; }

private:
    int32_t m_Value = 0;
};

// One loaded cursor: SDL cursors for the frames of the file (or the arrow) and the animation steps.
struct SQelCursor
{
    std::vector<SDL_Cursor*> m_Frames;
    std::vector<int32_t> m_StepFrames;
    std::vector<int32_t> m_StepMilliseconds;
    // True when the file could not be used and the standard arrow stands in.
    bool m_IsArrow = false;

    // The SDL cursor to show at the time (SDL ticks); null when SDL could make none.
    SDL_Cursor* GetFrameAt(uint64_t milliseconds) const;
};

// The mouse of a program with graphics, over SDL.
class CQelMouse : public CMouse
{
public:
    CQelMouse() = default;
    ~CQelMouse() override;

    void SetCursor(int32_t index) override;
    void ShowCursor(bool show) override;
    const char* SetRelativeMode(bool relative) override;
    bool IsRelativeMode() override;
    void WarpTo(int32_t x, int32_t y) override;
    void LoadCursors(const std::vector<std::string>& names) override;
    bool UpdatePosition() override;
    CVector2i GetPosition() override;
    CVector2i GetGlobalPosition() override;
    CVector2i GetRelativeMotion() const override { return m_RelativeMotion; }

    // Null when the index is outside the cursors or nothing was loaded there.
    const SQelCursor* GetCursorHandle(int32_t index) const;

protected:
    void SetRelativeMotion(int32_t dx, int32_t dy) override { m_RelativeMotion = {dx, dy}; }

private:
    void FreeCursors();

    SQelCursor* m_Cursors[MOUSE_CURSOR_COUNT] = {};
    CVector2i m_RelativeMotion;
};

// The cursor SetCursor chose last, which the application applies again every frame; null when none.
const SQelCursor* GetRequestedCursor();
// Makes the requested cursor SDL's current cursor, at the frame of its animation for the current time.
void ApplyRequestedCursor();

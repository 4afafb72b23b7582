// Input devices the tests steer by hand, and a camera whose inner steps the tests can reach.
#pragma once

#include "marrun_camera.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "settings/qel_tweakable.h"

#include <SDL_keycode.h>

#include <set>
#include <string>

class CTestKeyBoard : public CKeyBoard
{
public:
    bool IsKeyDown(int32_t keyCode) override { return m_Down.count(keyCode) != 0; }
    bool IsShiftDown() override { return false; }
    bool IsAltDown() override { return false; }
    bool IsCtrlDown() override { return false; }
    bool IsGuiDown() override { return false; }

    std::set<int32_t> m_Down;
};

class CTestMouse : public CNullMouse
{
public:
    CVector2i GetPosition() override { return m_Pointer; }
    void SetButtons(bool left, bool right, bool middle)
    {
        m_LeftDown = left;
        m_RightDown = right;
        m_MiddleDown = middle;
    }
    // Moves the pointer and records the motion of the frame.
    void MoveTo(int32_t x, int32_t y)
    {
        m_Motion = {x - m_Pointer.x, y - m_Pointer.y};
        m_Pointer = {x, y};
    }
    void ClearMotion() { m_Motion = {}; }

    CVector2i m_Pointer;
};

inline SQelInputEvent MakeKeyPress(int32_t keyCode, int32_t modifiers = 0)
{
    SQelInputEvent event;
    event.m_Kind = QEL_INPUT_KEY;
    event.m_KeyCode = keyCode;
    event.m_Modifiers = modifiers;
    return event;
}

inline SQelInputEvent MakeMousePress(int32_t button)
{
    SQelInputEvent event;
    event.m_Kind = QEL_INPUT_MOUSE;
    event.m_MouseAction = QEL_MOUSE_ACTION_PRESSED;
    event.m_MouseButton = button;
    return event;
}

// step +1 is the wheel turned away from the user (zoom in).
inline SQelInputEvent MakeWheel(int32_t step)
{
    SQelInputEvent event = MakeMousePress(QEL_MOUSE_BUTTON_WHEEL);
    event.m_WheelStep = step;
    return event;
}

class CTestCamera : public CMarrunCamera
{
public:
    using CMarrunCamera::CMarrunCamera;
    using CMarrunCamera::EaseYawToNeutral;
    using CMarrunCamera::SmoothTowards;

    void SetZoomStepIndex(int32_t index) { m_ZoomStepIndex = index; }
};

// Four steps 100..800 with tilts and limits that differ per step, over a 1000 x 500 screen.
inline SCameraSettings MakeTestCameraSettings()
{
    SCameraSettings settings;
    for (float step : {100.0f, 200.0f, 400.0f, 800.0f})
        settings.m_ZoomSteps.Add(step);
    for (float tilt : {40.0f, 50.0f, 60.0f, 70.0f})
        settings.m_StepTilts.Add(tilt);
    for (float tilt : {30.0f, 40.0f, 50.0f, 60.0f})
        settings.m_StepMinTilts.Add(tilt);
    for (float tilt : {50.0f, 60.0f, 70.0f, 80.0f})
        settings.m_StepMaxTilts.Add(tilt);
    return settings;
}

constexpr int32_t kTestScreenWidth = 1000;
constexpr int32_t kTestScreenHeight = 500;

// Sets a console variable for the scope of a test and restores its value text afterwards.
class CScopedCameraVariable
{
public:
    CScopedCameraVariable(const char* name, const char* value) : m_Variable(FindTweakable(name))
    {
        if (!m_Variable)
            return;
        m_Saved = m_Variable->GetValueText();
        m_Variable->SetFromText(value);
    }
    ~CScopedCameraVariable()
    {
        if (m_Variable)
            m_Variable->SetFromText(m_Saved);
    }
    CScopedCameraVariable(const CScopedCameraVariable&) = delete;
    CScopedCameraVariable& operator=(const CScopedCameraVariable&) = delete;

private:
    CTweakable* m_Variable;
    std::string m_Saved;
};

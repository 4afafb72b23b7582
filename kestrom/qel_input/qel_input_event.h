// The engine's one record for every kind of input, as the event pump hands it to the current event handler.
#pragma once

#include <cstdint>
#include <string>

// Modifier bits of key records and key combinations; either side of the keyboard sets the bit.
constexpr int32_t QEL_MODIFIER_CTRL = 1;
constexpr int32_t QEL_MODIFIER_ALT = 2;
constexpr int32_t QEL_MODIFIER_SHIFT = 4;
constexpr int32_t QEL_MODIFIER_GUI = 8;

// Kinds of records.
constexpr int32_t QEL_INPUT_MOUSE = 0;
constexpr int32_t QEL_INPUT_KEY = 1;
constexpr int32_t QEL_INPUT_TEXT = 2;
constexpr int32_t QEL_INPUT_TEXT_EDITING = 3;
constexpr int32_t QEL_INPUT_TOUCH = 6;
constexpr int32_t QEL_INPUT_CONTROLLER = 7;

// Mouse actions and buttons.
constexpr int32_t QEL_MOUSE_ACTION_MOVED = 1;
constexpr int32_t QEL_MOUSE_ACTION_PRESSED = 3;
constexpr int32_t QEL_MOUSE_ACTION_RELEASED = 4;
constexpr int32_t QEL_MOUSE_ACTION_DOUBLE_CLICKED = 5;
constexpr int32_t QEL_MOUSE_BUTTON_LEFT = 1;
constexpr int32_t QEL_MOUSE_BUTTON_RIGHT = 2;
constexpr int32_t QEL_MOUSE_BUTTON_MIDDLE = 3;
constexpr int32_t QEL_MOUSE_BUTTON_WHEEL = 4;

// Controller record types (bit values) and axes.
constexpr int32_t QEL_CONTROLLER_CONNECTED = 1;
constexpr int32_t QEL_CONTROLLER_DISCONNECTED = 2;
constexpr int32_t QEL_CONTROLLER_BUTTON_PRESSED = 4;
constexpr int32_t QEL_CONTROLLER_BUTTON_RELEASED = 8;
constexpr int32_t QEL_CONTROLLER_BUTTON_HELD = 16;
constexpr int32_t QEL_CONTROLLER_AXIS = 32;
constexpr int32_t QEL_CONTROLLER_TYPE_NONE = 64;
constexpr int32_t QEL_CONTROLLER_BUTTON_NONE = 15;
constexpr int32_t QEL_CONTROLLER_AXIS_LEFT_TRIGGER = 4;
constexpr int32_t QEL_CONTROLLER_AXIS_RIGHT_TRIGGER = 5;
constexpr int32_t QEL_CONTROLLER_AXIS_NONE = 7;
constexpr int32_t QEL_CONTROLLER_AXIS_LEFT_STICK = 8;
constexpr int32_t QEL_CONTROLLER_AXIS_RIGHT_STICK = 9;

constexpr int32_t QEL_TOUCH_PHASE_NONE = 5;

struct SQelInputEvent
{
    // Key part: an SDL key code, the modifier bits, and whether the key went up.
    int32_t m_KeyCode = 0;
    int32_t m_Modifiers = 0;
    bool m_Released = false;

    // Text part (text input and text editing).
    std::string m_Text;
    int32_t m_EditStart = 0;
    int32_t m_EditLength = 0;

    // Mouse part, in window client coordinates.
    int32_t m_MouseAction = 0;
    int32_t m_MouseButton = 0;
    int32_t m_WheelStep = 0;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_DeltaX = 0;
    int32_t m_DeltaY = 0;

    // Touch part; the pump leaves it at its defaults.
    int32_t m_TouchId = 0;
    int32_t m_TouchPhase = QEL_TOUCH_PHASE_NONE;
    int32_t m_TouchX = 0;
    int32_t m_TouchY = 0;
    int32_t m_TouchPreviousX = 0;
    int32_t m_TouchPreviousY = 0;

    // Controller part.
    int32_t m_ControllerType = QEL_CONTROLLER_TYPE_NONE;
    int32_t m_ControllerButton = QEL_CONTROLLER_BUTTON_NONE;
    int32_t m_ControllerAxis = QEL_CONTROLLER_AXIS_NONE;
    float m_ControllerX = 0.0f;
    float m_ControllerY = 0.0f;
    float m_ControllerValue = 0.0f;
    int32_t m_ControllerSlot = -1;

    // Left at their defaults by the pump.
    std::string m_ExtraText;
    int32_t m_ExtraValue = -1;

    int32_t m_Kind = QEL_INPUT_MOUSE;
    int16_t m_Flag = 0;
};

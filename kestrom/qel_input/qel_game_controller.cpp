#include "qel_game_controller.h"

#include "log/qel_log.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace
{
constexpr Uint16 RUMBLE_STOP_STRENGTH = 0;
constexpr Uint32 RUMBLE_STOP_MILLISECONDS = 5000;

// Raw SDL button of each engine button.
constexpr int32_t kRawButtonOfEngineButton[QEL_CONTROLLER_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

enum EDeadZoneFlag
{
    FLAG_LEFT_X = 0,
    FLAG_LEFT_Y = 1,
    FLAG_RIGHT_X = 2,
    FLAG_RIGHT_Y = 3,
    FLAG_LEFT_TRIGGER = 4,
    FLAG_RIGHT_TRIGGER = 5,
};

bool HasPrefixIgnoringCase(const char* name, const char* prefix)
{
    for (; *prefix; ++name, ++prefix)
    {
        if (*name == '\0' ||
            std::toupper(static_cast<unsigned char>(*name)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    }
    return true;
}

float NormaliseStickAxis(int16_t raw)
{
    return raw >= 0 ? raw / 32767.0f : raw / 32768.0f;
}

void ComputeStick(SQelControllerState& state, int16_t rawX, int16_t rawY, int32_t deadZone, int32_t flagX, float& outX,
                  float& outY)
{
    const float x = NormaliseStickAxis(rawX);
    const float y = NormaliseStickAxis(rawY);
    const float magnitude = std::sqrt(x * x + y * y);
    const float threshold = deadZone / 32767.0f;
    const int32_t flagY = flagX + 1;
    if (magnitude > threshold)
    {
        // Rescaled from the edge of the dead zone, so movement starts at 0; diagonals may pass 1.
        const float radius = (magnitude - threshold) / (1.0f - threshold);
        const float angle = std::atan2(y, x);
        outX = radius * std::cos(angle);
        outY = radius * std::sin(angle);
        state.m_DeadZoneChanged[flagX] = state.m_InsideDeadZone[flagX];
        state.m_DeadZoneChanged[flagY] = state.m_InsideDeadZone[flagY];
        state.m_InsideDeadZone[flagX] = false;
        state.m_InsideDeadZone[flagY] = false;
    }
    else
    {
        outX = 0.0f;
        outY = 0.0f;
        state.m_DeadZoneChanged[flagX] = !state.m_InsideDeadZone[flagX];
        state.m_DeadZoneChanged[flagY] = !state.m_InsideDeadZone[flagY];
        state.m_InsideDeadZone[flagX] = true;
        state.m_InsideDeadZone[flagY] = true;
    }
}

void ComputeTrigger(SQelControllerState& state, int16_t raw, int32_t flag, float& out)
{
    if (raw >= QEL_TRIGGER_THRESHOLD)
    {
        out = std::clamp(static_cast<float>(raw - QEL_TRIGGER_THRESHOLD) / (32767 - QEL_TRIGGER_THRESHOLD), 0.0f, 1.0f);
        state.m_DeadZoneChanged[flag] = state.m_InsideDeadZone[flag];
        state.m_InsideDeadZone[flag] = false;
    }
    else
    {
        out = 0.0f;
        state.m_DeadZoneChanged[flag] = !state.m_InsideDeadZone[flag];
        state.m_InsideDeadZone[flag] = true;
    }
}

void StopRumble(SDL_Haptic* haptic)
{
    SDL_HapticRumblePlay(haptic, RUMBLE_STOP_STRENGTH, RUMBLE_STOP_MILLISECONDS);
}
}  // namespace

int32_t ControllerKindFromName(const char* name)
{
    if (!name)
        return QEL_CONTROLLER_KIND_OTHER;
    if (HasPrefixIgnoringCase(name, "X360"))
        return QEL_CONTROLLER_KIND_X360;
    if (HasPrefixIgnoringCase(name, "PS4"))
        return QEL_CONTROLLER_KIND_PS4;
    return QEL_CONTROLLER_KIND_OTHER;
}

int16_t InvertAxis(int16_t value)
{
    return value == -32768 ? static_cast<int16_t>(32767) : static_cast<int16_t>(-value);
}

void ComputeControllerState(SQelControllerSlot& slot)
{
    SQelControllerState& state = slot.m_State;
    if (!slot.m_Connected)
    {
        std::fill(std::begin(slot.m_RawButtons), std::end(slot.m_RawButtons), uint8_t{0});
        std::fill(std::begin(slot.m_RawAxes), std::end(slot.m_RawAxes), int16_t{0});
        state.m_Valid = false;
        return;
    }
    for (int32_t button = 0; button < QEL_CONTROLLER_BUTTON_COUNT; ++button)
    {
        const int32_t raw = kRawButtonOfEngineButton[button];
        state.m_ButtonDown[button] = slot.m_RawButtons[raw] != 0;
        state.m_ButtonChanged[button] = slot.m_RawButtons[raw] != slot.m_PreviousButtons[raw];
    }
    ComputeStick(state, slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTX], slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTY],
                 QEL_LEFT_STICK_DEAD_ZONE, FLAG_LEFT_X, state.m_LeftX, state.m_LeftY);
    ComputeStick(state, slot.m_RawAxes[SDL_CONTROLLER_AXIS_RIGHTX], slot.m_RawAxes[SDL_CONTROLLER_AXIS_RIGHTY],
                 QEL_RIGHT_STICK_DEAD_ZONE, FLAG_RIGHT_X, state.m_RightX, state.m_RightY);
    ComputeTrigger(state, slot.m_RawAxes[SDL_CONTROLLER_AXIS_TRIGGERLEFT], FLAG_LEFT_TRIGGER, state.m_LeftTrigger);
    ComputeTrigger(state, slot.m_RawAxes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT], FLAG_RIGHT_TRIGGER, state.m_RightTrigger);
    state.m_Valid = slot.m_Connected;
}

// CQelGameController -----------------------------------------------------------------------------------------------

CQelGameController::CQelGameController(SQelControllerSlot* slots, int32_t slotIndex)
    : m_Slots(slots), m_SlotIndex(slotIndex)
{
}

CQelGameController::~CQelGameController()
{
    if (SDL_Haptic* haptic = m_Slots[m_SlotIndex].m_Haptic)
        StopRumble(haptic);
}

void CQelGameController::Update(double elapsedSeconds)
{
    SQelControllerSlot& slot = m_Slots[m_SlotIndex];
    ComputeControllerState(slot);
    m_State = &slot.m_State;
}

// CQelGameControllerGroup ------------------------------------------------------------------------------------------

CQelGameControllerGroup::CQelGameControllerGroup() : m_Slots(new SQelControllerSlot[QEL_CONTROLLER_SLOT_COUNT]())
{
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0)
        QEL_LOG_DEBUG("Game controllers: no haptic support (%s)", SDL_GetError());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        QEL_LOG_ERROR("Game controllers: SDL's game-controller part did not start (%s)", SDL_GetError());
    const int32_t joystickCount = SDL_NumJoysticks();
    for (int32_t deviceIndex = 0; deviceIndex < joystickCount; ++deviceIndex)
    {
        for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
        {
            if (!m_Slots[slot].m_Connected)
            {
                TryOpenSlot(slot, deviceIndex);
                break;
            }
        }
    }
    for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
        m_Controllers[slot] = new CQelGameController(m_Slots, slot);
}

CQelGameControllerGroup::~CQelGameControllerGroup()
{
    for (CQelGameController*& controller : m_Controllers)
    {
        delete controller;
        controller = nullptr;
    }
    for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
        CloseController(slot);
    delete[] m_Slots;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

bool CQelGameControllerGroup::TryOpenSlot(int32_t slot, int32_t deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return false;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller)
        return false;
    SQelControllerSlot& target = m_Slots[slot];
    target.m_Controller = controller;
    target.m_Kind = ControllerKindFromName(SDL_GameControllerName(controller));
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    if (SDL_JoystickIsHaptic(joystick) == 1)
    {
        SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
        if (haptic && SDL_HapticRumbleInit(haptic) == 0)
        {
            target.m_Haptic = haptic;
        }
        else if (haptic)
        {
            SDL_HapticClose(haptic);
        }
    }
    target.m_DeviceIndex = deviceIndex;
    target.m_InstanceId = SDL_JoystickInstanceID(joystick);
    target.m_Connected = true;
    return true;
}

int32_t CQelGameControllerGroup::OpenController(int32_t deviceIndex)
{
    // SDL announces the controllers present at start as added too; opening one twice would give it two slots.
    const int32_t openSlot = FindSlotByInstanceId(SDL_JoystickGetDeviceInstanceID(deviceIndex));
    if (openSlot >= 0)
        return openSlot;
    for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
    {
        if (!m_Slots[slot].m_Connected && TryOpenSlot(slot, deviceIndex))
            return slot;
    }
    return -1;
}

void CQelGameControllerGroup::CloseController(int32_t slot)
{
    if (slot < 0 || slot >= QEL_CONTROLLER_SLOT_COUNT)
        return;
    SQelControllerSlot& target = m_Slots[slot];
    if (target.m_Controller)
    {
        if (target.m_Haptic)
        {
            StopRumble(target.m_Haptic);
            SDL_HapticRumbleStop(target.m_Haptic);
            SDL_HapticClose(target.m_Haptic);
        }
        SDL_GameControllerClose(target.m_Controller);
    }
    target.m_Controller = nullptr;
    target.m_Haptic = nullptr;
    target.m_Connected = false;
}

int32_t CQelGameControllerGroup::FindSlotByInstanceId(int32_t instanceId) const
{
    if (instanceId < 0)
        return -1;
    for (int32_t slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
    {
        if (m_Slots[slot].m_Connected && m_Slots[slot].m_InstanceId == instanceId)
            return slot;
    }
    return -1;
}

void CQelGameControllerGroup::UpdateControllerStates()
{
    SDL_GameControllerUpdate();
    for (int32_t index = 0; index < QEL_CONTROLLER_SLOT_COUNT; ++index)
    {
        SQelControllerSlot& slot = m_Slots[index];
        std::copy(std::begin(slot.m_RawButtons), std::end(slot.m_RawButtons), slot.m_PreviousButtons);
        std::copy(std::begin(slot.m_RawAxes), std::end(slot.m_RawAxes), slot.m_PreviousAxes);
        if (!slot.m_Controller)
            continue;
        slot.m_InstanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.m_Controller));
        for (int32_t axis = 0; axis < QEL_CONTROLLER_RAW_AXIS_COUNT; ++axis)
        {
            const int16_t value =
                SDL_GameControllerGetAxis(slot.m_Controller, static_cast<SDL_GameControllerAxis>(axis));
            const bool isY = axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY;
            slot.m_RawAxes[axis] = isY ? InvertAxis(value) : value;
        }
        for (int32_t button = 0; button < QEL_CONTROLLER_RAW_BUTTON_COUNT; ++button)
        {
            slot.m_RawButtons[button] =
                SDL_GameControllerGetButton(slot.m_Controller, static_cast<SDL_GameControllerButton>(button));
        }
    }
}

CQelGameController* CQelGameControllerGroup::GetActiveController()
{
    int32_t slot = m_SelectedSlot;
    if (slot == -1)
    {
        slot = 0;
        for (int32_t index = 0; index < QEL_CONTROLLER_SLOT_COUNT; ++index)
        {
            if (m_Slots[index].m_Connected)
            {
                slot = index;
                break;
            }
        }
    }
    return GetController(slot);
}

CQelGameController* CQelGameControllerGroup::GetController(int32_t slot)
{
    if (slot < 0 || slot >= QEL_CONTROLLER_SLOT_COUNT)
        return nullptr;
    return m_Controllers[slot];
}

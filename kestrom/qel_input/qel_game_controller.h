// Up to four game controllers through SDL's game-controller layer: raw buttons and axes read every frame and
// turned into a normalised state with radial stick dead zones and trigger thresholds. Main thread only.
#pragma once

#include <cstdint>

struct _SDL_GameController;
struct _SDL_Haptic;

constexpr int32_t QEL_CONTROLLER_SLOT_COUNT = 4;
constexpr int32_t QEL_CONTROLLER_BUTTON_COUNT = 14;
constexpr int32_t QEL_CONTROLLER_RAW_BUTTON_COUNT = 15;
constexpr int32_t QEL_CONTROLLER_RAW_AXIS_COUNT = 6;

// Raw axis units: sticks -32768..32767, triggers 0..32767.
constexpr int32_t QEL_LEFT_STICK_DEAD_ZONE = 7849;
constexpr int32_t QEL_RIGHT_STICK_DEAD_ZONE = 8689;
constexpr int32_t QEL_TRIGGER_THRESHOLD = 30;

// Engine button order.
enum EQelControllerButton : int32_t
{
    QEL_BUTTON_A = 0,
    QEL_BUTTON_B = 1,
    QEL_BUTTON_X = 2,
    QEL_BUTTON_Y = 3,
    QEL_BUTTON_START = 4,
    QEL_BUTTON_BACK = 5,
    QEL_BUTTON_LEFT_STICK = 6,
    QEL_BUTTON_RIGHT_STICK = 7,
    QEL_BUTTON_LEFT_SHOULDER = 8,
    QEL_BUTTON_RIGHT_SHOULDER = 9,
    QEL_BUTTON_PAD_UP = 10,
    QEL_BUTTON_PAD_DOWN = 11,
    QEL_BUTTON_PAD_LEFT = 12,
    QEL_BUTTON_PAD_RIGHT = 13,
};

// Controller kinds from the name.
constexpr int32_t QEL_CONTROLLER_KIND_OTHER = 0;
constexpr int32_t QEL_CONTROLLER_KIND_X360 = 1;
constexpr int32_t QEL_CONTROLLER_KIND_PS4 = 2;

// What readers get. Indices of the dead-zone flags: left x, left y, right x, right y, left trigger, right trigger.
struct SQelControllerState
{
    float m_LeftX = 0.0f;
    float m_LeftY = 0.0f;
    float m_RightX = 0.0f;
    float m_RightY = 0.0f;
    float m_LeftTrigger = 0.0f;
    float m_RightTrigger = 0.0f;
    bool m_InsideDeadZone[6] = {};
    bool m_DeadZoneChanged[6] = {};
    bool m_ButtonDown[QEL_CONTROLLER_BUTTON_COUNT] = {};
    bool m_ButtonChanged[QEL_CONTROLLER_BUTTON_COUNT] = {};
    bool m_Valid = false;
};

struct SQelControllerSlot
{
    int32_t m_DeviceIndex = 0;
    int32_t m_InstanceId = 0;
    SQelControllerState m_State;
    // SDL order: A, B, X, Y, Back, Guide, Start, left stick, right stick, left shoulder, right shoulder, pad up,
    // pad down, pad left, pad right.
    uint8_t m_RawButtons[QEL_CONTROLLER_RAW_BUTTON_COUNT] = {};
    // SDL order (left x, left y, right x, right y, left trigger, right trigger), both y axes up positive.
    int16_t m_RawAxes[QEL_CONTROLLER_RAW_AXIS_COUNT] = {};
    uint8_t m_PreviousButtons[QEL_CONTROLLER_RAW_BUTTON_COUNT] = {};
    int16_t m_PreviousAxes[QEL_CONTROLLER_RAW_AXIS_COUNT] = {};
    _SDL_GameController* m_Controller = nullptr;
    _SDL_Haptic* m_Haptic = nullptr;
    bool m_Connected = false;
    int32_t m_Kind = QEL_CONTROLLER_KIND_OTHER;
};

// 1 for names beginning with "X360", 2 for "PS4" (either letter case), else 0.
int32_t ControllerKindFromName(const char* name);
// The normalised state of a slot from its raw and previous values.
void ComputeControllerState(SQelControllerSlot& slot);
// SDL's up-negative y value turned up-positive; -32768 becomes 32767.
int16_t InvertAxis(int16_t value);

class CQelGameController
{
public:
    CQelGameController(SQelControllerSlot* slots, int32_t slotIndex);
    CQelGameController(const CQelGameController&) = delete;
    CQelGameController& operator=(const CQelGameController&) = delete;
    // Stops any rumble of its slot.
    ~CQelGameController();

    void Update(double elapsedSeconds);
    // Null until the first update.
    const SQelControllerState* GetState() const { return m_State; }
    int32_t GetSlotIndex() const { return m_SlotIndex; }

private:
    SQelControllerSlot* m_Slots;
    int32_t m_SlotIndex;
    const SQelControllerState* m_State = nullptr;
};

class CQelGameControllerGroup
{
public:
    // Starts SDL's haptic and game-controller parts and opens the controllers present.
    CQelGameControllerGroup();
    CQelGameControllerGroup(const CQelGameControllerGroup&) = delete;
    CQelGameControllerGroup& operator=(const CQelGameControllerGroup&) = delete;
    ~CQelGameControllerGroup();

    // The slot that took the device, or -1. A device that is open already keeps its slot.
    int32_t OpenController(int32_t deviceIndex);
    void CloseController(int32_t slot);
    // The connected slot of an SDL joystick instance id, or -1.
    int32_t FindSlotByInstanceId(int32_t instanceId) const;
    // Reads every slot's raw buttons and axes, keeping the previous ones.
    void UpdateControllerStates();

    // The selected slot, or with none selected the first connected one (slot 0 when none is).
    CQelGameController* GetActiveController();
    CQelGameController* GetController(int32_t slot);
    const SQelControllerSlot& GetSlot(int32_t slot) const { return m_Slots[slot]; }
    int32_t GetSelectedSlot() const { return m_SelectedSlot; }
    void SetSelectedSlot(int32_t slot) { m_SelectedSlot = slot; }

private:
    bool TryOpenSlot(int32_t slot, int32_t deviceIndex);

    CQelGameController* m_Controllers[QEL_CONTROLLER_SLOT_COUNT] = {};
    int32_t m_SelectedSlot = -1;
    SQelControllerSlot* m_Slots;
};

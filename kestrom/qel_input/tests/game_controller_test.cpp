#include "qel_game_controller.h"
#include "sdl_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
SQelControllerSlot ConnectedSlot()
{
    SQelControllerSlot slot;
    slot.m_Connected = true;
    return slot;
}

void SetLeftStick(SQelControllerSlot& slot, int16_t x, int16_t y)
{
    slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTX] = x;
    slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTY] = y;
}

// A virtual controller with every standard button and axis, attached to SDL's joystick list.
int AttachVirtualController(const char* name)
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// The opened joystick of a device index, to set its virtual values.
SDL_Joystick* JoystickOf(const CQelGameControllerGroup& group, int32_t slot)
{
    return SDL_JoystickFromInstanceID(group.GetSlot(slot).m_InstanceId);
}
}  // namespace

TEST(GameControllerState, SticksUseRadialDeadZones)
{
    struct SCase
    {
        int16_t m_X;
        int16_t m_Y;
        float m_OutX;
        float m_OutY;
        bool m_Inside;
    };
    const SCase cases[] = {
        {7000, 3000, 0.0f, 0.0f, true},
        {0, 0, 0.0f, 0.0f, true},
        {32767, 0, 1.0f, 0.0f, false},
        {0, -32768, 0.0f, -1.0f, false},
        {-32768, 0, -1.0f, 0.0f, false},
        {7900, 0, 0.0021f, 0.0f, false},  // just past the edge: output near 0 but outside
    };
    for (const SCase& c : cases)
    {
        SQelControllerSlot slot = ConnectedSlot();
        SetLeftStick(slot, c.m_X, c.m_Y);
        ComputeControllerState(slot);
        EXPECT_NEAR(slot.m_State.m_LeftX, c.m_OutX, 1e-3) << c.m_X << "," << c.m_Y;
        EXPECT_NEAR(slot.m_State.m_LeftY, c.m_OutY, 1e-3) << c.m_X << "," << c.m_Y;
        EXPECT_EQ(slot.m_State.m_InsideDeadZone[0], c.m_Inside) << c.m_X << "," << c.m_Y;
        EXPECT_EQ(slot.m_State.m_InsideDeadZone[1], c.m_Inside) << c.m_X << "," << c.m_Y;
        EXPECT_TRUE(slot.m_State.m_Valid);
    }

    SQelControllerSlot diagonal = ConnectedSlot();
    SetLeftStick(diagonal, 32767, 32767);
    ComputeControllerState(diagonal);
    EXPECT_GT(std::hypot(diagonal.m_State.m_LeftX, diagonal.m_State.m_LeftY), 1.0f);

    // The right stick has the larger dead zone: 8000 is inside it, outside the left one.
    SQelControllerSlot right = ConnectedSlot();
    right.m_RawAxes[SDL_CONTROLLER_AXIS_RIGHTX] = 8000;
    SetLeftStick(right, 8000, 0);
    ComputeControllerState(right);
    EXPECT_FALSE(right.m_State.m_InsideDeadZone[0]);
    EXPECT_TRUE(right.m_State.m_InsideDeadZone[2]);
    EXPECT_EQ(right.m_State.m_RightX, 0.0f);
}

TEST(GameControllerState, DeadZoneChangesAreFlaggedOnce)
{
    SQelControllerSlot slot = ConnectedSlot();
    // A fresh state counts as outside, so the first rest is a change.
    ComputeControllerState(slot);
    EXPECT_TRUE(slot.m_State.m_DeadZoneChanged[0]);
    ComputeControllerState(slot);
    EXPECT_FALSE(slot.m_State.m_DeadZoneChanged[0]);
    SetLeftStick(slot, 20000, 0);
    ComputeControllerState(slot);
    EXPECT_TRUE(slot.m_State.m_DeadZoneChanged[0]);
    EXPECT_TRUE(slot.m_State.m_DeadZoneChanged[1]);
    ComputeControllerState(slot);
    EXPECT_FALSE(slot.m_State.m_DeadZoneChanged[0]);
    SetLeftStick(slot, 0, 0);
    ComputeControllerState(slot);
    EXPECT_TRUE(slot.m_State.m_DeadZoneChanged[0]);
    EXPECT_TRUE(slot.m_State.m_InsideDeadZone[0]);
}

TEST(GameControllerState, TriggersAndButtons)
{
    struct SCase
    {
        int16_t m_Raw;
        float m_Value;
        bool m_Inside;
    };
    const SCase cases[] = {{29, 0.0f, true}, {30, 0.0f, false}, {32767, 1.0f, false}, {16398, 0.5f, false}};
    for (const SCase& c : cases)
    {
        SQelControllerSlot slot = ConnectedSlot();
        slot.m_RawAxes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = c.m_Raw;
        ComputeControllerState(slot);
        EXPECT_NEAR(slot.m_State.m_RightTrigger, c.m_Value, 1e-4) << c.m_Raw;
        EXPECT_EQ(slot.m_State.m_InsideDeadZone[5], c.m_Inside) << c.m_Raw;
        EXPECT_TRUE(slot.m_State.m_InsideDeadZone[4]);
    }

    SQelControllerSlot slot = ConnectedSlot();
    slot.m_RawButtons[SDL_CONTROLLER_BUTTON_START] = 1;
    slot.m_RawButtons[SDL_CONTROLLER_BUTTON_BACK] = 1;
    slot.m_PreviousButtons[SDL_CONTROLLER_BUTTON_BACK] = 1;
    slot.m_RawButtons[SDL_CONTROLLER_BUTTON_GUIDE] = 1;
    slot.m_PreviousButtons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] = 1;
    ComputeControllerState(slot);
    const SQelControllerState& state = slot.m_State;
    EXPECT_TRUE(state.m_ButtonDown[QEL_BUTTON_START]);
    EXPECT_TRUE(state.m_ButtonChanged[QEL_BUTTON_START]);
    EXPECT_TRUE(state.m_ButtonDown[QEL_BUTTON_BACK]);
    EXPECT_FALSE(state.m_ButtonChanged[QEL_BUTTON_BACK]);
    EXPECT_FALSE(state.m_ButtonDown[QEL_BUTTON_PAD_RIGHT]);
    EXPECT_TRUE(state.m_ButtonChanged[QEL_BUTTON_PAD_RIGHT]);
    // The guide button has no engine button.
    int downCount = 0;
    for (bool down : state.m_ButtonDown)
        downCount += down ? 1 : 0;
    EXPECT_EQ(downCount, 2);
}

TEST(GameControllerState, DisconnectedSlotIsClearedAndInvalid)
{
    SQelControllerSlot slot;
    slot.m_RawButtons[0] = 1;
    slot.m_RawAxes[0] = 1234;
    slot.m_State.m_Valid = true;
    ComputeControllerState(slot);
    EXPECT_FALSE(slot.m_State.m_Valid);
    EXPECT_EQ(slot.m_RawButtons[0], 0);
    EXPECT_EQ(slot.m_RawAxes[0], 0);
}

TEST(GameControllerState, KindsAndAxisInversion)
{
    struct SCase
    {
        const char* m_Name;
        int32_t m_Kind;
    };
    const SCase cases[] = {{"X360 Controller", 1},
                           {"x360 pad", 1},
                           {"PS4 Controller", 2},
                           {"ps4", 2},
                           {"PS3 Controller", 0},
                           {"X36", 0},
                           {"", 0},
                           {nullptr, 0}};
    for (const SCase& c : cases)
        EXPECT_EQ(ControllerKindFromName(c.m_Name), c.m_Kind) << (c.m_Name ? c.m_Name : "(null)");
    EXPECT_EQ(InvertAxis(-32768), 32767);
    EXPECT_EQ(InvertAxis(32767), -32767);
    EXPECT_EQ(InvertAxis(-5), 5);
    EXPECT_EQ(InvertAxis(0), 0);
}

TEST(GameControllerGroup, ReadsAVirtualControllerWithInvertedYAndDeadZones)
{
    CScopedSdl sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    ASSERT_GE(AttachVirtualController("X360 Virtual Pad"), 0) << SDL_GetError();
    CQelGameControllerGroup group;
    ASSERT_TRUE(group.GetSlot(0).m_Connected);
    EXPECT_EQ(group.GetSlot(0).m_Kind, QEL_CONTROLLER_KIND_X360);
    EXPECT_FALSE(group.GetSlot(1).m_Connected);
    EXPECT_EQ(group.GetActiveController(), group.GetController(0));

    SDL_Joystick* joystick = JoystickOf(group, 0);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, 7000);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    group.UpdateControllerStates();

    const SQelControllerSlot& slot = group.GetSlot(0);
    EXPECT_EQ(slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTX], 32767);
    EXPECT_EQ(slot.m_RawAxes[SDL_CONTROLLER_AXIS_LEFTY], 32767);
    EXPECT_EQ(slot.m_RawButtons[SDL_CONTROLLER_BUTTON_A], 1);

    CQelGameController* controller = group.GetController(0);
    EXPECT_EQ(controller->GetState(), nullptr);
    controller->Update(0.016);
    const SQelControllerState* state = controller->GetState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->m_Valid);
    // Full right and full up in SDL's convention: up is positive here.
    EXPECT_NEAR(std::atan2(state->m_LeftY, state->m_LeftX), M_PI / 4, 1e-3);
    EXPECT_EQ(state->m_RightX, 0.0f);
    EXPECT_TRUE(state->m_InsideDeadZone[2]);
    EXPECT_NEAR(state->m_LeftTrigger, 1.0f, 1e-6);
    EXPECT_TRUE(state->m_ButtonDown[QEL_BUTTON_A]);
    EXPECT_TRUE(state->m_ButtonChanged[QEL_BUTTON_A]);

    group.UpdateControllerStates();
    controller->Update(0.016);
    EXPECT_FALSE(state->m_ButtonChanged[QEL_BUTTON_A]);
    EXPECT_EQ(slot.m_PreviousAxes[SDL_CONTROLLER_AXIS_LEFTY], 32767);
}

TEST(GameControllerGroup, FourSlotsAtMostAndClosedSlotsFreeUp)
{
    CScopedSdl sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    CQelGameControllerGroup group;
    for (int index = 0; index < 4; ++index)
    {
        const int deviceIndex = AttachVirtualController("PS4 Virtual");
        ASSERT_GE(deviceIndex, 0) << SDL_GetError();
        EXPECT_EQ(group.OpenController(deviceIndex), index);
    }
    // Asking again for an open device gives its slot; it is not opened twice.
    EXPECT_EQ(group.OpenController(0), 0);
    const int fifth = AttachVirtualController("Fifth");
    ASSERT_GE(fifth, 0);
    EXPECT_EQ(group.OpenController(fifth), -1);

    const int32_t instance = group.GetSlot(2).m_InstanceId;
    EXPECT_EQ(group.FindSlotByInstanceId(instance), 2);
    group.CloseController(2);
    EXPECT_FALSE(group.GetSlot(2).m_Connected);
    EXPECT_EQ(group.FindSlotByInstanceId(instance), -1);
    EXPECT_EQ(group.OpenController(fifth), 2);

    group.SetSelectedSlot(3);
    EXPECT_EQ(group.GetActiveController(), group.GetController(3));
    group.SetSelectedSlot(7);
    EXPECT_EQ(group.GetActiveController(), nullptr);
    group.CloseController(-1);
    group.CloseController(4);
}

TEST(GameControllerGroup, NoControllersMeansSlotZero)
{
    CScopedSdl sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    CQelGameControllerGroup group;
    for (int slot = 0; slot < QEL_CONTROLLER_SLOT_COUNT; ++slot)
        EXPECT_FALSE(group.GetSlot(slot).m_Connected);
    EXPECT_EQ(group.GetActiveController(), group.GetController(0));
    group.UpdateControllerStates();
    group.GetController(0)->Update(0.0);
    EXPECT_FALSE(group.GetController(0)->GetState()->m_Valid);
}

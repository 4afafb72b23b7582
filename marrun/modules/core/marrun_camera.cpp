#include "marrun_camera.h"

#include "marrun_core_registrations.h"
#include "math/qel_matrix.h"
#include "qel_events.h"
#include "qel_game_controller.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kMaxFrameTime = 0.7f;
constexpr float kSmoothingTime = 0.15f;
// Just short of a right angle, so the view never looks straight down its up vector.
constexpr float kUnrestrictedPitchLimit = 1.5706964f;
constexpr float kParallelRayLimit = 0.00001f;
constexpr float kParallelRayDistance = 4000.0f;
// A neutral yaw that keeps changing with the look-at would otherwise keep the fix-up turning for ever.
constexpr int32_t kMaxZoomFixupSteps = 32;

ICameraShortcuts* s_CameraShortcuts = nullptr;
bool s_CameraInputEnabled = true;
bool s_CameraFrozen = false;

// Shortcut names with the movement bit each sets, in the order they are tried.
const struct
{
    const char* m_Name;
    uint8_t m_Bit;
} kCameraShortcuts[] = {
    {"camera_up", CAMERA_MOVE_UP},
    {"camera_down", CAMERA_MOVE_DOWN},
    {"camera_right", CAMERA_MOVE_RIGHT},
    {"camera_left", CAMERA_MOVE_LEFT},
};

// Movement bit, letter key, arrow key: the fixed keys, and the keys whose being held keeps a bit.
const struct
{
    uint8_t m_Bit;
    int32_t m_Letter;
    int32_t m_Arrow;
} kDirectionKeys[] = {
    {CAMERA_MOVE_UP, SDLK_w, SDLK_UP},
    {CAMERA_MOVE_DOWN, SDLK_s, SDLK_DOWN},
    {CAMERA_MOVE_LEFT, SDLK_a, SDLK_LEFT},
    {CAMERA_MOVE_RIGHT, SDLK_d, SDLK_RIGHT},
};

// View points of the ground corners, in the order of the CAMERA_CORNER_ indices.
const float kCornerPoints[CAMERA_CORNER_COUNT][2] = {
    {-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {0.0f, 0.0f}};

float WrapAngle(float angle)
{
    return std::remainder(angle, 2.0f * kPi);
}

// The lower bound wins when the bounds cross, and a NaN value gives way to the bounds.
float ClampBetween(float value, float lower, float upper)
{
    if (value < lower)
        return lower;
    return std::min(std::max(upper, lower), value);
}

float Blend(float current, float target, float fraction)
{
    return fraction >= 1.0f ? target : current + (target - current) * fraction;
}

CVector3f Normalized(const CVector3f& vector)
{
    const float length = vector.Length();
    return length > 0.0f ? vector / length : vector;
}

CVector3f RotateAbout(const CVector3f& vector, const CVector3f& axis, float angle)
{
    return vector * MakeAxisAngleRotation(CVector4f{axis.x, axis.y, axis.z, angle});
}

// Screen modifier bits (Ctrl, Alt, Shift, GUI) in the shortcut table's order (Shift, Ctrl, Alt, GUI).
int32_t ToShortcutModifiers(int32_t modifiers)
{
    int32_t bits = 0;
    if (modifiers & QEL_MODIFIER_CTRL)
        bits |= 2;
    if (modifiers & QEL_MODIFIER_ALT)
        bits |= 4;
    if (modifiers & QEL_MODIFIER_SHIFT)
        bits |= 1;
    if (modifiers & QEL_MODIFIER_GUI)
        bits |= 8;
    return bits;
}

bool IsTextInputActive()
{
    CQelEvents* pump = GetEventPump();
    return pump && pump->IsTextInputActive();
}

float GetAspect(int32_t width, int32_t height)
{
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}
}  // namespace

void SetCameraShortcuts(ICameraShortcuts* shortcuts)
{
    s_CameraShortcuts = shortcuts;
}

void SetCameraInputEnabled(bool enabled)
{
    s_CameraInputEnabled = enabled;
}

bool IsCameraInputEnabled()
{
    return s_CameraInputEnabled;
}

void SetCameraFrozen(bool frozen)
{
    s_CameraFrozen = frozen;
}

bool IsCameraFrozen()
{
    return s_CameraFrozen;
}

CMarrunCamera::CMarrunCamera(int32_t screenWidth, int32_t screenHeight, const SCameraSettings& settings)
    : m_Camera(settings.m_FieldOfView, GetAspect(screenWidth, screenHeight), settings.m_NearPlane, settings.m_FarPlane),
      m_WrapPlusCamera(m_Camera), m_WrapMinusCamera(m_Camera), m_Settings(settings)
{
    SetScreenSize(screenWidth, screenHeight);
    m_CameraList.Add(&m_Camera);

    if (m_Settings.m_ZoomSteps.IsEmpty())
        m_Settings.m_ZoomSteps.Add(100.0f);
    const int32_t stepCount = m_Settings.m_ZoomSteps.GetSize();
    // Missing limits are filled with a minimum of 89 and a maximum of -89, not the other way round; stored
    // settings are tuned against that.
    if (m_Settings.m_StepMinTilts.GetSize() > stepCount)
        m_Settings.m_StepMinTilts.Resize(stepCount);
    while (m_Settings.m_StepMinTilts.GetSize() < stepCount)
        m_Settings.m_StepMinTilts.Add(89.0f);
    if (m_Settings.m_StepMaxTilts.GetSize() > stepCount)
        m_Settings.m_StepMaxTilts.Resize(stepCount);
    while (m_Settings.m_StepMaxTilts.GetSize() < stepCount)
        m_Settings.m_StepMaxTilts.Add(-89.0f);

    ResetToFurthestStep();
    m_Camera.m_Up = {0.0f, 1.0f, 0.0f};
    m_Camera.UpdateMatrices();
}

CMarrunCamera::~CMarrunCamera() = default;

void CMarrunCamera::SetScreenSize(int32_t width, int32_t height)
{
    // Pointer maths divides by the size.
    m_ScreenWidth = std::max(width, 1);
    m_ScreenHeight = std::max(height, 1);
}

bool CMarrunCamera::GetStepTilt(int32_t step, float& radians) const
{
    // A tilt list shorter than the zoom steps gives no tilt for the steps it does not reach.
    if (step < 0 || step >= m_Settings.m_StepTilts.GetSize())
        return false;
    radians = m_Settings.m_StepTilts[step] * kDegreesToRadians;
    return true;
}

void CMarrunCamera::ResetToFurthestStep()
{
    const int32_t last = GetLastStep();
    m_ZoomStepIndex = last;
    float pitch;
    if (!GetStepTilt(last, pitch))
        pitch = (m_Settings.m_StepMinTilts[last] + m_Settings.m_StepMaxTilts[last]) * 0.5f * kDegreesToRadians;
    for (SCameraOrientation* orientation : {&m_Current, &m_Target})
    {
        orientation->m_LookAt.x = 0.0f;
        orientation->m_LookAt.z = 0.0f;
        orientation->m_Zoom = m_Settings.m_ZoomSteps[last];
        orientation->m_Pitch = pitch;
        orientation->m_Yaw = 0.0f;
    }
}

CVector3f CMarrunCamera::ScreenToWorld(const CVector2i& pointer)
{
    return ScreenToGround(pointer.x, pointer.y, 0.0f);
}

CVector3f CMarrunCamera::ScreenToGround(int32_t x, int32_t y, float height) const
{
    const CVector3f ndc{2.0f * static_cast<float>(x) / static_cast<float>(m_ScreenWidth) - 1.0f,
                        1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(m_ScreenHeight), 1.0f};
    const CVector3f eye = m_Camera.m_Position;
    const CVector3f direction = Normalized(m_Camera.NdcToWorld(ndc) - eye);
    const float distance =
        std::fabs(direction.y) < kParallelRayLimit ? kParallelRayDistance : (height - eye.y) / direction.y;
    return eye + direction * distance;
}

void CMarrunCamera::OnDragShift(SCameraOrientation& target)
{
}

float CMarrunCamera::GetNeutralYaw(const CVector3f& point)
{
    return 0.0f;
}

void CMarrunCamera::Update(CKeyBoard* keyboard, CMouse* mouse, CQelGameController* controller,
                           const CQelArray<SQelInputEvent>* events, float frameTime)
{
    // A negative or NaN frame time would move the camera away from its target.
    const float deltaTime = frameTime > 0.0f ? std::min(frameTime, kMaxFrameTime) : 0.0f;

    if (IsCameraInputEnabled())
    {
        const SCameraOrientation before = m_Target;
        ReadInput(keyboard, mouse, events);
        if (!m_Rotating)
            DragPan(mouse);
        if (!m_Dragging)
        {
            KeyAndEdgeScroll(deltaTime, mouse);
            MouseRotate(mouse);
            WheelZoom(mouse);
        }
        if (!(m_Target == before))
            m_FreeCamera = false;
    }
    else
    {
        m_Dragging = false;
        m_Rotating = false;
    }

    if (m_Locked || IsCameraFrozen() || m_FreeCamera || m_InputReset)
    {
        m_Dragging = false;
        m_Rotating = false;
    }

    HandleGamepad(controller, deltaTime);

    if (m_FreeCamera)
    {
        ComputeGroundCorners();
        return;
    }
    if (m_Locked || IsCameraFrozen())
        return;
    ApplyMovement(deltaTime);
    ApplyOrientation();
}

void CMarrunCamera::ReadInput(CKeyBoard* keyboard, CMouse* mouse, const CQelArray<SQelInputEvent>* events)
{
    m_WheelSteps = 0;
    const bool rightDown = mouse && mouse->IsRightDown();
    const bool leftDown = mouse && mouse->IsLeftDown();
    const bool middleDown = mouse && mouse->IsMiddleDown();

    if (events)
    {
        for (const SQelInputEvent& event : *events)
        {
            if (event.m_Flag != 0)
                continue;
            if (event.m_Kind == QEL_INPUT_KEY && !event.m_Released)
            {
                if (IsTextInputActive())
                    continue;
                if (s_CameraShortcuts && s_CameraShortcuts->HasShortcut("camera_up"))
                {
                    const int32_t modifiers = ToShortcutModifiers(event.m_Modifiers);
                    for (const auto& shortcut : kCameraShortcuts)
                    {
                        if (s_CameraShortcuts->IsShortcut(shortcut.m_Name, event.m_KeyCode, modifiers))
                        {
                            m_MovementBits |= shortcut.m_Bit;
                            break;
                        }
                    }
                }
                else if (event.m_Modifiers == 0)
                {
                    for (const auto& key : kDirectionKeys)
                    {
                        if (event.m_KeyCode == key.m_Letter || event.m_KeyCode == key.m_Arrow)
                            m_MovementBits |= key.m_Bit;
                    }
                }
            }
            else if (event.m_Kind == QEL_INPUT_MOUSE)
            {
                if (event.m_MouseButton == QEL_MOUSE_BUTTON_WHEEL)
                    m_WheelSteps -= event.m_WheelStep;
                else if (event.m_MouseAction == QEL_MOUSE_ACTION_PRESSED)
                {
                    if (event.m_MouseButton == QEL_MOUSE_BUTTON_MIDDLE)
                        m_MovementBits |= CAMERA_MOVE_DRAG;
                    else if (event.m_MouseButton == QEL_MOUSE_BUTTON_LEFT && rightDown)
                        m_MovementBits |= CAMERA_MOVE_DRAG;
                    else if (event.m_MouseButton == QEL_MOUSE_BUTTON_RIGHT)
                        m_MovementBits |= leftDown ? CAMERA_MOVE_DRAG : CAMERA_MOVE_ROTATE;
                }
            }
        }
    }

    // A bit lasts while its key or button is held; a rebound shortcut key is not among those checked.
    for (const auto& key : kDirectionKeys)
    {
        if (!keyboard || (!keyboard->IsKeyDown(key.m_Letter) && !keyboard->IsKeyDown(key.m_Arrow)))
            m_MovementBits &= static_cast<uint8_t>(~key.m_Bit);
    }
    if (!middleDown && !(leftDown && rightDown))
        m_MovementBits &= static_cast<uint8_t>(~CAMERA_MOVE_DRAG);
    if (!rightDown)
        m_MovementBits &= static_cast<uint8_t>(~CAMERA_MOVE_ROTATE);
}

void CMarrunCamera::DragPan(CMouse* mouse)
{
    if (!(m_MovementBits & CAMERA_MOVE_DRAG) || !mouse)
    {
        m_Dragging = false;
        return;
    }
    const CVector2i pointer = mouse->GetPosition();
    if (!m_Dragging)
    {
        const float height = ScreenToWorld(pointer).y;
        m_DragAnchor = ScreenToGround(pointer.x, pointer.y, height);
        m_Dragging = true;
        return;
    }
    const CVector3f ground = ScreenToGround(pointer.x, pointer.y, m_DragAnchor.y);
    m_PanDeltaX = ground.x - m_DragAnchor.x;
    m_PanDeltaZ = ground.z - m_DragAnchor.z;
}

void CMarrunCamera::KeyAndEdgeScroll(float deltaTime, CMouse* mouse)
{
    if (m_Dragging)
        return;
    float sideways = static_cast<float>((m_MovementBits & CAMERA_MOVE_RIGHT) != 0) -
                     static_cast<float>((m_MovementBits & CAMERA_MOVE_LEFT) != 0);
    float forward = static_cast<float>((m_MovementBits & CAMERA_MOVE_DOWN) != 0) -
                    static_cast<float>((m_MovementBits & CAMERA_MOVE_UP) != 0);

    if (!m_Rotating && mouse && GetQelInputMode() == QEL_INPUT_MODE_MOUSE_AND_KEYBOARD && !mouse->IsLeftDown() &&
        !m_EdgeScrollingSuppressed)
    {
        const CVector2i pointer = mouse->GetPosition();
        const int32_t edge = m_Settings.m_EdgeScrollingPixels;
        const bool nearEdge = pointer.x < edge || pointer.y < edge || pointer.x >= m_ScreenWidth - edge ||
                              pointer.y >= m_ScreenHeight - edge;
        if (nearEdge && m_Settings.m_EdgeScrollingEnabled)
        {
            const float dx = static_cast<float>(pointer.x) - static_cast<float>(m_ScreenWidth) * 0.5f;
            const float dy = static_cast<float>(pointer.y) - static_cast<float>(m_ScreenHeight) * 0.5f;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (length > 0.0f)
            {
                sideways += dx / length;
                forward += dy / length;
            }
        }
    }
    if (sideways == 0.0f && forward == 0.0f)
        return;

    const auto& view = m_Camera.m_View.m;
    const CVector3f right{view[0][0], view[1][0], view[2][0]};
    const CVector3f groundForward = right.Cross(m_Camera.m_Up);
    const float factor = deltaTime * m_Settings.m_ScrollSpeed *
                         std::max(std::tan(m_Settings.m_FieldOfView * 0.5f) * m_Current.m_Zoom, 0.001f);
    m_Target.m_LookAt = m_Target.m_LookAt + (right * sideways - groundForward * forward) * factor;
}

void CMarrunCamera::MouseRotate(CMouse* mouse)
{
    if (!(m_MovementBits & CAMERA_MOVE_ROTATE) || !mouse)
    {
        m_RotateStarted = false;
        m_Rotating = false;
        if (m_ReturnYawToNeutral && IsCameraRestrictionsOn())
            EaseYawToNeutral(0.1f);
        return;
    }
    const CVector2i pointer = mouse->GetPosition();
    if (!m_RotateStarted)
    {
        m_RotateStart = pointer;
        m_RotateStarted = true;
    }
    if (!m_Rotating)
    {
        const int64_t dx = int64_t{pointer.x} - m_RotateStart.x;
        const int64_t dy = int64_t{pointer.y} - m_RotateStart.y;
        if (dx * dx + dy * dy > 16)
            m_Rotating = true;
    }
    if (m_Rotating)
    {
        const float scale = m_Settings.m_RotationSpeed * 0.004f;
        const CVector2i motion = mouse->GetMotion();
        m_Target.m_Yaw -= static_cast<float>(motion.x) * scale;
        m_Target.m_Pitch += static_cast<float>(motion.y) * scale;
    }
}

void CMarrunCamera::EaseYawToNeutral(float rate)
{
    const float yaw = m_Target.m_Yaw;
    float step = -yaw * rate;
    // Never slower than 0.1 a frame, so the last part of the way does not drag on.
    if (std::fabs(step) < 0.1f)
    {
        const float size = std::min(std::fabs(yaw), 0.1f);
        step = yaw > 0.0f ? -size : size;
    }
    m_Target.m_Yaw = WrapAngle(yaw + step);
}

void CMarrunCamera::WheelZoom(CMouse* mouse)
{
    if (m_WheelSteps == 0)
        return;
    const CQelArray<float>& steps = m_Settings.m_ZoomSteps;
    const int32_t last = GetLastStep();

    if (mouse && mouse->IsRightDown())
    {
        float zoom = m_Target.m_Zoom + static_cast<float>(m_WheelSteps) * m_Settings.m_ZoomRate * m_Current.m_Zoom;
        if (IsCameraRestrictionsOn())
            zoom = ClampBetween(zoom, steps[0], steps[last]);
        else
            zoom = ClampBetween(zoom, m_Settings.m_NearPlane, 2.0f * m_Settings.m_FarPlane);
        m_Target.m_Zoom = zoom;
        m_ZoomStepIndex = last;
        for (int32_t step = 0; step <= last; ++step)
        {
            if (steps[step] >= zoom)
            {
                m_ZoomStepIndex = step;
                break;
            }
        }
        return;
    }

    // A zoom in past the first step stops at the first step, so the index and the zoom stay in agreement.
    const int64_t wanted = int64_t{m_ZoomStepIndex} + m_WheelSteps;
    const int32_t index = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, last));
    if (index == m_ZoomStepIndex)
        return;
    const bool zoomingOut = m_WheelSteps > 0;
    m_ZoomStepIndex = index;
    m_Target.m_Zoom = steps[index];
    float tilt;
    if (GetStepTilt(index, tilt))
        m_Target.m_Pitch = zoomingOut ? std::max(m_Target.m_Pitch, tilt) : std::min(m_Target.m_Pitch, tilt);
    if (mouse && (zoomingOut ? m_ZoomOutFromCursor : m_ZoomInToCursor))
    {
        const CVector2i pointer = mouse->GetPosition();
        KeepCursorPoint(pointer, ScreenToWorld(pointer), m_Target);
    }
}

void CMarrunCamera::KeepCursorPoint(const CVector2i& pointer, const CVector3f& anchor, SCameraOrientation& target)
{
    const CCamera saved = m_Camera;
    const float firstNeutralYaw = GetNeutralYaw(target.m_LookAt);
    PlaceCamera(m_Camera, target, firstNeutralYaw);
    const CVector3f hit = ScreenToGround(pointer.x, pointer.y, anchor.y);
    m_Camera = saved;
    target.m_LookAt.x += anchor.x - hit.x;
    target.m_LookAt.z += anchor.z - hit.z;

    if (!IsCameraIterativeZoomFixupOn())
        return;
    const float threshold = GetCameraIterativeZoomFixupThreshold() * kDegreesToRadians;
    float previousNeutralYaw = firstNeutralYaw;
    for (int32_t step = 0; step < kMaxZoomFixupSteps; ++step)
    {
        const float neutralYaw = GetNeutralYaw(target.m_LookAt);
        const float difference = neutralYaw - previousNeutralYaw;
        if (!(std::fabs(difference) > threshold))
            break;
        const float dx = target.m_LookAt.x - anchor.x;
        const float dz = target.m_LookAt.z - anchor.z;
        const float cosine = std::cos(difference);
        const float sine = std::sin(difference);
        target.m_LookAt.x = anchor.x + dx * cosine + dz * sine;
        target.m_LookAt.z = anchor.z - dx * sine + dz * cosine;
        target.m_Yaw += difference;
        previousNeutralYaw = neutralYaw;
    }
}

void CMarrunCamera::ApplyMovement(float deltaTime)
{
    m_Current.m_LookAt.x -= m_PanDeltaX;
    m_Current.m_LookAt.z -= m_PanDeltaZ;
    m_Target.m_LookAt.x -= m_PanDeltaX;
    m_Target.m_LookAt.z -= m_PanDeltaZ;
    m_PanDeltaX = 0.0f;
    m_PanDeltaZ = 0.0f;
    OnDragShift(m_Target);

    if (IsCameraRestrictionsOn())
    {
        if (m_Settings.m_MapWidth > 0.0f)
            m_Current.m_LookAt.x = ClampBetween(m_Current.m_LookAt.x, 0.0f, m_Settings.m_MapWidth);
        if (m_Settings.m_MapHeight > 0.0f)
            m_Current.m_LookAt.z = ClampBetween(m_Current.m_LookAt.z, 0.0f, m_Settings.m_MapHeight);
    }
    ClampOrientation(m_Target);
    if (m_Current == m_Target)
        return;
    SmoothTowards(m_Target, deltaTime, m_Rotating || m_InstantRotation);
}

void CMarrunCamera::ClampOrientation(SCameraOrientation& orientation) const
{
    if (!IsCameraRestrictionsOn())
    {
        orientation.m_Pitch = ClampBetween(orientation.m_Pitch, -kUnrestrictedPitchLimit, kUnrestrictedPitchLimit);
        return;
    }
    if (m_Settings.m_MapWidth > 0.0f)
        orientation.m_LookAt.x = ClampBetween(orientation.m_LookAt.x, 0.0f, m_Settings.m_MapWidth);
    if (m_Settings.m_MapHeight > 0.0f)
        orientation.m_LookAt.z = ClampBetween(orientation.m_LookAt.z, 0.0f, m_Settings.m_MapHeight);

    const SZoomStepBlend blend = GetZoomStepBlend();
    const CQelArray<float>& minimum = m_Settings.m_StepMinTilts;
    const CQelArray<float>& maximum = m_Settings.m_StepMaxTilts;
    const float lower =
        Blend(minimum[blend.m_LowerStep], minimum[blend.m_UpperStep], blend.m_Fraction) * kDegreesToRadians;
    const float upper =
        Blend(maximum[blend.m_LowerStep], maximum[blend.m_UpperStep], blend.m_Fraction) * kDegreesToRadians;
    // Crossing limits (a step whose maximum was filled in as -89) hold the pitch at the minimum; taking the
    // maximum there would turn the view under the map every other frame.
    orientation.m_Pitch = ClampBetween(orientation.m_Pitch, lower, upper);
}

void CMarrunCamera::SmoothTowards(const SCameraOrientation& target, float deltaTime, bool instant)
{
    const float fraction = std::min(deltaTime / kSmoothingTime, 1.0f);
    m_Current.m_LookAt.x = Blend(m_Current.m_LookAt.x, target.m_LookAt.x, fraction);
    m_Current.m_LookAt.y = Blend(m_Current.m_LookAt.y, target.m_LookAt.y, fraction);
    m_Current.m_LookAt.z = Blend(m_Current.m_LookAt.z, target.m_LookAt.z, fraction);
    m_Current.m_Zoom = Blend(m_Current.m_Zoom, target.m_Zoom, fraction);
    if (instant)
    {
        m_Current.m_Pitch = target.m_Pitch;
        m_Current.m_Yaw = target.m_Yaw;
        return;
    }
    // The yaw goes the shorter way round.
    const float currentYaw = WrapAngle(m_Current.m_Yaw);
    float targetYaw = WrapAngle(target.m_Yaw);
    if (targetYaw - currentYaw > kPi)
        targetYaw -= 2.0f * kPi;
    else if (currentYaw - targetYaw > kPi)
        targetYaw += 2.0f * kPi;
    m_Current.m_Yaw = Blend(currentYaw, targetYaw, fraction);
    m_Current.m_Pitch = Blend(WrapAngle(m_Current.m_Pitch), WrapAngle(target.m_Pitch), fraction);
}

void CMarrunCamera::PlaceCamera(CCamera& camera, const SCameraOrientation& orientation, float neutralYaw) const
{
    // (0, 0, -1) tilted down by the pitch, then turned about the vertical by the yaw and a half turn: at yaw 0 the
    // view looks along +z.
    const float turn = orientation.m_Yaw + neutralYaw + kPi;
    const float level = std::cos(orientation.m_Pitch);
    const CVector3f direction{-level * std::sin(turn), -std::sin(orientation.m_Pitch), -level * std::cos(turn)};
    camera.m_Target = orientation.m_LookAt;
    camera.m_Position = orientation.m_LookAt - direction * orientation.m_Zoom;
    camera.UpdateMatrices();
}

void CMarrunCamera::ApplyOrientation()
{
    PlaceCamera(m_Camera, m_Current, GetNeutralYaw(m_Current.m_LookAt));
    ComputeGroundCorners();
    UpdateWrapCameras();
}

void CMarrunCamera::ComputeGroundCorners()
{
    const CVector3f eye = m_Camera.m_Position;
    const float ground = m_Settings.m_GroundHeight;
    const float farthest = 5.0f * eye.y;
    for (int32_t corner = 0; corner < CAMERA_CORNER_COUNT; ++corner)
    {
        const CVector3f point = m_Camera.NdcToWorld({kCornerPoints[corner][0], kCornerPoints[corner][1], 1.0f});
        const CVector3f direction = Normalized(point - eye);
        float distance = direction.y < -0.001f ? (eye.y - ground) / std::fabs(direction.y) : farthest;
        // Written so that an eye below the ground gives 0 rather than a range whose ends cross.
        distance = std::max(0.0f, std::min(distance, farthest));
        m_GroundCorners[corner] = eye + direction * distance;
        m_GroundCorners[corner].y = ground;
    }
}

void CMarrunCamera::UpdateWrapCameras()
{
    const float width = m_Settings.m_WrapWidth;
    if (!(width > 0.0f))
        return;
    m_CameraList.Resize(1);
    m_WrapPlusActive = false;
    m_WrapMinusActive = false;

    const CVector3f(&corners)[CAMERA_CORNER_COUNT] = m_GroundCorners;
    float shift = 0.0f;
    if (corners[CAMERA_CORNER_TOP_RIGHT].x < 0.0f && corners[CAMERA_CORNER_BOTTOM_RIGHT].x < 0.0f)
        shift = width;
    else if (corners[CAMERA_CORNER_TOP_LEFT].x > width && corners[CAMERA_CORNER_BOTTOM_LEFT].x > width)
        shift = -width;
    if (shift != 0.0f)
    {
        // The corners move with the view, so the copies below are chosen for where the view now is.
        m_Camera.m_Position.x += shift;
        m_Camera.m_Target.x += shift;
        m_Current.m_LookAt.x += shift;
        m_Target.m_LookAt.x += shift;
        m_DragAnchor.x += shift;
        for (CVector3f& corner : m_GroundCorners)
            corner.x += shift;
        m_Camera.UpdateMatrices();
    }
    if (IsCameraWrapForcedOff())
        return;

    auto addCopy = [this](CCamera& copy, float offset) {
        copy = m_Camera;
        copy.m_Position.x += offset;
        copy.m_Target.x += offset;
        copy.UpdateMatrices();
        m_CameraList.Add(&copy);
    };
    if (corners[CAMERA_CORNER_TOP_LEFT].x < 0.0f || corners[CAMERA_CORNER_BOTTOM_LEFT].x < 0.0f)
    {
        addCopy(m_WrapPlusCamera, width);
        m_WrapPlusActive = true;
    }
    if (corners[CAMERA_CORNER_TOP_RIGHT].x > width || corners[CAMERA_CORNER_BOTTOM_RIGHT].x > width)
    {
        addCopy(m_WrapMinusCamera, -width);
        m_WrapMinusActive = true;
    }
}

SZoomStepBlend CMarrunCamera::GetZoomStepBlend() const
{
    const CQelArray<float>& steps = m_Settings.m_ZoomSteps;
    const int32_t last = GetLastStep();
    const float zoom = m_Current.m_Zoom;
    int32_t lower = 0;
    for (int32_t step = last; step >= 0; --step)
    {
        if (steps[step] <= zoom)
        {
            lower = step;
            break;
        }
    }
    if (lower == last)
        return {last, last, last, last, 0.0f};
    const int32_t upper = lower + 1;
    const float span = steps[upper] - steps[lower];
    // Two equal steps above the zoom would divide by zero.
    const float fraction = span != 0.0f ? (zoom - steps[lower]) / span : 0.0f;
    return {lower, upper, lower, upper, fraction};
}

SZoomStepBlend CMarrunCamera::GetKeyStepBlend(const CQelArray<int32_t>& keySteps) const
{
    SZoomStepBlend blend;
    if (keySteps.IsEmpty())
    {
        blend.m_LowerKey = -1;
        blend.m_UpperKey = -1;
        return blend;
    }
    const int32_t step = GetZoomStepBlend().m_LowerStep;
    const int32_t lastKey = keySteps.GetSize() - 1;
    if (step >= keySteps[lastKey])
        return {lastKey, lastKey, keySteps[lastKey], keySteps[lastKey], 1.0f};
    if (step < keySteps[0])
        return {0, 0, keySteps[0], keySteps[0], 0.0f};
    int32_t key = 0;
    while (key + 1 < lastKey && keySteps[key + 1] <= step)
        ++key;
    // Key steps outside the zoom steps are read at the nearest zoom step.
    const int32_t last = GetLastStep();
    const float lowerZoom = m_Settings.m_ZoomSteps[std::clamp(keySteps[key], 0, last)];
    const float upperZoom = m_Settings.m_ZoomSteps[std::clamp(keySteps[key + 1], 0, last)];
    const float span = upperZoom - lowerZoom;
    const float fraction = span != 0.0f ? (m_Current.m_Zoom - lowerZoom) / span : 0.0f;
    return {key, key + 1, keySteps[key], keySteps[key + 1], std::clamp(fraction, 0.0f, 1.0f)};
}

void CMarrunCamera::HandleGamepad(CQelGameController* controller, float deltaTime)
{
    const SQelControllerState* state = controller ? controller->GetState() : nullptr;
    if (!state || !state->m_Valid)
        return;
    if (state->m_LeftX == 0.0f && state->m_LeftY == 0.0f && state->m_RightX == 0.0f && state->m_RightY == 0.0f)
        return;
    m_FreeCamera = true;

    auto squared = [](float value) { return value * std::fabs(value); };
    const float leftX = squared(state->m_LeftX);
    const float leftY = squared(state->m_LeftY);
    const float rightX = squared(state->m_RightX);
    const float rightY = squared(state->m_RightY);
    float speed = m_Settings.m_GamepadNormalSpeed;
    if (state->m_LeftTrigger > 0.0f)
        speed = state->m_LeftTrigger * m_Settings.m_GamepadHighSpeed;
    else if (state->m_RightTrigger > 0.0f)
        speed = state->m_RightTrigger * m_Settings.m_GamepadLowSpeed;
    const float normal = m_Settings.m_GamepadNormalSpeed;
    const float ratio = normal != 0.0f ? speed / normal : 1.0f;

    const CVector3f up{0.0f, 1.0f, 0.0f};
    CVector3f direction = Normalized(m_Camera.m_Target - m_Camera.m_Position);
    if (direction.LengthSquared() == 0.0f)
        direction = {0.0f, 0.0f, 1.0f};
    const CVector3f right =
        std::fabs(direction.y) > 0.99f ? CVector3f{1.0f, 0.0f, 0.0f} : Normalized(up.Cross(direction));

    const float turnScale = deltaTime * m_Settings.m_GamepadSensitivity * ratio;
    CVector3f turned = RotateAbout(direction, up, -(rightX * turnScale));
    turned = RotateAbout(turned, right, -(rightY * turnScale));

    const float move = deltaTime * speed;
    CVector3f eye = m_Camera.m_Position;
    if (state->m_ButtonDown[QEL_BUTTON_RIGHT_SHOULDER])
        eye = eye + (right.Cross(up) * leftY + right * leftX) * move;
    else if (state->m_ButtonDown[QEL_BUTTON_LEFT_SHOULDER])
    {
        const auto& view = m_Camera.m_View.m;
        const CVector3f cameraRight{view[0][0], view[1][0], view[2][0]};
        const CVector3f cameraUp{view[0][1], view[1][1], view[2][1]};
        eye = eye + (cameraRight * leftX + cameraUp * leftY) * move;
    }
    else
        eye = eye + (direction * leftY + right * leftX) * move;

    m_Camera.m_Position = eye;
    m_Camera.m_Target = eye + turned;
    m_Camera.m_Up = up;
    m_Camera.UpdateMatrices();
}

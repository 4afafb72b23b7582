// The province map's camera: an orbit camera looking at a point of the map from a zoom distance, tilted by a pitch
// and turned by a yaw. Input moves a target orientation; every frame the current one follows it smoothly and the
// engine camera is placed from it.
#pragma once

#include "containers/qel_array.h"
#include "math/qel_camera.h"
#include "math/qel_vector.h"

#include <cstdint>

class CKeyBoard;
class CMouse;
class CQelGameController;
struct SQelInputEvent;

struct SCameraSettings
{
    float m_FieldOfView = 0.785f;  // radians
    float m_NearPlane = 0.01f;
    float m_FarPlane = 10000.0f;
    int32_t m_EdgeScrollingPixels = 10;
    float m_ZoomRate = 0.2f;
    float m_ScrollSpeed = 0.2f;
    CQelArray<float> m_ZoomSteps;  // distances, ascending
    CQelArray<float> m_StepTilts;  // degrees, one a step
    CQelArray<float> m_StepMinTilts;
    CQelArray<float> m_StepMaxTilts;
    float m_GroundHeight = 0.0f;
    float m_MapWidth = -1.0f;
    float m_MapHeight = -1.0f;
    float m_WrapWidth = -1.0f;  // above 0: the map wraps horizontally
    uint8_t m_EdgeScrollingEnabled = 1;
    float m_RotationSpeed = 1.0f;
    float m_GamepadLowSpeed = 40.0f;
    float m_GamepadNormalSpeed = 100.0f;
    float m_GamepadHighSpeed = 200.0f;
    float m_GamepadSensitivity = 2.0f;
};

struct SCameraOrientation
{
    CVector3f m_LookAt;
    float m_Zoom = 0.0f;   // distance from the look-at point to the eye
    float m_Pitch = 0.0f;  // radians; positive looks down at the map
    float m_Yaw = 0.0f;    // radians

    bool operator==(const SCameraOrientation&) const = default;
};

// Where a zoom lies between two steps: key positions (indices into the list of key steps, or the steps
// themselves for GetZoomStepBlend), the two steps and the fraction of the way from the lower to the upper.
struct SZoomStepBlend
{
    int32_t m_LowerKey = 0;
    int32_t m_UpperKey = 0;
    int32_t m_LowerStep = 0;
    int32_t m_UpperStep = 0;
    float m_Fraction = 0.0f;
};

// The shortcut table the camera asks for "camera_up", "camera_down", "camera_right" and "camera_left". Modifier
// bits are in the table's order: 1 Shift, 2 Ctrl, 4 Alt, 8 GUI.
class ICameraShortcuts
{
public:
    virtual ~ICameraShortcuts() = default;
    virtual bool HasShortcut(const char* name) = 0;
    virtual bool IsShortcut(const char* name, int32_t keyCode, int32_t modifiers) = 0;
};

// Process-wide: the shortcut table (null: the fixed keys), the camera-input switch (on) and the freeze flag that
// the game's interface toggles (off).
void SetCameraShortcuts(ICameraShortcuts* shortcuts);
void SetCameraInputEnabled(bool enabled);
bool IsCameraInputEnabled();
void SetCameraFrozen(bool frozen);
bool IsCameraFrozen();

// Movement bits of the frame's input.
constexpr uint8_t CAMERA_MOVE_ROTATE = 1;
constexpr uint8_t CAMERA_MOVE_DRAG = 2;
constexpr uint8_t CAMERA_MOVE_LEFT = 4;
constexpr uint8_t CAMERA_MOVE_RIGHT = 8;
constexpr uint8_t CAMERA_MOVE_UP = 16;
constexpr uint8_t CAMERA_MOVE_DOWN = 32;

// Ground corners: where the rays through the view's corners and centre meet the ground height.
constexpr int32_t CAMERA_CORNER_TOP_LEFT = 0;
constexpr int32_t CAMERA_CORNER_TOP_RIGHT = 1;
constexpr int32_t CAMERA_CORNER_BOTTOM_LEFT = 2;
constexpr int32_t CAMERA_CORNER_BOTTOM_RIGHT = 3;
constexpr int32_t CAMERA_CORNER_CENTRE = 4;
constexpr int32_t CAMERA_CORNER_COUNT = 5;

class CMarrunCamera
{
public:
    CMarrunCamera(int32_t screenWidth, int32_t screenHeight, const SCameraSettings& settings);
    CMarrunCamera(const CMarrunCamera&) = delete;
    CMarrunCamera& operator=(const CMarrunCamera&) = delete;
    virtual ~CMarrunCamera();

    // The point of the map under a pointer position; here the ground at height 0.
    virtual CVector3f ScreenToWorld(const CVector2i& pointer);
    // Any device may be null; events whose flag is not 0 were taken by the interface and are passed over.
    virtual void Update(CKeyBoard* keyboard, CMouse* mouse, CQelGameController* controller,
                        const CQelArray<SQelInputEvent>* events, float frameTime);
    // Free flight with the sticks; nothing without a valid controller state or with every stick at rest.
    virtual void HandleGamepad(CQelGameController* controller, float deltaTime);
    // Called with the target orientation after a drag moved it.
    virtual void OnDragShift(SCameraOrientation& target);
    // Added to the yaw when the eye is placed for a look-at point.
    virtual float GetNeutralYaw(const CVector3f& point);

    void ResetToFurthestStep();
    // The ray through a pixel meets the plane of that height; a ray almost parallel to it ends after 4000.
    CVector3f ScreenToGround(int32_t x, int32_t y, float height) const;
    // Places the main camera from the current orientation, then the ground corners and the wrap copies.
    void ApplyOrientation();
    // The limits of the look-at point (within the map) and of the pitch (the zoom step's tilts).
    void ClampOrientation(SCameraOrientation& orientation) const;
    SZoomStepBlend GetZoomStepBlend() const;
    // keySteps: ascending zoom step indices.
    SZoomStepBlend GetKeyStepBlend(const CQelArray<int32_t>& keySteps) const;

    // The graphics device's size changed.
    void SetScreenSize(int32_t width, int32_t height);

    CCamera& GetMainCamera() { return m_Camera; }
    const CCamera& GetMainCamera() const { return m_Camera; }
    // The main camera first, then the active wrap copies; the map is drawn once per entry.
    const CQelArray<CCamera*>& GetCameraList() const { return m_CameraList; }
    const CVector3f (&GetGroundCorners() const)[CAMERA_CORNER_COUNT] { return m_GroundCorners; }
    const SCameraSettings& GetSettings() const { return m_Settings; }
    SCameraOrientation& GetCurrentOrientation() { return m_Current; }
    SCameraOrientation& GetTargetOrientation() { return m_Target; }
    const SCameraOrientation& GetCurrentOrientation() const { return m_Current; }
    const SCameraOrientation& GetTargetOrientation() const { return m_Target; }
    int32_t GetZoomStepIndex() const { return m_ZoomStepIndex; }
    uint8_t GetMovementBits() const { return m_MovementBits; }
    bool IsDragging() const { return m_Dragging; }
    bool IsRotating() const { return m_Rotating; }
    bool IsFreeCamera() const { return m_FreeCamera; }
    bool IsWrapPlusActive() const { return m_WrapPlusActive; }
    bool IsWrapMinusActive() const { return m_WrapMinusActive; }

    void SetInstantRotation(bool instant) { m_InstantRotation = instant; }
    void SetLocked(bool locked) { m_Locked = locked; }
    void SetEdgeScrollingSuppressed(bool suppressed) { m_EdgeScrollingSuppressed = suppressed; }
    void SetInputReset(bool reset) { m_InputReset = reset; }
    void SetReturnYawToNeutral(bool enabled) { m_ReturnYawToNeutral = enabled; }
    void SetZoomInToCursor(bool enabled) { m_ZoomInToCursor = enabled; }
    void SetZoomOutFromCursor(bool enabled) { m_ZoomOutFromCursor = enabled; }

protected:
    void ReadInput(CKeyBoard* keyboard, CMouse* mouse, const CQelArray<SQelInputEvent>* events);
    void DragPan(CMouse* mouse);
    void KeyAndEdgeScroll(float deltaTime, CMouse* mouse);
    void MouseRotate(CMouse* mouse);
    void EaseYawToNeutral(float rate);
    void WheelZoom(CMouse* mouse);
    void KeepCursorPoint(const CVector2i& pointer, const CVector3f& anchor, SCameraOrientation& target);
    void ApplyMovement(float deltaTime);
    void SmoothTowards(const SCameraOrientation& target, float deltaTime, bool instant);
    void ComputeGroundCorners();
    void UpdateWrapCameras();
    // Eye and look-at of a camera for an orientation and a neutral yaw.
    void PlaceCamera(CCamera& camera, const SCameraOrientation& orientation, float neutralYaw) const;
    // The step's tilt in radians; false when the settings give none for the step.
    bool GetStepTilt(int32_t step, float& radians) const;
    int32_t GetLastStep() const { return m_Settings.m_ZoomSteps.GetSize() - 1; }

    CCamera m_Camera;
    CCamera m_WrapPlusCamera;
    CCamera m_WrapMinusCamera;
    CQelInlineBufArray<CCamera*, 3> m_CameraList;
    SCameraOrientation m_Current;
    SCameraOrientation m_Target;
    bool m_InstantRotation = false;
    int32_t m_ZoomStepIndex = 0;
    CVector3f m_DragAnchor;
    float m_PanDeltaX = 0.0f;
    float m_PanDeltaZ = 0.0f;
    CVector2i m_RotateStart;
    bool m_WrapPlusActive = false;
    bool m_WrapMinusActive = false;
    bool m_Dragging = false;
    bool m_Rotating = false;
    bool m_FreeCamera = false;
    bool m_RotateStarted = false;
    bool m_Locked = false;
    bool m_EdgeScrollingSuppressed = false;
    bool m_InputReset = false;
    bool m_ReturnYawToNeutral = true;
    bool m_ZoomInToCursor = true;
    bool m_ZoomOutFromCursor = true;
    int32_t m_WheelSteps = 0;
    uint8_t m_MovementBits = 0;
    SCameraSettings m_Settings;
    CVector3f m_GroundCorners[CAMERA_CORNER_COUNT];
    int32_t m_ScreenWidth = 1;
    int32_t m_ScreenHeight = 1;
};

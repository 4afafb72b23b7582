// Process-wide values the game-library core registers before main: the camera's console variables and the
// defines of icons, listener range, text colouring and social chat.
#pragma once

#include "math/qel_vector.h"

#include <cstdint>
#include <string>

// "Camera.Restrictions": zoom, tilt and look-at limits of the map camera.
bool IsCameraRestrictionsOn();
// "Camera.ForceDisableWrap": no wrap copies of the camera even over a wrapping map.
bool IsCameraWrapForcedOff();
// "Camera.IterativeZoomFixup" and its threshold in degrees.
bool IsCameraIterativeZoomFixupOn();
float GetCameraIterativeZoomFixupThreshold();

namespace NMarrunIcons
{
extern std::string ICON_DEFAULT_NAME;
extern std::string ICON_INVALID_NAME;
extern CVector2i MODIFIER_TEXT_ICON_SIZE;
extern CVector2i MODIFIER_TEXT_ICON_OFFSET;
extern int32_t MODIFIER_TEXT_ICON_FONT_SIZE;
}  // namespace NMarrunIcons

namespace NMarrunEars
{
// Listener height above the camera's look-at at the nearest and at the furthest zoom step.
extern float RANGE_MIN;
extern float RANGE_MAX;
}  // namespace NMarrunEars

namespace NTextColoring
{
// Colour letters of good, neutral and bad values in texts.
extern uint8_t POSITIVE;
extern uint8_t NEUTRAL;
extern uint8_t NEGATIVE;
}  // namespace NTextColoring

namespace NMarrunSocial
{
extern CVector4f SOCIAL_CHAT_LOCAL_PLAYER_COLOR;
extern CVector4f SOCIAL_CHAT_FRIEND_COLOR;
}  // namespace NMarrunSocial

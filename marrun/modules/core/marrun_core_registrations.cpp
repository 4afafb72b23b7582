#include "marrun_core_registrations.h"

#include "defines_registry.h"
#include "settings/qel_tweakable.h"

#include <limits>

namespace
{
bool s_CameraRestrictions = true;
bool s_CameraForceDisableWrap = false;
bool s_CameraIterativeZoomFixup = true;
float s_CameraIterativeZoomFixupThreshold = 0.01f;

// name, bound variable
const struct
{
    const char* m_Name;
    bool* m_Variable;
} kCameraBoolTweakables[] = {
    {"Camera.Restrictions", &s_CameraRestrictions},
    {"Camera.ForceDisableWrap", &s_CameraForceDisableWrap},
    {"Camera.IterativeZoomFixup", &s_CameraIterativeZoomFixup},
};

struct SCameraTweakableRegistrar
{
    SCameraTweakableRegistrar()
    {
        for (const auto& row : kCameraBoolTweakables)
            RegisterBoolTweakable(row.m_Name, row.m_Variable);
        // Any float is taken; the range is set also on an earlier variable of the name that gets rebound.
        const float largest = std::numeric_limits<float>::max();
        RegisterFloatTweakable("Camera.IterativeZoomFixupThreshold", &s_CameraIterativeZoomFixupThreshold, -largest,
                               largest);
    }
} s_CameraTweakableRegistrar;
}  // namespace

bool IsCameraRestrictionsOn()
{
    return s_CameraRestrictions;
}

bool IsCameraWrapForcedOff()
{
    return s_CameraForceDisableWrap;
}

bool IsCameraIterativeZoomFixupOn()
{
    return s_CameraIterativeZoomFixup;
}

float GetCameraIterativeZoomFixupThreshold()
{
    return s_CameraIterativeZoomFixupThreshold;
}

// Every value stays zero until the defines files set it.
MARRUN_DEFINE_IN(NGraphics, std::string, NMarrunIcons, ICON_DEFAULT_NAME, std::string())
MARRUN_DEFINE_IN(NGraphics, std::string, NMarrunIcons, ICON_INVALID_NAME, std::string())
MARRUN_DEFINE_IN(NGraphics, CVector2i, NMarrunIcons, MODIFIER_TEXT_ICON_SIZE, CVector2i{})
MARRUN_DEFINE_IN(NGraphics, CVector2i, NMarrunIcons, MODIFIER_TEXT_ICON_OFFSET, CVector2i{})
MARRUN_DEFINE_IN(NGraphics, int32_t, NMarrunIcons, MODIFIER_TEXT_ICON_FONT_SIZE, 0)
MARRUN_DEFINE_IN(NAudio, float, NMarrunEars, RANGE_MIN, 0.0f)
MARRUN_DEFINE_IN(NAudio, float, NMarrunEars, RANGE_MAX, 0.0f)
MARRUN_DEFINE_IN(NGraphics, uint8_t, NTextColoring, POSITIVE, 0)
MARRUN_DEFINE_IN(NGraphics, uint8_t, NTextColoring, NEUTRAL, 0)
MARRUN_DEFINE_IN(NGraphics, uint8_t, NTextColoring, NEGATIVE, 0)
MARRUN_DEFINE_IN(NDefines, CVector4f, NMarrunSocial, SOCIAL_CHAT_LOCAL_PLAYER_COLOR, CVector4f{})
MARRUN_DEFINE_IN(NDefines, CVector4f, NMarrunSocial, SOCIAL_CHAT_FRIEND_COLOR, CVector4f{})

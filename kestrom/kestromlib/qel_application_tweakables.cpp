#include "qel_application_tweakables.h"

#include "files/checksum.h"
#include "qel_application.h"
#include "settings/qel_tweakable.h"

#include <limits>

namespace
{
bool s_UpdateParticles = true;
bool s_UpdateAnimations = true;
float s_DeltaTimeScale = 1.0f;
bool s_UpdateApplicationUtils = true;

// name, bound variable
const struct
{
    const char* m_Name;
    bool* m_Variable;
} kBoolTweakables[] = {
    {"Update.Particles", &s_UpdateParticles},
    {"Update.Animations", &s_UpdateAnimations},
    {"ApplicationUtils.Update", &s_UpdateApplicationUtils},
};

struct SApplicationTweakableRegistrar
{
    SApplicationTweakableRegistrar()
    {
        for (const auto& row : kBoolTweakables)
            RegisterBoolTweakable(row.m_Name, row.m_Variable);
        // The whole float range: the scale is never clamped, also when an earlier variable is rebound.
        const float largest = std::numeric_limits<float>::max();
        if (CTweakableNumber<float>* scale =
                RegisterFloatTweakable("DeltaTimeScale", &s_DeltaTimeScale, -largest, largest))
            scale->SetRange(-largest, largest);
    }
} s_ApplicationTweakableRegistrar;
}  // namespace

bool IsParticleUpdateOn()
{
    return s_UpdateParticles;
}

bool IsAnimationUpdateOn()
{
    return s_UpdateAnimations;
}

float GetDeltaTimeScale()
{
    return s_DeltaTimeScale;
}

bool IsApplicationUtilsUpdateOn()
{
    return s_UpdateApplicationUtils;
}

bool ApplicationQuit(CApplication* application)
{
    if (!application)
        return false;
    application->RequestQuit();
    return true;
}

std::string GetGameVersionDisplay(const CChecksum& checksum)
{
    const std::string& digest = checksum.GetDataDigestText();
    const std::string tail = digest.size() < 5 ? std::string() : digest.substr(digest.size() - 4);
    return checksum.GetName() + " (" + tail + ")";
}

std::string GetGameVersionDisplay()
{
    CApplication* application = GetApplication();
    return application ? GetGameVersionDisplay(application->GetChecksum()) : std::string();
}

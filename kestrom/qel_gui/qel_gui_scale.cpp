#include "qel_gui_scale.h"

#include "settings/qel_settings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr float kDefaultScale = 1.0f;
constexpr float kScaleStep = 0.1f;
constexpr float kMinimumScale = 0.5f;
constexpr float kMaximumScale = 2.0f;

float s_GuiScale = 1.0f;
float s_InverseScale = 1.0f;
CVector2f s_ReferenceSize{1.0f, 1.0f};

// Listed with the static settings before the settings manager reads them.
const bool s_ScaleSettingListed = (QelGui::GetGuiScaleSetting(), true);
}  // namespace

namespace QelGui
{
CQelValueSetting<float>& GetGuiScaleSetting()
{
    static const CQelPtr<CQelValueSetting<float>> s_Setting = [] {
        CQelPtr<CQelValueSetting<float>> setting(new CQelValueSetting<float>(
            "scale", "SETTING_GUI_SCALING", kDefaultScale, kScaleStep, kMinimumScale, kMaximumScale, false));
        setting->GetChangedCallbacks().Add(&s_GuiScale, [](CQelSetting* changed) {
            s_GuiScale = static_cast<CQelValueSetting<float>*>(changed)->GetValue();
        });
        GetStaticSettingRegistrations().Add(SQelSettingRegistration{"GUI", CQelPtr<CQelSetting>(setting), 0});
        return setting;
    }();
    return *s_Setting;
}

float GetGuiScale()
{
    return s_GuiScale;
}

float GetGuiInverseScale()
{
    return s_InverseScale;
}

void SetGuiInverseScale(float inverse)
{
    s_InverseScale = inverse;
}

float SnapGuiScale(float scale)
{
    const float difference = std::fabs(scale - 1.0f);
    if (difference <= 2.0f * FLT_EPSILON * std::fabs(scale + 1.0f) || difference < FLT_MIN)
        return 1.0f;
    return scale;
}

const CVector2f& GetGuiReferenceSize()
{
    return s_ReferenceSize;
}

void SetGuiReferenceSize(const CVector2f& size)
{
    s_ReferenceSize = size;
}

float ComputeFittedGuiScale(const CVector2f& windowSize, const CVector2f& referenceSize)
{
    // A reference without area fits nothing: the default stands.
    if (!(referenceSize.x > 0.0f) || !(referenceSize.y > 0.0f))
        return kDefaultScale;
    const float fit = std::min(windowSize.x / referenceSize.x, windowSize.y / referenceSize.y);
    const float stepsPerUnit = 1.0f / kScaleStep;
    const float stepped = std::trunc(fit * stepsPerUnit) / stepsPerUnit;
    return std::clamp(stepped, kMinimumScale, kMaximumScale);
}

void FitGuiScaleToWindow(const CVector2f& windowSize)
{
    CQelValueSetting<float>& setting = GetGuiScaleSetting();
    const float fitted = ComputeFittedGuiScale(windowSize, s_ReferenceSize);
    if (fitted != setting.GetValue())
        setting.SetValue(fitted);
}
}  // namespace QelGui

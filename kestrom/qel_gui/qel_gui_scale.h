// The GUI scale: the GUI is laid out on a virtual screen of the window size divided by the scale and drawn scaled
// back up. The scale is the "scale" setting of category "GUI"; the shell fits it to the window from a reference size.
#pragma once

#include "math/qel_vector.h"

template <typename T>
class CQelValueSetting;

namespace QelGui
{
// The "scale" setting, made and listed with the static settings on first use.
CQelValueSetting<float>& GetGuiScaleSetting();
// The setting's value, copied by its observer.
float GetGuiScale();
// 1 / the scale last applied by a context.
float GetGuiInverseScale();
void SetGuiInverseScale(float inverse);
// A value within float precision of 1 is exactly 1, so that layouts are not resized by float noise.
float SnapGuiScale(float scale);

// The layout size the scale fits to; 1 x 1 until the game gives its own.
const CVector2f& GetGuiReferenceSize();
void SetGuiReferenceSize(const CVector2f& size);
// The largest step of the setting at which the reference fits into the window, within the setting's range.
float ComputeFittedGuiScale(const CVector2f& windowSize, const CVector2f& referenceSize);
// Stores the fitted scale in the setting when it differs, which tells its observers.
void FitGuiScaleToWindow(const CVector2f& windowSize);
}  // namespace QelGui

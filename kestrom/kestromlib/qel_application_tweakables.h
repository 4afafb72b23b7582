// The application's console variables, which switch parts of the per-frame update, and the actions that the
// GUI data system binds under "Application".
#pragma once

#include <string>

class CApplication;
class CChecksum;

// "Update.Particles", "Update.Animations", "DeltaTimeScale" and "ApplicationUtils.Update".
bool IsParticleUpdateOn();
bool IsAnimationUpdateOn();
float GetDeltaTimeScale();
bool IsApplicationUtilsUpdateOn();

// "Quit" of "Application": the application's RequestQuit; false without an application.
bool ApplicationQuit(CApplication* application);
// "GetGameVersionDisplay": the version name, then the last four digits of the data digest in parentheses (empty
// parentheses while that text is shorter than five characters).
std::string GetGameVersionDisplay(const CChecksum& checksum);
// The same for the current application; empty without one.
std::string GetGameVersionDisplay();

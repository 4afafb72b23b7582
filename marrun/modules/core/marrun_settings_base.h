// The shared library's part of a game's settings object; a game's settings derive from it beside the engine's
// system settings.
#pragma once

class CMarrunSettingsBase
{
public:
    CMarrunSettingsBase() = default;
    CMarrunSettingsBase(const CMarrunSettingsBase&) = delete;
    CMarrunSettingsBase& operator=(const CMarrunSettingsBase&) = delete;

protected:
    ~CMarrunSettingsBase() = default;
};

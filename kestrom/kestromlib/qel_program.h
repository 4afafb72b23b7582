// The program object (the process-wide holder of the input devices) and the system object (the platform factory
// of the clock and the devices, and the disk operations the engine core needs).
#pragma once

#include <cstdint>

class CClock;
class CHighPerformanceClock;
class CKeyBoard;
class CMouse;
class CTouchDevice;
class CQelGameControllerGroup;
class CSystemSettings;

class CSystem
{
public:
    CSystem() = default;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;
    // The process-wide system deletes the global clock.
    virtual ~CSystem();

    // Each result is owned by the caller.
    virtual CClock* CreateClock() = 0;
    virtual CKeyBoard* CreateKeyboard() = 0;
    virtual CMouse* CreateMouse() = 0;
    virtual CTouchDevice* CreateTouchDevice() = 0;
    virtual bool FileExists(const char* path) = 0;
    virtual bool MakeFileWritable(const char* path) = 0;
    virtual bool CreateFolder(const char* path) = 0;
    virtual void OnHook() {}
};

class CQelSystem : public CSystem
{
public:
    CClock* CreateClock() override;
    CKeyBoard* CreateKeyboard() override;
    CMouse* CreateMouse() override;
    CTouchDevice* CreateTouchDevice() override;
    // True when the path is not empty and exists in the virtual file system.
    bool FileExists(const char* path) override;
    // Lets the owner write a file on disk again; false when that failed.
    bool MakeFileWritable(const char* path) override;
    // Creates that one folder on disk, not its parents; false when it could not be created.
    bool CreateFolder(const char* path) override;
};

// Makes the system object and the started global clock once per process; later calls do nothing.
void CreateSystemAndClock();
// Null before CreateSystemAndClock.
CQelSystem* GetSystem();
CHighPerformanceClock* GetGlobalClock();

// The caller's say on graphics: an override of the launch flag when given. The entry passes all zero.
struct SInputDeviceChoice
{
    bool m_HasOverride = false;
    bool m_GraphicsOverride = false;
    uint8_t m_Reserved = 0;
};

// What the device creation reads from the launch flags and the graphics settings, passed in until those objects
// exist: the "nographics" launch flag and the width and height of the current resolution.
struct SInputDeviceSettings
{
    bool m_NoGraphicsFlag = false;
    int32_t m_ResolutionWidth = 1280;
    int32_t m_ResolutionHeight = 720;
};

class CQelProgram
{
public:
    // Starts with null devices, no controller group and no graphics.
    explicit CQelProgram(CSystemSettings* systemSettings);
    CQelProgram(const CQelProgram&) = delete;
    CQelProgram& operator=(const CQelProgram&) = delete;
    // Deletes the mouse, the keyboard and the touch device.
    virtual ~CQelProgram();

    CMouse* GetMouse() const { return m_Mouse; }
    CKeyBoard* GetKeyboard() const { return m_Keyboard; }
    CTouchDevice* GetTouchDevice() const { return m_TouchDevice; }
    CQelGameControllerGroup* GetControllerGroup() const { return m_ControllerGroup; }
    // The group stays the caller's.
    void SetControllerGroup(CQelGameControllerGroup* group) { m_ControllerGroup = group; }
    CSystemSettings* GetSystemSettings() const { return m_SystemSettings; }
    // The settings stay their owner's (the game setup's).
    void SetSystemSettings(CSystemSettings* systemSettings) { m_SystemSettings = systemSettings; }
    bool HasGraphics() const { return m_Graphics; }

private:
    friend void CreateInputDevices(CQelProgram* program, const SInputDeviceChoice& choice,
                                   const SInputDeviceSettings& settings);

    CMouse* m_Mouse;
    CKeyBoard* m_Keyboard;
    CTouchDevice* m_TouchDevice;
    CQelGameControllerGroup* m_ControllerGroup;
    CSystemSettings* m_SystemSettings;
    bool m_Graphics;
};

// Makes the process's program object and returns it; an earlier one is deleted first.
CQelProgram* CreateProgram(CSystemSettings* systemSettings);
// Null before CreateProgram and after DestroyProgram.
CQelProgram* GetProgram();
void DestroyProgram();

// Fixes the program's graphics flag and replaces the null keyboard and touch device by the platform ones, and with
// graphics the null mouse by the platform mouse bounded by the resolution.
void CreateInputDevices(CQelProgram* program, const SInputDeviceChoice& choice, const SInputDeviceSettings& settings);

#include "qel_program.h"

#include "files/virtualfilesystem.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "qel_touch.h"
#include "system/qel_clock.h"

#include <filesystem>
#include <system_error>

namespace
{
CQelSystem* g_System = nullptr;
CHighPerformanceClock* g_GlobalClock = nullptr;
CQelProgram* g_Program = nullptr;
}  // namespace

// CSystem ----------------------------------------------------------------------------------------------------------

CSystem::~CSystem()
{
    // Only the process-wide system owns the application clock; another system object must not take it along.
    if (this != g_System)
        return;
    delete g_GlobalClock;
    g_GlobalClock = nullptr;
    g_System = nullptr;
}

CClock* CQelSystem::CreateClock()
{
    return new CHighPerformanceClock();
}

CKeyBoard* CQelSystem::CreateKeyboard()
{
    return new CQelKeyBoard();
}

CMouse* CQelSystem::CreateMouse()
{
    return new CQelMouse();
}

CTouchDevice* CQelSystem::CreateTouchDevice()
{
    return new CQelTouchDevice();
}

bool CQelSystem::FileExists(const char* path)
{
    if (!path || path[0] == '\0')
        return false;
    return VfsExists(path);
}

bool CQelSystem::MakeFileWritable(const char* path)
{
    std::error_code error;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
    return !error;
}

bool CQelSystem::CreateFolder(const char* path)
{
    std::error_code error;
    return std::filesystem::create_directory(path, error) && !error;
}

void CreateSystemAndClock()
{
    if (g_System)
        return;
    g_System = new CQelSystem();
    g_GlobalClock = new CHighPerformanceClock();
    g_GlobalClock->Start();
}

CQelSystem* GetSystem()
{
    return g_System;
}

CHighPerformanceClock* GetGlobalClock()
{
    return g_GlobalClock;
}

// CQelProgram ------------------------------------------------------------------------------------------------------

CQelProgram::CQelProgram(CSystemSettings* systemSettings)
    : m_Mouse(new CNullMouse()), m_Keyboard(new CNullKeyBoard()), m_TouchDevice(new CNullTouchDevice()),
      m_ControllerGroup(nullptr), m_SystemSettings(systemSettings), m_Graphics(false)
{
}

CQelProgram::~CQelProgram()
{
    delete m_Mouse;
    delete m_Keyboard;
    delete m_TouchDevice;
}

CQelProgram* CreateProgram(CSystemSettings* systemSettings)
{
    // A second program would leave the first one's devices without an owner.
    delete g_Program;
    g_Program = new CQelProgram(systemSettings);
    return g_Program;
}

CQelProgram* GetProgram()
{
    return g_Program;
}

void DestroyProgram()
{
    delete g_Program;
    g_Program = nullptr;
}

void CreateInputDevices(CQelProgram* program, const SInputDeviceChoice& choice, const SInputDeviceSettings& settings)
{
    if (!program)
        return;
    CreateSystemAndClock();
    program->m_Graphics = choice.m_HasOverride ? choice.m_GraphicsOverride : !settings.m_NoGraphicsFlag;

    delete program->m_Keyboard;
    program->m_Keyboard = g_System->CreateKeyboard();

    delete program->m_TouchDevice;
    program->m_TouchDevice = new CQelTouchDevice();

    if (program->m_Graphics)
    {
        delete program->m_Mouse;
        program->m_Mouse = g_System->CreateMouse();
        program->m_Mouse->SetBounds(settings.m_ResolutionWidth, settings.m_ResolutionHeight);
    }
}

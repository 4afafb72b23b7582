// The engine's description of the machine it runs on, gathered and logged once when the object is built, and the
// owner of the graphics settings' option lists.
#pragma once

#include "parser/persistent.h"
#include "system/qelsysinfo.h"

#include <memory>
#include <string>

class CGraphicsSettings;

class CSystemSettings : public CPersistent
{
public:
    // Gathers and logs the system information; builds the graphics settings (after SDL's video part started).
    CSystemSettings();
    ~CSystemSettings() override;
    CSystemSettings(const CSystemSettings&) = delete;
    CSystemSettings& operator=(const CSystemSettings&) = delete;

    const SSystemInfo& GetSystemInfo() const { return m_SystemInfo; }
    CGraphicsSettings& GetGraphicsSettings() { return *m_GraphicsSettings; }

    // Set by the start-up once the program runs.
    bool m_Started = false;
    std::string m_Text;
    int32_t m_Mode = 1;

private:
    SSystemInfo m_SystemInfo;
    std::unique_ptr<CGraphicsSettings> m_GraphicsSettings;
};

// The lines the constructor logs, one per entry.
void LogSystemInfo(const SSystemInfo& info);

#include "DX11/gfx_dx11_error.h"

#include "DX11/dx11_standin.h"
#include "log/qel_log.h"

#include <string>

bool ReportD3DError(const char* sourceFile, int32_t line, const char* expression, int32_t result,
                    std::atomic<bool>& reported)
{
    if (!NDx11Standin::Failed(result))
        return false;
    if (reported.exchange(true))
        return true;
    std::string text = "Unknown error";
    std::string system;
    if (NDx11Standin::FormatResultMessage(result, system) && !system.empty())
        text = system;
    LogPrintf(SLogLocation{sourceFile, line, LOG_KESTROM_ERROR}, "D3D error (%s:%d): %s returned: %s", sourceFile, line,
              expression, text.c_str());
    return true;
}

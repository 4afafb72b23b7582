#include "qel_main.h"

#include "qel_commandline.h"
#include "qel_log.h"
#include "qel_system_utils.h"
#include "virtualfilesystem.h"

#include <string>

namespace
{
constexpr const char* kGameName = "Dravik";
constexpr const char* kContentArchive = "dravik.qel";
} // namespace

int QelMain(int argc, char** argv)
{
    // The thread record must be switched on before anything logs, so that IsMainThread answers truly.
    EnableThreadInfo(true);
    SetCurrentThreadName("Main Thread");
    SetCurrentThreadIsMain(true);

    // A command line that fails to parse leaves an empty option set; the program runs on.
    CreateCommandLine(argc, argv);
    const CQelCommandLine& commandLine = *GetCommandLine();
    const std::string options = commandLine.ToText();
    QEL_LOG_DEBUG("Command line: %s", options.empty() ? "(no options)" : options.c_str());

    std::string userdir;
    const bool hasUserdir = commandLine.FindOptionValue("userdir", userdir);
    const int mountResult = StartupMountFileSystem(hasUserdir ? userdir.c_str() : nullptr, kGameName, kContentArchive);
    if (mountResult != 0)
    {
        DestroyCommandLine();
        return mountResult;
    }

    VfsShutdown();
    DestroyCommandLine();
    return 0;
}

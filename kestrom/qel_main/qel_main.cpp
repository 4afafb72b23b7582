#include "qel_main.h"

#include "qel_commandline.h"
#include "qel_log.h"
#include "qel_system_utils.h"

int QelMain(int argc, char** argv)
{
    // The thread record must be switched on before anything logs, so that IsMainThread answers truly.
    EnableThreadInfo(true);
    SetCurrentThreadName("Main Thread");
    SetCurrentThreadIsMain(true);

    // A command line that fails to parse leaves an empty option set; the program runs on.
    CreateCommandLine(argc, argv);
    const std::string options = GetCommandLine()->ToText();
    QEL_LOG_DEBUG("Command line: %s", options.empty() ? "(no options)" : options.c_str());

    DestroyCommandLine();
    return 0;
}

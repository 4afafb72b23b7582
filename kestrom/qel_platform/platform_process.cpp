#include "platform_process.h"

#include "platform_thread.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace
{
int WaitForChild(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}

bool PlatformStartProcess(const char* const* argv, bool waitForExit, int* exitCode)
{
    if (!argv || !argv[0] || !argv[0][0])
        return false;
    pid_t child = 0;
    int result = 0;
    {
        // A pinned caller's tie is not the child's.
        CPlatformSpawnProcessors processors;
        // posix_spawnp takes char* const*; it does not change the strings.
        result = ::posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    }
    if (result != 0)
        return false;
    if (!waitForExit)
    {
        // Reaping in the background keeps a finished editor from staying behind as a zombie.
        std::thread([child]() {
            PlatformUseProcessProcessors();
            WaitForChild(child);
        }).detach();
        return true;
    }
    const int code = WaitForChild(child);
    if (exitCode)
        *exitCode = code;
    return code >= 0;
}

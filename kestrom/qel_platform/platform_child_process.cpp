#include "platform_child_process.h"

#include "platform_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

extern char** environ;

namespace
{
constexpr int STOP_GRACE_MILLISECONDS = 5000;

bool ReapWithin(pid_t pid, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid || (result < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(10000);
    }
}
}  // namespace

bool PlatformSpawnWithOutput(const char* const* argv, SPlatformChild& child)
{
    if (!argv || !argv[0] || !argv[0][0])
        return false;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int result = 0;
    {
        // A pinned caller's tie is not the child's.
        CPlatformSpawnProcessors processors;
        result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (result != 0)
    {
        ::close(pipeEnds[0]);
        return false;
    }
    child.m_Pid = pid;
    child.m_OutputFd = pipeEnds[0];
    return true;
}

bool PlatformReadChildLine(SPlatformChild& child, int32_t timeoutMilliseconds, std::string& line)
{
    line.clear();
    if (child.m_OutputFd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd descriptor = {child.m_OutputFd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char character = 0;
        const ssize_t got = ::read(child.m_OutputFd, &character, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (character == '\n')
            return true;
        line.push_back(character);
    }
}

void PlatformStopChild(SPlatformChild& child)
{
    if (child.m_Pid > 0)
    {
        const pid_t pid = static_cast<pid_t>(child.m_Pid);
        ::kill(pid, SIGTERM);
        if (!ReapWithin(pid, STOP_GRACE_MILLISECONDS))
        {
            ::kill(pid, SIGKILL);
            ReapWithin(pid, STOP_GRACE_MILLISECONDS);
        }
    }
    if (child.m_OutputFd >= 0)
        ::close(child.m_OutputFd);
    child = SPlatformChild{};
}

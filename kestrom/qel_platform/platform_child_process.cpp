#include "platform_child_process.h"

#include "platform_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

// Starts the child with its standard output into a pipe and, when asked, its standard input from another.
bool SpawnChild(const char* const* argv, bool withInput, SPlatformChild& child)
{
    if (!argv || !argv[0] || !argv[0][0])
        return false;
    int outputEnds[2];
    if (::pipe2(outputEnds, O_CLOEXEC) != 0)
        return false;
    int inputEnds[2] = {-1, -1};
    if (withInput && ::pipe2(inputEnds, O_CLOEXEC) != 0)
    {
        ::close(outputEnds[0]);
        ::close(outputEnds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (withInput)
        posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
    pid_t pid = 0;
    int result = 0;
    {
        // A pinned caller's tie is not the child's.
        CPlatformSpawnProcessors processors;
        result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(outputEnds[1]);
    if (withInput)
        ::close(inputEnds[0]);
    if (result != 0)
    {
        ::close(outputEnds[0]);
        if (withInput)
            ::close(inputEnds[1]);
        return false;
    }
    child.m_Pid = pid;
    child.m_OutputFd = outputEnds[0];
    child.m_InputFd = withInput ? inputEnds[1] : -1;
    return true;
}
}  // namespace

bool PlatformSpawnWithOutput(const char* const* argv, SPlatformChild& child)
{
    return SpawnChild(argv, false, child);
}

bool PlatformSpawnWithInputOutput(const char* const* argv, SPlatformChild& child)
{
    return SpawnChild(argv, true, child);
}

bool PlatformWriteChildInput(SPlatformChild& child, const std::string& text)
{
    if (child.m_InputFd < 0)
        return false;
    size_t written = 0;
    while (written < text.size())
    {
        // MSG_NOSIGNAL is for sockets; a pipe whose reader is gone raises SIGPIPE, which write reports as EPIPE
        // only while the signal is ignored, so the signal is blocked around the call.
        sigset_t blocked;
        sigset_t previous;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
        const ssize_t got = ::write(child.m_InputFd, text.data() + written, text.size() - written);
        const int error = errno;
        if (got < 0 && error == EPIPE)
        {
            // Takes the pending signal so that it does not fire once unblocked.
            timespec none = {0, 0};
            sigtimedwait(&blocked, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (got < 0 && error == EINTR)
            continue;
        if (got <= 0)
            return false;
        written += static_cast<size_t>(got);
    }
    return true;
}

bool PlatformReadStandardInputNow(std::string& buffer)
{
    for (;;)
    {
        pollfd descriptor = {STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return false;
        if (ready == 0)
            return true;
        char bytes[4096];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof(bytes));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer.append(bytes, static_cast<size_t>(got));
    }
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
    if (child.m_InputFd >= 0)
        ::close(child.m_InputFd);
    if (child.m_OutputFd >= 0)
        ::close(child.m_OutputFd);
    child = SPlatformChild{};
}

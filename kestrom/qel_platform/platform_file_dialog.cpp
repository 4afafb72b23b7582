#include "platform_file_dialog.h"

#include "platform_thread.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace
{
// More than any path; the rest of a longer answer is read and dropped so that the dialog never blocks on a full pipe.
constexpr size_t MAX_ANSWER_BYTES = 64 * 1024;

int WaitForExitCode(pid_t child)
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

EFileDialogResult PlatformShowFileOpenDialog(std::string& path, bool pickFolder)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return EFileDialogResult::Failed;

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // The toolkit's warnings are not the answer.
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    const char* folderArguments[] = {"zenity", "--file-selection", "--directory", nullptr};
    const char* fileArguments[] = {"zenity", "--file-selection", nullptr};
    const char* const* arguments = pickFolder ? folderArguments : fileArguments;
    pid_t child = 0;
    int spawned = 0;
    {
        // A pinned caller's tie is not the child's.
        CPlatformSpawnProcessors processors;
        spawned = ::posix_spawnp(&child, arguments[0], &actions, nullptr, const_cast<char* const*>(arguments), environ);
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0)
    {
        ::close(pipeEnds[0]);
        return spawned == ENOENT ? EFileDialogResult::NotInstalled : EFileDialogResult::Failed;
    }

    std::string answer;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (answer.size() < MAX_ANSWER_BYTES)
            answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);

    const int exitCode = WaitForExitCode(child);
    if (exitCode == 1)
        return EFileDialogResult::Cancelled;
    if (exitCode != 0)
        return EFileDialogResult::Failed;
    if (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    if (answer.empty() || answer.size() >= MAX_ANSWER_BYTES || answer.find('\n') != std::string::npos)
        return EFileDialogResult::Failed;
    path = answer;
    return EFileDialogResult::Chosen;
}

#include "platform_crash_handler.h"

#include "platform_screenshot.h"
#include "platform_thread.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace
{
// Prepared at install and only read (or patched in place) by the handler.
SPlatformCrashConfig g_Config;
std::vector<std::string> g_CopySources;
std::vector<std::string> g_CopyNames;
size_t g_MetaDateOffset = 0;
long g_UtcOffsetSeconds = 0;
int g_ProbePipe[2] = {-1, -1};
std::atomic<int> g_Handling{0};
// The thread writing the crash folder; a crash signal it raises itself must not wait for itself.
std::atomic<long> g_HandlingThread{0};
bool g_Installed = false;
// The reporter starts with no signal blocked and the crash signals at their defaults, not with the handler's mask.
posix_spawnattr_t g_ReporterAttributes;
bool g_ReporterAttributesReady = false;

constexpr size_t ALT_STACK_SIZE = 256 * 1024;
alignas(16) char g_AltStack[ALT_STACK_SIZE];
char g_Folder[4096];
char g_Path[4096];
char g_CrashDirArg[4200];
char g_UploadArg[4200];
char g_Line[512];
char g_ScreenshotPath[4200];
char g_ScreenshotPartPath[4200];
char g_CopyBuffer[4096];
void* g_Frames[128];

const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long the crash handler waits for the screenshot before it gives up on it.
constexpr int SCREENSHOT_WAIT_MILLISECONDS = 10000;

// Async-signal-safe text building: all of it works on caller buffers with explicit bounds.
struct SOut
{
    char* m_Buffer;
    size_t m_Size;
    size_t m_Used = 0;
    void Text(const char* text)
    {
        while (*text && m_Used + 1 < m_Size)
        {
            m_Buffer[m_Used++] = *text++;
        }
        m_Buffer[m_Used] = 0;
    }
    void Decimal(uint64_t value, int width)
    {
        char digits[24];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value && count < 24);
        while (count < width && count < 24)
        {
            digits[count++] = '0';
        }
        char one[2] = {0, 0};
        while (count)
        {
            one[0] = digits[--count];
            Text(one);
        }
    }
    void Hex(uint64_t value, int width)
    {
        static const char HEX[] = "0123456789ABCDEF";
        char one[2] = {0, 0};
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        {
            one[0] = HEX[(value >> shift) & 15];
            Text(one);
        }
    }
};

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, strlen(text));
}

struct SDate
{
    int m_Year, m_Month, m_Day, m_Hour, m_Minute, m_Second;
};

// Local time from the wall clock and the offset taken at install (localtime is not safe in a signal handler).
SDate CurrentLocalDate()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t seconds = static_cast<int64_t>(now.tv_sec) + g_UtcOffsetSeconds;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    SDate date{};
    date.m_Day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    date.m_Month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    date.m_Year = static_cast<int>(yearOfEra + era * 400 + (date.m_Month <= 2 ? 1 : 0));
    date.m_Hour = static_cast<int>(rest / 3600);
    date.m_Minute = static_cast<int>(rest / 60 % 60);
    date.m_Second = static_cast<int>(rest % 60);
    return date;
}

void AppendDateTime(SOut& out, const SDate& date)
{
    out.Decimal(date.m_Year, 4);
    out.Text("-");
    out.Decimal(date.m_Month, 2);
    out.Text("-");
    out.Decimal(date.m_Day, 2);
    out.Text(" ");
    out.Decimal(date.m_Hour, 2);
    out.Text(":");
    out.Decimal(date.m_Minute, 2);
    out.Text(":");
    out.Decimal(date.m_Second, 2);
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "UNKNOWN EXCEPTION";
    }
}

int OpenInFolder(const char* name, int flags)
{
    SOut path{g_Path, sizeof(g_Path)};
    path.Text(g_Folder);
    path.Text(name);
    return open(g_Path, flags | O_CLOEXEC, 0644);
}

void WriteMeta(const SDate& date)
{
    std::string& meta = g_Config.m_MetaText;
    char stamp[24];
    SOut out{stamp, sizeof(stamp)};
    AppendDateTime(out, date);
    if (g_MetaDateOffset + out.m_Used <= meta.size())
    {
        memcpy(&meta[g_MetaDateOffset], stamp, out.m_Used);
    }
    const int fd = OpenInFolder("meta.yml", O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
    {
        return;
    }
    WriteAll(fd, meta.data(), meta.size());
    close(fd);
}

void WriteException(const SDate& date, int signal, const siginfo_t* info)
{
    const int fd = OpenInFolder("exception.txt", O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0)
    {
        return;
    }
    WriteText(fd, g_Config.m_ExceptionHeader.c_str());
    SOut line{g_Line, sizeof(g_Line)};
    line.Text("Date/Time: ");
    AppendDateTime(line, date);
    line.Text("\n\n");
    if (info)
    {
        line.Text("Unhandled Exception ");
        line.Hex(static_cast<uint64_t>(signal), 8);
        line.Text(" (");
        line.Text(SignalName(signal));
        line.Text(") at address 0x");
        line.Hex(reinterpret_cast<uintptr_t>(info->si_addr), 16);
        line.Text("\n\n");
    }
    line.Text("Stack Trace: \n");
    WriteText(fd, g_Line);
    const int count = backtrace(g_Frames, 128);
    backtrace_symbols_fd(g_Frames, count, fd);
    close(fd);
}

// True when the bytes can be read: the kernel copies them into the probe pipe instead of the handler touching them.
// The raw system call: a sanitizer's wrapper of write would itself stop at stack guard bytes.
bool CanRead(const void* address, size_t length)
{
    if (g_ProbePipe[1] < 0 || syscall(SYS_write, g_ProbePipe[1], address, length) != static_cast<long>(length))
    {
        return false;
    }
    char drain[64];
    size_t left = length;
    while (left > 0)
    {
        const ssize_t got = read(g_ProbePipe[0], drain, left < sizeof(drain) ? left : sizeof(drain));
        if (got <= 0)
        {
            break;
        }
        left -= static_cast<size_t>(got);
    }
    return true;
}

// Stack bytes are read raw, guard bytes included, which address checking would stop.
__attribute__((no_sanitize("address"))) void WriteDump(int signal, const siginfo_t* info, const void* context)
{
    const int fd = OpenInFolder("minidump.dmp", O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
    {
        return;
    }
    SOut line{g_Line, sizeof(g_Line)};
    line.Text("Signal: ");
    line.Text(signal ? SignalName(signal) : "none (simulated crash)");
    if (info)
    {
        line.Text("\nFault address: 0x");
        line.Hex(reinterpret_cast<uintptr_t>(info->si_addr), 16);
    }
    line.Text("\n\nRegisters:\n");
    WriteText(fd, g_Line);
    uintptr_t stackPointer = reinterpret_cast<uintptr_t>(&line);
#if defined(__x86_64__)
    if (context)
    {
        static const char* const NAMES[] = {"r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rdi",
                                            "rsi", "rbp", "rbx", "rdx", "rax", "rcx", "rsp", "rip", "eflags"};
        const auto* user = static_cast<const ucontext_t*>(context);
        for (int index = 0; index < 18; ++index)
        {
            SOut reg{g_Line, sizeof(g_Line)};
            reg.Text("  ");
            reg.Text(NAMES[index]);
            reg.Text(" = 0x");
            reg.Hex(static_cast<uint64_t>(user->uc_mcontext.gregs[index]), 16);
            reg.Text("\n");
            WriteText(fd, g_Line);
        }
        stackPointer = static_cast<uintptr_t>(user->uc_mcontext.gregs[REG_RSP]);
    }
#else
    (void)context;
    WriteText(fd, "  (not available on this architecture)\n");
#endif
    WriteText(fd, "\nMemory map:\n");
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0)
    {
        ssize_t got;
        while ((got = read(maps, g_CopyBuffer, sizeof(g_CopyBuffer))) > 0)
        {
            WriteAll(fd, g_CopyBuffer, static_cast<size_t>(got));
        }
        close(maps);
    }
    WriteText(fd, "\nStack:\n");
    stackPointer &= ~static_cast<uintptr_t>(15);
    for (int row = 0; row < 256; ++row)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(stackPointer + static_cast<uintptr_t>(row) * 16);
        if (!CanRead(bytes, 16))
        {
            break;
        }
        SOut out{g_Line, sizeof(g_Line)};
        out.Hex(reinterpret_cast<uintptr_t>(bytes), 16);
        out.Text(":");
        for (int column = 0; column < 16; ++column)
        {
            out.Text(" ");
            out.Hex(bytes[column], 2);
        }
        out.Text("\n");
        WriteText(fd, g_Line);
    }
    close(fd);
}

void MakeParents(char* path)
{
    for (char* at = path + 1; *at; ++at)
    {
        if (*at == '/')
        {
            *at = 0;
            mkdir(path, 0755);
            *at = '/';
        }
    }
}

void CopyFiles()
{
    for (size_t index = 0; index < g_CopySources.size(); ++index)
    {
        const int source = open(g_CopySources[index].c_str(), O_RDONLY | O_CLOEXEC);
        if (source < 0)
        {
            continue;
        }
        SOut path{g_Path, sizeof(g_Path)};
        path.Text(g_Folder);
        path.Text(g_CopyNames[index].c_str());
        MakeParents(g_Path);
        const int destination = open(g_Path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (destination >= 0)
        {
            ssize_t got;
            while ((got = read(source, g_CopyBuffer, 1024)) > 0)
            {
                WriteAll(destination, g_CopyBuffer, static_cast<size_t>(got));
            }
            close(destination);
        }
        close(source);
    }
}

// The screenshot needs the X library and the heap, neither safe here: a child process takes it, writing under
// another name and renaming when done, so that a child that hangs on a lock the crash left taken (and is killed)
// never leaves a half image, and the files written before are never at risk.
void WriteScreenshot()
{
    if (!PlatformHasScreenshotWindow())
    {
        return;
    }
    SOut done{g_ScreenshotPath, sizeof(g_ScreenshotPath)};
    done.Text(g_Folder);
    done.Text("screenshot.bmp");
    SOut part{g_ScreenshotPartPath, sizeof(g_ScreenshotPartPath)};
    part.Text(g_Folder);
    part.Text("screenshot.part");
    const pid_t child = _Fork();
    if (child < 0)
    {
        return;
    }
    if (child == 0)
    {
        struct sigaction fallback
        {
        };
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        for (int signal : CRASH_SIGNALS)
        {
            sigaction(signal, &fallback, nullptr);
        }
        const bool written = PlatformCaptureWindowScreenshot(g_ScreenshotPartPath) &&
                             rename(g_ScreenshotPartPath, g_ScreenshotPath) == 0;
        // No exit handlers: they belong to the crashed program.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    const timespec tick{0, 10 * 1000 * 1000};
    for (int waited = 0; waited < SCREENSHOT_WAIT_MILLISECONDS; waited += 10)
    {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR))
        {
            unlink(g_ScreenshotPartPath);
            return;
        }
        nanosleep(&tick, nullptr);
    }
    kill(child, SIGKILL);
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    unlink(g_ScreenshotPartPath);
}

void LaunchReporter()
{
    if (g_Config.m_ReporterPath.empty())
    {
        return;
    }
    if (access(g_Config.m_ReporterPath.c_str(), R_OK) != 0)
    {
        WriteText(2, "Morvel could not find MorvelApp\n");
        return;
    }
    SOut dir{g_CrashDirArg, sizeof(g_CrashDirArg)};
    dir.Text("-crashdir=");
    dir.Text(g_Folder);
    while (dir.m_Used > 10 && g_CrashDirArg[dir.m_Used - 1] == '/')
    {
        g_CrashDirArg[--dir.m_Used] = 0;
    }
    char* argv[] = {const_cast<char*>(g_Config.m_ReporterPath.c_str()), g_CrashDirArg, g_UploadArg, nullptr};
    pid_t pid = -1;
    // The reporter starts with this thread's processors; the crashing thread may be the pinned main thread. Only a
    // system call, so safe here, and this thread has no further use for its tie.
    PlatformUseProcessProcessors();
    const posix_spawnattr_t* attributes = g_ReporterAttributesReady ? &g_ReporterAttributes : nullptr;
    if (posix_spawn(&pid, argv[0], nullptr, attributes, argv, environ) != 0)
    {
        return;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}

void WriteCrashData(int signal, const siginfo_t* info, const void* context)
{
    const SDate date = CurrentLocalDate();
    SOut folder{g_Folder, sizeof(g_Folder)};
    folder.Text(g_Config.m_CrashesFolder.c_str());
    folder.Text("/");
    folder.Text(g_Config.m_FolderPrefix.c_str());
    folder.Decimal(date.m_Year, 4);
    folder.Decimal(date.m_Month, 2);
    folder.Decimal(date.m_Day, 2);
    folder.Text("_");
    folder.Decimal(date.m_Hour, 2);
    folder.Decimal(date.m_Minute, 2);
    folder.Decimal(date.m_Second, 2);
    folder.Text("/");
    mkdir(g_Folder, 0755);
    WriteMeta(date);
    if (g_Config.m_WriteMinidump)
    {
        WriteDump(signal, info, context);
    }
    if (g_Config.m_WriteExceptionFile)
    {
        WriteException(date, signal, info);
    }
    if (g_Config.m_CopyFiles)
    {
        CopyFiles();
    }
    // Last before the reporter, which is to find it in the folder.
    if (g_Config.m_WriteScreenshot)
    {
        WriteScreenshot();
    }
    LaunchReporter();
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context)
{
    const long thread = syscall(SYS_gettid);
    if (g_Handling.exchange(1) == 0)
    {
        g_HandlingThread.store(thread);
        WriteCrashData(signal, info, context);
    }
    else if (g_HandlingThread.load() == thread)
    {
        // The handler itself crashed (an abort unblocks its signal): end with this signal now.
    }
    else
    {
        // Another thread is writing the crash folder; the process ends when it is done.
        const timespec wait{1, 0};
        for (int tries = 0; tries < 600; ++tries)
        {
            nanosleep(&wait, nullptr);
        }
    }
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void CollapseSlashes(std::string& path)
{
    size_t at;
    while ((at = path.find("//")) != std::string::npos)
    {
        path.erase(at, 1);
    }
}
}  // namespace

std::string PlatformCrashFolderName(const char* prefix, int year, int month, int day, int hour, int minute, int second)
{
    char text[64];
    snprintf(text, sizeof(text), "%04d%02d%02d_%02d%02d%02d", year, month, day, hour, minute, second);
    return std::string(prefix ? prefix : "") + text;
}

bool PlatformInstallCrashHandler(const SPlatformCrashConfig& config)
{
    g_Config = config;
    CollapseSlashes(g_Config.m_CrashesFolder);
    while (g_Config.m_CrashesFolder.size() > 1 && g_Config.m_CrashesFolder.back() == '/')
    {
        g_Config.m_CrashesFolder.pop_back();
    }
    // The handler overwrites the fixed-width date of the "DateTime: " line with the time of the crash.
    // Only at a line's start: an earlier value may hold the same text.
    const std::string& meta = g_Config.m_MetaText;
    size_t dateLine = meta.rfind("DateTime: ", 0) == 0 ? 0 : meta.find("\nDateTime: ");
    if (dateLine != std::string::npos && meta[dateLine] == '\n')
    {
        ++dateLine;
    }
    g_MetaDateOffset = dateLine == std::string::npos ? meta.size() : dateLine + 10;

    g_CopySources.clear();
    g_CopyNames.clear();
    for (const std::string& name : config.m_FilesToCopy)
    {
        std::string source = config.m_UserFolder + "/" + name;
        CollapseSlashes(source);
        g_CopySources.push_back(source);
        g_CopyNames.push_back(name);
    }
    snprintf(g_UploadArg, sizeof(g_UploadArg), "-uploadurl=%s", config.m_UploadUrl.c_str());

    const time_t now = time(nullptr);
    struct tm local
    {
    };
    localtime_r(&now, &local);
    g_UtcOffsetSeconds = local.tm_gmtoff;

    // backtrace loads its unwinder on first use, which must not happen inside the handler.
    void* warm[4];
    backtrace(warm, 4);
    if (g_ProbePipe[0] < 0 && pipe2(g_ProbePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        g_ProbePipe[0] = g_ProbePipe[1] = -1;
    }
    if (!g_ReporterAttributesReady && posix_spawnattr_init(&g_ReporterAttributes) == 0)
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t crashSignals;
        sigemptyset(&crashSignals);
        for (int signal : CRASH_SIGNALS)
        {
            sigaddset(&crashSignals, signal);
        }
        g_ReporterAttributesReady =
            posix_spawnattr_setflags(&g_ReporterAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
            posix_spawnattr_setsigmask(&g_ReporterAttributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&g_ReporterAttributes, &crashSignals) == 0;
        if (!g_ReporterAttributesReady)
        {
            posix_spawnattr_destroy(&g_ReporterAttributes);
        }
    }
    if (!g_Installed)
    {
        stack_t alternate{};
        alternate.ss_sp = g_AltStack;
        alternate.ss_size = ALT_STACK_SIZE;
        sigaltstack(&alternate, nullptr);
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second crash signal waits while the folder is written instead of re-entering the handler; a fault with
    // its signal blocked ends the process at once.
    sigemptyset(&action.sa_mask);
    for (int signal : CRASH_SIGNALS)
    {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : CRASH_SIGNALS)
    {
        if (sigaction(signal, &action, nullptr) != 0)
        {
            return false;
        }
    }
    g_Installed = true;
    return true;
}

void PlatformSimulateCrash()
{
    if (g_Handling.exchange(1) == 0)
    {
        g_HandlingThread.store(syscall(SYS_gettid));
        WriteCrashData(0, nullptr, nullptr);
    }
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGABRT, &fallback, nullptr);
    abort();
}

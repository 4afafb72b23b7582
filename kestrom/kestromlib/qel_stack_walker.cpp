#include "qel_stack_walker.h"

#include "platform_backtrace.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// Deep enough for any stack the game builds; deeper frames are beyond every capture's interest.
constexpr int MAX_WALK_FRAMES = 256;

std::mutex& GetCaptureMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

QelStackWalker& GetWalker()
{
    static QelStackWalker s_Walker;
    return s_Walker;
}

// The C library's start routines call the entry; reaching one means the entry frame had no symbol.
bool IsBeyondEntry(const std::string& name)
{
    return name.rfind("__libc_start", 0) == 0;
}
}  // namespace

QelStackWalker::QelStackWalker() : m_Output(nullptr), m_FramesToSkip(0), m_FramesLeft(0), m_Recording(false)
{
}

void QelStackWalker::ShowCallstack()
{
    void* frames[MAX_WALK_FRAMES];
    const int count = PlatformCaptureBackTrace(frames, 0, MAX_WALK_FRAMES);
    if (count <= 0)
    {
        OnOutput("ERROR: no stack frames could be captured\n");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        std::string function;
        std::string line = PlatformDescribeFrame(frames[i], function);
        if (IsBeyondEntry(function))
            break;
        line += "\n";
        OnCallStackEntry(line);
        if (m_FramesLeft <= 0 && !m_Recording && m_FramesToSkip <= 0)
            break;
    }
}

void QelStackWalker::OnCallStackEntry(const std::string& line)
{
    if (m_FramesToSkip > 0)
    {
        --m_FramesToSkip;
        if (m_FramesToSkip == 0)
            m_Recording = true;
        return;
    }
    if (m_FramesLeft > 0 && m_Recording)
    {
        // Counted first: the entry frame's output sets it to 0 for good.
        --m_FramesLeft;
        OnOutput(line.c_str());
    }
}

void QelStackWalker::OnOutput(const char* text)
{
    if (!m_Output || !text || std::strncmp(text, "ERROR:", 6) == 0)
        return;
    // Keep the module's file name onwards; folders are noise in logs that machines compare.
    const char* start = text;
    const char* paren = std::strchr(text, '(');
    for (const char* p = text; *p && (!paren || p < paren); ++p)
    {
        if (*p == '/' || *p == '\\')
            start = p + 1;
    }
    // The program's entry is the outermost frame worth writing.
    if (std::strstr(start, "(main+"))
    {
        m_Recording = false;
        m_FramesLeft = 0;
    }
    m_Output->append(start);
}

void CaptureCallStack(std::string& output, int32_t skip, int32_t maxFrames)
{
    std::lock_guard<std::mutex> lock(GetCaptureMutex());
    QelStackWalker& walker = GetWalker();
    walker.m_Output = &output;
    // The walk's own two frames (ShowCallstack, CaptureCallStack) are left out for skip 0.
    walker.m_FramesToSkip = skip + 2;
    walker.m_Recording = skip == -2;
    walker.m_FramesLeft = maxFrames;
    walker.ShowCallstack();
    walker.m_Output = nullptr;
}

uint32_t HashCallStack(uint32_t fallback, uint32_t frames)
{
    if (frames == 0)
        return 0;
    std::vector<void*> addresses(frames);
    const int count = PlatformCaptureBackTrace(addresses.data(), 5, static_cast<int>(frames));
    if (count <= 0)
        return fallback;
    uint32_t hash = 0;
    for (int i = 0; i < count; ++i)
        hash += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(addresses[static_cast<size_t>(i)]));
    return hash;
}

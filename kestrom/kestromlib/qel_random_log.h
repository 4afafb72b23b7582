// Frame-by-frame record of what the synchronised simulation did, checksummed per frame so that machines can find
// the first frame in which they drifted apart, and dumped to files for comparison.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

constexpr uint32_t RANDOM_LOG_FLAG_ON = 1;
constexpr uint32_t RANDOM_LOG_FLAG_THREAD_BUFFERS = 2;
constexpr uint32_t RANDOM_LOG_FLAG_FRAME_PREFIX = 4;
constexpr uint32_t RANDOM_LOG_FLAG_SEQUENCE_PREFIX = 8;
constexpr uint32_t RANDOM_LOG_DEFAULT_FLAGS = RANDOM_LOG_FLAG_FRAME_PREFIX | RANDOM_LOG_FLAG_SEQUENCE_PREFIX;

// The lines one thread wrote while per-thread buffering was on, waiting to be merged in sequence order.
struct SRandomLogThreadBuffer
{
    struct SEntry
    {
        uint32_t m_Sequence;
        uint32_t m_PrefixOffset;
        uint32_t m_PrefixLength;
        int32_t m_StackIndex;
        uint32_t m_MessageOffset;
        uint32_t m_MessageLength;
        bool m_Merged;
    };

    ~SRandomLogThreadBuffer();
    void Reset();
    // Empties the log like Reset but keeps its flags and stack depth, so a loaded game logs as the one before it.
    void Clear();
    // The task sequence that orders this thread's next lines in the merge.
    void SetSequence(int32_t sequence) { m_Sequence = sequence; }
    int32_t GetSequence() const { return m_Sequence; }

    uint8_t* m_Text = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Used = 0;
    int32_t m_Sequence = -1;
    uint32_t m_MergedCount = 0;
    std::vector<SEntry> m_Entries;
};

class CRandomLog
{
public:
    CRandomLog();
    ~CRandomLog();
    CRandomLog(const CRandomLog&) = delete;
    CRandomLog& operator=(const CRandomLog&) = delete;

    // The process-wide log, made on first use.
    static CRandomLog& Get();

    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_relaxed); }
    // Merges the thread buffers first when per-thread buffering is being switched off.
    void SetFlags(uint32_t flags);
    bool IsOn() const { return (GetFlags() & RANDOM_LOG_FLAG_ON) != 0; }
    uint32_t GetStackDepth() const { return m_StackDepth; }
    void SetStackDepth(uint32_t depth) { m_StackDepth = depth; }

    // One line from file:line (file may be null).
    void Printf(const char* file, uint32_t line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void VPrintf(const char* file, uint32_t line, const char* format, va_list arguments);

    // A greater frame finishes the current one; a smaller or equal one changes nothing.
    void BeginFrame(uint32_t frame);
    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    // Forgets the text of the finished frames older than frame.
    void DropFramesBefore(uint32_t frame);
    // djb2 over the frame's text; 0 when it has none.
    uint32_t FrameChecksum(uint32_t frame) const;
    // The text from firstFrame on to logPath, and the call-stack table to stackPath (either may be null).
    void Dump(uint32_t firstFrame, const char* logPath, const char* stackPath) const;
    void Reset();
    // Empties the log like Reset but keeps its flags and stack depth, so a loaded game logs as the one before it.
    void Clear();
    // Moves every buffered line into the text in sequence order.
    void MergeThreadBuffers();
    // The calling thread's buffer, made on first use.
    SRandomLogThreadBuffer* GetThreadBuffer();

    // The text held (from the oldest kept frame on), for inspection.
    std::string GetText() const;

private:
    struct SFrameBytes
    {
        uint32_t m_Frame;
        uint32_t m_Bytes;
    };
    struct SCallStack
    {
        std::string m_Text;
        uint32_t m_Hash;
    };
    struct SStackReference
    {
        int32_t m_Sequence;
        int32_t m_StackIndex;
    };

    uint32_t GetUsedBytes() const;
    bool AppendText(const char* text, uint32_t length);
    void AppendLine(const char* prefix, uint32_t prefixLength, int32_t sequence, int32_t stackIndex,
                    const char* message, uint32_t messageLength);
    int32_t FindOrAddStackReference(int32_t sequence, int32_t stackIndex);
    int32_t FindOrAddCallStack();
    uint32_t OffsetOfFrame(uint32_t frame) const;
    // Calls visit with at most two pieces of the ring from offset (relative to the read index) on.
    void VisitBytes(uint32_t offset, uint32_t length, const std::function<void(const uint8_t*, uint32_t)>& visit) const;
    bool StoreInThreadBuffer(const char* prefix, uint32_t prefixLength, int32_t stackIndex, const char* message,
                             uint32_t messageLength);

    std::atomic<uint32_t> m_Lock{0};
    std::vector<SRandomLogThreadBuffer*> m_ThreadBuffers;
    uint8_t* m_Storage = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_ReadIndex = 0;
    uint32_t m_WriteIndex = 0;
    std::atomic<uint32_t> m_Flags{RANDOM_LOG_DEFAULT_FLAGS};
    uint32_t m_CurrentFrame = 0;
    uint32_t m_CurrentFrameBytes = 0;
    std::deque<SFrameBytes> m_Frames;
    std::vector<SCallStack> m_CallStacks;
    std::vector<SStackReference> m_StackReferences;
    mutable std::mutex m_Mutex;
    uint32_t m_StackDepth = 0;
    // Tells this log's thread-local buffers from those of a log made earlier at the same address.
    uint64_t m_Identity;
};

bool IsRandomLogOn();
uint32_t GetRandomLogStackDepth();
// One line in the process-wide log when it is on; nothing otherwise.
void RandomLogPrintf(const char* file, uint32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));
#define QEL_RANDOM_LOG(...) ::RandomLogPrintf(__FILE__, __LINE__, __VA_ARGS__)

// Calls function through as many extra nested calls as the stack depth while the log is on (none otherwise).
void CallWithRandomLogStackPadding(const std::function<void()>& function);

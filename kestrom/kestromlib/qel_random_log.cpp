#include "qel_random_log.h"

#include "containers/qel_spin_lock.h"
#include "files/file.h"
#include "log/qel_log.h"
#include "qel_stack_walker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t INITIAL_RING_CAPACITY = 1u << 20;
constexpr uint32_t INITIAL_THREAD_BUFFER_CAPACITY = 16u * 1024u;
constexpr size_t MAX_PREFIX_LENGTH = 512;
constexpr size_t MAX_MESSAGE_LENGTH = 2048;

std::atomic<uint64_t> s_NextLogIdentity{1};

struct SThreadSlot
{
    uint64_t m_LogIdentity = 0;
    SRandomLogThreadBuffer* m_Buffer = nullptr;
};
thread_local SThreadSlot t_Slot;

const char* FileNameWithoutFolders(const char* file)
{
    const char* name = file;
    for (const char* p = file; *p; ++p)
    {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

// Grows a byte block to at least needed bytes by doubling from initial; false when memory cannot be had.
bool GrowBytes(uint8_t*& bytes, uint32_t& capacity, uint64_t needed, uint32_t initial, uint32_t keep)
{
    if (needed <= capacity)
        return true;
    uint64_t newCapacity = capacity ? capacity : initial;
    while (newCapacity < needed)
        newCapacity *= 2;
    if (newCapacity > UINT32_MAX)
        return false;
    uint8_t* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(newCapacity)));
    if (!grown)
        return false;
    if (bytes && keep)
        std::memcpy(grown, bytes, keep);
    std::free(bytes);
    bytes = grown;
    capacity = static_cast<uint32_t>(newCapacity);
    return true;
}

__attribute__((noinline)) void CallPadded(uint32_t depth, const std::function<void()>& function)
{
    if (depth == 0)
    {
        function();
        return;
    }
    CallPadded(depth - 1, function);
    // Keeps the call a real frame rather than a jump.
    __asm__ __volatile__("" ::: "memory");
}
}  // namespace

SRandomLogThreadBuffer::~SRandomLogThreadBuffer()
{
    std::free(m_Text);
}

void SRandomLogThreadBuffer::Reset()
{
    m_Used = 0;
    m_Sequence = -1;
    m_MergedCount = 0;
    m_Entries.clear();
}

CRandomLog::CRandomLog() : m_Identity(s_NextLogIdentity.fetch_add(1))
{
}

CRandomLog::~CRandomLog()
{
    for (SRandomLogThreadBuffer* buffer : m_ThreadBuffers)
        delete buffer;
    std::free(m_Storage);
}

CRandomLog& CRandomLog::Get()
{
    static CRandomLog s_Log;
    return s_Log;
}

void CRandomLog::SetFlags(uint32_t flags)
{
    const uint32_t old = GetFlags();
    if ((old & RANDOM_LOG_FLAG_THREAD_BUFFERS) && !(flags & RANDOM_LOG_FLAG_THREAD_BUFFERS))
        MergeThreadBuffers();
    m_Flags.store(flags, std::memory_order_relaxed);
}

SRandomLogThreadBuffer* CRandomLog::GetThreadBuffer()
{
    if (t_Slot.m_LogIdentity == m_Identity && t_Slot.m_Buffer)
        return t_Slot.m_Buffer;
    SRandomLogThreadBuffer* buffer = new SRandomLogThreadBuffer;
    {
        CQelScopedSpinLock lock(m_Lock);
        m_ThreadBuffers.push_back(buffer);
    }
    t_Slot.m_LogIdentity = m_Identity;
    t_Slot.m_Buffer = buffer;
    return buffer;
}

void CRandomLog::Printf(const char* file, uint32_t line, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VPrintf(file, line, format, arguments);
    va_end(arguments);
}

void CRandomLog::VPrintf(const char* file, uint32_t line, const char* format, va_list arguments)
{
    const uint32_t flags = GetFlags();
    if (!(flags & RANDOM_LOG_FLAG_ON))
        return;
    const bool buffered = (flags & RANDOM_LOG_FLAG_THREAD_BUFFERS) != 0;

    char prefix[MAX_PREFIX_LENGTH];
    size_t prefixLength = 0;
    auto appendPrefix = [&](const char* pieceFormat, auto... values) {
        if (prefixLength >= sizeof(prefix) - 1)
            return;
        const int written = std::snprintf(prefix + prefixLength, sizeof(prefix) - prefixLength, pieceFormat, values...);
        if (written > 0)
            prefixLength = std::min(prefixLength + static_cast<size_t>(written), sizeof(prefix) - 1);
    };
    prefix[0] = 0;
    if (flags & RANDOM_LOG_FLAG_FRAME_PREFIX)
        appendPrefix("[f%u]", m_CurrentFrame);
    if ((flags & RANDOM_LOG_FLAG_SEQUENCE_PREFIX) && buffered)
        appendPrefix("[i%u]", static_cast<uint32_t>(GetThreadBuffer()->m_Sequence));
    if (file)
        appendPrefix("[%s:%u]", FileNameWithoutFolders(file), line);

    char message[MAX_MESSAGE_LENGTH];
    const int formatted = std::vsnprintf(message, sizeof(message), format, arguments);
    const size_t messageLength = formatted < 0 ? 0 : std::min(static_cast<size_t>(formatted), sizeof(message) - 1);
    message[messageLength] = 0;

    const int32_t stackIndex = m_StackDepth ? FindOrAddCallStack() : -1;
    if (buffered)
    {
        StoreInThreadBuffer(prefix, static_cast<uint32_t>(prefixLength), stackIndex, message,
                            static_cast<uint32_t>(messageLength));
        return;
    }
    AppendLine(prefix, static_cast<uint32_t>(prefixLength), -1, stackIndex, message,
               static_cast<uint32_t>(messageLength));
}

int32_t CRandomLog::FindOrAddCallStack()
{
    const uint32_t hash = HashCallStack(0, m_StackDepth);
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_CallStacks.size(); ++i)
    {
        if (m_CallStacks[i].m_Hash == hash)
            return static_cast<int32_t>(i);
    }
    SCallStack stack;
    stack.m_Hash = hash;
    CaptureCallStack(stack.m_Text, 0, static_cast<int32_t>(m_StackDepth));
    m_CallStacks.push_back(std::move(stack));
    return static_cast<int32_t>(m_CallStacks.size() - 1);
}

int32_t CRandomLog::FindOrAddStackReference(int32_t sequence, int32_t stackIndex)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_StackReferences.size(); ++i)
    {
        if (m_StackReferences[i].m_Sequence == sequence && m_StackReferences[i].m_StackIndex == stackIndex)
            return static_cast<int32_t>(i);
    }
    m_StackReferences.push_back({sequence, stackIndex});
    return static_cast<int32_t>(m_StackReferences.size() - 1);
}

void CRandomLog::AppendLine(const char* prefix, uint32_t prefixLength, int32_t sequence, int32_t stackIndex,
                            const char* message, uint32_t messageLength)
{
    AppendText(prefix, prefixLength);
    if (stackIndex >= 0)
    {
        char reference[24];
        const int length =
            std::snprintf(reference, sizeof(reference), "[%d]", FindOrAddStackReference(sequence, stackIndex));
        AppendText(reference, static_cast<uint32_t>(length));
    }
    AppendText(message, messageLength);
    AppendText("\n", 1);
}

uint32_t CRandomLog::GetUsedBytes() const
{
    if (m_WriteIndex >= m_ReadIndex)
        return m_WriteIndex - m_ReadIndex;
    return m_Capacity - m_ReadIndex + m_WriteIndex;
}

bool CRandomLog::AppendText(const char* text, uint32_t length)
{
    if (length == 0)
        return true;
    const uint32_t used = GetUsedBytes();
    const uint64_t needed = static_cast<uint64_t>(used) + length + 1;
    if (needed > m_Capacity)
    {
        // Straighten the ring into the new storage so that it starts at 0.
        uint8_t* straight = nullptr;
        uint32_t straightCapacity = 0;
        if (!GrowBytes(straight, straightCapacity, needed, m_Capacity ? m_Capacity : INITIAL_RING_CAPACITY, 0))
        {
            QEL_LOG_ERROR("Random log: out of memory, %u bytes dropped", length);
            return false;
        }
        uint32_t copied = 0;
        VisitBytes(0, used, [&](const uint8_t* bytes, uint32_t count) {
            std::memcpy(straight + copied, bytes, count);
            copied += count;
        });
        std::free(m_Storage);
        m_Storage = straight;
        m_Capacity = straightCapacity;
        m_ReadIndex = 0;
        m_WriteIndex = used;
    }
    const uint32_t first = std::min(length, m_Capacity - m_WriteIndex);
    std::memcpy(m_Storage + m_WriteIndex, text, first);
    std::memcpy(m_Storage, text + first, length - first);
    m_WriteIndex = (m_WriteIndex + length) % m_Capacity;
    m_CurrentFrameBytes += length;
    return true;
}

void CRandomLog::VisitBytes(uint32_t offset, uint32_t length,
                            const std::function<void(const uint8_t*, uint32_t)>& visit) const
{
    const uint32_t used = GetUsedBytes();
    if (offset >= used || length == 0)
        return;
    length = std::min(length, used - offset);
    const uint32_t start = static_cast<uint32_t>((static_cast<uint64_t>(m_ReadIndex) + offset) % m_Capacity);
    const uint32_t first = std::min(length, m_Capacity - start);
    visit(m_Storage + start, first);
    if (length > first)
        visit(m_Storage, length - first);
}

bool CRandomLog::StoreInThreadBuffer(const char* prefix, uint32_t prefixLength, int32_t stackIndex, const char* message,
                                     uint32_t messageLength)
{
    SRandomLogThreadBuffer* buffer = GetThreadBuffer();
    const uint64_t needed = static_cast<uint64_t>(buffer->m_Used) + prefixLength + 1 + messageLength + 1;
    if (!GrowBytes(buffer->m_Text, buffer->m_Capacity, needed, INITIAL_THREAD_BUFFER_CAPACITY, buffer->m_Used))
    {
        QEL_LOG_ERROR("Allocation failed, out of memory?");
        return false;
    }
    SRandomLogThreadBuffer::SEntry entry{};
    entry.m_Sequence = static_cast<uint32_t>(buffer->m_Sequence);
    entry.m_StackIndex = stackIndex;
    entry.m_PrefixOffset = buffer->m_Used;
    entry.m_PrefixLength = prefixLength;
    std::memcpy(buffer->m_Text + buffer->m_Used, prefix, prefixLength);
    buffer->m_Text[buffer->m_Used + prefixLength] = 0;
    buffer->m_Used += prefixLength + 1;
    entry.m_MessageOffset = buffer->m_Used;
    entry.m_MessageLength = messageLength;
    std::memcpy(buffer->m_Text + buffer->m_Used, message, messageLength);
    buffer->m_Text[buffer->m_Used + messageLength] = 0;
    buffer->m_Used += messageLength + 1;
    entry.m_Merged = false;
    buffer->m_Entries.push_back(entry);
    return true;
}

void CRandomLog::MergeThreadBuffers()
{
    std::vector<SRandomLogThreadBuffer*> active;
    {
        CQelScopedSpinLock lock(m_Lock);
        active = m_ThreadBuffers;
    }
    // Passes go by sequence; a pass jumps straight to the lowest sequence still waiting, so gaps in the numbering
    // and lines of threads whose sequence was never set (merged last) cannot make the merge count for ever.
    uint64_t sequence = 0;
    bool mergedUnset = false;
    while (!active.empty())
    {
        uint64_t lowestWaiting = UINT64_MAX;
        for (auto it = active.begin(); it != active.end();)
        {
            SRandomLogThreadBuffer* buffer = *it;
            if (buffer->m_MergedCount >= buffer->m_Entries.size())
            {
                buffer->Reset();
                it = active.erase(it);
                continue;
            }
            for (size_t i = buffer->m_MergedCount; i < buffer->m_Entries.size(); ++i)
            {
                SRandomLogThreadBuffer::SEntry& entry = buffer->m_Entries[i];
                if (entry.m_Merged)
                    continue;
                if (entry.m_Sequence != sequence)
                {
                    lowestWaiting = std::min<uint64_t>(lowestWaiting, entry.m_Sequence);
                    continue;
                }
                const auto* text = reinterpret_cast<const char*>(buffer->m_Text);
                AppendLine(text + entry.m_PrefixOffset, entry.m_PrefixLength, static_cast<int32_t>(entry.m_Sequence),
                           entry.m_StackIndex, text + entry.m_MessageOffset, entry.m_MessageLength);
                entry.m_Merged = true;
                mergedUnset = mergedUnset || static_cast<int32_t>(entry.m_Sequence) == -1;
            }
            while (buffer->m_MergedCount < buffer->m_Entries.size() &&
                   buffer->m_Entries[buffer->m_MergedCount].m_Merged)
                ++buffer->m_MergedCount;
            ++it;
        }
        sequence = lowestWaiting == UINT64_MAX ? sequence + 1 : lowestWaiting;
    }
    if (mergedUnset)
        QEL_LOG_ERROR("Random log: lines written without a task sequence were merged last");
}

void CRandomLog::BeginFrame(uint32_t frame)
{
    if (frame <= m_CurrentFrame)
        return;
    if (m_CurrentFrameBytes != 0)
        m_Frames.push_back({m_CurrentFrame, m_CurrentFrameBytes});
    m_CurrentFrame = frame;
    m_CurrentFrameBytes = 0;
}

void CRandomLog::DropFramesBefore(uint32_t frame)
{
    uint64_t dropped = 0;
    while (!m_Frames.empty() && m_Frames.front().m_Frame < frame)
    {
        dropped += m_Frames.front().m_Bytes;
        m_Frames.pop_front();
    }
    if (dropped == 0)
        return;
    const uint32_t used = GetUsedBytes();
    if (dropped >= used)
    {
        m_ReadIndex = 0;
        m_WriteIndex = 0;
        return;
    }
    m_ReadIndex = static_cast<uint32_t>((m_ReadIndex + dropped) % m_Capacity);
}

uint32_t CRandomLog::OffsetOfFrame(uint32_t frame) const
{
    uint64_t offset = 0;
    for (const SFrameBytes& record : m_Frames)
    {
        if (record.m_Frame < frame)
            offset += record.m_Bytes;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX));
}

uint32_t CRandomLog::FrameChecksum(uint32_t frame) const
{
    const uint32_t offset = OffsetOfFrame(frame);
    uint64_t length = 0;
    for (const SFrameBytes& record : m_Frames)
    {
        if (record.m_Frame == frame)
            length += record.m_Bytes;
    }
    if (m_CurrentFrame <= frame)
        length += m_CurrentFrameBytes;
    if (length == 0)
        return 0;
    uint32_t hash = 5381;
    VisitBytes(offset, static_cast<uint32_t>(std::min<uint64_t>(length, UINT32_MAX)),
               [&hash](const uint8_t* bytes, uint32_t count) {
                   for (uint32_t i = 0; i < count; ++i)
                       hash = hash * 33 + bytes[i];
               });
    return hash;
}

void CRandomLog::Dump(uint32_t firstFrame, const char* logPath, const char* stackPath) const
{
    if (logPath)
    {
        try
        {
            CArchiveFile file(logPath, FILE_MODE_TEXT, 1);
            VisitBytes(OffsetOfFrame(firstFrame), UINT32_MAX,
                       [&file](const uint8_t* bytes, uint32_t count) { file.Write(bytes, count); });
        }
        catch (const CFileException& exception)
        {
            QEL_LOG_ERROR("%s", exception.Describe().c_str());
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (stackPath && !m_StackReferences.empty())
    {
        try
        {
            CArchiveFile file(stackPath, FILE_MODE_TEXT, 1);
            std::string text;
            for (size_t i = 0; i < m_CallStacks.size(); ++i)
            {
                text = "Entry";
                for (size_t j = 0; j < m_StackReferences.size(); ++j)
                {
                    if (m_StackReferences[j].m_StackIndex == static_cast<int32_t>(i))
                        text += ", " + std::to_string(j);
                }
                text += "\n";
                text += m_CallStacks[i].m_Text;
                file.Write(text.data(), text.size());
            }
        }
        catch (const CFileException& exception)
        {
            QEL_LOG_ERROR("%s", exception.Describe().c_str());
        }
    }
}

void CRandomLog::Reset()
{
    m_CurrentFrame = 0;
    m_CurrentFrameBytes = 0;
    m_Frames.clear();
    m_ReadIndex = 0;
    m_WriteIndex = 0;
    m_Flags.store(RANDOM_LOG_DEFAULT_FLAGS, std::memory_order_relaxed);
    {
        CQelScopedSpinLock lock(m_Lock);
        for (SRandomLogThreadBuffer* buffer : m_ThreadBuffers)
            buffer->Reset();
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_CallStacks.clear();
    m_StackReferences.clear();
    m_StackDepth = 0;
}

void CRandomLog::Clear()
{
    const uint32_t flags = GetFlags();
    const uint32_t stackDepth = GetStackDepth();
    Reset();
    m_Flags.store(flags, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_StackDepth = stackDepth;
}

std::string CRandomLog::GetText() const
{
    std::string text;
    VisitBytes(0, UINT32_MAX, [&text](const uint8_t* bytes, uint32_t count) {
        text.append(reinterpret_cast<const char*>(bytes), count);
    });
    return text;
}

bool IsRandomLogOn()
{
    return CRandomLog::Get().IsOn();
}

uint32_t GetRandomLogStackDepth()
{
    return CRandomLog::Get().GetStackDepth();
}

void RandomLogPrintf(const char* file, uint32_t line, const char* format, ...)
{
    CRandomLog& log = CRandomLog::Get();
    if (!log.IsOn())
        return;
    va_list arguments;
    va_start(arguments, format);
    log.VPrintf(file, line, format, arguments);
    va_end(arguments);
}

void CallWithRandomLogStackPadding(const std::function<void()>& function)
{
    CRandomLog& log = CRandomLog::Get();
    CallPadded(log.IsOn() ? log.GetStackDepth() : 0, function);
}

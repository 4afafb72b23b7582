#include "log/qel_log.h"

#include "debug_output.h"
#include "log/qel_log_stream.h"
#include "text/qel_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------------------------------------
// Categories

CLogCategoryRegistry::CLogCategoryRegistry() : m_Count(0)
{
    for (std::atomic<SNode*>& head : m_Buckets)
        head.store(nullptr, std::memory_order_relaxed);
}

// Registrations come from static initialisers of several libraries; the mutex only orders writers.
static std::mutex& GetLogTableWriteMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

void CLogCategoryRegistry::Insert(const SLogCategory* category)
{
    if (!category)
        return;
    std::lock_guard<std::mutex> lock(GetLogTableWriteMutex());
    std::atomic<SNode*>& head = m_Buckets[category->m_Id % BUCKET_COUNT];
    SNode* node = new SNode{category, head.load(std::memory_order_relaxed)};
    head.store(node, std::memory_order_release);
    m_Count.fetch_add(1, std::memory_order_release);
}

const SLogCategory* CLogCategoryRegistry::Find(uint32_t id) const
{
    for (const SNode* node = m_Buckets[id % BUCKET_COUNT].load(std::memory_order_acquire); node; node = node->m_Next)
    {
        if (node->m_Category->m_Id == id)
            return node->m_Category;
    }
    return nullptr;
}

CLogCategoryRegistry& GetLogCategoryRegistry()
{
    // Never destroyed: loggers may look names up while other static objects are torn down at exit.
    static CLogCategoryRegistry* registry = new CLogCategoryRegistry;
    return *registry;
}

void RegisterLogCategory(uint32_t id, const char* name)
{
    // The record outlives every static object, for the same reason as the registry.
    GetLogCategoryRegistry().Insert(new SLogCategory{id, name ? name : ""});
}

// The engine's categories. Ids 7, 259 and 773 are not defined.
// id, name
static const SLogCategoryRow kEngineLogCategories[] = {
    {0x0000, "Kernel Debug"},
    {0x0001, "Kernel Coarse"},
    {0x0002, "Kernel Fine"},
    {0x0003, "Kernel Release"},
    {0x0004, "Metaserver"},
    {0x0005, "Random"},
    {0x0006, "Random02"},
    {0x0008, "Text Warnings"},
    {0x0009, "Profiler Log"},
    {0x0101, "System Debug"},
    {0x0102, "System Coarse"},
    {0x0104, "Clock Debug"},
    {0x0105, "Clock Coarse"},
    {0x0106, "Clock Fine"},
    {0x0107, "System Interface"},
    {0x0301, "Messaging debug"},
    {0x0302, "Sent commands debug"},
    {0x0303, "Received commands debug"},
    {0x0304, "Executed commands debug"},
    {0x0306, "Application debug"},
    {0x1000, "Kestrom Error"},
    {0x2000, "Kestrom Debug"},
};
static const CLogCategoryTable s_EngineLogCategories(kEngineLogCategories);

// ---------------------------------------------------------------------------------------------------------
// Logger base

CLogger::CLogger() : m_Editor("notepad"), m_HasEditorPostfix(false), m_HasEditorOpenFileFormat(false), m_MessageCount(0)
{
}

CLogger::~CLogger() = default;

int CLogger::GetMessageCount(uint32_t category)
{
    return 0;
}

void CLogger::SetEditor(const char* text)
{
    m_Editor = text ? text : "";
}

void CLogger::SetEditorPostfix(const char* text)
{
    m_HasEditorPostfix = text != nullptr;
    m_EditorPostfix = text ? text : "";
}

void CLogger::SetEditorOpenFileFormat(const char* text)
{
    m_HasEditorOpenFileFormat = text != nullptr;
    m_EditorOpenFileFormat = text ? text : "";
}

// ---------------------------------------------------------------------------------------------------------
// Null logger

void CNullLogger::Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text)
{
    char prefix[256];
    FormatToBuffer256(prefix, "[%s:%d] ", file.c_str(), static_cast<int>(line));
    std::string output(prefix);
    output += text;
    PlatformDebugOutput(output.c_str());
}

void CNullLogger::Flush()
{
}

int CNullLogger::GetKind()
{
    return LOGGER_KIND_NULL;
}

// ---------------------------------------------------------------------------------------------------------
// Route table and filter logger

namespace
{
struct SLogRoute
{
    uint32_t m_Category;
    std::atomic<CLogger*> m_Logger;
    bool m_Echo;
};

// Same shape as the category registry; routes are read without a lock while lines are logged.
struct SLogRouteTable
{
    struct SNode
    {
        SLogRoute* m_Route;
        SNode* m_Next;
    };

    std::atomic<uint32_t> m_Count{0};
    std::atomic<SNode*> m_Buckets[CLogCategoryRegistry::BUCKET_COUNT] = {};

    SLogRouteTable() = default;
    SLogRouteTable(const SLogRouteTable&) = delete;
    SLogRouteTable& operator=(const SLogRouteTable&) = delete;

    ~SLogRouteTable()
    {
        for (std::atomic<SNode*>& head : m_Buckets)
        {
            SNode* node = head.load(std::memory_order_relaxed);
            while (node)
            {
                SNode* next = node->m_Next;
                delete node->m_Route;
                delete node;
                node = next;
            }
        }
    }

    SLogRoute* Find(uint32_t category) const
    {
        const SNode* node = m_Buckets[category % CLogCategoryRegistry::BUCKET_COUNT].load(std::memory_order_acquire);
        for (; node; node = node->m_Next)
        {
            if (node->m_Route->m_Category == category)
                return node->m_Route;
        }
        return nullptr;
    }

    void Insert(SLogRoute* route)
    {
        std::atomic<SNode*>& head = m_Buckets[route->m_Category % CLogCategoryRegistry::BUCKET_COUNT];
        head.store(new SNode{route, head.load(std::memory_order_relaxed)}, std::memory_order_release);
        m_Count.fetch_add(1, std::memory_order_release);
    }
};

std::atomic<SLogRouteTable*> s_LogRouteTable{nullptr};
}

void SetLogRoute(uint32_t category, CLogger* logger, bool echo)
{
    std::lock_guard<std::mutex> lock(GetLogTableWriteMutex());
    SLogRouteTable* table = s_LogRouteTable.load(std::memory_order_acquire);
    if (!table)
    {
        table = new SLogRouteTable;
        s_LogRouteTable.store(table, std::memory_order_release);
    }
    if (SLogRoute* route = table->Find(category))
    {
        route->m_Logger.store(logger, std::memory_order_release);
        return;
    }
    SLogRoute* route = new SLogRoute;
    route->m_Category = category;
    route->m_Logger.store(logger, std::memory_order_relaxed);
    route->m_Echo = echo;
    table->Insert(route);
}

CFilterLogger::~CFilterLogger()
{
    std::lock_guard<std::mutex> lock(GetLogTableWriteMutex());
    delete s_LogRouteTable.exchange(nullptr, std::memory_order_acq_rel);
}

void CFilterLogger::Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text)
{
    const SLogRouteTable* table = s_LogRouteTable.load(std::memory_order_acquire);
    const SLogRoute* route = table ? table->Find(category) : nullptr;
    if (!route)
        return;
    CLogger* target = route->m_Logger.load(std::memory_order_acquire);
    if (!target)
        return;

    target->Log(category, file, line, text);
    target->m_MessageCount.fetch_add(1, std::memory_order_relaxed);

    if (route->m_Echo)
    {
        char location[512];
        FormatToBuffer512(location, "%s(%d): ", file.c_str(), static_cast<int>(line));
        std::string echo(location);
        if (const SLogCategory* registered = GetLogCategoryRegistry().Find(category))
        {
            char name[512];
            FormatToBuffer512(name, "[%s]", registered->m_Name.c_str());
            echo += name;
        }
        echo += text;
        PlatformDebugOutput(echo.c_str());
    }
}

void CFilterLogger::Flush()
{
    const SLogRouteTable* table = s_LogRouteTable.load(std::memory_order_acquire);
    if (!table)
        return;
    for (const std::atomic<SLogRouteTable::SNode*>& head : table->m_Buckets)
    {
        for (const SLogRouteTable::SNode* node = head.load(std::memory_order_acquire); node; node = node->m_Next)
        {
            if (CLogger* target = node->m_Route->m_Logger.load(std::memory_order_acquire))
                target->Flush();
        }
    }
}

int CFilterLogger::GetKind()
{
    return LOGGER_KIND_FILTER;
}

int CFilterLogger::GetMessageCount(uint32_t category)
{
    const SLogRouteTable* table = s_LogRouteTable.load(std::memory_order_acquire);
    const SLogRoute* route = table ? table->Find(category) : nullptr;
    const CLogger* target = route ? route->m_Logger.load(std::memory_order_acquire) : nullptr;
    return target ? static_cast<int>(target->GetMessageCounter()) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Global logger

namespace
{
std::atomic<CLogger*> s_GlobalLogger{nullptr};

void DeleteGlobalLoggerAtExit()
{
    delete s_GlobalLogger.exchange(nullptr, std::memory_order_acq_rel);
}

struct SGlobalLoggerExitHandler
{
    SGlobalLoggerExitHandler() { std::atexit(&DeleteGlobalLoggerAtExit); }
};
const SGlobalLoggerExitHandler s_GlobalLoggerExitHandler;
}

CLogger* GetGlobalLogger()
{
    CLogger* logger = s_GlobalLogger.load(std::memory_order_acquire);
    if (logger)
        return logger;
    // Two threads may log first at once: one null logger wins, the other is thrown away.
    CLogger* created = new CNullLogger;
    if (s_GlobalLogger.compare_exchange_strong(logger, created, std::memory_order_acq_rel))
        return created;
    delete created;
    return logger;
}

void InstallGlobalLogger(CLogger* logger)
{
    CLogger* previous = s_GlobalLogger.exchange(logger, std::memory_order_acq_rel);
    // Installing the installed logger again must not leave a deleted one behind.
    if (previous != logger)
        delete previous;
}

void UninstallGlobalLogger()
{
    delete s_GlobalLogger.exchange(nullptr, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------------------
// printf statements

static std::recursive_mutex& GetLogMutex()
{
    // Never destroyed, so statements from static destructors still find it.
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

// Longest message kept; the newline and the zero byte take the last two bytes of the buffer.
static constexpr int MAX_LOG_MESSAGE_LENGTH = 8190;

void LogPrintf(const SLogLocation& location, const char* format, ...)
{
    CLogger* logger = GetGlobalLogger();
    std::lock_guard<std::recursive_mutex> lock(GetLogMutex());

    static char buffer[MAX_LOG_MESSAGE_LENGTH + 2];
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);

    const char* text = buffer;
    if (result < 0)
    {
        text = format;
    }
    else
    {
        const int length = result < MAX_LOG_MESSAGE_LENGTH ? result : MAX_LOG_MESSAGE_LENGTH;
        buffer[length] = '\n';
        buffer[length + 1] = '\0';
    }
    logger->Log(location.m_Category, location.m_File ? location.m_File : "", static_cast<uint32_t>(location.m_Line),
                text);
}

// ---------------------------------------------------------------------------------------------------------
// Stream statements

CLogStream::CLogStream(CLogger* logger, const char* file, int32_t line, uint32_t category)
    : m_Logger(logger), m_File(file), m_Line(line), m_Category(category)
{
}

CLogStream::~CLogStream()
{
    if (!m_Logger)
        return;
    const std::string contents = str();
    const std::string text(contents.c_str());
    m_Logger->Log(m_Category, m_File ? m_File : "", static_cast<uint32_t>(m_Line), text);
}

CLogStream* CLogStream::OpenForGlobalLogger(void* storage, const char* file, int32_t line, uint32_t category)
{
    return new (storage) CLogStream(GetGlobalLogger(), file, line, category);
}

void CLogStream::CloseAndEmit()
{
    this->~CLogStream();
}

CLogStream& CLogStream::WriteCString(const char* text)
{
    if (text)
        *this << text;
    return *this;
}

CLogStream& CLogStream::WriteString(const std::string& text)
{
    *this << text;
    return *this;
}

CLogStream& CLogStream::WriteInt(int32_t value)
{
    *this << value;
    return *this;
}

CLogStream& CLogStream::WriteUnsigned(uint32_t value)
{
    *this << value;
    return *this;
}

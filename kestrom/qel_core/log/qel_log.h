// Process-wide logging: statements name their place and a category; the installed logger decides where
// the text goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The place of a log statement, built at the call site.
struct SLogLocation
{
    const char* m_File;
    int32_t m_Line;
    uint32_t m_Category;
};

// Engine categories most statements use.
constexpr uint32_t LOG_KESTROM_ERROR = 0x1000;
constexpr uint32_t LOG_KESTROM_DEBUG = 0x2000;

// printf-style statement: formatted under the log mutex and handed to the global logger with a newline.
void LogPrintf(const SLogLocation& location, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define QEL_LOG(category, ...) ::LogPrintf(::SLogLocation{__FILE__, __LINE__, (category)}, __VA_ARGS__)
#define QEL_LOG_ERROR(...) QEL_LOG(::LOG_KESTROM_ERROR, __VA_ARGS__)
#define QEL_LOG_DEBUG(...) QEL_LOG(::LOG_KESTROM_DEBUG, __VA_ARGS__)

// ---------------------------------------------------------------------------------------------------------
// Categories

// A registered category and its display name.
struct SLogCategory
{
    uint32_t m_Id;
    std::string m_Name;
};

// One row of a category table; a CLogCategoryTable registers its rows during static initialisation.
struct SLogCategoryRow
{
    uint32_t m_Id;
    const char* m_Name;
};

// Chained table of 511 buckets (id mod 511), new entries at the head of their chain, nothing ever removed.
// Lookups take no lock: entries are published whole before they become reachable.
class CLogCategoryRegistry
{
public:
    static constexpr uint32_t BUCKET_COUNT = 511;

    CLogCategoryRegistry();
    CLogCategoryRegistry(const CLogCategoryRegistry&) = delete;
    CLogCategoryRegistry& operator=(const CLogCategoryRegistry&) = delete;

    // Adds a record that lives for the rest of the process; an id added again hides the older record.
    void Insert(const SLogCategory* category);
    // The newest record of the id, or null.
    const SLogCategory* Find(uint32_t id) const;
    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    struct SNode
    {
        const SLogCategory* m_Category;
        SNode* m_Next;
    };

    std::atomic<uint32_t> m_Count;
    std::atomic<SNode*> m_Buckets[BUCKET_COUNT];
};

// The process-wide registry, created on first use.
CLogCategoryRegistry& GetLogCategoryRegistry();

// Creates a category record with the name and adds it to the registry.
void RegisterLogCategory(uint32_t id, const char* name);

// Registers a table of rows at static initialisation:
//     static const SLogCategoryRow kRows[] = {{65536, "Game"}, ...};
//     static const CLogCategoryTable s_Rows(kRows);
class CLogCategoryTable
{
public:
    template <size_t N>
    explicit CLogCategoryTable(const SLogCategoryRow (&rows)[N])
    {
        for (const SLogCategoryRow& row : rows)
            RegisterLogCategory(row.m_Id, row.m_Name);
    }
};

// ---------------------------------------------------------------------------------------------------------
// Loggers

constexpr int LOGGER_KIND_FILE = 1;
constexpr int LOGGER_KIND_FILTER = 2;
constexpr int LOGGER_KIND_NULL = 3;

// Base of all loggers; also carries the developer's external-editor settings.
class CLogger
{
public:
    CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;
    virtual ~CLogger();

    // Called from any thread at the same time (stream statements take no lock).
    virtual void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) = 0;
    virtual void Flush() = 0;
    virtual int GetKind() = 0;
    virtual int GetMessageCount(uint32_t category);

    void SetEditor(const char* text);
    void SetEditorPostfix(const char* text);
    void SetEditorOpenFileFormat(const char* text);

    const std::string& GetEditor() const { return m_Editor; }
    // Null while not set.
    const std::string* GetEditorPostfix() const { return m_HasEditorPostfix ? &m_EditorPostfix : nullptr; }
    const std::string* GetEditorOpenFileFormat() const
    {
        return m_HasEditorOpenFileFormat ? &m_EditorOpenFileFormat : nullptr;
    }

    // Lines a routing logger has handed to this one.
    uint32_t GetMessageCounter() const { return m_MessageCount.load(std::memory_order_relaxed); }

private:
    friend class CFilterLogger;

    std::string m_Editor;
    std::string m_EditorPostfix;
    std::string m_EditorOpenFileFormat;
    bool m_HasEditorPostfix;
    bool m_HasEditorOpenFileFormat;
    std::atomic<uint32_t> m_MessageCount;
};

// Writes "[file:line] text" to the debugger output.
class CNullLogger : public CLogger
{
public:
    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override;
    void Flush() override;
    int GetKind() override;
};

// Hands each line to the logger routed for its category (process-wide route table, SetLogRoute) and
// optionally echoes it to the debugger output. Unrouted categories are dropped.
class CFilterLogger : public CLogger
{
public:
    // Deletes the route table; the routed loggers are not deleted.
    ~CFilterLogger() override;

    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override;
    // Flushes the logger of every route (a logger on several routes once per route).
    void Flush() override;
    int GetKind() override;
    // The message counter of the logger routed for the category; 0 without a route.
    int GetMessageCount(uint32_t category) override;
};

// Routes a category to a logger (not owned). A category routed again keeps its echo flag.
void SetLogRoute(uint32_t category, CLogger* logger, bool echo);

// The installed logger; installs a CNullLogger when there is none, so the result is never null.
CLogger* GetGlobalLogger();
// Deletes the installed logger and installs this one.
void InstallGlobalLogger(CLogger* logger);
// Deletes the installed logger; the next log call installs a fresh CNullLogger.
void UninstallGlobalLogger();

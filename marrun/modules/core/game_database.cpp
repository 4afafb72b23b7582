#include "game_database.h"

#include "files/virtualfilesystem.h"

namespace
{
std::atomic<int32_t> g_ThreadingMode{1};

// The top level of a database file: each statement handed on by key.
class CDatabaseFileReader : public CPersistent
{
public:
    explicit CDatabaseFileReader(const std::function<void(const char*, CReader&)>& readEntry) : m_ReadEntry(readEntry)
    {
    }

    bool ReadMember(CReader& reader, int32_t key) override
    {
        m_ReadEntry(reader.GetKey().GetText(), reader);
        return true;
    }

private:
    const std::function<void(const char*, CReader&)>& m_ReadEntry;
};
}  // namespace

int32_t GetDatabaseThreadingMode()
{
    return g_ThreadingMode.load(std::memory_order_relaxed);
}

void SetDatabaseThreadingMode(int32_t mode)
{
    g_ThreadingMode.store(mode, std::memory_order_relaxed);
}

void ListDatabaseFolder(const std::string& folder, std::vector<std::string>& names)
{
    VfsListFilesCached(folder.c_str(), names, ".txt", 0);
}

void ReadDatabaseFile(const std::string& path, const std::function<void(const char* key, CReader& reader)>& readEntry)
{
    CTextLexer lexer(path.c_str(), LEXER_MODE_TEXT);
    CReader reader(&lexer, false);
    CDatabaseFileReader file(readEntry);
    // A stray "}" ends a block, not the file: reading goes on to the end of input.
    do
    {
        reader.ReadBlock(&file);
    } while (lexer.GetCurrentToken().m_Type != SCRIPT_TOKEN_END);
}

void InitializeDatabases(const CQelArray<SDatabaseObjectFunctions>& list)
{
    CQelInlineBufArray<SDatabaseObjectFunctions, 64> pending;
    CQelInlineBufArray<SDatabaseObjectFunctions, 64> done;
    for (const SDatabaseObjectFunctions& entry : list)
        pending.Add(entry);

    while (!pending.IsEmpty())
    {
        int32_t ready = -1;
        for (int32_t index = 0; index < pending.GetSize(); ++index)
        {
            if (!pending[index].m_CanCreate || pending[index].m_CanCreate())
            {
                ready = index;
                break;
            }
        }
        if (ready < 0)
            break;
        const SDatabaseObjectFunctions entry = pending[ready];
        entry.m_Create();
        entry.m_Load();
        done.Add(entry);
        pending.EraseAt(ready);
    }
    for (const SDatabaseObjectFunctions& entry : pending)
        QEL_LOG_ERROR("Failed to initialize database: %s\n", entry.m_Name ? entry.m_Name : "");
    for (const SDatabaseObjectFunctions& entry : done)
    {
        if (entry.m_PostLoad)
            entry.m_PostLoad();
    }
}

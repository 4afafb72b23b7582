#include "settings/qel_script_names.h"

#include "containers/qel_spin_lock.h"
#include "files/qel_murmur_hash.h"
#include "log/qel_log.h"

#include <atomic>
#include <deque>
#include <unordered_map>

namespace
{
struct SScriptNameHash
{
    size_t operator()(const std::string& name) const { return MurmurHash32(name.data(), name.size()); }
};

struct SScriptNameTable
{
    SScriptNameTable()
    {
        m_Ids.max_load_factor(1.0f);
        m_Ids.rehash(8);
    }

    std::atomic<uint32_t> m_Lock{0};
    std::unordered_map<std::string, uint16_t, SScriptNameHash> m_Ids;
    // A deque never moves its elements when it grows, so returned names stay where they are.
    std::deque<std::string> m_Names;
    const std::string m_Fallback = "ERROR_FLAG_INDEX";
    bool m_FullReported = false;
};

// Never destroyed: names handed out must outlive every static object that may still read them at exit.
SScriptNameTable& GetTable()
{
    static SScriptNameTable* s_Table = new SScriptNameTable;
    return *s_Table;
}

// Made during static initialisation, like the table's fallback name.
const bool s_TableCreated = (GetTable(), true);
}  // namespace

uint16_t FindScriptNameId(const std::string& name)
{
    SScriptNameTable& table = GetTable();
    CQelScopedSpinLock lock(table.m_Lock);
    const auto found = table.m_Ids.find(name);
    return found == table.m_Ids.end() ? SCRIPT_NAME_ID_NONE : found->second;
}

const std::string& GetScriptNameById(uint16_t id)
{
    SScriptNameTable& table = GetTable();
    CQelScopedSpinLock lock(table.m_Lock);
    return id < table.m_Names.size() ? table.m_Names[id] : table.m_Fallback;
}

uint16_t GetOrAssignScriptNameId(const std::string& name)
{
    SScriptNameTable& table = GetTable();
    CQelScopedSpinLock lock(table.m_Lock);
    const auto found = table.m_Ids.find(name);
    if (found != table.m_Ids.end())
        return found->second;
    const size_t count = table.m_Names.size();
    if (count >= SCRIPT_NAME_ID_LIMIT)
    {
        // Once: a script that keeps making names would otherwise log on every use.
        if (!table.m_FullReported)
        {
            table.m_FullReported = true;
            QEL_LOG_ERROR("The script name table is full (%u names): '%s' and every later new name get no id",
                          SCRIPT_NAME_ID_LIMIT, name.c_str());
        }
        return SCRIPT_NAME_ID_NONE;
    }
    const uint16_t id = static_cast<uint16_t>(count);
    table.m_Ids.emplace(name, id);
    table.m_Names.push_back(name);
    return id;
}

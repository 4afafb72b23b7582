#include "named_color_database.h"

#include <atomic>

namespace
{
std::atomic<CNamedColorDatabase*> s_NamedColorDatabase{nullptr};
}

const CMarrunColor& CNamedColorDatabase::FindColor(std::string_view name) const
{
    const std::unique_ptr<CMarrunColor>* color = m_Colors.FindValue(name);
    return color ? **color : m_DefaultColor;
}

void CNamedColorDatabase::SetColor(std::string_view name, const CMarrunColor& color)
{
    auto [entry, inserted] = m_Colors.FindOrInsert(std::string(name));
    if (inserted)
        entry->m_Value = std::make_unique<CMarrunColor>(color);
    else
        *entry->m_Value = color;
}

CNamedColorDatabase* GetNamedColorDatabase()
{
    return s_NamedColorDatabase.load(std::memory_order_acquire);
}

void SetNamedColorDatabase(CNamedColorDatabase* database)
{
    s_NamedColorDatabase.store(database, std::memory_order_release);
}

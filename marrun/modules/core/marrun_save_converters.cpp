#include "marrun_save_converters.h"

#include "qel_build_revision.h"
#include "qel_game_setup.h"

#include <cstdint>
#include <vector>

namespace
{
CQelArray<SSaveGameConverterEntry>& ConverterRegistry()
{
    // Made on first use: converters register from static initialisers of other files.
    static CQelArray<SSaveGameConverterEntry>* registry = new CQelArray<SSaveGameConverterEntry>();
    return *registry;
}

bool ComesBefore(const SSaveGameConverterEntry& first, const SSaveGameConverterEntry& second)
{
    if (first.m_Revision != second.m_Revision)
        return first.m_Revision < second.m_Revision;
    return reinterpret_cast<uintptr_t>(first.m_Converter) < reinterpret_cast<uintptr_t>(second.m_Converter);
}

int32_t GetCurrentGameRevision()
{
    const CQelGameSetup* setup = GetGameSetup();
    if (!setup)
        return 0;
    std::vector<SBuildRevision> revisions;
    setup->GetBuildRevisions(revisions);
    for (const SBuildRevision& revision : revisions)
    {
        if (revision.m_Name == "game")
            return revision.m_Revision;
    }
    return 0;
}
}  // namespace

SSaveGameConverterContext::SSaveGameConverterContext() : m_CurrentRevision(GetCurrentGameRevision())
{
}

bool RegisterSaveGameConverter(int32_t revision, TSaveGameConverter converter)
{
    CQelArray<SSaveGameConverterEntry>& registry = ConverterRegistry();
    for (const SSaveGameConverterEntry& entry : registry)
    {
        if (entry.m_Converter == converter)
            return entry.m_Revision == revision;
    }
    const SSaveGameConverterEntry added{revision, converter};
    int32_t at = registry.GetSize();
    while (at > 0 && ComesBefore(added, registry[at - 1]))
        --at;
    registry.Insert(at, added);
    return true;
}

const CQelArray<SSaveGameConverterEntry>& GetSaveGameConverters()
{
    return ConverterRegistry();
}

int32_t RunSaveGameConverters(CMarrunGameStateBase* gameState, int32_t saveRevision)
{
    SSaveGameConverterContext context;
    context.m_GameState = gameState;
    context.m_SaveRevision = saveRevision;
    for (const SSaveGameConverterEntry& entry : GetSaveGameConverters())
    {
        if (entry.m_Revision <= saveRevision)
            continue;
        entry.m_Converter(context);
        ++context.m_Count;
    }
    return context.m_Count;
}

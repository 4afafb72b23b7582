#include "game_events.h"

#include "containers/qel_null_object.h"
#include "log/qel_log.h"
#include "parser/reader.h"
#include "script_argument.h"
#include "scripted_trigger.h"

#include <new>

namespace
{
constexpr int32_t kTokenOption = 10178;
constexpr uint32_t kGameLogCategory = 65536;
// Ids up to this one belong to the game's internal events, which are never shown.
constexpr int32_t kLastInternalEventId = 2;

CEvent* MakeNullEvent()
{
    if (!TQelNullObject<CEvent>::IsConstructed())
    {
        TQelNullObject<CEvent>::RunAllocationStep();
        TQelNullObject<CEvent>::RunConstructionStep();
    }
    return TQelNullObject<CEvent>::Get();
}
}  // namespace

std::string CEventOption::GetTooltip(const CMarrunTopScope& top) const
{
    std::string text;
    GetEffect().GetTooltipForScope(text, top);
    return text;
}

bool CEvent::ReadMember(CReader& reader, int32_t key)
{
    if (key != kTokenOption)
        return CMarrunEvent::ReadMember(reader, key);
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return reader.ReportMalformedToken();
    CEventOption* option = new CEventOption(m_ScopeType);
    option->Read(reader);
    AddOption(option);
    return true;
}

CEventManager::CEventManager() : CMarrunEventManager(MakeNullEvent())
{
    SetLogCategory(kGameLogCategory);
}

CEventManager::~CEventManager()
{
    DeleteEvents();
}

CMarrunEvent* CEventManager::CreateEvent(const char* name)
{
    const int32_t id = GetEventId(name);
    CMarrunEvent* event = FindHeldEvent(id);
    if (event)
    {
        // Every event of this manager is a CEvent.
        static_cast<CEvent*>(event)->~CEvent();
        event = ::new (static_cast<void*>(event)) CEvent();
    }
    else
    {
        event = new CEvent();
        AppendEvent(event);
    }
    event->SetIdentity(id, name);
    return event;
}

void CEventManager::ReadScriptedTrigger(CReader& reader)
{
    CMarrunScriptedTriggerTemplateDatabase* templates = GetScriptedTriggerTemplateDatabase();
    if (!templates)
    {
        CMarrunEventManager::ReadScriptedTrigger(reader);
        return;
    }
    reader.ReadNext();
    templates->ReadEntry(reader.GetKey().GetText(), reader);
}

void CEventManager::OnEventRead(CMarrunEvent* event, const std::string& path)
{
    if (event->GetId() <= kLastInternalEventId || event->IsHidden())
        return;
    const char* name = event->GetName().c_str();
    if (!event->GetTitle())
        QEL_LOG_ERROR("Event #%s is missing a title in %s", name, path.c_str());
    if (!event->GetDesc())
        QEL_LOG_ERROR("Event #%s is missing a desc in %s", name, path.c_str());
    if (event->GetOptions().IsEmpty())
        QEL_LOG_ERROR("Event #%s has no options in %s", name, path.c_str());
}

void CEventManager::Load()
{
    LoadAllEvents();
    FinalizeEvents();
}

void CEventManager::Reload(const char* path)
{
    if (path)
        LoadEventFile(path);
    else
        LoadAllEvents();
    FinalizeEvents();
    FinalizeScriptSystem();
}

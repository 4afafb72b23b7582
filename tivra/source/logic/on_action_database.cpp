#include "on_action_database.h"

#include "containers/qel_null_object.h"
#include "files/virtualfilesystem.h"
#include "game_events.h"
#include "log/qel_log.h"
#include "marrun_date.h"
#include "marrun_top_scope.h"
#include "trigger_registry.h"

#include <vector>

namespace
{
constexpr uint32_t kGameLogCategory = 65536;
constexpr int32_t kHoursPerDay = 24;
const char* const kFolder = "common/on_action";

SOnActionGameHooks g_Hooks;

// The date in the context plus the delay; the current date alone for a delay of 0 or less.
CMarrunDate MakeQueueDate(void* context, int32_t delay)
{
    CMarrunDate date = context ? *static_cast<const CMarrunDate*>(context) : CMarrunDate();
    if (delay > 0)
        date.SetHourCount(static_cast<int32_t>(static_cast<int64_t>(date.GetHourCount()) +
                                               static_cast<int64_t>(delay) * kHoursPerDay));
    return date;
}

void Queue(CMarrunEvent* event, CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, int32_t delay)
{
    if (!g_Hooks.m_QueueTriggeredEvent)
    {
        QEL_LOG_ERROR("No triggered-event queue: '%s' is not queued",
                      event ? event->GetName().c_str() : onAction->GetName().c_str());
        return;
    }
    g_Hooks.m_QueueTriggeredEvent(event, onAction, top, MakeQueueDate(context, delay));
}
}  // namespace

// index: name
const char* const kPredefinedOnActionNames[kPredefinedOnActionCount] = {
    "yearly_character_pulse",
    "monthly_ruler_pulse",
    "monthly_job_pulse",
    "monthly_head_of_family_pulse",
    "yearly_country_pulse",
    "monthly_country_pulse",
    "yearly_province_pulse",
    "monthly_province_pulse",
    "on_bastard_birth",
    "in_naval_battle",
    "in_land_battle",
    "on_battle_won",
    "on_battle_lost",
    "on_siege_won",
    "on_ruler_change",
    "on_civil_war_lost",
    "on_civil_war_won",
    "on_return_of_the_king",
    "on_character_death",
    "on_deficit_pulse",
    "on_office_gained",
    "on_office_lost",
    "on_zero_health",
    "on_giving_birth",
    "on_becoming_adult",
    "on_winning_war",
    "on_losing_war",
    "on_ending_war",
    "on_being_captured",
    "on_enacting_omen",
    "on_being_imprisoned",
    "on_move_country",
    "on_game_initialized",
    "on_province_colonized",
    "on_ownership_change",
    "on_province_occupied",
    "on_battle_won_country",
    "on_battle_lost_country",
    "on_great_battle_won_country",
    "on_great_battle_lost_country",
    "on_annex",
    "on_invention",
    "on_policy_change",
    "disease_possibilities",
    "treatment_pulse",
    "character_story_events",
    "character_traits_pulse",
    "yearly_medical_pulse",
    "yearly_debt_pulse",
    "yearly_culture_religion_switch_pulse",
    "yearly_character_murder_pulse",
    "yearly_disloyal_generals_delay_pulse",
    "yearly_financial_support_pulse",
    "",
};

void SetOnActionGameHooks(const SOnActionGameHooks& hooks)
{
    g_Hooks = hooks;
}

const SOnActionGameHooks& GetOnActionGameHooks()
{
    return g_Hooks;
}

COnActionDataBase::COnActionDataBase(const CEventManager* events) : m_Events(events)
{
    SetPredefinedSlots(kPredefinedOnActionNames, kPredefinedOnActionCount);
    // "disease_possibilities" may be missing, and slot 53 has no name.
    AddOptionalPredefined(43);
    AddOptionalPredefined(53);
}

CMarrunEvent* COnActionDataBase::FindEvent(const char* name) const
{
    if (!m_Events)
        return GetNullEvent();
    return m_Events->GetEvent(m_Events->GetEventId(name));
}

CMarrunEvent* COnActionDataBase::GetNullEvent() const
{
    if (m_Events)
        return m_Events->GetNullEvent();
    if (!TQelNullObject<CEvent>::IsConstructed())
    {
        TQelNullObject<CEvent>::RunAllocationStep();
        TQelNullObject<CEvent>::RunConstructionStep();
    }
    return TQelNullObject<CEvent>::Get();
}

void COnActionDataBase::Load()
{
    std::vector<std::string> names;
    VfsListFilesCached(kFolder, names, ".txt", -1);
    for (const std::string& name : names)
        LoadFile(std::string(kFolder) + "/" + name);
    SortAfterLoad();
    QEL_LOG(kGameLogCategory, ">>> Total of : %d actions found in 'common/on_action'.", GetCount());
}

void COnActionDataBase::PostLoad()
{
    Validate();
}

void COnActionDataBase::Reload(const char* path)
{
    if (!path)
    {
        Load();
        PostLoad();
        return;
    }
    LoadFile(path);
    SortAfterLoad();
    Validate();
    CTriggerRegistry& triggers = GetTriggerRegistry();
    triggers.ValidateAll();
    triggers.ReportDuplicateTokens();
}

void COnActionDataBase::FirePredefined(int32_t slot, CMarrunTopScope& top, const CMarrunDate& date)
{
    Fire(GetPredefined(slot), top, const_cast<CMarrunDate*>(&date), &FireEventNowOrLater, &FireOnActionNowOrLater);
}

void FireEventNowOrLater(CMarrunEvent* event, CMarrunTopScope& top, void* context, int32_t delay)
{
    if (delay > 0)
    {
        Queue(event, nullptr, top, context, delay);
        return;
    }
    if (!g_Hooks.m_TriggerEvent)
    {
        QEL_LOG_ERROR("No event firing: '%s' is not fired", event->GetName().c_str());
        return;
    }
    g_Hooks.m_TriggerEvent(event, top);
}

void FireOnActionNowOrLater(CMarrunOnActionList* onAction, CMarrunTopScope& top, void* context, int32_t delay)
{
    if (delay > 0)
    {
        Queue(nullptr, onAction, top, context, delay);
        return;
    }
    if (CMarrunOnActionDatabase* database = GetOnActionDatabase())
        database->Fire(onAction, top, context, &FireEventNowOrLater, &FireOnActionNowOrLater);
}

#include "trigger_registry.h"

#include "containers/qel_spin_lock.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "marrun_trigger.h"
#include "math/qel_fixed_point.h"
#include "parser/keyword_table.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "script_documentation.h"
#include "script_system_setup.h"
#include "slotted_list.h"

namespace
{
std::atomic<CTriggerRegistry*> g_TriggerRegistry{nullptr};

// Room for the triggers of a whole game's scripts, so that loading never regrows the list.
constexpr int32_t kLiveCapacity = 20000;

void StartLine(std::string& text)
{
    if (!text.empty() && text.back() != '\n')
        text += '\n';
}

CFixedPoint ChannelValue(uint32_t argb, int32_t shift)
{
    return CFixedPoint::FromRaw(static_cast<int64_t>((argb >> shift) & 0xFF) * 1000 / 255);
}
}  // namespace

CTriggerRegistry& GetTriggerRegistry()
{
    if (CTriggerRegistry* registry = g_TriggerRegistry.load(std::memory_order_acquire))
        return *registry;
    // Never destroyed: triggers held by static objects leave the live list at exit.
    static CTriggerRegistry* s_Registry = new CTriggerRegistry;
    g_TriggerRegistry.store(s_Registry, std::memory_order_release);
    return *s_Registry;
}

CTriggerRegistry* FindTriggerRegistry()
{
    return g_TriggerRegistry.load(std::memory_order_acquire);
}

bool RegisterTrigger(const char* keyword, CTriggerEntryBase* entry)
{
    const int32_t token = GetOrCreateKeywordToken(keyword);
    if (token <= 0)
    {
        delete entry;
        return false;
    }
    GetTriggerRegistry().RegisterTriggerByToken(token, entry);
    return true;
}

CTriggerRegistry::CTriggerRegistry()
{
    m_Live.Reserve(kLiveCapacity);
}

CTriggerRegistry::~CTriggerRegistry()
{
    for (const auto& entry : m_Keywords)
        delete entry.m_Value;
}

void CTriggerRegistry::RegisterTriggerByToken(int32_t token, CTriggerEntryBase* entry)
{
    const auto inserted = m_Keywords.FindOrInsert(token, entry);
    if (inserted.second)
        return;
    delete inserted.first->m_Value;
    inserted.first->m_Value = entry;
    m_DuplicateTokens.Add(token);
}

CMarrunTrigger* CTriggerRegistry::CreateTrigger(int32_t token) const
{
    CTriggerEntryBase* const* entry = m_Keywords.FindValue(token);
    return entry ? (*entry)->Create() : nullptr;
}

CMarrunTrigger* CTriggerRegistry::CreateValueTrigger(int32_t token) const
{
    CTriggerEntryBase* const* entry = m_Keywords.FindValue(token);
    return entry ? (*entry)->CreateAsValue() : nullptr;
}

bool CTriggerRegistry::HasTrigger(int32_t token) const
{
    return m_Keywords.FindValue(token) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Live list

void CTriggerRegistry::AddLive(CMarrunTrigger* trigger)
{
    CQelScopedSpinLock lock(m_LiveLock);
    trigger->m_RegistryIndex = m_Live.GetSize();
    m_Live.Add(trigger);
}

void CTriggerRegistry::RemoveLive(CMarrunTrigger* trigger)
{
    CQelScopedSpinLock lock(m_LiveLock);
    RemoveSlottedEntry(m_Live, trigger, trigger->m_RegistryIndex,
                       [](CMarrunTrigger* moved, int32_t slot) { moved->m_RegistryIndex = slot; });
    trigger->m_RegistryIndex = -1;
}

void CTriggerRegistry::TransferLive(CMarrunTrigger* from, CMarrunTrigger* to)
{
    CQelScopedSpinLock lock(m_LiveLock);
    const int32_t index = from->m_RegistryIndex;
    if (index >= 0 && index < m_Live.GetSize() && m_Live[index] == from)
    {
        m_Live[index] = to;
        to->m_RegistryIndex = index;
        from->m_RegistryIndex = -1;
        return;
    }
    to->m_RegistryIndex = m_Live.GetSize();
    m_Live.Add(to);
}

int32_t CTriggerRegistry::GetLiveCount() const
{
    CQelScopedSpinLock lock(m_LiveLock);
    return m_Live.GetSize();
}

CQelArray<CMarrunTrigger*> CTriggerRegistry::GetLiveTriggers() const
{
    CQelScopedSpinLock lock(m_LiveLock);
    return m_Live;
}

// ---------------------------------------------------------------------------------------------------------
// Validation

void CTriggerRegistry::ValidateAll()
{
    // Loading is over: the list does not change while it is walked, and triggers made by Resolve join its end.
    for (int32_t index = 0; index < GetLiveCount(); ++index)
    {
        CMarrunTrigger* trigger;
        {
            CQelScopedSpinLock lock(m_LiveLock);
            trigger = m_Live[index];
        }
        trigger->Resolve();
    }
    for (int32_t index = 0; index < GetLiveCount(); ++index)
    {
        CMarrunTrigger* trigger;
        {
            CQelScopedSpinLock lock(m_LiveLock);
            trigger = m_Live[index];
        }
        if (!trigger->PostValidate())
            QEL_LOG_ERROR("PostValidate of trigger '%s' returned false at %s",
                          GetTokenText(trigger->GetKeywordToken()).c_str(), trigger->GetLocation().c_str());
        // What Resolve bound may change the scopes a trigger accepts.
        trigger->RefreshScopeMaskCache();
    }
    if (const auto hook = GetScriptSystemSetup().m_AfterValidation)
    {
        const CQelArray<CMarrunTrigger*> live = GetLiveTriggers();
        hook(live);
    }
    CQelScopedSpinLock lock(m_LiveLock);
    for (CMarrunTrigger* trigger : m_Live)
        trigger->m_RegistryIndex = -1;
    CQelArray<CMarrunTrigger*> empty;
    m_Live.Swap(empty);
    m_Validated = true;
}

void CTriggerRegistry::ReportDuplicateTokens() const
{
    for (const int32_t token : m_DuplicateTokens)
        QEL_LOG_ERROR("Attempting to register a trigger with an already used token: %s. Using newest definition.",
                      GetTokenText(token).c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Texts

std::string CTriggerRegistry::WriteDocumentation() const
{
    std::string text = "Trigger Documentation:\n\n--------------------\n\ndebug_log = yes - Outputs to the game log "
                       "when this trigger is hit\ndebug_log_details = yes - Outputs full trigger content when this "
                       "trigger is hit";
    for (const auto& entry : m_Keywords)
    {
        CMarrunTrigger* trigger = entry.m_Value->Create();
        if (!trigger)
            continue;
        const std::string& keyword = GetTokenText(entry.m_Key);
        text += "\n\n--------------------\n\n" + keyword + " - " +
                (entry.m_Value->m_Documentation ? entry.m_Value->m_Documentation : "");
        if (trigger->IsInterfaceTrigger())
        {
            StartLine(text);
            text += " - An interface trigger, can only be used in specific places";
        }
        const std::string docKey = keyword + "_doc";
        if (HasLocalizationKey(docKey))
        {
            StartLine(text);
            text += LocalizeDataKeyString(docKey);
        }
        const std::string traits = trigger->GetTraits();
        if (!traits.empty())
        {
            StartLine(text);
            text += "Traits: " + traits;
        }
        StartLine(text);
        text += "Supported Scopes: " + ScopeMaskToText(trigger->GetScopeMask());
        if (const uint16_t target = trigger->GetTargetScopeType())
        {
            StartLine(text);
            text += "Supported Targets: " + GetScopeTypeName(target);
        }
        delete trigger;
    }
    StartLine(text);
    return text;
}

std::string CTriggerRegistry::GetScopeValueDisplayText(const CScopeObjectReference& value) const
{
    switch (value.m_Type)
    {
    case SCOPE_TYPE_NONE: return std::string();
    case SCOPE_TYPE_VALUE: return SScriptToken::FromFixedPoint(value.GetValue()).GetText();
    case SCOPE_TYPE_BOOL: return LocalizeKey(value.m_Identity == 1 ? "MARRUN_YES" : "MARRUN_NO");
    case SCOPE_TYPE_FLAG: return GetScriptNameText(static_cast<uint16_t>(value.m_Identity));
    case SCOPE_TYPE_COLOR:
        return LocalizeWithPairs(
            "MARRUN_COLOR", {CQelDataLocalizeKeyValuePair::MakeFixedPoint("RED", ChannelValue(value.m_Identity, 16)),
                             CQelDataLocalizeKeyValuePair::MakeFixedPoint("GREEN", ChannelValue(value.m_Identity, 8)),
                             CQelDataLocalizeKeyValuePair::MakeFixedPoint("BLUE", ChannelValue(value.m_Identity, 0)),
                             CQelDataLocalizeKeyValuePair::MakeFixedPoint("ALPHA", ChannelValue(value.m_Identity, 24)),
                             CQelDataLocalizeKeyValuePair::MakeText("EXAMPLE", LocalizeKey("MARRUN_COLOR_EXAMPLE"))});
    default:
    {
        const SScriptSystemSetup& setup = GetScriptSystemSetup();
        return setup.m_GetScopeValueDisplayText ? setup.m_GetScopeValueDisplayText(value) : std::string();
    }
    }
}

bool WriteTriggerDocumentationFile()
{
    const std::string text = FindTriggerRegistry() ? GetTriggerRegistry().WriteDocumentation() : std::string();
    return WriteScriptDocumentationFile("logs/triggers.log", text);
}

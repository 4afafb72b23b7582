#include "marrun_trigger.h"

#include "containers/qel_null_object.h"
#include "containers/qel_spin_lock.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_registrations.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "trigger_description.h"
#include "trigger_registry.h"

#include <atomic>

using namespace NScriptTokens;

namespace
{
const std::string kHiddenPrefix = "hidden:";
std::atomic<bool> g_InterfaceTriggersAllowed{false};
// A details dump composes tooltips, which evaluate triggers again: those must not dump in turn.
std::atomic<uint32_t> g_DetailsLock{0};
bool g_DetailsRunning = false;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t position = text.find(from); position != std::string::npos; position = text.find(from, position))
    {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

void EnsureLineEnd(std::string& text)
{
    if (!text.empty() && text.back() != '\n')
        text += '\n';
}

}  // namespace

void RegisterControlTriggers()
{
    RegisterTrigger("and", new CTriggerEntry<CAndTrigger>("all inside trigger must be true"));
    RegisterTrigger("trigger_if",
                    new CTriggerEntry<CIfTrigger>("Evaluates the triggers if the display_triggers of the limit are "
                                                  "met\ntrigger_if = { limit = { <display_triggers> } <triggers> }"));
    RegisterTrigger("trigger_else_if",
                    new CTriggerEntry<CIfTrigger>(
                        "Evaluates the enclosed triggers if the display_triggers of the preceding `trigger_if` or "
                        "`trigger_else_if` is not met and its own display_trigger of the limit is mettrigger_if = { "
                        "limit = { <display_triggers> } <triggers> }\ntrigger_else_if = { limit = { "
                        "<display_triggers> } <triggers> }"));
    RegisterTrigger("trigger_else", new CTriggerEntry<CIfTrigger>(
                                        "Evaluates the triggers if the display_triggers of preceding "
                                        "'trigger_if' or 'trigger_else_if' is not mettrigger_if = { limit = "
                                        "{ <display_triggers> } <triggers> }\n trigger_else = { <triggers> }"));
}

bool SetInterfaceTriggersAllowed(bool allowed)
{
    return g_InterfaceTriggersAllowed.exchange(allowed);
}

bool AreInterfaceTriggersAllowed()
{
    return g_InterfaceTriggersAllowed.load();
}

// ---------------------------------------------------------------------------------------------------------
// Life

CMarrunTrigger::CMarrunTrigger() : m_KeywordToken(kNone)
{
    // The triggers of a null object are never validated: the validation would write to its read-only page.
    if (CTriggerRegistry* registry = FindTriggerRegistry(); registry && !IsConstructingNullObject())
        registry->AddLive(this);
}

CMarrunTrigger::CMarrunTrigger(CMarrunTrigger&& other)
    : m_SimpleAssign(other.m_SimpleAssign), m_ScopeMaskCache(other.m_ScopeMaskCache),
      m_Children(std::move(other.m_Children)), m_KeywordToken(other.m_KeywordToken), m_Line(other.m_Line),
      m_Location(other.m_Location), m_DebugLog(other.m_DebugLog), m_DebugLogDetails(other.m_DebugLogDetails),
      m_DebugLabel(other.m_DebugLabel)
{
    if (CTriggerRegistry* registry = FindTriggerRegistry())
    {
        if (other.m_RegistryIndex != -1)
            registry->TransferLive(&other, this);
        else
            registry->AddLive(this);
    }
}

CMarrunTrigger& CMarrunTrigger::operator=(CMarrunTrigger&& other)
{
    if (this == &other)
        return *this;
    ClearChildren();
    m_SimpleAssign = other.m_SimpleAssign;
    m_ScopeMaskCache = other.m_ScopeMaskCache;
    m_Children = std::move(other.m_Children);
    m_KeywordToken = other.m_KeywordToken;
    m_Line = other.m_Line;
    m_Location = other.m_Location;
    m_DebugLog = other.m_DebugLog;
    m_DebugLogDetails = other.m_DebugLogDetails;
    m_DebugLabel = other.m_DebugLabel;
    if (CTriggerRegistry* registry = FindTriggerRegistry(); registry && other.m_RegistryIndex != -1)
    {
        if (m_RegistryIndex != -1)
            registry->RemoveLive(this);
        registry->TransferLive(&other, this);
    }
    return *this;
}

CMarrunTrigger::~CMarrunTrigger()
{
    if (m_RegistryIndex != -1)
    {
        if (CTriggerRegistry* registry = FindTriggerRegistry())
            registry->RemoveLive(this);
    }
    ClearChildren();
}

void CMarrunTrigger::ClearChildren()
{
    for (CMarrunTrigger* child : m_Children)
        delete child;
    m_Children.Clear();
}

const char* CMarrunTrigger::GetName() const
{
    return m_KeywordToken == kNone ? nullptr : GetTokenText(m_KeywordToken).c_str();
}

// ---------------------------------------------------------------------------------------------------------
// Reading

bool CMarrunTrigger::ReadSimpleAssign(const SScriptToken& value)
{
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    m_SimpleAssign = setup.m_IsSimpleAssign && setup.m_IsSimpleAssign(value);
    return m_SimpleAssign;
}

void CMarrunTrigger::Read(CReader& reader, uint16_t scopeType)
{
    ReadBlock(reader, scopeType, true);
}

void CMarrunTrigger::ReadBlock(CReader& reader, uint16_t scopeType, bool expectBlock)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    if (expectBlock && reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        const char* key = reader.GetKey().GetText();
        QEL_LOG_ERROR("Expected \"%s = {\", but got \"%s = %s\". %s", key, key, reader.GetValue().GetText(),
                      reader.GetErrorPosition().c_str());
        // The statements after a value that is no block belong to the enclosing block: reading them here would
        // take its closing brace as well.
        return;
    }
    ReadBlockStatements(
        reader, [this, scopeType](CReader& statement) { ReadChild(statement, statement.GetKey().m_Type, scopeType); });
    // A block read by its owner is no child of another trigger: it notes its mask here.
    m_ScopeMaskCache = GetScopeMask();
}

void CMarrunTrigger::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kDebugLog || key == kDebugLogDetails)
    {
        (key == kDebugLog ? m_DebugLog : m_DebugLogDetails) = true;
        m_DebugLabel = reader.GetValue().GetText();
        return;
    }
    CTriggerRegistry& registry = GetTriggerRegistry();
    const std::string keyText(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
    const bool valueIsBlock = reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE;
    CMarrunTrigger* child = registry.CreateTrigger(key);
    if (!child)
    {
        const std::string position = reader.GetErrorPosition();
        // "hidden:" before a chain only keeps the scope change out of tooltips.
        const size_t hidden = keyText.rfind(kHiddenPrefix, 0) == 0 ? kHiddenPrefix.size() : 0;
        CMarrunEventTarget target;
        bool isChain = false;
        target.TryConstructFromText(keyText.c_str() + hidden, &position, isChain, true);
        const STriggerChildMakers& makers = registry.GetChildMakers();
        if (isChain && makers.m_MakeComparison &&
            (target.GetOutputMask() == ScopeTypeToMask(SCOPE_TYPE_VALUE) || target.IsValueTarget() || !valueIsBlock))
            child = makers.m_MakeComparison(target, reader);
        if (!child && isChain && valueIsBlock)
            child = new CMarrunContextTrigger(keyText, position);
    }
    if (!child && registry.GetChildMakers().m_MakeScripted)
        child = registry.GetChildMakers().m_MakeScripted(reader, keyText.c_str());
    if (!child && registry.GetChildMakers().m_MakeScriptedList)
        child = registry.GetChildMakers().m_MakeScriptedList(reader, keyText.c_str(), scopeType);
    if (!child && GetScriptSystemSetup().m_CreateFallbackTrigger)
        child = GetScriptSystemSetup().m_CreateFallbackTrigger(reader, scopeType);
    if (!child)
    {
        reader.ReportErrorAndSkip("Unknown trigger type");
        return;
    }
    if (child->m_KeywordToken == kNone)
        child->m_KeywordToken = key;
    child->m_Line = reader.GetLine();
    child->m_Location = reader.GetErrorPosition();
    // Checked here rather than in the child's block reading, which triggers with a plain value never run.
    if (child->IsInterfaceTrigger() && !AreInterfaceTriggersAllowed())
        QEL_LOG_ERROR("Error: Reading an interface trigger '%s' in forbidden area in file: \"%s\" near line: %d",
                      GetTokenText(child->m_KeywordToken).c_str(), reader.GetFileName().c_str(), reader.GetLine());
    child->CheckScopes(scopeType);
    if (AddChild(reader, key, child))
    {
        child->Read(reader, scopeType);
        child->m_ScopeMaskCache = child->GetScopeMask();
    }
    else
        reader.SkipIfBlock();
}

bool CMarrunTrigger::AddChild(CReader& reader, int32_t key, CMarrunTrigger* child)
{
    if (key != kTriggerElseIf && key != kTriggerElse)
    {
        if (key == kTriggerIf)
        {
            if (auto* branch = dynamic_cast<CIfTrigger*>(child))
                branch->SetDefaultResult(!(m_KeywordToken == kNot || m_KeywordToken == kOr || m_KeywordToken == kNor));
        }
        m_Children.Add(child);
        return true;
    }
    auto* last = m_Children.IsEmpty() ? nullptr : dynamic_cast<CIfTrigger*>(m_Children[m_Children.GetSize() - 1]);
    auto* branch = dynamic_cast<CIfTrigger*>(child);
    if (last && branch && last->GetKeywordToken() == kTriggerIf && !last->EndsInElse())
    {
        branch->SetDefaultResult(last->GetDefaultResult());
        last->AppendToChain(branch);
        return true;
    }
    QEL_LOG_ERROR("trigger_if/trigger_else_if not following a trigger_if or trigger_else_if at %s",
                  reader.GetErrorPosition().c_str());
    delete child;
    return false;
}

void CMarrunTrigger::CheckScopes(uint16_t scopeType) const
{
    const uint64_t mask = GetScopeMask();
    if (mask != 0 && scopeType != SCOPE_TYPE_NONE && (mask & ScopeTypeToMask(scopeType)) == 0)
        QEL_LOG_ERROR("Inconsistent trigger scopes (%s vs. %s) in%s", GetScopeTypeName(scopeType).c_str(),
                      ScopeMaskToText(mask).c_str(), m_Location.c_str());
}

uint64_t CMarrunTrigger::GetScopeMask() const
{
    return ScopeTypeToMask(GetScopeType());
}

// ---------------------------------------------------------------------------------------------------------
// Evaluation

bool CMarrunTrigger::Evaluate(const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    return EvaluateChecked(top.GetRoot(), nullptr, top, saved);
}

namespace
{
// The reports of EvaluateChecked, out of its way: they run only for bad scripts.
[[gnu::noinline, gnu::cold]] void ReportWrongTriggerScope(const CMarrunTrigger& trigger, uint16_t type, uint64_t mask)
{
    const std::string message =
        "Wrong scope for trigger: " + GetScopeTypeName(type) + ", expected " + ScopeMaskToText(mask);
    trigger.ReportError(message.c_str());
}

[[gnu::noinline, gnu::cold]] void ReportInvalidTriggerScope(const CMarrunTrigger& trigger, uint16_t type)
{
    const std::string message = "Scoped object of type '" + GetScopeTypeName(type) + "' is not valid";
    trigger.ReportError(message.c_str());
}
}  // namespace

bool CMarrunTrigger::EvaluateChecked(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved) const
{
    const uint64_t mask = m_ScopeMaskCache != kScopeMaskUnknown ? m_ScopeMaskCache : GetScopeMask();
    const uint16_t type = scope.GetType();
    if (mask != 0 && type != SCOPE_TYPE_NONE && (mask & ScopeTypeToMask(type)) == 0) [[unlikely]]
    {
        ReportWrongTriggerScope(*this, type, mask);
        return false;
    }
    if (type != SCOPE_TYPE_NONE && !scope.m_Scope.IsValid()) [[unlikely]]
    {
        ReportInvalidTriggerScope(*this, type);
        return false;
    }
    const bool result = DoEvaluate(scope, prev, top, saved);
    if (m_DebugLog || m_DebugLogDetails) [[unlikely]]
        LogDebugResult(scope, prev, top, saved, result);
    return result;
}

void CMarrunTrigger::LogDebugResult(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                    CSavedEventTargets& saved, bool result) const
{
    QEL_LOG_DEBUG("Trigger, %s: %s", m_DebugLabel.c_str(), result ? "true" : "false");
    if (!m_DebugLogDetails)
        return;
    bool dump = false;
    {
        CQelScopedSpinLock lock(g_DetailsLock);
        if (!g_DetailsRunning)
            dump = g_DetailsRunning = true;
    }
    if (!dump)
        return;
    std::string text = RemoveColorCodes(WriteTooltip(scope, prev, top, saved, false, 0));
    ReplaceAll(text, "(*)", "true:");
    ReplaceAll(text, "(X)", "false:");
    QEL_LOG_DEBUG("%s", text.c_str());
    CQelScopedSpinLock lock(g_DetailsLock);
    g_DetailsRunning = false;
}

void CMarrunTrigger::ReportError(const char* message) const
{
    const std::string text = GetTokenText(m_KeywordToken) + " trigger [ " + (message ? message : "") + " ]";
    ReportScriptError(text.c_str(), m_Location.c_str());
}

void CMarrunTrigger::ReportReadFailure(CReader& reader) const
{
    QEL_LOG_ERROR("Failed to read '%s' for '%s' at %s", reader.GetKey().GetText(), GetTokenText(m_KeywordToken).c_str(),
                  reader.GetErrorPosition().c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Tooltips

std::string CMarrunTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                         CSavedEventTargets& saved, bool negate, int32_t indent) const
{
    std::string text;
    for (const CMarrunTrigger* child : m_Children)
    {
        EnsureLineEnd(text);
        const std::string line = child->GetTooltipLine(scope, prev, top, saved, negate, indent);
        if (!line.empty())
        {
            text += MakeIndentString(indent);
            text +=
                LocalizeKey(child->EvaluateChecked(scope, prev, top, saved) == negate ? "TRIGGER_NO" : "TRIGGER_YES");
            text += line;
        }
        text += child->WriteTooltip(scope, prev, top, saved, negate, indent);
    }
    return text;
}

std::string CMarrunTrigger::WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev,
                                               const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                               int32_t indent) const
{
    std::string text;
    for (const CMarrunTrigger* child : m_Children)
    {
        if (child->EvaluateChecked(scope, prev, top, saved) != negate)
            continue;
        const std::string line = child->GetTooltipLine(scope, prev, top, saved, negate, indent);
        if (!line.empty())
        {
            EnsureLineEnd(text);
            text += LocalizeKey("TRIGGER_NO") + line;
            return text;
        }
        text += child->WriteFailedTooltip(scope, prev, top, saved, negate, indent);
        if (!text.empty())
            return text;
    }
    return text;
}

std::string CMarrunTrigger::GetTooltipLine(const CEventScope&, const CEventScope*, const CMarrunTopScope&,
                                           CSavedEventTargets&, bool, int32_t) const
{
    return std::string();
}

std::string CMarrunTrigger::GetTooltipText(const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    return WriteTooltip(top.GetRoot(), nullptr, top, saved, false, 0);
}

std::string CMarrunTrigger::GetFailedTooltipText(const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    return WriteFailedTooltip(top.GetRoot(), nullptr, top, saved, false, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Descriptions

bool CMarrunTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved, bool negate,
                              NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    STriggerDescriptionRecord record;
    record.m_Trigger = this;
    record.m_Negate = negate;
    if (visitor.WantsValues())
        AddDescriptionValues(scope, prev, top, saved, negate, record);
    const bool result = EvaluateChecked(scope, prev, top, saved);
    visitor.AddLeaf(record, result != negate);
    return result;
}

bool CAndTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                           CSavedEventTargets& saved, bool negate,
                           NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    return DescribeAsNode(scope, prev, top, saved, negate, visitor);
}

bool CAndTrigger::DescribeAsNode(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                 CSavedEventTargets& saved, bool negate,
                                 NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    STriggerDescriptionRecord record;
    record.m_Trigger = this;
    record.m_Negate = negate;
    record.m_NodeKind = ETriggerDescriptionNodeKind::And;
    if (visitor.WantsValues())
        AddDescriptionValues(scope, prev, top, saved, negate, record);
    NMarrunTriggerDescription::CVisitorInterface* node = visitor.AddNode(record);
    bool result = true;
    for (const CMarrunTrigger* child : m_Children)
        result = child->Describe(scope, prev, top, saved, negate, *node) && result;
    node->SetResult(result != negate);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// AND

bool CAndTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                             CSavedEventTargets& saved) const
{
    for (const CMarrunTrigger* child : m_Children)
    {
        if (!child->EvaluateChecked(scope, prev, top, saved))
            return false;
    }
    return true;
}

std::string CAndTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                      CSavedEventTargets& saved, bool negate, int32_t indent) const
{
    if (indent <= 0 || m_Children.GetSize() < 2)
        return CMarrunTrigger::WriteTooltip(scope, prev, top, saved, negate, indent);
    // A negated AND reads as an OR of the negations.
    return MakeIndentString(indent) + LocalizeKey(negate ? "OR_TRIGGER_STARTS" : "AND_TRIGGER_STARTS") + ":\n" +
           CMarrunTrigger::WriteTooltip(scope, prev, top, saved, negate, indent + 1);
}

// ---------------------------------------------------------------------------------------------------------
// If chains

CIfTrigger::~CIfTrigger()
{
    delete m_Next;
}

void CIfTrigger::ReadChild(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key != kLimit)
    {
        CAndTrigger::ReadChild(reader, key, scopeType);
        return;
    }
    m_Limit.ClearChildren();
    m_Limit.SetKeywordToken(kLimit);
    m_Limit.SetLocation(reader.GetErrorPosition());
    m_Limit.ReadBlock(reader, scopeType, true);
}

bool CIfTrigger::EndsInElse() const
{
    const CIfTrigger* branch = this;
    while (branch->m_Next)
        branch = branch->m_Next;
    return branch->GetKeywordToken() == kTriggerElse;
}

bool CIfTrigger::AppendToChain(CIfTrigger* branch)
{
    CIfTrigger* last = this;
    while (last->m_Next)
        last = last->m_Next;
    if (last->GetKeywordToken() == kTriggerElse)
        return false;
    last->m_Next = branch;
    return true;
}

const CIfTrigger* CIfTrigger::FindTakenBranch(const CEventScope& scope, const CEventScope* prev,
                                              const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    for (const CIfTrigger* branch = this; branch; branch = branch->m_Next)
    {
        if (branch->m_Limit.DoEvaluate(scope, prev, top, saved))
            return branch;
    }
    return nullptr;
}

bool CIfTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                            CSavedEventTargets& saved) const
{
    const CIfTrigger* taken = FindTakenBranch(scope, prev, top, saved);
    return taken ? taken->CAndTrigger::DoEvaluate(scope, prev, top, saved) : m_DefaultResult;
}

std::string CIfTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved, bool negate, int32_t indent) const
{
    const CIfTrigger* taken = FindTakenBranch(scope, prev, top, saved);
    return taken ? taken->CAndTrigger::WriteTooltip(scope, prev, top, saved, negate, indent) : std::string();
}

std::string CIfTrigger::WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev,
                                           const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                           int32_t indent) const
{
    const CIfTrigger* taken = FindTakenBranch(scope, prev, top, saved);
    return taken ? taken->CAndTrigger::WriteFailedTooltip(scope, prev, top, saved, negate, indent) : std::string();
}

bool CIfTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                          CSavedEventTargets& saved, bool negate,
                          NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    const CIfTrigger* taken = FindTakenBranch(scope, prev, top, saved);
    return taken ? taken->CAndTrigger::Describe(scope, prev, top, saved, negate, visitor) : m_DefaultResult;
}

// ---------------------------------------------------------------------------------------------------------
// Context triggers

CMarrunContextTrigger::CMarrunContextTrigger(const std::string& key, const std::string& location)
{
    std::string chain = key;
    if (chain.compare(0, kHiddenPrefix.size(), kHiddenPrefix) == 0)
    {
        chain.erase(0, kHiddenPrefix.size());
        m_Hidden = true;
    }
    m_KeywordToken = kContextTrigger;
    m_Location = location;
    m_Target.ConstructFromText(chain.c_str(), &m_Location);
    m_Target.NoteUsedNames();
}

void CMarrunContextTrigger::Read(CReader& reader, uint16_t scopeType)
{
    ReadBlock(reader, GetTargetScopeType(), true);
}

bool CMarrunContextTrigger::DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                       CSavedEventTargets& saved) const
{
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, false);
    if (!target.m_Scope.IsValid())
    {
        QEL_LOG_ERROR("Failed context switch from: %s", m_Location.c_str());
        return false;
    }
    for (const CMarrunTrigger* child : m_Children)
    {
        if (!child->EvaluateChecked(target, &scope, top, saved))
            return false;
    }
    return true;
}

std::string CMarrunContextTrigger::WriteTooltip(const CEventScope& scope, const CEventScope* prev,
                                                const CMarrunTopScope& top, CSavedEventTargets& saved, bool negate,
                                                int32_t indent) const
{
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, true);
    if (m_Hidden)
        return CMarrunTrigger::WriteTooltip(target, &scope, top, saved, negate, indent);
    std::string text = MakeIndentString(indent);
    if (indent == 0)
        text += LocalizeKey(EvaluateChecked(scope, prev, top, saved) == negate ? "TRIGGER_NO" : "TRIGGER_YES");
    text += LocalizeWithText("CONTEXT_TRIGGER_SCOPE_NAME", "NAME",
                             GetTriggerRegistry().GetScopeValueDisplayText(target.m_Scope));
    text += "\n";
    text += CMarrunTrigger::WriteTooltip(target, &scope, top, saved, negate, indent + 1);
    return text;
}

std::string CMarrunContextTrigger::WriteFailedTooltip(const CEventScope& scope, const CEventScope* prev,
                                                      const CMarrunTopScope& top, CSavedEventTargets& saved,
                                                      bool negate, int32_t indent) const
{
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, true);
    return CMarrunTrigger::WriteFailedTooltip(target, &scope, top, saved, negate, indent);
}

bool CMarrunContextTrigger::Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                                     CSavedEventTargets& saved, bool negate,
                                     NMarrunTriggerDescription::CVisitorInterface& visitor) const
{
    const CEventScope target = m_Target.Resolve(scope, prev, &top, &saved, &m_Location, true);
    STriggerDescriptionRecord record;
    record.m_Trigger = this;
    record.m_Negate = negate;
    record.m_NodeKind = ETriggerDescriptionNodeKind::And;
    NMarrunTriggerDescription::CVisitorInterface* node = visitor.AddNode(record);
    bool result = true;
    for (const CMarrunTrigger* child : m_Children)
        result = child->Describe(target, &scope, top, saved, negate, *node) && result;
    node->SetResult(result != negate);
    return result;
}

void CMarrunContextTrigger::CheckScopes(uint16_t scopeType) const
{
    m_Target.CheckScopeTypes(ScopeTypeToMask(scopeType), &m_Location);
}

uint64_t CMarrunContextTrigger::GetScopeMask() const
{
    return m_Target.GetInputMask();
}

uint16_t CMarrunContextTrigger::GetTargetScopeType() const
{
    const uint64_t mask = m_Target.GetOutputMask();
    return mask == 0 ? 0 : static_cast<uint16_t>(__builtin_ctzll(mask) + 1);
}

#include "marrun_effect.h"

#include "containers/qel_null_object.h"
#include "containers/qel_spin_lock.h"
#include "control_effects.h"
#include "effect_description_visitor.h"
#include "event_target.h"
#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "math/qel_hash_random.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"
#include "trigger_registry.h"

#include <atomic>
#include <typeinfo>

using namespace NScriptTokens;

namespace
{
constexpr uint32_t kStateSalt = 0x5EA6BA9Fu;
constexpr uint32_t kStateStep = 0x4AD685B3u;
constexpr uint32_t kIndexStep = 1000033u;
constexpr int32_t kLiveReserve = 20000;

std::atomic<CEffectRegistry*> g_EffectRegistry{nullptr};
std::atomic<const CMarrunEffect*> g_ExecutingEffect{nullptr};

// A text goes after the output on a line of its own.
void AppendOnNewLine(std::string& out, const std::string& prefix, const std::string& text)
{
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += prefix;
    out += text;
}

// The tooltip of the base with the children's texts from the given operation.
template <typename TChildText>
void WriteBaseTooltip(const CMarrunEffect& effect, std::string& out, const SScopeContext& context, SRandomState& random,
                      bool& stop, int32_t level, TChildText childText)
{
    out.clear();
    const std::string prefix = effect.IsTooltipIndented() ? MakeIndentString(level) : std::string();
    const std::string line = effect.GetTooltipLine(context, random, stop);
    // A line of one character is no text ("\n" alone).
    if (line.size() > 1)
        out = prefix + line;
    std::string text;
    for (const CMarrunEffect* child : effect.GetChildren())
    {
        childText(*child, text);
        if (text.size() > 1)
            AppendOnNewLine(out, prefix, text);
        if (stop)
            break;
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Random states

SRandomState MakeTopScopeRandomState(uint32_t seed)
{
    return SRandomState{.m_Count = HashRandomMix(kStateSalt - seed * kStateStep), .m_Seed = 0};
}

SRandomState DeriveEffectRandomState(SRandomState& parent, int32_t registryIndex)
{
    const uint32_t draw = DrawScriptRandom(parent);
    const uint32_t mixed = draw + static_cast<uint32_t>(registryIndex) * kIndexStep;
    return SRandomState{.m_Count = HashRandomMix(kStateSalt - mixed * kStateStep), .m_Seed = 0};
}

// The engine's deterministic draw on the state's own words, inlined here: executions derive a state per effect.
uint32_t PeekScriptRandom(const SRandomState& state)
{
    return HashRandomMix(state.m_Seed - state.m_Count * kStateStep) & 0x7FFFFFFFu;
}

uint32_t DrawScriptRandom(SRandomState& state)
{
    const uint32_t value = PeekScriptRandom(state);
    ++state.m_Count;
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// Life

CMarrunEffect::CMarrunEffect() : m_KeywordToken(kNone)
{
    // The effects of a null object are never validated: the validation would write to its read-only page.
    if (!IsConstructingNullObject())
        GetEffectRegistry().AddLive(this);
}

CMarrunEffect::CMarrunEffect(CMarrunEffect&& other)
    : m_KeywordToken(other.m_KeywordToken), m_Location(std::move(other.m_Location)),
      m_Children(std::move(other.m_Children)), m_ScopeMaskCache(other.m_ScopeMaskCache)
{
    if (other.m_RegistryIndex >= 0)
        GetEffectRegistry().TransferLive(&other, this);
}

CMarrunEffect::~CMarrunEffect()
{
    ClearChildren();
    if (m_RegistryIndex >= 0)
        GetEffectRegistry().RemoveLive(this);
}

void CMarrunEffect::ClearChildren()
{
    for (CMarrunEffect* child : m_Children)
        delete child;
    m_Children.Clear();
}

const char* CMarrunEffect::GetKeyword() const
{
    return GetTokenText(m_KeywordToken).c_str();
}

std::string CMarrunEffect::GetName() const
{
    return GetKeyword();
}

void CMarrunEffect::ReportError(const char* message) const
{
    const std::string text = std::string(GetKeyword()) + " effect [ " + (message ? message : "") + " ]";
    ReportScriptError(text.c_str(), m_Location.c_str());
}

void CMarrunEffect::ReportReadFailure(CReader& reader) const
{
    QEL_LOG_ERROR("Failed to read '%s' for '%s' at %s", reader.GetValue().GetText(), GetKeyword(),
                  reader.GetErrorPosition().c_str());
}

uint16_t CMarrunEffect::GetFirstChildScopeType() const
{
    for (const CMarrunEffect* child : m_Children)
    {
        if (const uint16_t type = child->GetScopeType())
            return type;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

void CMarrunEffect::Read(CReader& reader, uint16_t scopeType)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    // The statements after a value that is no block belong to the enclosing block.
    if (reader.HasOperator() && reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        ReportReadFailure(reader);
        return;
    }
    ReadBlockStatements(
        reader, [this, scopeType](CReader& statement) { ReadMember(statement, statement.GetKey().m_Type, scopeType); });
    // A block read by its owner is no child of another effect: it notes what it knows here.
    m_ScopeMaskCache = GetScopeMask();
    m_UsesRandomCache = UsesRandomState() ? 1 : 0;
}

void CMarrunEffect::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    CEffectRegistry& registry = GetEffectRegistry();
    const SEffectChildMakers& makers = registry.GetChildMakers();
    const std::string keyText(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
    CMarrunEffect* child = registry.CreateEffect(key);
    if (!child && makers.m_MakeContext && reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        child = makers.m_MakeContext(reader, key, reader.GetErrorPosition());
    if (!child && makers.m_MakeScripted)
        child = makers.m_MakeScripted(reader, keyText.c_str());
    if (!child && makers.m_MakeScriptedList)
        child = makers.m_MakeScriptedList(reader, keyText.c_str(), scopeType, *this);
    if (!child)
    {
        if (const auto fallback = GetScriptSystemSetup().m_CreateFallbackEffect)
            child = fallback(reader, scopeType);
    }
    if (!child)
    {
        QEL_LOG_ERROR("Unknown effect %s at %s", keyText.c_str(), reader.GetErrorPosition().c_str());
        reader.SkipIfBlock();
        return;
    }
    // A key that is no keyword (a chain of links, a scripted list's name) leaves the keyword its maker gave.
    if (key > SCRIPT_TOKEN_WORD_TEXT && !GetTokenText(key).empty())
        child->m_KeywordToken = key;
    child->m_Location = reader.GetErrorPosition();
    child->CheckScope(scopeType);
    if (!AddChild(reader, key, child))
    {
        reader.SkipIfBlock();
        return;
    }
    child->Read(reader, scopeType);
    child->m_ScopeMaskCache = child->GetScopeMask();
    child->NoteUsesRandomState();
    // A branch joined the chain of the last if after that if noted whether it draws.
    if ((key == kElse || key == kElseIf) && !m_Children.IsEmpty())
    {
        if (auto* head = dynamic_cast<CIfEffect*>(m_Children[m_Children.GetSize() - 1]))
            head->NoteChainUsesRandomState();
    }
}

bool CMarrunEffect::AddChild(CReader& reader, int32_t key, CMarrunEffect* child)
{
    if (key != kElse && key != kElseIf)
    {
        m_Children.Add(child);
        return true;
    }
    CMarrunEffect* last = m_Children.IsEmpty() ? nullptr : m_Children[m_Children.GetSize() - 1];
    auto* head = last && (last->m_KeywordToken == kIf || last->m_KeywordToken == kElseIf)
                     ? dynamic_cast<CIfEffect*>(last)
                     : nullptr;
    auto* branch = dynamic_cast<CIfEffect*>(child);
    if (head && branch && head->AppendToElseChain(branch))
        return true;
    QEL_LOG_ERROR("Else/else_if not following an if or else_if at %s", reader.GetErrorPosition().c_str());
    delete child;
    return false;
}

void CMarrunEffect::CheckScope(uint16_t scopeType) const
{
    const uint64_t mask = GetScopeMask();
    const uint64_t bit = ScopeTypeToMask(scopeType);
    if (mask != 0 && (mask & bit) != bit)
        QEL_LOG_ERROR("Inconsistent effect scopes (%s vs. %s) in%s", GetScopeTypeName(scopeType).c_str(),
                      ScopeMaskToText(mask).c_str(), m_Location.c_str());
}

uint64_t CMarrunEffect::GetScopeMask() const
{
    return ScopeTypeToMask(GetScopeType());
}

// ---------------------------------------------------------------------------------------------------------
// Execution

void CMarrunEffect::ExecuteChecked(const CMarrunEffect& effect, const SScopeContext& context, SRandomState& random,
                                   bool& stop)
{
    const CEventScope noScope;
    const CEventScope& current = context.m_Current ? *context.m_Current : noScope;
    const uint64_t mask = effect.GetScopeMask();
    if (mask != 0 && (mask & ScopeTypeToMask(current.GetType())) == 0)
    {
        const std::string message =
            "Wrong scope for effect: " + GetScopeTypeName(current.GetType()) + ", expected " + ScopeMaskToText(mask);
        effect.ReportError(message.c_str());
        return;
    }
    if (current.GetType() != SCOPE_TYPE_NONE && !current.m_Scope.IsValid())
    {
        const std::string message = "Scoped object is not valid. Type: " + GetScopeValueText(current.m_Scope);
        effect.ReportError(message.c_str());
        return;
    }
    SRandomState own;
    if (effect.UsesRandomStateCached())
        own = DeriveEffectRandomState(random, effect.m_RegistryIndex);
    else
        ++random.m_Count;
    g_ExecutingEffect.store(&effect, std::memory_order_relaxed);
    effect.Execute(context, own, stop);
    g_ExecutingEffect.store(nullptr, std::memory_order_relaxed);
}

void CMarrunEffect::Execute(const SScopeContext& context, SRandomState& random, bool& stop) const
{
    for (const CMarrunEffect* child : m_Children)
    {
        ExecuteChecked(*child, context, random, stop);
        if (stop)
            break;
    }
}

void CMarrunEffect::ExecuteForTopScope(CMarrunTopScope& top) const
{
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    bool stop = false;
    ExecuteChecked(*this, context, random, stop);
    saved.CommitPersistent(top);
}

void CMarrunEffect::ExecuteForTopScopeDiscardingScopes(const CMarrunTopScope& top) const
{
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    bool stop = false;
    ExecuteChecked(*this, context, random, stop);
}

const CMarrunEffect* GetExecutingEffect()
{
    return g_ExecutingEffect.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------------
// Tooltips and descriptions

std::string CMarrunEffect::GetTooltipLine(const SScopeContext&, SRandomState&, bool&) const
{
    return std::string();
}

void CMarrunEffect::GetTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                               int32_t level) const
{
    WriteBaseTooltip(*this, out, context, random, stop, level, [&](const CMarrunEffect& child, std::string& text) {
        child.GetTooltip(text, context, random, stop, level);
    });
}

void CMarrunEffect::GetFullTooltip(std::string& out, const SScopeContext& context, SRandomState& random, bool& stop,
                                   int32_t level) const
{
    WriteBaseTooltip(*this, out, context, random, stop, level, [&](const CMarrunEffect& child, std::string& text) {
        child.GetFullTooltip(text, context, random, stop, level);
    });
}

bool CMarrunEffect::DescribeSelf(const SScopeContext&, SRandomState&, bool&, CEffectDescriptionVisitorInterface&) const
{
    return false;
}

void CMarrunEffect::Describe(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                             CEffectDescriptionVisitorInterface& visitor) const
{
    SRandomState own = DeriveEffectRandomState(random, m_RegistryIndex);
    DescribeSelf(context, own, stop, visitor);
    DescribeChildren(context, own, stop, level, visitor);
}

void CMarrunEffect::DescribeChildren(const SScopeContext& context, SRandomState& random, bool& stop, int32_t level,
                                     CEffectDescriptionVisitorInterface& visitor) const
{
    for (const CMarrunEffect* child : m_Children)
    {
        child->Describe(context, random, stop, level, visitor);
        if (stop)
            break;
    }
}

bool CMarrunEffect::UsesRandomState() const
{
    // Only a plain block knows that it draws nothing itself; a derived effect may draw in its own operations.
    if (typeid(*this) != typeid(CMarrunEffect) && typeid(*this) != typeid(CMarrunEffectBlock))
        return true;
    return AnyChildUsesRandomState();
}

bool CMarrunEffect::AnyChildUsesRandomState() const
{
    for (const CMarrunEffect* child : m_Children)
    {
        if (child->UsesRandomStateCached())
            return true;
    }
    return false;
}

void CMarrunEffect::CollectTargets(const SScopeContext& context, CQelArray<CScopeObjectReference>& targets) const
{
    for (const CMarrunEffect* child : m_Children)
        child->CollectTargets(context, targets);
}

int32_t CMarrunEffect::CountTargets(const SScopeContext& context) const
{
    int32_t count = 0;
    for (const CMarrunEffect* child : m_Children)
        count += child->CountTargets(context);
    return count;
}

void CMarrunEffect::GetTooltipForScope(std::string& out, const CMarrunTopScope& top) const
{
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    bool stop = false;
    GetTooltip(out, context, random, stop, 0);
}

void CMarrunEffect::GetFullTooltipForScope(std::string& out, const CMarrunTopScope& top) const
{
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    bool stop = false;
    GetFullTooltip(out, context, random, stop, 0);
}

void CMarrunEffect::DescribeForScope(const CMarrunTopScope& top, CEffectDescriptionVisitorInterface& visitor) const
{
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    bool stop = false;
    Describe(context, random, stop, 0, visitor);
}

// ---------------------------------------------------------------------------------------------------------
// Single-token effects

void CSimpleAssignEffect::Read(CReader& reader, uint16_t)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    const SScriptToken& value = reader.GetValue();
    if (value.m_Type == SCRIPT_TOKEN_OPEN_BRACE || !AssignValue(value))
    {
        QEL_LOG_ERROR("Failed to assign %s at %s", value.GetText(), reader.GetErrorPosition().c_str());
        // A block the effect cannot take belongs to nobody.
        reader.SkipIfBlock();
    }
}

bool CStringEffect::AssignValue(const SScriptToken& value)
{
    m_Text.assign(value.GetText(), static_cast<size_t>(value.GetTextLength()));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Registry

CEffectRegistry& GetEffectRegistry()
{
    CEffectRegistry* registry = g_EffectRegistry.load(std::memory_order_acquire);
    if (registry)
        return *registry;
    // Never destroyed: effects held by static objects outlive every other user.
    static CEffectRegistry* s_Registry = new CEffectRegistry;
    g_EffectRegistry.store(s_Registry, std::memory_order_release);
    return *s_Registry;
}

CEffectRegistry::CEffectRegistry()
{
    m_Live.Reserve(kLiveReserve);
}

CEffectRegistry::~CEffectRegistry()
{
    for (CEffectEntryBase* entry : m_Entries)
        delete entry;
}

void CEffectRegistry::RegisterEffect(const char* keyword, CEffectEntryBase* entry)
{
    RegisterEffectByToken(GetOrCreateKeywordToken(keyword), entry);
}

void CEffectRegistry::RegisterEffectByToken(int32_t token, CEffectEntryBase* entry)
{
    if (token <= 0)
    {
        QEL_LOG_ERROR("Effect without a keyword token: %d", token);
        delete entry;
        return;
    }
    if (token >= m_Entries.GetSize())
    {
        m_Entries.Reserve(token + 1);
        while (m_Entries.GetSize() <= token)
            m_Entries.Add(nullptr);
    }
    if (m_Entries[token])
    {
        delete m_Entries[token];
        m_DuplicateTokens.Add(token);
    }
    m_Entries[token] = entry;
}

const CEffectEntryBase* CEffectRegistry::FindEntry(int32_t token) const
{
    return token >= 0 && token < m_Entries.GetSize() ? m_Entries[token] : nullptr;
}

bool CEffectRegistry::HasEffect(int32_t token) const
{
    return FindEntry(token) != nullptr;
}

CMarrunEffect* CEffectRegistry::CreateEffect(int32_t token) const
{
    const CEffectEntryBase* entry = FindEntry(token);
    if (!entry)
        return nullptr;
    CMarrunEffect* effect = entry->Create();
    effect->m_KeywordToken = token;
    return effect;
}

void CEffectRegistry::AddLive(CMarrunEffect* effect)
{
    CQelScopedSpinLock lock(m_Lock);
    effect->m_RegistryIndex = m_Live.GetSize();
    m_Live.Add(effect);
}

void CEffectRegistry::RemoveLive(CMarrunEffect* effect)
{
    CQelScopedSpinLock lock(m_Lock);
    const int32_t index = effect->m_RegistryIndex;
    if (index >= 0 && index < m_Live.GetSize() && m_Live[index] == effect)
    {
        CMarrunEffect* last = m_Live[m_Live.GetSize() - 1];
        m_Live[index] = last;
        last->m_RegistryIndex = index;
        m_Live.EraseAt(m_Live.GetSize() - 1);
    }
    else
    {
        // An effect made before the last validation keeps its index; it may not be listed any more.
        m_Live.Remove(effect);
    }
}

void CEffectRegistry::TransferLive(CMarrunEffect* from, CMarrunEffect* to)
{
    CQelScopedSpinLock lock(m_Lock);
    const int32_t index = from->m_RegistryIndex;
    from->m_RegistryIndex = -1;
    if (index >= 0 && index < m_Live.GetSize())
    {
        to->m_RegistryIndex = index;
        if (m_Live[index] == from)
            m_Live[index] = to;
    }
}

int32_t CEffectRegistry::GetLiveCount() const
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Live.GetSize();
}

void CEffectRegistry::ValidateEffects()
{
    CQelArray<CMarrunEffect*> live;
    {
        CQelScopedSpinLock lock(m_Lock);
        live = m_Live;
    }
    for (CMarrunEffect* effect : live)
        effect->Resolve();
    // What Resolve bound may change an effect's scopes and draws: the notes are made again, children before the
    // effects that ask them (an unknown note asks the effect itself).
    for (CMarrunEffect* effect : live)
        effect->m_UsesRandomCache = -1;
    for (CMarrunEffect* effect : live)
    {
        if (effect->m_ScopeMaskCache != CMarrunEffect::kScopeMaskUnknown)
            effect->m_ScopeMaskCache = effect->GetScopeMask();
        effect->m_UsesRandomCache = effect->UsesRandomState() ? 1 : 0;
    }
    for (CMarrunEffect* effect : live)
    {
        if (!effect->PostValidate())
            QEL_LOG_ERROR("PostValidate of effect '%s' returned false at %s", effect->GetKeyword(),
                          effect->m_Location.c_str());
    }
    if (const auto hook = GetScriptSystemSetup().m_AfterEffectValidation)
        hook(live);
    CQelScopedSpinLock lock(m_Lock);
    // Effects made from now on are numbered from 0 again; those made before keep their index.
    CQelArray<CMarrunEffect*> empty;
    m_Live.Swap(empty);
}

void CEffectRegistry::ReportDuplicateEffectTokens() const
{
    for (int32_t index = m_ReportedDuplicates; index < m_DuplicateTokens.GetSize(); ++index)
        QEL_LOG_ERROR("Attempting to register an effect with an already used token: %s. Using newest definition.",
                      GetTokenText(m_DuplicateTokens[index]).c_str());
    m_ReportedDuplicates = m_DuplicateTokens.GetSize();
}

void CEffectRegistry::Record(EScriptNameUsage kind, uint16_t name)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    CQelScopedSpinLock lock(m_Lock);
    CQelArray<uint16_t>& list = m_Usage[static_cast<int32_t>(kind)];
    for (const uint16_t id : list)
    {
        if (id == name)
            return;
    }
    list.Add(name);
}

bool CEffectRegistry::IsRecorded(EScriptNameUsage kind, uint16_t name) const
{
    CQelScopedSpinLock lock(m_Lock);
    for (const uint16_t id : m_Usage[static_cast<int32_t>(kind)])
    {
        if (id == name)
            return true;
    }
    return false;
}

CQelArray<uint16_t> CEffectRegistry::GetUsage(EScriptNameUsage kind) const
{
    CQelScopedSpinLock lock(m_Lock);
    return m_Usage[static_cast<int32_t>(kind)];
}

void CEffectRegistry::CheckScriptNameUsage() const
{
    static const char* const kLabels[] = {"Character flag", "Variable", "Event target", "List target"};
    CQelArray<uint16_t> usage[kScriptNameUsageCount];
    {
        CQelScopedSpinLock lock(m_Lock);
        for (int32_t kind = 0; kind < kScriptNameUsageCount; ++kind)
            usage[kind] = m_Usage[kind];
    }
    auto contains = [](const CQelArray<uint16_t>& list, uint16_t id) {
        for (const uint16_t entry : list)
        {
            if (entry == id)
                return true;
        }
        return false;
    };
    // A line once per process: later checks (after reloads) write only what is new.
    auto reportOnce = [this](int32_t kind, uint16_t id, const char* format, const char* label) {
        const uint32_t key = (static_cast<uint32_t>(kind) << 16) | id;
        for (const uint32_t reported : m_ReportedUsage)
        {
            if (reported == key)
                return;
        }
        m_ReportedUsage.Add(key);
        QEL_LOG_ERROR(format, label, GetScriptNameText(id).c_str());
    };
    for (int32_t pair = 0; pair < kScriptNameUsageCount / 2; ++pair)
    {
        const int32_t setKind = pair * 2;
        const int32_t usedKind = setKind + 1;
        // Saved scopes and lists that are set and never used are common and harmless: only flags and variables.
        if (pair < 2)
        {
            for (const uint16_t id : usage[setKind])
            {
                if (!contains(usage[usedKind], id))
                    reportOnce(setKind, id, "%s '%s' is set but is never used", kLabels[pair]);
            }
        }
        for (const uint16_t id : usage[usedKind])
        {
            if (!contains(usage[setKind], id))
                reportOnce(usedKind, id, "%s '%s' is used but is never set", kLabels[pair]);
        }
    }
}

std::string CEffectRegistry::WriteEffectDocumentation() const
{
    std::string out = "Effect Documentation:";
    auto newLine = [&out]() {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    };
    for (int32_t token = 0; token < m_Entries.GetSize(); ++token)
    {
        const CEffectEntryBase* entry = m_Entries[token];
        if (!entry)
            continue;
        CMarrunEffect* effect = entry->Create();
        const std::string keyword = GetTokenText(token);
        out += "\n\n--------------------\n\n" + keyword + " - " +
               (entry->m_Documentation ? entry->m_Documentation : "") + effect->GetDocumentationSuffix();
        const std::string docKey = keyword + "_doc";
        if (HasLocalizationKey(docKey))
        {
            newLine();
            out += LocalizeDataKeyString(docKey);
        }
        newLine();
        out += "Supported Scopes: " + ScopeMaskToText(effect->GetScopeMask());
        if (const uint16_t target = effect->GetTargetScopeType())
        {
            newLine();
            out += "Supported Targets: " + GetScopeTypeName(target);
        }
        delete effect;
    }
    newLine();
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// End of loading

void FinalizeScriptSystem()
{
    GetLinkRegistry().ResolveAll();
    CEffectRegistry& effects = GetEffectRegistry();
    effects.ValidateEffects();
    CTriggerRegistry& triggers = GetTriggerRegistry();
    triggers.ValidateAll();
    triggers.ReportDuplicateTokens();
    effects.CheckScriptNameUsage();
    effects.ReportDuplicateEffectTokens();
    GetLinkRegistry().ReportDuplicates();
}

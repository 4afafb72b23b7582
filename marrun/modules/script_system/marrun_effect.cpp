#include "marrun_effect.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "math/qel_hash_random.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "saved_event_targets.h"
#include "script_system_setup.h"

#include <atomic>

namespace
{
std::atomic<CEffectRegistry*> g_EffectRegistry{nullptr};
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Effects

void CMarrunEffect::Read(CReader& reader, uint16_t scopeType)
{
    reader.SkipIfBlock();
}

const char* CMarrunEffect::GetKeyword() const
{
    return GetTokenText(m_KeywordToken).c_str();
}

void CMarrunEffect::ReportError(const char* message) const
{
    const std::string text = std::string(GetKeyword()) + " effect [ " + (message ? message : "") + " ]";
    ReportScriptError(text.c_str(), m_Location.c_str());
}

void CMarrunEffect::GetTooltipForScope(std::string& out, const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    GetTooltip(out, context, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Registry

CEffectRegistry& GetEffectRegistry()
{
    CEffectRegistry* registry = g_EffectRegistry.load(std::memory_order_acquire);
    if (registry)
        return *registry;
    // Never destroyed: effects registered by static objects outlive every other user.
    static CEffectRegistry* s_Registry = new CEffectRegistry;
    g_EffectRegistry.store(s_Registry, std::memory_order_release);
    return *s_Registry;
}

CEffectRegistry::~CEffectRegistry()
{
    for (CEffectEntryBase* entry : m_Entries)
        delete entry;
}

void CEffectRegistry::RegisterEffect(const char* keyword, CEffectEntryBase* entry)
{
    const int32_t token = GetOrCreateKeywordToken(keyword);
    if (token <= 0)
    {
        delete entry;
        return;
    }
    if (token >= m_Entries.GetSize())
    {
        m_Entries.Reserve(token + 1);
        while (m_Entries.GetSize() <= token)
            m_Entries.Add(nullptr);
    }
    delete m_Entries[token];
    m_Entries[token] = entry;
}

CMarrunEffect* CEffectRegistry::CreateEffect(int32_t token) const
{
    if (token < 0 || token >= m_Entries.GetSize() || !m_Entries[token])
        return nullptr;
    CMarrunEffect* effect = m_Entries[token]->Create();
    effect->m_KeywordToken = token;
    return effect;
}

// ---------------------------------------------------------------------------------------------------------
// Blocks

CMarrunEffectBlock::~CMarrunEffectBlock()
{
    for (CMarrunEffect* child : m_Children)
        delete child;
}

void CMarrunEffectBlock::Read(CReader& reader, uint16_t scopeType)
{
    if (m_Location.empty())
        m_Location = reader.GetErrorPosition();
    ReadBlockStatements(
        reader, [this, scopeType](CReader& statement) { ReadMember(statement, statement.GetKey().m_Type, scopeType); });
}

void CMarrunEffectBlock::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    CMarrunEffect* effect = GetEffectRegistry().CreateEffect(key);
    if (!effect)
    {
        reader.ReportErrorAndSkip("Unknown effect type");
        return;
    }
    effect->m_Location = reader.GetErrorPosition();
    effect->Read(reader, scopeType);
    m_Children.Add(effect);
}

void CMarrunEffectBlock::Execute(const SScopeContext& context, SRandomState& random) const
{
    for (const CMarrunEffect* child : m_Children)
        child->Execute(context, random);
}

uint16_t CMarrunEffectBlock::GetScopeType() const
{
    for (const CMarrunEffect* child : m_Children)
    {
        if (const uint16_t type = child->GetScopeType())
            return type;
    }
    return 0;
}

void CMarrunEffectBlock::GetTooltip(std::string& out, const SScopeContext& context, int32_t level) const
{
    for (const CMarrunEffect* child : m_Children)
        child->GetTooltip(out, context, level);
}

void CMarrunEffectBlock::ClearChildren()
{
    for (CMarrunEffect* child : m_Children)
        delete child;
    m_Children.Clear();
}

void CMarrunEffectBlock::ExecuteForTopScope(CMarrunTopScope& top) const
{
    SRandomState random;
    random.m_Seed = HashRandomMix(static_cast<uint32_t>(top.GetSeed()));
    CSavedEventTargets saved(&top);
    const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
    Execute(context, random);
    saved.CommitPersistent(top);
}

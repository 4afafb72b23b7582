#include "marrun_event_option.h"

#include "dynamic_description.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "math/qel_hash_random.h"
#include "parser/reader.h"

namespace
{
constexpr int32_t kTokenName = 27;
constexpr int32_t kTokenText = 143;
constexpr int32_t kTokenFallback = 1309;
constexpr int32_t kTokenTrigger = 1311;
constexpr int32_t kTokenAiChance = 1399;
constexpr int32_t kTokenExclusive = 1400;
constexpr int32_t kTokenOriginalRecipientOnly = 1401;
}  // namespace

uint32_t HashOptionNameSeed(uint32_t seed)
{
    uint32_t x = HashRandomMix(0x5EA6BA9Fu + seed * 0xB5297A4Du);
    x = HashRandomMix(x * 0xB5297A4Du);
    return x & 0x7FFFFFFFu;
}

bool CMarrunEventOption::CEventOptionDesc::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenText: return reader.GetStringValue(m_Text);
    case kTokenTrigger:
        m_Trigger.ClearChildren();
        m_Trigger.Read(reader, m_ScopeType);
        return true;
    default: return CPersistent::ReadMember(reader, key);
    }
}

CMarrunEventOption::CMarrunEventOption(uint16_t scopeType) : m_ScopeType(scopeType), m_AiChance(scopeType)
{
}

CMarrunEventOption::~CMarrunEventOption()
{
    for (CEventOptionDesc* name : m_Names)
        delete name;
}

bool CMarrunEventOption::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenName:
    {
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        {
            std::string text;
            if (!reader.GetStringValue(text))
                return false;
            m_Names.Add(new CEventOptionDesc(text, 0));
            return true;
        }
        CEventOptionDesc* name = new CEventOptionDesc(std::string(), m_ScopeType);
        name->Read(reader);
        m_Names.Add(name);
        return true;
    }
    case kTokenTrigger:
        m_Trigger.ClearChildren();
        m_Trigger.Read(reader, m_ScopeType);
        return true;
    case kTokenAiChance:
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return reader.ReportMalformedToken();
        return m_AiChance.Read(reader);
    case kTokenFallback: return reader.GetBoolValue(m_Fallback);
    case kTokenExclusive: return reader.GetBoolValue(m_Exclusive);
    case kTokenOriginalRecipientOnly:
        m_OriginalRecipientOnlyGiven = true;
        return reader.GetBoolValue(m_OriginalRecipientOnly);
    default: m_Effect.ReadMember(reader, key, m_ScopeType); return true;
    }
}

void CMarrunEventOption::Validate(const std::string& fileName, int32_t firstLine, int32_t lastLine)
{
    if (m_Exclusive && m_Trigger.GetChildren().IsEmpty())
        QEL_LOG_ERROR("No trigger for exclusive event option %s: %i, no regular options will be shown.",
                      fileName.c_str(), firstLine);
}

std::string CMarrunEventOption::GetName(const CMarrunTopScope& top) const
{
    if (m_Names.IsEmpty())
        return std::string();
    const CEventOptionDesc* chosen = m_Names[0];
    if (m_Names.GetSize() > 1)
    {
        CQelInlineBufArray<int32_t, 8> valid;
        for (int32_t index = 0; index < m_Names.GetSize(); ++index)
        {
            if (m_Names[index]->GetTrigger().Evaluate(top))
                valid.Add(index);
        }
        if (!valid.IsEmpty())
        {
            const uint32_t pick = HashOptionNameSeed(static_cast<uint32_t>(top.GetSeed()));
            chosen = m_Names[valid[static_cast<int32_t>(pick % static_cast<uint32_t>(valid.GetSize()))]];
        }
    }
    return LocalizeForTopScope(chosen->GetText(), top);
}

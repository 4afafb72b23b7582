#include "mean_time_to_happen.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "saved_event_targets.h"
#include "script_data_functions.h"
#include "script_system_setup.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
constexpr int32_t kTokenDays = 1300;
constexpr int32_t kTokenMonths = 1301;
constexpr int32_t kTokenYears = 1302;
constexpr int32_t kTokenBase = 1396;
constexpr int32_t kTokenFactor = 10147;
constexpr int32_t kTokenDesc = 10175;

// The integer part of a number text, read as the C library's atoi reads it but clamped to 32 bits.
int64_t ReadIntegerPart(const char* text)
{
    errno = 0;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return value;
}
}  // namespace

void AppendTooltipLine(std::string& text, const std::string& line)
{
    if (line.empty())
        return;
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += line;
}

// ---------------------------------------------------------------------------------------------------------
// Value modifiers

void CValueModifier::Read(CReader& reader, uint16_t scopeType)
{
    m_Location = reader.GetErrorPosition();
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        const char* key = reader.GetKey().GetText();
        QEL_LOG_ERROR("Expected \"%s = {\", but got \"%s = %s\". %s", key, key, reader.GetValue().GetText(),
                      m_Location.c_str());
        // The statements after a value that is no block belong to the enclosing block: reading on would take its
        // closing brace as well.
        return;
    }
    ReadBlockStatements(
        reader, [this, scopeType](CReader& statement) { ReadMember(statement, statement.GetKey().m_Type, scopeType); });
    AfterRead();
}

void CValueModifier::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kTokenDesc)
    {
        reader.GetStringValue(m_Desc);
        return;
    }
    QEL_LOG_ERROR("Failed to read '%s' for value modifier at %s", reader.GetKey().GetText(),
                  reader.GetErrorPosition().c_str());
    reader.SkipIfBlock();
}

void CValueModifier::GetTooltip(std::string& out, const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    WriteTooltip(out, top.GetRoot(), nullptr, top, saved);
}

bool CValueModifier::ApplyInTopScope(CFixedPoint& value, const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    return Apply(value, top.GetRoot(), nullptr, top, saved);
}

// ---------------------------------------------------------------------------------------------------------
// Mean time to happen

CMarrunMeanTimeToHappen::CMarrunMeanTimeToHappen(uint16_t scopeType) : m_ScopeType(scopeType)
{
}

CMarrunMeanTimeToHappen::~CMarrunMeanTimeToHappen()
{
    for (CValueModifier* modifier : m_Modifiers)
        delete modifier;
}

CMarrunMeanTimeToHappen::CMarrunMeanTimeToHappen(CMarrunMeanTimeToHappen&& other)
    : m_Base(other.m_Base), m_ScopeType(other.m_ScopeType)
{
    m_Modifiers.Swap(other.m_Modifiers);
}

CMarrunMeanTimeToHappen& CMarrunMeanTimeToHappen::operator=(CMarrunMeanTimeToHappen&& other)
{
    if (this != &other)
    {
        m_Base = other.m_Base;
        m_ScopeType = other.m_ScopeType;
        m_Modifiers.Swap(other.m_Modifiers);
    }
    return *this;
}

bool CMarrunMeanTimeToHappen::ReadBaseMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenDays: m_Base = CFixedPoint::FromInt(ReadIntegerPart(reader.GetValue().GetText())); return true;
    case kTokenMonths: m_Base = CFixedPoint::FromInt(ReadIntegerPart(reader.GetValue().GetText()) * 30); return true;
    case kTokenYears: m_Base = CFixedPoint::FromInt(ReadIntegerPart(reader.GetValue().GetText()) * 365); return true;
    case kTokenBase:
    case kTokenFactor: reader.GetInt64Value(m_Base); return true;
    default: return false;
    }
}

bool CMarrunMeanTimeToHappen::ReadMember(CReader& reader, int32_t key)
{
    if (ReadBaseMember(reader, key) || ReadModifier(reader, key))
        return true;
    QEL_LOG_ERROR("unknown command '%s' for MTTH in file %s line : %d", reader.GetKey().GetText(),
                  reader.GetFileName().c_str(), reader.GetLine());
    reader.SkipIfBlock();
    return false;
}

bool CMarrunMeanTimeToHappen::ReadModifier(CReader& reader, int32_t key)
{
    CValueModifier* modifier = nullptr;
    if (const auto gameCreator = GetScriptSystemSetup().m_MeanTimeToHappenHook)
        modifier = gameCreator(reader, key, m_ScopeType);
    if (!modifier)
        modifier = CreateValueModifier(reader, key, m_ScopeType);
    if (!modifier)
        return false;
    m_Modifiers.Add(modifier);
    return true;
}

CFixedPoint CMarrunMeanTimeToHappen::Evaluate(const CMarrunTopScope& top) const
{
    CSavedEventTargets saved(&top);
    return EvaluateInContext(top.GetRoot(), nullptr, top, saved);
}

CFixedPoint CMarrunMeanTimeToHappen::EvaluateInContext(const CEventScope& scope, const CEventScope* prev,
                                                       const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    CFixedPoint value = m_Base;
    for (const CValueModifier* modifier : m_Modifiers)
        modifier->Apply(value, scope, prev, top, saved);
    return value;
}

std::string CMarrunMeanTimeToHappen::GetBreakdownText(const CMarrunTopScope& top, const std::string& baseKey) const
{
    std::string text;
    if (m_Base.GetRaw() != 0)
        text = LocalizeDataKeyWithValue(baseKey.empty() ? std::string("BASE_COLON") : baseKey, m_Base);
    for (const CValueModifier* modifier : m_Modifiers)
    {
        std::string line;
        modifier->GetTooltip(line, top);
        AppendTooltipLine(text, line);
    }
    return text;
}

bool CAIMTTHChance::ReadMember(CReader& reader, int32_t key)
{
    if (key == kTokenFactor)
    {
        reader.GetInt64Value(m_Factor);
        return true;
    }
    return CMarrunMeanTimeToHappen::ReadMember(reader, key);
}

CValueModifier* CreateValueModifier(CReader& reader, int32_t key, uint16_t scopeType)
{
    return nullptr;
}

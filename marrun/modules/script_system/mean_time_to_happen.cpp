#include "mean_time_to_happen.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "script_data_functions.h"
#include "script_system_setup.h"
#include "scripted_modifier.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace
{
constexpr int32_t kTokenMin = 675;
constexpr int32_t kTokenMax = 676;
constexpr int32_t kTokenValue = 722;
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

// ---------------------------------------------------------------------------------------------------------
// Clamps

template <int32_t TKind>
void CClampingValueModifier<TKind>::Read(CReader& reader, uint16_t scopeType)
{
    if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        CValueModifier::Read(reader, scopeType);
    else
    {
        m_Location = reader.GetErrorPosition();
        m_Value.Read(reader);
    }
    if (!m_Value.IsSet())
        QEL_LOG_ERROR(TKind == 1 ? "Missing value for min modifier at%s" : "Missing value for max modifier at%s",
                      reader.GetErrorPosition().c_str());
}

template <int32_t TKind>
void CClampingValueModifier<TKind>::ReadMember(CReader& reader, int32_t key, uint16_t scopeType)
{
    if (key == kTokenValue)
        m_Value.Read(reader);
    else
        CValueModifier::ReadMember(reader, key, scopeType);
}

template <int32_t TKind>
CFixedPoint CClampingValueModifier<TKind>::EvaluateClamp(const CEventScope& scope, const CEventScope* prev,
                                                         const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const SScopeContext context{&scope, prev, &top, &saved};
    return m_Value.Evaluate(context, nullptr, &m_Location);
}

template <int32_t TKind>
bool CClampingValueModifier<TKind>::Apply(CFixedPoint& value, const CEventScope& scope, const CEventScope* prev,
                                          const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CFixedPoint clamp = EvaluateClamp(scope, prev, top, saved);
    if (TKind == 1 ? value <= clamp : value >= clamp)
        value = clamp;
    return true;
}

template <int32_t TKind>
void CClampingValueModifier<TKind>::WriteTooltip(std::string& out, const CEventScope& scope, const CEventScope* prev,
                                                 const CMarrunTopScope& top, CSavedEventTargets& saved) const
{
    const CFixedPoint clamp = EvaluateClamp(scope, prev, top, saved);
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    if (m_Desc.empty())
    {
        out += LocalizeDataKeyWithValue(TKind == 1 ? "MARRUN_MIN_VALUE_MODIFIER" : "MARRUN_MAX_VALUE_MODIFIER", clamp);
        return;
    }
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &top);
    container.AddItem("ROOT", &top.GetRoot());
    container.AddItem("VALUE", &clamp);
    std::string text;
    LocalizeWithData(text, m_Desc.c_str(), nullptr, 0, &container, nullptr);
    out += text;
}

template class CClampingValueModifier<0>;
template class CClampingValueModifier<1>;

CValueModifier* CreateValueModifier(CReader& reader, int32_t key, uint16_t scopeType)
{
    CValueModifier* modifier = nullptr;
    if (key == kTokenMin)
        modifier = new CMinValueModifier();
    else if (key == kTokenMax)
        modifier = new CMaxValueModifier();
    else
        modifier = CreateScriptedModifier(reader, scopeType);
    if (modifier && (key == kTokenMin || key == kTokenMax))
        modifier->Read(reader, scopeType);
    return modifier;
}

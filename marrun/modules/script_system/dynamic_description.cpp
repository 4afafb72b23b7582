#include "dynamic_description.h"

#include "log/qel_log.h"
#include "marrun_effect.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "qel_localize.h"
#include "saved_event_targets.h"
#include "saved_scope_localization.h"
#include "script_tokens.h"

#include <cctype>
#include <cstdlib>

namespace
{
constexpr int32_t kTokenDesc = 10175;
constexpr int32_t kTokenTrigger = 1311;
constexpr int32_t kTokenFirstValid = 1305;
constexpr int32_t kTokenTriggeredDesc = 10624;
constexpr int32_t kTokenEveryValid = 10625;
constexpr int32_t kTokenRandomValid = 1462;
constexpr int32_t kTokenSwitch = 1419;
constexpr int32_t kTokenPicture = 464;
constexpr int32_t kTokenCount = 1114;

bool IsBlockValue(const CReader& reader)
{
    return reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE;
}

// A text goes after the text so far with one blank between them, unless that ends a line or in a blank already.
void AppendLocalizedText(const std::string& key, const CMarrunTopScope& top, std::string& text)
{
    if (!text.empty() && text.back() != '\n' && text.back() != ' ')
        text += ' ';
    text += LocalizeForTopScope(key, top);
}

// A decimal number as it starts the text: an optional sign, then the leading digits; 0 without any.
int32_t ReadLeadingInteger(const char* text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}
}  // namespace

std::string LocalizeForTopScope(const std::string& key, const CMarrunTopScope& top)
{
    return LocalizeForScope(key, top, nullptr, nullptr, nullptr);
}

std::string LocalizeForScope(const std::string& key, const CMarrunTopScope& top, const CEventScope* current,
                             const CEventScope* prev, const CSavedEventTargets* saved)
{
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &top);
    container.AddItem("ROOT", &top.GetRoot());
    if (current)
        container.AddItem("THIS", current);
    if (prev)
        container.AddItem("PREV", prev);
    if (saved)
        container.AddItem("SCOPES", saved);
    NMarrunScriptSystem::NDataFactoryMissingStatementCallback::CCallback callback(&top);
    std::string text;
    LocalizeWithData(text, key.c_str(), nullptr, 0, &container, &callback);
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Blocks

CDynamicDescription::CBaseDesc::~CBaseDesc()
{
    for (CBaseDesc* child : m_Children)
        delete child;
}

bool CDynamicDescription::CBaseDesc::ReadMember(CReader& reader, int32_t key)
{
    CBaseDesc* child = nullptr;
    switch (key)
    {
    case kTokenDesc:
    case kTokenEveryValid:
        if (IsBlockValue(reader))
        {
            child = new CBaseDesc(m_ScopeType);
            child->Read(reader);
        }
        else
        {
            std::string text;
            reader.GetStringValue(text);
            child = new CSingleDesc(m_ScopeType, text);
        }
        break;
    case kTokenTriggeredDesc:
        if (!IsBlockValue(reader))
            return reader.ReportMalformedToken();
        child = new CSingleDesc(m_ScopeType, std::string());
        child->Read(reader);
        break;
    case kTokenFirstValid:
        if (!IsBlockValue(reader))
            return reader.ReportMalformedToken();
        child = new CFirstValidDesc(m_ScopeType);
        child->Read(reader);
        break;
    case kTokenRandomValid:
        if (!IsBlockValue(reader))
            return reader.ReportMalformedToken();
        child = new CRandomValidDesc(m_ScopeType);
        child->Read(reader);
        break;
    case kTokenSwitch:
        if (!IsBlockValue(reader))
            return reader.ReportMalformedToken();
        child = new CSwitchDesc(m_ScopeType);
        child->Read(reader);
        break;
    case kTokenPicture:
        QEL_LOG_ERROR("Do we really need conditional pictures? It's possible to implement, but isn't done right now.");
        reader.SkipIfBlock();
        return true;
    default: return CPersistent::ReadMember(reader, key);
    }
    m_Children.Add(child);
    return true;
}

void CDynamicDescription::CBaseDesc::AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                                                CQelArray<std::string>* usedKeys) const
{
    for (const CBaseDesc* child : m_Children)
        child->AppendText(top, random, text, usedKeys);
}

bool CDynamicDescription::CBaseDesc::IsValid(const CMarrunTopScope& top) const
{
    for (const CBaseDesc* child : m_Children)
    {
        if (child->IsValid(top))
            return true;
    }
    return false;
}

CDynamicDescription::CSingleDesc::~CSingleDesc()
{
    delete m_Block;
}

bool CDynamicDescription::CSingleDesc::ReadMember(CReader& reader, int32_t key)
{
    if (key == kTokenTrigger)
    {
        m_Trigger.Read(reader, m_ScopeType);
        return true;
    }
    if (key == kTokenDesc)
    {
        if (!IsBlockValue(reader))
            return reader.GetStringValue(m_Key);
        if (m_Block)
            QEL_LOG_ERROR("There should be only one special desc. %s", reader.GetErrorPosition().c_str());
        else
            m_Block = new CBaseDesc(m_ScopeType);
        m_Block->Read(reader);
        return true;
    }
    QEL_LOG_ERROR("The body of triggered_desc can only take desc and/or trigger. %s",
                  reader.GetErrorPosition().c_str());
    return CPersistent::ReadMember(reader, key);
}

void CDynamicDescription::CSingleDesc::AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                                                  CQelArray<std::string>* usedKeys) const
{
    if (!m_Trigger.Evaluate(top))
        return;
    if (m_Block)
    {
        m_Block->AppendText(top, random, text, usedKeys);
        return;
    }
    if (usedKeys)
        usedKeys->Add(m_Key);
    AppendLocalizedText(m_Key, top, text);
}

bool CDynamicDescription::CSingleDesc::IsValid(const CMarrunTopScope& top) const
{
    return m_Trigger.Evaluate(top);
}

void CDynamicDescription::CFirstValidDesc::AppendText(const CMarrunTopScope& top, SRandomState& random,
                                                      std::string& text, CQelArray<std::string>* usedKeys) const
{
    for (const CBaseDesc* child : m_Children)
    {
        if (child->IsValid(top))
        {
            child->AppendText(top, random, text, usedKeys);
            return;
        }
    }
}

bool CDynamicDescription::CRandomValidDesc::ReadMember(CReader& reader, int32_t key)
{
    if (key != kTokenCount)
        return CBaseDesc::ReadMember(reader, key);
    m_Count = ReadLeadingInteger(reader.GetValue().GetText());
    return true;
}

void CDynamicDescription::CRandomValidDesc::AppendText(const CMarrunTopScope& top, SRandomState& random,
                                                       std::string& text, CQelArray<std::string>* usedKeys) const
{
    CQelInlineBufArray<int32_t, 16> candidates;
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
    {
        if (m_Children[index]->IsValid(top))
            candidates.Add(index);
    }
    const int32_t picks = m_Count < candidates.GetSize() ? m_Count : candidates.GetSize();
    for (int32_t pick = 0; pick < picks; ++pick)
    {
        const int32_t chosen =
            static_cast<int32_t>(DrawScriptRandom(random) % static_cast<uint32_t>(candidates.GetSize()));
        m_Children[candidates[chosen]]->AppendText(top, random, text, usedKeys);
        candidates.EraseAt(chosen);
    }
}

CDynamicDescription::SSwitchDescKey::~SSwitchDescKey()
{
    delete m_Block;
}

bool CDynamicDescription::CSwitchDesc::ReadMember(CReader& reader, int32_t key)
{
    const uint16_t scopeType = m_ScopeType;
    ReadEntry(reader, key, scopeType, [scopeType](CReader& bodyReader) {
        auto* body = new SSwitchDescKey();
        if (!IsBlockValue(bodyReader))
        {
            bodyReader.GetStringValue(body->m_Key);
            return body;
        }
        body->m_Block = new CBaseDesc(scopeType);
        body->m_Block->Read(bodyReader);
        return body;
    });
    return true;
}

void CDynamicDescription::CSwitchDesc::AppendText(const CMarrunTopScope& top, SRandomState& random, std::string& text,
                                                  CQelArray<std::string>* usedKeys) const
{
    CSavedEventTargets saved(&top);
    const SSwitchDescKey* chosen = Select(top.GetRoot(), nullptr, top, saved);
    if (!chosen)
        return;
    if (chosen->m_Block)
    {
        chosen->m_Block->AppendText(top, random, text, usedKeys);
        return;
    }
    AppendLocalizedText(chosen->m_Key, top, text);
    if (usedKeys)
        usedKeys->Add(chosen->m_Key);
}

// ---------------------------------------------------------------------------------------------------------
// The description

CDynamicDescription::~CDynamicDescription()
{
    delete m_Root;
}

bool CDynamicDescription::Read(CReader& reader)
{
    if (!IsBlockValue(reader))
    {
        // The first plain value wins.
        if (m_Root)
            return true;
        std::string key;
        reader.GetStringValue(key);
        m_Root = new CSingleDesc(m_ScopeType, key);
        return true;
    }
    if (m_Root)
        QEL_LOG_ERROR("There should be only one special desc. %s", reader.GetErrorPosition().c_str());
    else
        m_Root = new CBaseDesc(m_ScopeType);
    return m_Root->Read(reader);
}

std::string CDynamicDescription::GetText(const CMarrunTopScope& top, CQelArray<std::string>* usedKeys) const
{
    std::string text;
    if (!m_Root)
        return text;
    // The same seed always chooses the same children.
    SRandomState random = MakeTopScopeRandomState(static_cast<uint32_t>(top.GetSeed()));
    m_Root->AppendText(top, random, text, usedKeys);
    return text;
}

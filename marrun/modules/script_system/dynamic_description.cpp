#include "dynamic_description.h"

#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/reader.h"
#include "qel_data_factory.h"
#include "qel_localize.h"

namespace
{
constexpr int32_t kTokenDesc = 10175;
constexpr int32_t kTokenTrigger = 1311;
constexpr int32_t kTokenFirstValid = 1305;
constexpr int32_t kTokenTriggeredDesc = 10624;
constexpr int32_t kTokenEveryValid = 10625;

bool IsBlockValue(const CReader& reader)
{
    return reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE;
}

// A text goes after the text so far with one blank between them, unless that ends a line or in a blank already.
void AppendKeyText(const std::string& key, const CMarrunTopScope& top, std::string& text,
                   CQelArray<std::string>* usedKeys)
{
    if (usedKeys)
        usedKeys->Add(key);
    if (!text.empty() && text.back() != '\n' && text.back() != ' ')
        text += ' ';
    text += LocalizeForTopScope(key, top);
}
}  // namespace

std::string LocalizeForTopScope(const std::string& key, const CMarrunTopScope& top)
{
    CQelAnyDataContainer container;
    container.AddItem("SCOPE", &top);
    container.AddItem("ROOT", &top.GetRoot());
    std::string text;
    LocalizeWithData(text, key.c_str(), nullptr, 0, &container, nullptr);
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
    default: return CPersistent::ReadMember(reader, key);
    }
    m_Children.Add(child);
    return true;
}

void CDynamicDescription::CBaseDesc::AppendText(const CMarrunTopScope& top, std::string& text,
                                                CQelArray<std::string>* usedKeys) const
{
    for (const CBaseDesc* child : m_Children)
        child->AppendText(top, text, usedKeys);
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

void CDynamicDescription::CSingleDesc::AppendText(const CMarrunTopScope& top, std::string& text,
                                                  CQelArray<std::string>* usedKeys) const
{
    if (!m_Trigger.Evaluate(top))
        return;
    if (m_Block)
        m_Block->AppendText(top, text, usedKeys);
    else
        AppendKeyText(m_Key, top, text, usedKeys);
}

bool CDynamicDescription::CSingleDesc::IsValid(const CMarrunTopScope& top) const
{
    return m_Trigger.Evaluate(top);
}

void CDynamicDescription::CFirstValidDesc::AppendText(const CMarrunTopScope& top, std::string& text,
                                                      CQelArray<std::string>* usedKeys) const
{
    for (const CBaseDesc* child : m_Children)
    {
        if (child->IsValid(top))
        {
            child->AppendText(top, text, usedKeys);
            return;
        }
    }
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
    if (m_Root)
        m_Root->AppendText(top, text, usedKeys);
    return text;
}

#include "script_object.h"

#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/script_numbers.h"
#include "parser/token_tree.h"
#include "script_value.h"

bool CMarrunScriptObjectBase::Read(const SScriptToken& token)
{
    if (IsScriptNumberToken(token) && !NScriptNumbers::ScanDecimal(token.GetText(), m_Number))
        m_Number = 0;
    m_Text = token.GetText();
    return true;
}

bool CMarrunScriptScopeObjectBase::Read(const SScriptToken& token)
{
    if (!IsScriptNumberToken(token))
        m_Target.ConstructFromText(token.GetText(), nullptr);
    return CMarrunScriptObjectBase::Read(token);
}

std::string CMarrunScriptScopeObjectBase::GetDescription() const
{
    return GetScopeTypeName(GetScopeType()) + " scope";
}

bool CMarrunScriptScopeObjectBase::IsValid(const SScopeContext*) const
{
    if (!m_Target.IsSet())
        return false;
    if (m_Target.GetLinks().IsEmpty())
        return true;
    const uint64_t expected = ScopeTypeToMask(GetScopeType());
    const uint64_t yielded = m_Target.GetOutputMask();
    return expected == 0 || yielded == 0 || (yielded & expected) != 0;
}

std::string CMarrunScriptScopeObjectBase::GetInvalidReason(const SScopeContext*) const
{
    return "scope type " + ScopeMaskToText(m_Target.GetOutputMask()) + ", expected " + GetScopeTypeName(GetScopeType());
}

bool CMarrunScriptScopeObjectBase::ReportInvalid(const char* keyText, int32_t keywordToken,
                                                 const std::string& location) const
{
    QEL_LOG_ERROR("%s: %s: %s: Value '%s' is invalid: %s", location.c_str(), GetTokenText(keywordToken).c_str(),
                  keyText ? keyText : "", m_Text.c_str(), GetInvalidReason(nullptr).c_str());
    return false;
}

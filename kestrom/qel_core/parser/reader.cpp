#include "parser/reader.h"

#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/script_numbers.h"

#include <cstdio>
#include <cstring>

CReader::CReader(CLexer* lexer, bool ownsLexer)
    : m_ErrorFlag(false), m_Lexer(lexer), m_OwnsLexer(ownsLexer), m_Binary(lexer && lexer->IsBinary()),
      m_BinaryLexer(dynamic_cast<CBinLexer*>(lexer))
{
}

CReader::~CReader()
{
    if (m_OwnsLexer)
    {
        delete m_Lexer;
    }
}

const std::string& CReader::GetFileName() const
{
    return m_Lexer->GetFileName();
}

int32_t CReader::GetLine() const
{
    return m_Lexer->GetCurrentLine();
}

SScriptToken& CReader::CurrentToken()
{
    return m_Lexer->GetCurrentToken();
}

void CReader::Peek()
{
    if (m_Lexer->HasLookAhead())
    {
        return;
    }
    const int32_t result = m_Lexer->NextToken();
    if (result == 0)
    {
        CurrentToken().Set(SCRIPT_TOKEN_END, "", 0);
    }
    m_Lexer->SetLookAhead(result);
}

bool CReader::Consume()
{
    return m_Lexer->Advance() != 0;
}

bool CReader::IsScriptReference(const SScriptToken& token) const
{
    return !m_Binary && token.GetText()[0] == '@' && !token.m_Quoted;
}

void CReader::ResolveCurrentToken()
{
    if (IsScriptReference(CurrentToken()))
    {
        CurrentToken() = ResolveValueToken();
    }
}

bool CReader::ConsumeValue()
{
    if (!Consume())
    {
        return false;
    }
    if (IsScriptReference(CurrentToken()))
    {
        m_Value = ResolveValueToken();
        CurrentToken() = m_Value;
    }
    else
    {
        m_Value = CurrentToken();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Statements

// Peeking and consuming at once: the token is read, and at the end its type is 19 as a peek would leave it.
bool CReader::ReadToken()
{
    if (m_Lexer->HasLookAhead())
    {
        return Consume();
    }
    if (m_Lexer->NextToken() == 0)
    {
        CurrentToken().Set(SCRIPT_TOKEN_END, "", 0);
        return false;
    }
    return true;
}

void CReader::ReadNext()
{
    m_HasOperator = false;
    if (!ReadToken())
    {
        return;
    }
    // A key beginning with "@" defines a variable, quoted or not; binary data defines none.
    while (!m_Binary && CurrentToken().GetText()[0] == '@')
    {
        DefineScriptedVariable();
        if (!Consume())
        {
            return;
        }
    }
    m_Key = CurrentToken();
    // A key without an operator is a list item; the token after it is gone.
    const CLexer::EAfterKey afterKey =
        m_BinaryLexer ? m_BinaryLexer->NextOperatorAndValue(m_Operator) : m_Lexer->NextOperatorAndValue(m_Operator);
    if (afterKey == CLexer::EAfterKey::End || afterKey == CLexer::EAfterKey::NoOperator)
    {
        ClearValueSlots();
        return;
    }
    m_HasOperator = true;
    if (afterKey == CLexer::EAfterKey::OperatorAtEnd)
    {
        CurrentToken().Set(SCRIPT_TOKEN_END, "", 0);
        m_Value.Set(SCRIPT_TOKEN_END, "", 0);
        return;
    }
    if (CurrentToken().m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
    {
        // Pushed back to close the enclosing block.
        m_Lexer->SetLookAhead(1);
        m_Value.Set(SCRIPT_TOKEN_CLOSE_BRACE, "}", 1);
        return;
    }
    if (IsScriptReference(CurrentToken()))
    {
        // The lexer's token becomes the resolved value too, so that value readers see the same token.
        m_Value = ResolveValueToken();
        CurrentToken() = m_Value;
    }
    else
    {
        m_Value = CurrentToken();
    }
}

void CReader::ClearValueSlots()
{
    m_Operator.Set(SCRIPT_TOKEN_NONE, "", 0);
    m_Value.Set(SCRIPT_TOKEN_NONE, "", 0);
}

void CReader::LogErrors()
{
    QEL_LOG_ERROR("Error: \"%s\" in file: \"%s\" near line: %d", GetErrorText().c_str(), GetFileName().c_str(),
                  GetLine());
    ClearErrors();
}

bool CReader::ReadBlock(CPersistent* object)
{
    const int32_t firstLine = GetLine();
    bool failed = false;
    for (;;)
    {
        const int32_t type = PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            Consume();
            if (!m_Errors.empty())
            {
                LogErrors();
                return false;
            }
            if (failed)
            {
                return false;
            }
            object->AfterRead();
            object->Validate(GetFileName(), firstLine, GetLine());
            return true;
        }
        ReadNext();
        object->ReadMember(*this, m_Key.m_Type);
        if (!m_Errors.empty())
        {
            LogErrors();
            failed = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Values

bool CReader::GetStringValue(std::string& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (std::strchr(m_Value.GetText(), '\n'))
    {
        ReportMalformedToken();
        value = "Unreadable String";
        return false;
    }
    value.assign(m_Value.GetText(), static_cast<size_t>(m_Value.GetTextLength()));
    return true;
}

bool CReader::GetIntValue(int32_t& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (!NScriptNumbers::ScanInt(m_Value, value))
    {
        return ReportMalformedToken();
    }
    return true;
}

bool CReader::GetUnsignedValue(uint32_t& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (!NScriptNumbers::ScanUnsigned(m_Value, value))
    {
        return ReportMalformedToken();
    }
    return true;
}

bool CReader::GetShortValue(int16_t& value)
{
    if (!HasValue())
    {
        value = 0;
        return false;
    }
    int32_t number;
    if (!NScriptNumbers::ScanDecimal(m_Value, number))
    {
        value = 0;
        return ReportMalformedToken();
    }
    value = static_cast<int16_t>(number);
    return true;
}

bool CReader::GetFloatValue(float& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (!NScriptNumbers::ScanFloat(m_Value, value))
    {
        return ReportMalformedToken();
    }
    return true;
}

bool CReader::GetBoolValue(bool& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (!m_Value.GetBool(value))
    {
        return ReportMalformedToken();
    }
    return true;
}

bool CReader::GetInt64Value(CFixedPoint& value)
{
    if (!HasValue())
    {
        return false;
    }
    if (m_Binary)
    {
        int64_t raw;
        if (!NScriptNumbers::ScanInt64(m_Value, raw))
        {
            return ReportMalformedToken();
        }
        value = CFixedPoint::FromRaw(raw);
        return true;
    }
    if (!m_Value.GetFixedPoint(value))
    {
        return ReportMalformedToken();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Errors

void CReader::AddError(const char* message, const char* tokenText)
{
    m_Errors.push_back(SReaderError{message, GetLine(), tokenText});
    m_ErrorFlag = true;
}

void CReader::ReportErrorAndSkip(const char* message)
{
    AddError(message, m_Key.GetText());
    SkipBlock();
}

void CReader::ReportUnexpectedToken()
{
    ReportErrorAndSkip("Unexpected token");
}

bool CReader::ReportError(const char* message)
{
    AddError(message, CurrentToken().GetText());
    return false;
}

bool CReader::ReportMalformedToken()
{
    return ReportError("Malformed token");
}

bool CReader::HasValue()
{
    if (m_Value.m_Type != SCRIPT_TOKEN_NONE)
    {
        return true;
    }
    AddError("Missing value", m_Key.GetText());
    return false;
}

std::string CReader::GetErrorText() const
{
    std::string text;
    for (const SReaderError& error : m_Errors)
    {
        text += error.m_Message;
        text += ": ";
        text += error.m_TokenText;
        text += ", near line: ";
        text += std::to_string(error.m_Line);
        text += "\n";
    }
    return text;
}

void CReader::ClearErrors()
{
    m_Errors.clear();
}

std::string CReader::GetErrorPosition() const
{
    return " file: " + GetFileName() + " line: " + std::to_string(GetLine());
}

// ---------------------------------------------------------------------------------------------------------
// Skipping

void CReader::SkipBlock()
{
    if (CurrentToken().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        return;
    }
    // Counted, not recursive: data from other machines may nest braces without end.
    int64_t depth = 1;
    while (depth > 0)
    {
        const int32_t type = PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            Consume();
            if (type == SCRIPT_TOKEN_END)
            {
                return;
            }
            --depth;
            continue;
        }
        if (!Consume())
        {
            return;
        }
        // An inline expression spread over several words is swallowed whole.
        ResolveCurrentToken();
        if (CurrentToken().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
    }
}

bool CReader::SkipToBlockEnd()
{
    int64_t depth = 0;
    for (;;)
    {
        if (!Consume())
        {
            return false;
        }
        const int32_t type = CurrentToken().m_Type;
        if (type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
        else if (type == SCRIPT_TOKEN_CLOSE_BRACE)
        {
            if (depth == 0)
            {
                return true;
            }
            --depth;
        }
    }
}

void CReader::SkipValuesToBlockEnd()
{
    int64_t depth = 0;
    for (;;)
    {
        const int32_t type = PeekType();
        if (type == SCRIPT_TOKEN_END || (type == SCRIPT_TOKEN_CLOSE_BRACE && depth == 0))
        {
            return;
        }
        if (!Consume())
        {
            return;
        }
        ResolveCurrentToken();
        if (CurrentToken().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
        else if (CurrentToken().m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
        {
            --depth;
        }
    }
}

bool CReader::SkipIfBlock()
{
    if (m_Value.m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        return false;
    }
    int64_t depth = 1;
    while (depth > 0 && Consume())
    {
        const int32_t type = CurrentToken().m_Type;
        if (type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            ++depth;
        }
        else if (type == SCRIPT_TOKEN_CLOSE_BRACE)
        {
            --depth;
        }
    }
    return true;
}

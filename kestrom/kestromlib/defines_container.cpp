#include "defines_container.h"

#include "log/qel_log.h"
#include "math/qel_color_space.h"
#include "math/qel_fixed_point.h"
#include "math/qel_vector.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <type_traits>

CDefinesTable::CDefinesTable(const std::string& name, const std::string& fileName) : m_Name(name), m_FileName(fileName)
{
}

bool CDefinesTable::ReadMember(CReader& reader, int32_t key)
{
    // Without "=" the value slot still holds the previous statement's value; storing it would be silent.
    if (!reader.HasOperator())
    {
        QEL_LOG_ERROR("Expected \"=\" after define [%s]%s", reader.GetKey().GetText(),
                      reader.GetErrorPosition().c_str());
        return true;
    }
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        m_SingleValues.Add(SSingleValue{reader.GetKey().GetText(), reader.GetValue()});
        return true;
    }
    SArrayValue entry{reader.GetKey().GetText(), {}};
    CLexer* lexer = reader.GetLexer();
    // Items up to the closing brace, which is taken; each "@" item resolved on its own.
    while (lexer->NextToken() != 0)
    {
        if (lexer->GetCurrentToken().m_Type == SCRIPT_TOKEN_CLOSE_BRACE)
            break;
        lexer->GetCurrentToken() = reader.ResolveValueToken();
        entry.m_Values.Add(lexer->GetCurrentToken());
    }
    m_ArrayValues.Add(std::move(entry));
    return true;
}

const CDefinesTable::SSingleValue* CDefinesTable::FindSingleValue(const char* name) const
{
    for (const SSingleValue& entry : m_SingleValues)
    {
        if (entry.m_Name == name)
            return &entry;
    }
    for (const SArrayValue& entry : m_ArrayValues)
    {
        if (entry.m_Name == name)
        {
            QEL_LOG_ERROR("Looking for a single value %s in %s, but scripted as an array, won't assign until changed",
                          name, m_Name.c_str());
            break;
        }
    }
    return nullptr;
}

const CDefinesTable::SArrayValue* CDefinesTable::FindArrayValue(const char* name) const
{
    for (const SArrayValue& entry : m_ArrayValues)
    {
        if (entry.m_Name == name)
            return &entry;
    }
    for (const SSingleValue& entry : m_SingleValues)
    {
        if (entry.m_Name == name)
        {
            QEL_LOG_ERROR(
                "Looking for a array value %s in %s, but scripted as a single value, won't assign until changed", name,
                m_Name.c_str());
            break;
        }
    }
    return nullptr;
}

CDefinesContainer::~CDefinesContainer()
{
    for (CDefinesTable* table : m_Tables)
        delete table;
}

bool CDefinesContainer::ReadMember(CReader& reader, int32_t key)
{
    // A group is a block; reading anything else as one would swallow the rest of the file into it.
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    CDefinesTable* table = new CDefinesTable(reader.GetKey().GetText(), reader.GetFileName());
    table->Read(reader);
    m_Tables.Add(table);
    return true;
}

bool CDefinesContainer::ReadSingleDefine(const char* group, const char* name,
                                         const std::function<bool(const SScriptToken&)>& parse) const
{
    return ReadSingleDefineFromTables(
        group, name, [&parse](const CDefinesTable&, const SScriptToken& token) { return parse(token); });
}

bool CDefinesContainer::ReadSingleDefineFromTables(
    const char* group, const char* name,
    const std::function<bool(const CDefinesTable&, const SScriptToken&)>& parse) const
{
    for (int32_t index = m_Tables.GetSize() - 1; index >= 0; --index)
    {
        const CDefinesTable* table = m_Tables[index];
        if (table->GetName() != group)
            continue;
        const CDefinesTable::SSingleValue* entry = table->FindSingleValue(name);
        if (entry && parse(*table, entry->m_Value))
            return true;
    }
    QEL_LOG_ERROR("Could not find define %s in table %s or wrong format", name, group);
    return false;
}

bool CDefinesContainer::ReadArrayDefine(
    const char* group, const char* name,
    const std::function<bool(const CDefinesTable&, const CDefinesTable::SArrayValue&)>& parse) const
{
    for (int32_t index = m_Tables.GetSize() - 1; index >= 0; --index)
    {
        const CDefinesTable* table = m_Tables[index];
        if (table->GetName() != group)
            continue;
        const CDefinesTable::SArrayValue* entry = table->FindArrayValue(name);
        if (entry && parse(*table, *entry))
            return true;
    }
    QEL_LOG_ERROR("Could not find define %s in table %s or wrong format", name, group);
    return false;
}

namespace
{
bool ParseNumber(const SScriptToken& token, float& value)
{
    return NScriptNumbers::ScanFloat(token.GetText(), value);
}

bool ParseNumber(const SScriptToken& token, int32_t& value)
{
    return NScriptNumbers::ScanInt(token.GetText(), value);
}

bool ParseNumber(const SScriptToken& token, CFixedPoint& value)
{
    return token.GetFixedPoint(value);
}

// The C conversions report no failure for an empty text (a fixed point would read it as 0); a number left empty
// is a mistake all the same, so it falls back like any value that does not parse, and is logged.
bool IsEmptyNumber(const CDefinesTable& table, const char* name, const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (*text != '\0')
        return false;
    QEL_LOG_ERROR("Define %s::%s in '%s' has an empty value", table.GetName().c_str(), name,
                  table.GetFileName().c_str());
    return true;
}

// The first character that the number's C conversion leaves unread.
template <typename T>
const char* FindNumberEnd(const char* text)
{
    char* end = nullptr;
    if constexpr (std::is_same_v<T, float>)
    {
        std::strtof(text, &end);
        return end;
    }
    std::strtoll(text, &end, 0);
    // The fraction's digits count as read, also those past the third that the value leaves out.
    if (std::is_same_v<T, CFixedPoint> && *end == '.')
    {
        ++end;
        while (NScriptNumbers::IsDigit(*end))
            ++end;
    }
    return end;
}

// A number followed by more text ("12abc", "08", "7.9" as an integer) keeps the number; the modder hears of it.
template <typename T>
void WarnAboutUnreadText(const CDefinesTable& table, const char* name, const char* text)
{
    const char* end = FindNumberEnd<T>(text);
    if (*end == '\0')
        return;
    QEL_LOG_ERROR("Define %s::%s in '%s' reads only the number at the start of \"%s\", not \"%s\"",
                  table.GetName().c_str(), name, table.GetFileName().c_str(), text, end);
}
}  // namespace

template <typename T>
bool CDefinesContainer::ReadNumberDefine(const char* group, const char* name, T& value) const
{
    return ReadSingleDefineFromTables(group, name, [&](const CDefinesTable& table, const SScriptToken& token) {
        if (IsEmptyNumber(table, name, token.GetText()) || !ParseNumber(token, value))
            return false;
        WarnAboutUnreadText<T>(table, name, token.GetText());
        return true;
    });
}

bool CDefinesContainer::ReadStringDefine(const char* group, const char* name, std::string& value) const
{
    return ReadSingleDefine(group, name, [&](const SScriptToken& token) {
        value.assign(token.GetText(), static_cast<size_t>(token.GetTextLength()));
        return true;
    });
}

bool CDefinesContainer::ReadIntDefine(const char* group, const char* name, int32_t& value) const
{
    return ReadNumberDefine(group, name, value);
}

bool CDefinesContainer::ReadFloatDefine(const char* group, const char* name, float& value) const
{
    return ReadNumberDefine(group, name, value);
}

bool CDefinesContainer::ReadBoolDefine(const char* group, const char* name, bool& value) const
{
    return ReadSingleDefine(group, name, [&](const SScriptToken& token) { return token.GetBool(value); });
}

bool CDefinesContainer::ReadFixedPointDefine(const char* group, const char* name, CFixedPoint& value) const
{
    return ReadNumberDefine(group, name, value);
}

template <typename T>
bool CDefinesContainer::ReadNumberArrayDefine(const char* group, const char* name, CQelArray<T>& values,
                                              int32_t minimumCount) const
{
    return ReadArrayDefine(group, name, [&](const CDefinesTable& table, const CDefinesTable::SArrayValue& entry) {
        const int32_t count = entry.m_Values.GetSize();
        // Readers that index their first items depend on this.
        if (count < minimumCount)
        {
            QEL_LOG_ERROR("Define %s::%s in '%s' lists %d values, fewer than the %d it needs", group, name,
                          table.GetFileName().c_str(), count, minimumCount);
            return false;
        }
        // Parsed aside, so that a value that does not parse leaves the output as it was.
        CQelArray<T> parsed;
        parsed.Resize(count);
        for (int32_t index = 0; index < count; ++index)
        {
            const SScriptToken& item = entry.m_Values[index];
            if (IsEmptyNumber(table, name, item.GetText()) || !ParseNumber(item, parsed[index]))
                return false;
        }
        for (int32_t index = 0; index < count; ++index)
            WarnAboutUnreadText<T>(table, name, entry.m_Values[index].GetText());
        values = std::move(parsed);
        return true;
    });
}

bool CDefinesContainer::ReadFloatArrayDefine(const char* group, const char* name, CQelArray<float>& values,
                                             int32_t minimumCount) const
{
    return ReadNumberArrayDefine(group, name, values, minimumCount);
}

bool CDefinesContainer::ReadIntArrayDefine(const char* group, const char* name, CQelArray<int32_t>& values,
                                           int32_t minimumCount) const
{
    return ReadNumberArrayDefine(group, name, values, minimumCount);
}

template <typename T, int N>
bool CDefinesContainer::ReadFixedVectorDefine(const char* group, const char* name, T (&values)[N]) const
{
    CQelArray<T> items;
    ReadNumberArrayDefine(group, name, items, 0);
    if (items.GetSize() != N)
    {
        QEL_LOG_ERROR("Malformed CVector%dx in %s::%s, should have %d values", N, group, name, N);
        return false;
    }
    for (int32_t index = 0; index < N; ++index)
        values[index] = items[index];
    return true;
}

bool CDefinesContainer::ReadVector2fDefine(const char* group, const char* name, CVector2f& value) const
{
    float values[2] = {};
    if (!ReadFixedVectorDefine(group, name, values))
        return false;
    value = CVector2f{values[0], values[1]};
    return true;
}

bool CDefinesContainer::ReadVector4fDefine(const char* group, const char* name, CVector4f& value) const
{
    float values[4] = {};
    if (!ReadFixedVectorDefine(group, name, values))
        return false;
    value = CVector4f{values[0], values[1], values[2], values[3]};
    return true;
}

bool CDefinesContainer::ReadVector2iDefine(const char* group, const char* name, CVector2i& value) const
{
    int32_t values[2] = {};
    if (!ReadFixedVectorDefine(group, name, values))
        return false;
    value = CVector2i{values[0], values[1]};
    return true;
}

bool CDefinesContainer::ReadCameraStartLookAt(CVector3f& lookAt) const
{
    float values[3] = {};
    if (!ReadFixedVectorDefine("NCamera", "START_LOOK_AT", values))
        return false;
    lookAt = CVector3f{values[0], values[1], values[2]};
    return true;
}

bool CDefinesContainer::ReadColorDefine(const char* group, const char* name, CVector4f& rgba) const
{
    CQelArray<float> items;
    ReadFloatArrayDefine(group, name, items);
    if (items.GetSize() < 3)
    {
        QEL_LOG_ERROR("Malformed Color in %s::%s, should have 3 or 4 values as hsv", group, name);
        return false;
    }
    CVector4f color;
    HsvToRgb(items[0], items[1], items[2], color.x, color.y, color.z);
    color.w = items.GetSize() > 3 ? items[3] : 1.0f;
    rgba = color;
    return true;
}

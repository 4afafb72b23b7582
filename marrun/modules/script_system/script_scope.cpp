#include "script_scope.h"

#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "parser/writer.h"
#include "qel_localize.h"
#include "script_system_setup.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"

using namespace NScriptTokens;

namespace
{
const std::string kEmptyText;

bool IsNumberToken(int32_t type)
{
    return type == SCRIPT_TOKEN_NUMBER || type == SCRIPT_TOKEN_UNSIGNED || type == SCRIPT_TOKEN_FLOAT;
}

void WriteLine(CWriter& writer)
{
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

// A colour channel as thousandths of its full strength.
CFixedPoint ChannelValue(uint32_t argb, int32_t shift)
{
    return CFixedPoint::FromRaw(static_cast<int64_t>((argb >> shift) & 0xFF) * 1000 / 255);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// References

CFixedPoint CScopeObjectReference::GetValue() const
{
    return CFixedPoint::FromRaw(static_cast<int32_t>(m_Identity));
}

CScopeObjectReference CScopeObjectReference::MakeValue(CFixedPoint value)
{
    return {SCOPE_TYPE_VALUE, 0, static_cast<uint32_t>(static_cast<uint64_t>(value.GetRaw()))};
}

CScopeObjectReference CScopeObjectReference::MakeBool(bool value)
{
    return {SCOPE_TYPE_BOOL, 0, value ? 1u : 0u};
}

CScopeObjectReference CScopeObjectReference::MakeFlag(uint16_t nameId)
{
    return {SCOPE_TYPE_FLAG, 0, nameId};
}

CScopeObjectReference CScopeObjectReference::MakeColor(uint32_t argb)
{
    return {SCOPE_TYPE_COLOR, 0, argb};
}

CScopeObjectReference CScopeObjectReference::MakeGame(uint16_t type, uint32_t identity, uint16_t data)
{
    return {type, data, identity};
}

bool CScopeObjectReferenceReader::ReadMember(CReader& reader, int32_t key)
{
    CScopeObjectReference& reference = *m_Reference;
    switch (key)
    {
    case kIdentity:
    {
        uint32_t identity = 0;
        if (!reader.GetUnsignedValue(identity))
            identity = 0;
        reference.m_Identity = identity;
        return true;
    }
    case kData:
    {
        uint32_t data = 0;
        if (!reader.GetUnsignedValue(data))
            data = 0;
        reference.m_Data = static_cast<uint16_t>(data);
        return true;
    }
    case kFlag:
    {
        std::string name;
        reader.GetStringValue(name);
        reference = CScopeObjectReference::MakeFlag(GetOrAssignScriptNameId(name));
        return true;
    }
    case kType:
    {
        const SScriptToken& value = reader.GetValue();
        uint16_t type = SCOPE_TYPE_NONE;
        if (IsNumberToken(value.m_Type))
        {
            uint32_t number = 0;
            if (reader.GetUnsignedValue(number))
                type = static_cast<uint16_t>(number);
        }
        else if (value.m_Type == SCRIPT_TOKEN_BOOL || value.m_Type == kYes || value.m_Type == kNo ||
                 value.m_Type == kBoolean)
            type = SCOPE_TYPE_BOOL;
        else if (value.m_Type == kColor)
            type = SCOPE_TYPE_COLOR;
        else if (value.m_Type == kValue)
            type = SCOPE_TYPE_VALUE;
        else if (value.m_Type == kFlag)
            type = SCOPE_TYPE_FLAG;
        else if (value.m_Type != kNone)
        {
            const SScriptSystemSetup& setup = GetScriptSystemSetup();
            type = setup.m_KeywordToScopeType ? setup.m_KeywordToScopeType(value.m_Type) : SCOPE_TYPE_NONE;
        }
        if (type == SCOPE_TYPE_NONE)
            reference = CScopeObjectReference();
        else
            reference.m_Type = type;
        return true;
    }
    default:
        // Other keys inside a reference block are ignored.
        return true;
    }
}

void CScopeObjectReferenceWriter::WriteMembers(CWriter& writer) const
{
    const CScopeObjectReference& reference = *m_Reference;
    const SScriptSystemSetup& setup = GetScriptSystemSetup();
    static const int32_t kTypeKeywords[] = {kNone, kValue, kBoolean, kFlag, kColor};
    int32_t keyword = 0;
    if (setup.m_ScopeTypeToKeyword)
        keyword = reference.m_Type < SCOPE_TYPE_FIRST_GAME ? kTypeKeywords[reference.m_Type]
                                                           : setup.m_ScopeTypeToKeyword(reference.m_Type);
    // A type the game has no keyword for goes by its number: an empty keyword would not read back.
    if (keyword > 0)
        writer.WriteTokenAssignment(kType, keyword);
    else
    {
        writer.WriteKeyToken(kType);
        writer.WriteUnsigned(reference.m_Type);
        WriteLine(writer);
    }
    if (reference.m_Type == SCOPE_TYPE_FLAG)
    {
        writer.WriteKeyToken(kFlag);
        writer.WriteString(GetScriptNameText(static_cast<uint16_t>(reference.m_Identity)));
    }
    else
    {
        writer.WriteKeyToken(kIdentity);
        writer.WriteUnsigned(reference.m_Identity);
    }
    WriteLine(writer);
    if (reference.m_Data != 0)
    {
        writer.WriteKeyToken(kData);
        writer.WriteUnsigned(reference.m_Data);
        WriteLine(writer);
    }
}

SScopeContext MakeChildScopeContext(const SScopeContext& context, const CEventScope* scope)
{
    return SScopeContext{scope, context.m_Current, context.m_Top, context.m_Saved};
}

// ---------------------------------------------------------------------------------------------------------
// Lists

void CScopeObjectReferenceList::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(kName);
    writer.WriteString(GetScriptNameText(m_Name));
    WriteLine(writer);
    for (const CScopeObjectReference& item : m_Items)
    {
        writer.WriteKeyToken(kItem);
        CScopeObjectReferenceWriter(&item).Write(writer);
    }
}

bool CScopeObjectReferenceList::ReadMember(CReader& reader, int32_t key)
{
    if (key == kName)
    {
        std::string name;
        reader.GetStringValue(name);
        // A save never creates names: a list no script uses keeps no name.
        m_Name = FindScriptNameId(name);
        return true;
    }
    if (key == kItem)
    {
        CScopeObjectReference item;
        CScopeObjectReferenceReader itemReader(&item);
        if (ReadValueBlock(reader, itemReader))
            m_Items.Add(item);
        return true;
    }
    return CPersistent::ReadMember(reader, key);
}

bool CScopeObjectReferenceList::Contains(const CScopeObjectReference& reference) const
{
    for (const CScopeObjectReference& item : m_Items)
    {
        if (item == reference)
            return true;
    }
    return false;
}

void CScopeObjectReferenceList::AddUnique(const CScopeObjectReference& reference)
{
    if (!Contains(reference))
        m_Items.Add(reference);
}

bool RemoveScopeReference(CQelArray<CScopeObjectReference>& references, const CScopeObjectReference& reference)
{
    for (int32_t index = 0; index < references.GetSize(); ++index)
    {
        if (references[index] == reference)
        {
            references.EraseAt(index);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Texts

std::string GetScopeValueText(const CScopeObjectReference& reference)
{
    switch (reference.m_Type)
    {
    case SCOPE_TYPE_NONE: return "empty";
    case SCOPE_TYPE_VALUE:
        return LocalizeWithPairs("SCOPE_DEBUG_MARRUN_VALUE",
                                 {CQelDataLocalizeKeyValuePair::MakeFixedPoint("VALUE", reference.GetValue())});
    case SCOPE_TYPE_BOOL: return reference.m_Identity == 1 ? "yes" : "no";
    case SCOPE_TYPE_FLAG:
    {
        const uint16_t id = static_cast<uint16_t>(reference.m_Identity);
        return LocalizeWithPairs("SCOPE_DEBUG_MARRUN_INTEGER_FLAG",
                                 {CQelDataLocalizeKeyValuePair::MakeText("NAME", GetScriptNameText(id)),
                                  CQelDataLocalizeKeyValuePair::MakeUnsigned("ID", id)});
    }
    case SCOPE_TYPE_COLOR:
        return LocalizeWithPairs(
            "SCOPE_DEBUG_MARRUN_COLOR",
            {CQelDataLocalizeKeyValuePair::MakeFixedPoint("RED", ChannelValue(reference.m_Identity, 16)),
             CQelDataLocalizeKeyValuePair::MakeFixedPoint("GREEN", ChannelValue(reference.m_Identity, 8)),
             CQelDataLocalizeKeyValuePair::MakeFixedPoint("BLUE", ChannelValue(reference.m_Identity, 0)),
             CQelDataLocalizeKeyValuePair::MakeFixedPoint("ALPHA", ChannelValue(reference.m_Identity, 24))});
    default:
    {
        const SScriptSystemSetup& setup = GetScriptSystemSetup();
        return setup.m_GetGameScopeText ? setup.m_GetGameScopeText(reference) : std::string();
    }
    }
}

const std::string& GetScriptNameText(uint16_t id)
{
    // The name table answers ids it does not hold with a fallback text, which would read back as a real name.
    const std::string& name = GetScriptNameById(id);
    return &name == &GetScriptNameById(SCRIPT_NAME_ID_NONE) ? kEmptyText : name;
}

uint16_t ReadCheckedScriptName(const char* keyword, const std::string& name, const std::string& location)
{
    if (name.find_first_of(".:/\\") != std::string::npos)
        QEL_LOG_ERROR("%s : invalid script name %s used, at: %s", keyword ? keyword : "", name.c_str(),
                      location.c_str());
    return GetOrAssignScriptNameId(name.c_str());
}

void LogReaderErrors(CReader& reader)
{
    if (reader.GetErrors().empty())
        return;
    QEL_LOG_ERROR("Error: \"%s\" in file: \"%s\" near line: %d", reader.GetErrorText().c_str(),
                  reader.GetFileName().c_str(), reader.GetLine());
    reader.ClearErrors();
}

void ReadBlockStatements(CReader& reader, const std::function<void(CReader&)>& readStatement)
{
    for (;;)
    {
        const int32_t type = reader.PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            reader.GetLexer()->NextToken();
            break;
        }
        reader.ReadNext();
        readStatement(reader);
        LogReaderErrors(reader);
    }
    LogReaderErrors(reader);
}

bool ReadValueBlock(CReader& reader, CPersistent& object)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    // Errors inside the block are logged by the block; what was read stays.
    object.Read(reader);
    return true;
}

void ReadAnonymousBlocks(CReader& reader, const std::function<void(CReader&)>& readBlock)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    for (;;)
    {
        const int32_t type = reader.PeekType();
        if (type == SCRIPT_TOKEN_CLOSE_BRACE || type == SCRIPT_TOKEN_END)
        {
            reader.GetLexer()->NextToken();
            return;
        }
        if (type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            reader.GetLexer()->NextToken();
            readBlock(reader);
            continue;
        }
        // A statement where a block belongs: reported with its value skipped.
        reader.ReadNext();
        reader.ReportUnexpectedToken();
    }
}

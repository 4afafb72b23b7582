#include "marrun_command.h"

#include "files/file.h"
#include "marrun_session_log.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"

#include <atomic>

namespace
{
struct SFactorySlot
{
    int32_t m_Type = 0;
    TMarrunCommandCreator m_Creator = nullptr;
};

// Filled by static initialisers before the program's entry, read-only afterwards.
SFactorySlot* GetFactory()
{
    static SFactorySlot s_Factory[MARRUN_COMMAND_FACTORY_SIZE];
    return s_Factory;
}

std::atomic<uint32_t> s_TotalSent{0};
std::atomic<uint32_t> s_TotalExecuted{0};

// Reads the statements of one block, handing each key to a member function of the command.
class CCommandBlockReader : public CPersistent
{
public:
    using TReadFunction = bool (*)(CMarrunCommandBase& command, CReader& reader, int32_t key);

    CCommandBlockReader(CMarrunCommandBase& command, TReadFunction read) : m_Command(command), m_Read(read) {}
    bool ReadMember(CReader& reader, int32_t key) override { return m_Read(m_Command, reader, key); }

private:
    CMarrunCommandBase& m_Command;
    TReadFunction m_Read;
};

// The text form ends each header and field value with a line end; the binary form has none.
void EndHeaderValue(CWriter& writer)
{
    if (!writer.IsBinary())
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}
}  // namespace

CMarrunCommandBase::~CMarrunCommandBase() = default;

void CMarrunCommandBase::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(MARRUN_TOKEN_DEFAULT_STATE);
    writer.OpenBlock();
    writer.WriteKeyToken(MARRUN_TOKEN_IDENTITY);
    writer.WriteUnsigned(m_Identity);
    EndHeaderValue(writer);
    writer.WriteKeyToken(MARRUN_TOKEN_SENDER);
    writer.WriteInt(m_Sender);
    EndHeaderValue(writer);
    writer.WriteKeyToken(MARRUN_TOKEN_RECEIVER);
    writer.WriteInt(m_Receiver);
    EndHeaderValue(writer);
    writer.WriteKeyToken(MARRUN_TOKEN_ATTRIBS);
    writer.WriteUnsigned(m_Attributes);
    EndHeaderValue(writer);
    writer.CloseBlock();
    writer.WriteKeyToken(MARRUN_TOKEN_OBJECT);
    writer.OpenBlock();
    WriteFields(writer);
    writer.CloseBlock();
}

bool CMarrunCommandBase::ReadMember(CReader& reader, int32_t key)
{
    CCommandBlockReader::TReadFunction read = nullptr;
    if (key == MARRUN_TOKEN_OBJECT)
        read = [](CMarrunCommandBase& command, CReader& blockReader, int32_t field) {
            return command.ReadField(blockReader, field);
        };
    else if (key == MARRUN_TOKEN_DEFAULT_STATE)
        read = [](CMarrunCommandBase& command, CReader& blockReader, int32_t field) {
            return command.ReadDefaultStateMember(blockReader, field);
        };
    if (!read)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    // Without a block the statements that follow belong to the command itself, not to the block.
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return reader.ReportMalformedToken();
    CCommandBlockReader blockReader(*this, read);
    return reader.ReadBlock(&blockReader);
}

bool CMarrunCommandBase::ReadDefaultStateMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_RECEIVER: return reader.GetIntValue(m_Receiver);
    case MARRUN_TOKEN_SENDER: return reader.GetIntValue(m_Sender);
    case MARRUN_TOKEN_IDENTITY: return reader.GetUnsignedValue(m_Identity);
    case MARRUN_TOKEN_ATTRIBS:
    {
        char attributes = 0;
        if (!reader.GetValue().GetChar(attributes))
        {
            m_Attributes = 0;
            return reader.ReportMalformedToken();
        }
        m_Attributes = static_cast<uint8_t>(attributes);
        return true;
    }
    case MARRUN_TOKEN_DEBUG: reader.SkipIfBlock(); return true;
    default: reader.ReportUnexpectedToken(); return false;
    }
}

uint32_t GetTotalSentCommands()
{
    return s_TotalSent.load();
}

uint32_t GetTotalExecutedCommands()
{
    return s_TotalExecuted.load();
}

void AddToCommandTotals(uint32_t sent, uint32_t executed)
{
    if (sent != 0)
        s_TotalSent.fetch_add(sent);
    if (executed != 0)
        s_TotalExecuted.fetch_add(executed);
}

// The factory -----------------------------------------------------------------------------------------------------

int32_t GetCommandFactorySlot(int32_t type)
{
    if (type >= 0 && type < 2000)
        return type;
    if (type >= 10000 && type <= 13481)
        return type - 8000;
    return -1;
}

bool RegisterCommandCreator(int32_t type, TMarrunCommandCreator creator)
{
    const int32_t slot = GetCommandFactorySlot(type);
    if (slot < 0 || !creator)
    {
        QEL_LOG_ERROR("Command type %d cannot have a factory slot", type);
        return false;
    }
    SFactorySlot& entry = GetFactory()[slot];
    entry.m_Type = type;
    entry.m_Creator = creator;
    return true;
}

CMarrunCommandBase* CreateCommand(int32_t type)
{
    const int32_t slot = GetCommandFactorySlot(type);
    // The type comes from packages of other machines: an id outside the keyword ranges could fold onto another
    // command's slot, so the slot also names its type.
    const SFactorySlot* entry = slot < 0 ? nullptr : &GetFactory()[slot];
    if (!entry || !entry->m_Creator || entry->m_Type != type)
    {
        QEL_LOG(LOG_MARRUN_SYSTEM, "Couldn't find command %s",
                slot < 0 ? std::to_string(type).c_str() : GetTokenText(type).c_str());
        return nullptr;
    }
    return entry->m_Creator();
}

// Fields of a command's object ----------------------------------------------------------------------------------------

void WriteCommandInt(CWriter& writer, int32_t key, int32_t value)
{
    writer.WriteKeyToken(key);
    writer.WriteInt(value);
    EndHeaderValue(writer);
}

void WriteCommandUnsigned(CWriter& writer, int32_t key, uint32_t value)
{
    writer.WriteKeyToken(key);
    writer.WriteUnsigned(value);
    EndHeaderValue(writer);
}

void WriteCommandBool(CWriter& writer, int32_t key, bool value)
{
    writer.WriteKeyToken(key);
    writer.WriteBool(value);
    EndHeaderValue(writer);
}

void WriteCommandString(CWriter& writer, int32_t key, const std::string& value)
{
    writer.WriteKeyToken(key);
    writer.WriteString(value);
    EndHeaderValue(writer);
}

void WriteCommandRecord(CWriter& writer, int32_t key, const CPersistent& record)
{
    writer.WriteKeyToken(key);
    record.Write(writer);
    EndHeaderValue(writer);
}

bool ReadCommandRecord(CReader& reader, CPersistent& record)
{
    // Without a block the statements that follow would be read as the record's.
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return reader.ReportMalformedToken();
    return record.Read(reader);
}

// Packages --------------------------------------------------------------------------------------------------------

void WriteCommandPackage(CWriter& writer, const CMarrunCommandBase& command)
{
    writer.WriteKeyToken(command.GetType());
    command.Write(writer);
}

CMarrunCommandBase* ReadCommandPackage(CMemoryFile& file, SCommandPackageRead* read)
{
    if (read)
        *read = SCommandPackageRead();
    CBinLexer lexer(&file);
    CReader reader(&lexer, false);
    reader.ReadNext();
    if (!reader.HasOperator() || reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return nullptr;
    const int32_t type = reader.GetKey().m_Type;
    CMarrunCommandBase* command = CreateCommand(type);
    if (!command)
        return nullptr;
    file.SetName(GetTokenText(type));
    command->Read(reader);
    if (read)
    {
        // The object's own closing brace is the last token read; input that ended first stands as the end token.
        read->m_Complete = lexer.GetCurrentToken().m_Type == SCRIPT_TOKEN_CLOSE_BRACE;
        read->m_HadErrors = reader.HasErrorFlag();
    }
    return command;
}

#include "marrun_server_information.h"

#include "marrun_session.h"
#include "marrun_session_log.h"
#include "parser/reader.h"
#include "parser/writer.h"

namespace
{
const SMarrunCommandRegistrar<CServerInformationCommand> s_ServerInformationCommand;
}

void CMarrunServerInformation::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(MARRUN_TOKEN_TYPE);
    writer.WriteUnsigned(m_Type);
    writer.WriteKeyToken(MARRUN_TOKEN_NAME);
    writer.WriteString(m_Name);
    writer.WriteKeyToken(MARRUN_TOKEN_ID);
    writer.WriteString(m_Id);
    if (!writer.IsBinary())
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    writer.WriteStringList(MARRUN_TOKEN_DLC_ENABLED, m_EnabledDlc);
}

bool CMarrunServerInformation::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case MARRUN_TOKEN_TYPE:
    {
        uint32_t type = 0;
        if (!reader.GetUnsignedValue(type))
            return false;
        m_Type = static_cast<uint8_t>(type);
        return true;
    }
    case MARRUN_TOKEN_NAME: return reader.GetStringValue(m_Name);
    case MARRUN_TOKEN_ID: return reader.GetStringValue(m_Id);
    case MARRUN_TOKEN_DLC_ENABLED: return reader.ReadStringList(m_EnabledDlc);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

bool CServerInformationCommand::IsValid(std::string* reason) const
{
    return m_Sender == MARRUN_MACHINE_SERVER;
}

void CServerInformationCommand::Execute()
{
    GetMarrunSession().SetServerInformation(m_Information);
}

void CServerInformationCommand::WriteFields(CWriter& writer) const
{
    writer.WriteKeyToken(MARRUN_TOKEN_DATA);
    m_Information.Write(writer);
}

bool CServerInformationCommand::ReadField(CReader& reader, int32_t key)
{
    if (key != MARRUN_TOKEN_DATA)
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
        return reader.ReportMalformedToken();
    return m_Information.Read(reader);
}

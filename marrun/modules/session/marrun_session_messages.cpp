#include "marrun_session_messages.h"

#include "files/qel_md5.h"
#include "log/qel_log.h"

void CMarrunMessageWriter::PutUInt32(uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        m_Bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void CMarrunMessageWriter::PutBytes(const void* bytes, size_t count)
{
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    m_Bytes.insert(m_Bytes.end(), at, at + count);
}

bool CMarrunMessageReader::GetUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!GetBytes(bytes, 4))
        return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool CMarrunMessageReader::GetUInt8(uint8_t& value)
{
    return GetBytes(&value, 1);
}

bool CMarrunMessageReader::GetBytes(void* out, size_t count)
{
    if (!Holds(count))
    {
        m_Offset += count;
        return false;
    }
    std::memcpy(out, m_Data + m_Offset, count);
    m_Offset += count;
    return true;
}

void ReportMissingNameTerminator()
{
    QEL_LOG_ERROR(" PlayerName transferred without terminating null byte");
}

void SMarrunClientRequestHandshakeMessage::WriteFields(CMarrunMessageWriter& writer) const
{
    WriteName(writer);
    writer.PutBytes(m_VersionA, sizeof(m_VersionA));
    writer.PutBytes(m_VersionB, sizeof(m_VersionB));
    writer.PutBytes(m_ContentChecksum, sizeof(m_ContentChecksum));
}

void SMarrunClientRequestHandshakeMessage::ReadFields(CMarrunMessageReader& reader)
{
    ReadName(reader);
    reader.GetBytes(m_VersionA, sizeof(m_VersionA));
    reader.GetBytes(m_VersionB, sizeof(m_VersionB));
    reader.GetBytes(m_ContentChecksum, sizeof(m_ContentChecksum));
}

void SMarrunClientRequestDisconnectMessage::WriteFields(CMarrunMessageWriter& writer) const
{
    writer.PutUInt32(m_Reason);
    writer.PutUInt32(m_MachineId);
}

void SMarrunClientRequestDisconnectMessage::ReadFields(CMarrunMessageReader& reader)
{
    reader.GetUInt32(m_Reason);
    reader.GetUInt32(m_MachineId);
}

void SMarrunClientRespondPasswordMessage::WriteFields(CMarrunMessageWriter& writer) const
{
    WriteName(writer);
    writer.PutBytes(m_PasswordHash, sizeof(m_PasswordHash));
}

void SMarrunClientRespondPasswordMessage::ReadFields(CMarrunMessageReader& reader)
{
    ReadName(reader);
    reader.GetBytes(m_PasswordHash, sizeof(m_PasswordHash));
}

void SMarrunServerRequestAddPeerMessage::WriteFields(CMarrunMessageWriter& writer) const
{
    writer.PutUInt32(m_MachineId);
    writer.PutUInt32(m_AccountId);
    writer.PutUInt8(m_IsYou);
}

void SMarrunServerRequestAddPeerMessage::ReadFields(CMarrunMessageReader& reader)
{
    reader.GetUInt32(m_MachineId);
    reader.GetUInt32(m_AccountId);
    reader.GetUInt8(m_IsYou);
}

void SMarrunServerRequestRemovePeerMessage::WriteFields(CMarrunMessageWriter& writer) const
{
    writer.PutUInt32(m_MachineId);
    writer.PutUInt32(m_AccountId);
}

void SMarrunServerRequestRemovePeerMessage::ReadFields(CMarrunMessageReader& reader)
{
    reader.GetUInt32(m_MachineId);
    reader.GetUInt32(m_AccountId);
}

uint32_t GetMessageType(const uint8_t* data, size_t size)
{
    uint32_t type = 0;
    CMarrunMessageReader reader(data, size, 0);
    reader.GetUInt32(type);
    return type;
}

void PutFixedText(uint8_t* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

bool FixedTextEquals(const std::string& text, const uint8_t* field, size_t width)
{
    if (text.size() > width)
        return false;
    if (std::memcmp(field, text.data(), text.size()) != 0)
        return false;
    for (size_t index = text.size(); index < width; ++index)
    {
        if (field[index] != 0)
            return false;
    }
    return true;
}

void HashSessionPassword(const std::string& versionA, const std::string& versionB, const std::string& password,
                         uint8_t (&hash)[MARRUN_PASSWORD_HASH_SIZE])
{
    MD5 digest;
    digest.update(versionB.data(), static_cast<uint32_t>(versionB.size()));
    digest.update(password.data(), static_cast<uint32_t>(password.size()));
    digest.update(versionA.data(), static_cast<uint32_t>(versionA.size()));
    digest.finalize();
    unsigned char* raw = digest.raw_digest();
    std::memcpy(hash, raw, MARRUN_PASSWORD_HASH_SIZE);
    delete[] raw;
}

// The session messages of channel 1: fixed little-endian layouts, each with its type and total length first and
// zero padding last. Clients send the handshake and the disconnect steps, hosts answer and register peers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum class EMarrunClientMessageIDType : uint32_t
{
    RequestHandshake = 1,
    RequestConnected = 2,
    RequestDisconnect = 3,
    RespondPassword = 4,
    RespondAddPeer = 5,
    RespondDisconnect = 6,
};

enum class EMarrunServerMessageIDType : uint32_t
{
    RequestPassword = 1,
    RequestAddPeer = 2,
    RequestRemovePeer = 3,
    RequestDisconnect = 4,
    RespondHandshake = 5,
    RespondConnected = 6,
    RespondDisconnect = 7,
};

constexpr uint32_t MARRUN_VERSION_FIELD_SIZE = 16;
constexpr uint32_t MARRUN_CHECKSUM_FIELD_SIZE = 33;
constexpr uint32_t MARRUN_PASSWORD_HASH_SIZE = 16;

// Appends little-endian fields to a message being built.
class CMarrunMessageWriter
{
public:
    explicit CMarrunMessageWriter(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}
    void PutUInt32(uint32_t value);
    void PutUInt8(uint8_t value) { m_Bytes.push_back(value); }
    void PutBytes(const void* bytes, size_t count);

private:
    std::vector<uint8_t>& m_Bytes;
};

// Takes fields from a received message; a field that does not arrive whole is not taken and keeps its value.
class CMarrunMessageReader
{
public:
    CMarrunMessageReader(const uint8_t* data, size_t size, size_t offset) : m_Data(data), m_Size(size), m_Offset(offset)
    {
    }
    bool GetUInt32(uint32_t& value);
    bool GetUInt8(uint8_t& value);
    bool GetBytes(void* out, size_t count);
    // Passes count bytes whether or not they arrived, so that the fields after them are looked for where they lie.
    void Skip(size_t count) { m_Offset += count; }
    bool Holds(size_t count) const { return m_Offset <= m_Size && m_Size - m_Offset >= count; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
};

template <typename TIdType, TIdType TId>
struct SMarrunNetMessage
{
    static constexpr uint32_t kType = static_cast<uint32_t>(TId);

    virtual ~SMarrunNetMessage() = default;
    // The length on the wire, padding included.
    virtual uint32_t GetSize() const = 0;
    virtual void WriteFields(CMarrunMessageWriter& writer) const {}
    virtual void ReadFields(CMarrunMessageReader& reader) {}
};

template <EMarrunClientMessageIDType TId>
struct SMarrunClientMessage : SMarrunNetMessage<EMarrunClientMessageIDType, TId>
{
};

template <EMarrunServerMessageIDType TId>
struct SMarrunServerMessage : SMarrunNetMessage<EMarrunServerMessageIDType, TId>
{
};

// The player name travels as its length with the terminating zero, then the bytes.
template <EMarrunClientMessageIDType TId>
struct SMarrunClientPlayerNameMessage : SMarrunClientMessage<TId>
{
    std::string m_PlayerName;

    uint32_t GetNameLength() const { return static_cast<uint32_t>(m_PlayerName.size()) + 1; }
    void WriteName(CMarrunMessageWriter& writer) const
    {
        writer.PutUInt32(GetNameLength());
        writer.PutBytes(m_PlayerName.c_str(), GetNameLength());
    }
    void ReadName(CMarrunMessageReader& reader);
};

// Client messages -------------------------------------------------------------------------------------------------

struct SMarrunClientRequestHandshakeMessage
    : SMarrunClientPlayerNameMessage<EMarrunClientMessageIDType::RequestHandshake>
{
    uint8_t m_VersionA[MARRUN_VERSION_FIELD_SIZE] = {};
    uint8_t m_VersionB[MARRUN_VERSION_FIELD_SIZE] = {};
    uint8_t m_ContentChecksum[MARRUN_CHECKSUM_FIELD_SIZE] = {};

    uint32_t GetSize() const override { return 85 + GetNameLength(); }
    void WriteFields(CMarrunMessageWriter& writer) const override;
    void ReadFields(CMarrunMessageReader& reader) override;
};

struct SMarrunClientRequestConnectedMessage : SMarrunClientMessage<EMarrunClientMessageIDType::RequestConnected>
{
    uint32_t GetSize() const override { return 16; }
};

struct SMarrunClientRequestDisconnectMessage : SMarrunClientMessage<EMarrunClientMessageIDType::RequestDisconnect>
{
    uint32_t m_Reason = 0;
    uint32_t m_MachineId = 0xFFFFFFFFu;

    uint32_t GetSize() const override { return 24; }
    void WriteFields(CMarrunMessageWriter& writer) const override;
    void ReadFields(CMarrunMessageReader& reader) override;
};

struct SMarrunClientRespondPasswordMessage : SMarrunClientPlayerNameMessage<EMarrunClientMessageIDType::RespondPassword>
{
    uint8_t m_PasswordHash[MARRUN_PASSWORD_HASH_SIZE] = {};

    uint32_t GetSize() const override { return 36 + GetNameLength(); }
    void WriteFields(CMarrunMessageWriter& writer) const override;
    void ReadFields(CMarrunMessageReader& reader) override;
};

struct SMarrunClientRespondAddPeerMessage : SMarrunClientMessage<EMarrunClientMessageIDType::RespondAddPeer>
{
    uint32_t GetSize() const override { return 16; }
};

struct SMarrunClientRespondDisconnectMessage : SMarrunClientMessage<EMarrunClientMessageIDType::RespondDisconnect>
{
    uint32_t m_MachineId = 0;

    uint32_t GetSize() const override { return 24; }
    void WriteFields(CMarrunMessageWriter& writer) const override { writer.PutUInt32(m_MachineId); }
    void ReadFields(CMarrunMessageReader& reader) override { reader.GetUInt32(m_MachineId); }
};

// Server messages -------------------------------------------------------------------------------------------------

struct SMarrunServerRequestPasswordMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RequestPassword>
{
    uint32_t GetSize() const override { return 16; }
};

struct SMarrunServerRequestAddPeerMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RequestAddPeer>
{
    uint32_t m_MachineId = 0;
    uint32_t m_AccountId = 0;
    uint8_t m_IsYou = 0;

    uint32_t GetSize() const override { return 32; }
    void WriteFields(CMarrunMessageWriter& writer) const override;
    void ReadFields(CMarrunMessageReader& reader) override;
};

struct SMarrunServerRequestRemovePeerMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RequestRemovePeer>
{
    uint32_t m_MachineId = 0;
    uint32_t m_AccountId = 0;

    uint32_t GetSize() const override { return 32; }
    void WriteFields(CMarrunMessageWriter& writer) const override;
    void ReadFields(CMarrunMessageReader& reader) override;
};

struct SMarrunServerRequestDisconnectMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RequestDisconnect>
{
    uint32_t m_Reason = 1;

    uint32_t GetSize() const override { return 24; }
    void WriteFields(CMarrunMessageWriter& writer) const override { writer.PutUInt32(m_Reason); }
    void ReadFields(CMarrunMessageReader& reader) override { reader.GetUInt32(m_Reason); }
};

struct SMarrunServerRespondHandshakeMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RespondHandshake>
{
    uint32_t m_Verdict = 2;

    uint32_t GetSize() const override { return 24; }
    void WriteFields(CMarrunMessageWriter& writer) const override { writer.PutUInt32(m_Verdict); }
    void ReadFields(CMarrunMessageReader& reader) override { reader.GetUInt32(m_Verdict); }
};

struct SMarrunServerRespondConnectedMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RespondConnected>
{
    uint32_t GetSize() const override { return 16; }
};

struct SMarrunServerRespondDisconnectMessage : SMarrunServerMessage<EMarrunServerMessageIDType::RespondDisconnect>
{
    uint32_t m_Value = 0xFFFFFFFFu;

    uint32_t GetSize() const override { return 24; }
    void WriteFields(CMarrunMessageWriter& writer) const override { writer.PutUInt32(m_Value); }
    void ReadFields(CMarrunMessageReader& reader) override { reader.GetUInt32(m_Value); }
};

// Encoding --------------------------------------------------------------------------------------------------------

// Type, length, fields, then zero bytes up to the length.
template <typename TMessage>
std::vector<uint8_t> EncodeMessage(const TMessage& message)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(message.GetSize());
    CMarrunMessageWriter writer(bytes);
    writer.PutUInt32(TMessage::kType);
    writer.PutUInt32(message.GetSize());
    message.WriteFields(writer);
    bytes.resize(message.GetSize() > bytes.size() ? message.GetSize() : bytes.size(), 0);
    return bytes;
}

// The fields that arrived whole; the type and length are not checked.
template <typename TMessage>
void DecodeMessage(const uint8_t* data, size_t size, TMessage& message)
{
    CMarrunMessageReader reader(data, size, 8);
    message.ReadFields(reader);
}

// The type of a received message: its first four bytes, 0 when fewer arrived.
uint32_t GetMessageType(const uint8_t* data, size_t size);

// The text's bytes into a field of the width, zero-padded; a longer text is cut to the width.
void PutFixedText(uint8_t* field, size_t width, const std::string& text);
// False when the text is longer than the width; otherwise whether the field holds the text's bytes followed by zeros.
bool FixedTextEquals(const std::string& text, const uint8_t* field, size_t width);
// MD5 of version text B, the password and version text A, without separators.
void HashSessionPassword(const std::string& versionA, const std::string& versionB, const std::string& password,
                         uint8_t (&hash)[MARRUN_PASSWORD_HASH_SIZE]);

// " PlayerName transferred without terminating null byte" through the engine's error log.
void ReportMissingNameTerminator();

template <EMarrunClientMessageIDType TId>
void SMarrunClientPlayerNameMessage<TId>::ReadName(CMarrunMessageReader& reader)
{
    uint32_t length = 0;
    if (!reader.GetUInt32(length))
        return;
    if (length != 0 && reader.Holds(length))
    {
        std::vector<char> name(length);
        reader.GetBytes(name.data(), length);
        if (name.back() != '\0')
        {
            ReportMissingNameTerminator();
            name.back() = '\0';
        }
        m_PlayerName = name.data();
        return;
    }
    reader.Skip(length);
}

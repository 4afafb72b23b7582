#include "marrun_session_messages.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sessiontest;

namespace
{
class MessagesTest : public CRecordingLoggerTest
{
};

template <typename TMessage>
TMessage Decode(const std::vector<uint8_t>& bytes)
{
    TMessage message;
    DecodeMessage(bytes.data(), bytes.size(), message);
    return message;
}
}  // namespace

TEST_F(MessagesTest, EveryMessageIsItsLittleEndianLayout)
{
    SMarrunClientRequestHandshakeMessage handshake;
    handshake.m_PlayerName = "Lysandra";
    PutFixedText(handshake.m_VersionA, sizeof(handshake.m_VersionA), "0.1.0");
    PutFixedText(handshake.m_VersionB, sizeof(handshake.m_VersionB), "a version longer than sixteen");
    PutFixedText(handshake.m_ContentChecksum, sizeof(handshake.m_ContentChecksum), "0123456789abcdef0123456789abcdef");
    SMarrunClientRequestDisconnectMessage clientDisconnect;
    clientDisconnect.m_Reason = 1;
    clientDisconnect.m_MachineId = 4;
    SMarrunClientRespondPasswordMessage password;
    password.m_PlayerName = "Lysandra";
    for (uint32_t i = 0; i < MARRUN_PASSWORD_HASH_SIZE; ++i)
        password.m_PasswordHash[i] = static_cast<uint8_t>(0xF0 + i);
    SMarrunClientRespondDisconnectMessage clientRespondDisconnect;
    clientRespondDisconnect.m_MachineId = 3;
    SMarrunServerRequestAddPeerMessage addPeer;
    addPeer.m_MachineId = 2;
    addPeer.m_AccountId = 0x12345678;
    addPeer.m_IsYou = 1;
    SMarrunServerRequestRemovePeerMessage removePeer;
    removePeer.m_MachineId = 5;
    removePeer.m_AccountId = 0xFFFFFFFF;
    SMarrunServerRequestDisconnectMessage serverDisconnect;
    serverDisconnect.m_Reason = 4;
    SMarrunServerRespondHandshakeMessage verdict;
    verdict.m_Verdict = 9;

    const std::vector<std::vector<uint8_t>> encoded = {
        EncodeMessage(handshake),
        EncodeMessage(SMarrunClientRequestConnectedMessage()),
        EncodeMessage(clientDisconnect),
        EncodeMessage(password),
        EncodeMessage(SMarrunClientRespondAddPeerMessage()),
        EncodeMessage(clientRespondDisconnect),
        EncodeMessage(SMarrunServerRequestPasswordMessage()),
        EncodeMessage(addPeer),
        EncodeMessage(removePeer),
        EncodeMessage(serverDisconnect),
        EncodeMessage(verdict),
        EncodeMessage(SMarrunServerRespondConnectedMessage()),
        EncodeMessage(SMarrunServerRespondDisconnectMessage()),
    };
    const std::vector<std::string> golden = RunPython(R"(
import struct
name = b'Lysandra\0'
L = len(name)
def fixed(text, width): return text[:width].ljust(width, b'\0')
hashed = bytes(range(0xF0, 0x100))
messages = [
    struct.pack('<III', 1, 85 + L, L) + name + fixed(b'0.1.0', 16) + fixed(b'a version longer than sixteen', 16)
        + fixed(b'0123456789abcdef0123456789abcdef', 33) + bytes(8),
    struct.pack('<II', 2, 16) + bytes(8),
    struct.pack('<IIII', 3, 24, 1, 4) + bytes(8),
    struct.pack('<III', 4, 36 + L, L) + name + hashed + bytes(8),
    struct.pack('<II', 5, 16) + bytes(8),
    struct.pack('<III', 6, 24, 3) + bytes(12),
    struct.pack('<II', 1, 16) + bytes(8),
    struct.pack('<IIIIB', 2, 32, 2, 0x12345678, 1) + bytes(15),
    struct.pack('<IIII', 3, 32, 5, 0xFFFFFFFF) + bytes(16),
    struct.pack('<III', 4, 24, 4) + bytes(12),
    struct.pack('<III', 5, 24, 9) + bytes(12),
    struct.pack('<II', 6, 16) + bytes(8),
    struct.pack('<III', 7, 24, 0xFFFFFFFF) + bytes(12),
]
for message in messages: print(message.hex())
)");
    ASSERT_EQ(golden.size(), encoded.size()) << "python3 did not answer";
    for (size_t index = 0; index < encoded.size(); ++index)
    {
        EXPECT_EQ(ToHex(encoded[index]), golden[index]) << "message " << index;
        // The length field is the number of bytes sent.
        EXPECT_EQ(encoded[index][4] | (encoded[index][5] << 8), static_cast<int>(encoded[index].size()));
    }
}

TEST_F(MessagesTest, ThePasswordHashIsMd5OfVersionBPasswordAndVersionA)
{
    uint8_t hash[MARRUN_PASSWORD_HASH_SIZE];
    HashSessionPassword("0.1.0", "build-7", "open sesame", hash);
    const std::vector<std::string> golden =
        RunPython("import hashlib\nprint(hashlib.md5(b'build-7' + b'open sesame' + b'0.1.0').hexdigest())\n");
    ASSERT_EQ(golden.size(), 1u);
    EXPECT_EQ(ToHex(hash, sizeof(hash)), golden[0]);
}

TEST_F(MessagesTest, ShortMessagesKeepTheirDefaults)
{
    const std::vector<uint8_t> header8 = {5, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_EQ(Decode<SMarrunServerRespondHandshakeMessage>(header8).m_Verdict, 2u);
    EXPECT_EQ(Decode<SMarrunServerRequestDisconnectMessage>(header8).m_Reason, 1u);
    EXPECT_EQ(Decode<SMarrunServerRespondDisconnectMessage>(header8).m_Value, 0xFFFFFFFFu);
    EXPECT_EQ(Decode<SMarrunClientRequestDisconnectMessage>(header8).m_MachineId, 0xFFFFFFFFu);
    // A field cut in the middle is not taken.
    const std::vector<uint8_t> cut = {2, 0, 0, 0, 32, 0, 0, 0, 9, 0, 0, 0, 1, 2};
    const SMarrunServerRequestAddPeerMessage addPeer = Decode<SMarrunServerRequestAddPeerMessage>(cut);
    EXPECT_EQ(addPeer.m_MachineId, 9u);
    EXPECT_EQ(addPeer.m_AccountId, 0u);
    EXPECT_EQ(addPeer.m_IsYou, 0);
    EXPECT_EQ(GetMessageType(cut.data(), 3), 0u);
    EXPECT_EQ(GetMessageType(cut.data(), cut.size()), 2u);
}

TEST_F(MessagesTest, PlayerNamesAreTakenOnlyWhenTheyArrivedAndAlwaysEndTerminated)
{
    auto handshakeWithName = [](uint32_t length, const std::string& bytes) {
        std::vector<uint8_t> data = {1, 0, 0, 0, 0, 0, 0, 0};
        for (int32_t i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(length >> (8 * i)));
        data.insert(data.end(), bytes.begin(), bytes.end());
        return Decode<SMarrunClientRequestHandshakeMessage>(data);
    };
    EXPECT_EQ(handshakeWithName(4, std::string("Ada\0", 4)).m_PlayerName, "Ada");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "PlayerName transferred without terminating null byte"), 0);
    EXPECT_EQ(handshakeWithName(4, "Adam").m_PlayerName, "Ada");
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, " PlayerName transferred without terminating null byte"), 1);
    EXPECT_EQ(handshakeWithName(0, "").m_PlayerName, "");
    // A length beyond what arrived gives no name and no read past the data.
    EXPECT_EQ(handshakeWithName(0xFFFFFFF0u, "Ada").m_PlayerName, "");
}

TEST_F(MessagesTest, FixedTextsMatchOnlyWithZeroPadding)
{
    uint8_t field[16];
    PutFixedText(field, sizeof(field), "0.1.0");
    EXPECT_TRUE(FixedTextEquals("0.1.0", field, 16));
    EXPECT_FALSE(FixedTextEquals("0.1.", field, 16));
    EXPECT_FALSE(FixedTextEquals("0.1.00", field, 16));
    PutFixedText(field, sizeof(field), "exactly16chars!!");
    EXPECT_TRUE(FixedTextEquals("exactly16chars!!", field, 16));
    EXPECT_FALSE(FixedTextEquals("exactly16chars!!+", field, 16));
    // A difference in the 16th byte.
    EXPECT_FALSE(FixedTextEquals("exactly16chars!?", field, 16));
    field[15] = 'x';
    PutFixedText(field, 5, "abc");
    EXPECT_EQ(field[3], 0);
}

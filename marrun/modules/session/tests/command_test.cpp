#include "files/file.h"
#include "marrun_command.h"
#include "marrun_server_information.h"
#include "marrun_session_log.h"
#include "parser/keyword_table.h"
#include "parser/lexer.h"
#include "parser/token_tree.h"
#include "session_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sessiontest;

namespace
{
const SMarrunCommandRegistrar<CTestCommand> s_TestCommand;
const SMarrunCommandRegistrar<CTestAsyncCommand> s_TestAsyncCommand;
const SMarrunCommandRegistrar<CTestOtherCommand> s_TestOtherCommand;

// A command without fields of its own: the package is header only.
class CEmptyCommand : public CMarrunCommandHelper<CEmptyCommand, 682>
{
public:
    bool IsValid(std::string*) const override { return true; }
    void Execute() override {}
    void WriteFields(CWriter&) const override {}
    bool ReadField(CReader& reader, int32_t) override
    {
        reader.ReportUnexpectedToken();
        return false;
    }
};
const SMarrunCommandRegistrar<CEmptyCommand> s_EmptyCommand;

std::vector<uint8_t> Package(const CMarrunCommandBase& command)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_RAW, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::string TextForm(const CMarrunCommandBase& command)
{
    CQelArray<uint8_t> bytes;
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 1, false);
    CWriter writer(&file);
    WriteCommandPackage(writer, command);
    return std::string(bytes.begin(), bytes.end());
}

CMarrunCommandBase* ReadPackage(std::vector<uint8_t> bytes, SCommandPackageRead* read = nullptr,
                                std::string* fileName = nullptr)
{
    CMemoryFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
    CMarrunCommandBase* command = ReadCommandPackage(file, read);
    if (fileName)
        *fileName = file.GetName();
    return command;
}

// Reads the text form of a command through the text lexer.
CMarrunCommandBase* ReadText(const std::string& text, CScopedRecordingLogger* log = nullptr)
{
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    reader.ReadNext();
    CMarrunCommandBase* command = CreateCommand(reader.GetKey().m_Type);
    if (command)
        command->Read(reader);
    return command;
}

class CommandTest : public CRecordingLoggerTest
{
};
}  // namespace

TEST_F(CommandTest, AFieldlessCommandIsTheSixtyFourBytePackageOfTheWireForm)
{
    CEmptyCommand command;
    command.m_Identity = 7;
    command.m_Sender = 1;
    command.m_Receiver = 3;
    command.m_Attributes = 6;
    const std::vector<uint8_t> bytes = Package(command);
    ASSERT_EQ(bytes.size(), 64u);
    const std::vector<std::string> golden = RunPython("import struct\n"
                                                      "print(struct.pack('<HHH HHH HHHI HHHi HHHi HHHI H HHH H H', "
                                                      "682, 1, 3, 499, 1, 3, 219, 1, 20, 7, 576, 1, 12, 1,"
                                                      " 198, 1, 12, 3, 10952, 1, 20, 6, 4, 65, 1, 3, 4, 4).hex())\n");
    ASSERT_EQ(golden.size(), 1u) << "python3 did not answer";
    EXPECT_EQ(ToHex(bytes), golden[0]);

    // Negative machine ids are signed on the wire; identities unsigned.
    command.m_Identity = 4000000000u;
    command.m_Sender = -2;
    const std::vector<std::string> negative = RunPython(
        "import struct\n"
        "print(struct.pack('<HHH HHH HHHI HHHi HHHi HHHI H HHH H H', 682, 1, 3, 499, 1, 3, 219, 1, 20, 4000000000, 576,"
        " 1, 12, -2, 198, 1, 12, 3, 10952, 1, 20, 6, 4, 65, 1, 3, 4, 4).hex())\n");
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(ToHex(Package(command)), negative[0]);
}

TEST_F(CommandTest, BinaryAndTextFormsReadBackWhole)
{
    CTestCommand command(MARRUN_COMMAND_UNRESTRICTED | MARRUN_COMMAND_ASYNC, -77, 4);
    command.m_Identity = 12;
    command.m_Sender = 2;
    SCommandPackageRead read;
    std::string fileName;
    std::unique_ptr<CMarrunCommandBase> copy(ReadPackage(Package(command), &read, &fileName));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(read.m_Complete);
    EXPECT_FALSE(read.m_HadErrors);
    EXPECT_EQ(fileName, "test");
    EXPECT_EQ(copy->GetType(), CTestCommand::kType);
    EXPECT_EQ(copy->m_Identity, 12u);
    EXPECT_EQ(copy->m_Sender, 2);
    EXPECT_EQ(copy->m_Receiver, 4);
    EXPECT_EQ(copy->m_Attributes, MARRUN_COMMAND_UNRESTRICTED | MARRUN_COMMAND_ASYNC);
    EXPECT_EQ(static_cast<CTestCommand&>(*copy).m_Value, -77);

    const std::string text = TextForm(command);
    EXPECT_NE(text.find("default_state"), std::string::npos) << text;
    std::unique_ptr<CMarrunCommandBase> fromText(ReadText(text));
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->m_Receiver, 4);
    EXPECT_EQ(static_cast<CTestCommand&>(*fromText).m_Value, -77);
}

TEST_F(CommandTest, HeaderValuesReadByTheirOwnRules)
{
    struct SCase
    {
        const char* m_State;
        uint8_t m_Attributes;
        int32_t m_Receiver;
        uint32_t m_Identity;
        int32_t m_Errors;
    };
    const SCase cases[] = {
        {"attribs = 6", 6, 0, 0, 0},
        {"attribs = '6'", 54, 0, 0, 0},
        {"attribs = 262", 6, 0, 0, 0},
        {"attribs = yes", 0, 0, 0, 1},
        {"receiver = 0x10", 0, 16, 0, 0},
        {"receiver = 010", 0, 8, 0, 0},
        {"receiver = -3 identity = 4000000000", 0, -3, 4000000000u, 0},
        {"receiver = many", 0, 0, 0, 1},
        {"debug = { anything = 1 } receiver = 5", 0, 5, 0, 0},
        {"debug = 1 receiver = 5", 0, 5, 0, 0},
        {"colour = 9 receiver = 5", 0, 5, 0, 1},
    };
    for (const SCase& c : cases)
    {
        m_Log.Clear();
        const std::string text = std::string("test = { default_state = { ") + c.m_State + " } object = { size = 1 } }";
        std::unique_ptr<CMarrunCommandBase> command(ReadText(text));
        ASSERT_NE(command, nullptr) << c.m_State;
        EXPECT_EQ(command->m_Attributes, c.m_Attributes) << c.m_State;
        EXPECT_EQ(command->m_Receiver, c.m_Receiver) << c.m_State;
        EXPECT_EQ(command->m_Identity, c.m_Identity) << c.m_State;
        EXPECT_EQ(static_cast<CTestCommand&>(*command).m_Value, 1) << c.m_State;
        EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Error: "), c.m_Errors) << c.m_State << "\n" << m_Log.Dump();
    }
}

TEST_F(CommandTest, TheFactoryFoldsTypesAndRefusesWhatNoKeywordCanBe)
{
    struct SCase
    {
        int32_t m_Type;
        int32_t m_Slot;
    };
    const SCase cases[] = {{0, 0},        {1458, 1458},  {1999, 1999},  {2000, -1},  {9000, -1}, {9999, -1},
                           {10000, 2000}, {12252, 4252}, {13481, 5481}, {13482, -1}, {-1, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(GetCommandFactorySlot(c.m_Type), c.m_Slot) << c.m_Type;

    std::unique_ptr<CMarrunCommandBase> information(CreateCommand(12252));
    ASSERT_NE(information, nullptr);
    EXPECT_EQ(information->GetType(), 12252);
    EXPECT_EQ(information->m_Attributes, MARRUN_COMMAND_ALWAYS_AND_RECORDABLE);

    // "size" is a keyword without a command; 5482 + 8000 would alias a slot if the slot did not name its type.
    EXPECT_EQ(CreateCommand(kTokenSize), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_SYSTEM, "Couldn't find command size"), 1);
    // Ids between the keyword ranges would fold onto the slots of real commands: 2000 onto 10000's.
    EXPECT_EQ(CreateCommand(2000), nullptr);
    EXPECT_EQ(CreateCommand(9000), nullptr);
    EXPECT_FALSE(RegisterCommandCreator(9000, []() -> CMarrunCommandBase* { return nullptr; }));
}

TEST_F(CommandTest, BrokenPackagesGiveNoCommandOrAreMarked)
{
    CTestCommand command(MARRUN_COMMAND_UNRESTRICTED, 5);
    const std::vector<uint8_t> whole = Package(command);

    // Empty, a lone token and an unknown type: no command.
    EXPECT_EQ(ReadPackage({}), nullptr);
    EXPECT_EQ(ReadPackage({whole.begin(), whole.begin() + 2}), nullptr);
    std::vector<uint8_t> unknown = whole;
    unknown[0] = static_cast<uint8_t>(kTokenSize);
    unknown[1] = 0;
    EXPECT_EQ(ReadPackage(unknown), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_MARRUN_SYSTEM, "Couldn't find command size"), 1);

    // Cut anywhere after the opening brace: the command is read as far as it goes and marked incomplete.
    for (size_t length = 6; length < whole.size(); ++length)
    {
        SCommandPackageRead read;
        std::unique_ptr<CMarrunCommandBase> cut(ReadPackage({whole.begin(), whole.begin() + length}, &read));
        ASSERT_NE(cut, nullptr) << length;
        EXPECT_FALSE(read.m_Complete) << length;
    }
    // Bytes after the command are not read.
    std::vector<uint8_t> longer = whole;
    longer.insert(longer.end(), {9, 9, 9});
    SCommandPackageRead read;
    std::unique_ptr<CMarrunCommandBase> withTail(ReadPackage(longer, &read));
    ASSERT_NE(withTail, nullptr);
    EXPECT_TRUE(read.m_Complete);
}

TEST_F(CommandTest, CountersArePerClassAndTheTotalsStay)
{
    CTestOtherCommand command;
    command.ResetCounters();
    const uint32_t totalSent = GetTotalSentCommands();
    EXPECT_EQ(command.IncrementSent(), 0u);
    EXPECT_EQ(command.IncrementSent(), 1u);
    EXPECT_EQ(command.IncrementExecuted(), 0u);
    CTestOtherCommand other;
    EXPECT_EQ(other.GetSentCount(), 2u);
    EXPECT_EQ(other.ResetCounters(), 2u);
    EXPECT_EQ(command.GetSentCount(), 0u);
    EXPECT_EQ(command.GetExecutedCount(), 0u);
    EXPECT_EQ(GetTotalSentCommands(), totalSent + 2);

    std::unique_ptr<CMarrunCommandBase> clone(command.Clone());
    EXPECT_EQ(clone->GetType(), CTestOtherCommand::kType);
}

TEST_F(CommandTest, ServerInformationWritesItsDlcListOnlyWhenItHasOne)
{
    CServerInformationCommand command;
    command.m_Receiver = 3;
    command.m_Sender = 1;
    command.m_Information.m_Type = MARRUN_SERVER_PRIVATE;
    command.m_Information.m_Name = "Rivers";
    command.m_Information.m_Id = "SL:44";
    EXPECT_EQ(TextForm(command).find("dlc_enabled"), std::string::npos);
    command.m_Information.m_EnabledDlc.Add("Iron Age");
    command.m_Information.m_EnabledDlc.Add("Sea Peoples");
    EXPECT_NE(TextForm(command).find("dlc_enabled"), std::string::npos);

    std::unique_ptr<CMarrunCommandBase> copy(ReadPackage(Package(command)));
    ASSERT_NE(copy, nullptr);
    const CMarrunServerInformation& information = static_cast<CServerInformationCommand&>(*copy).m_Information;
    EXPECT_EQ(information.m_Type, MARRUN_SERVER_PRIVATE);
    EXPECT_EQ(information.m_Name, "Rivers");
    EXPECT_EQ(information.m_Id, "SL:44");
    ASSERT_EQ(information.m_EnabledDlc.GetSize(), 2);
    EXPECT_EQ(information.m_EnabledDlc[1], "Sea Peoples");

    // Only the host describes the game.
    EXPECT_TRUE(copy->IsValid(nullptr));
    copy->m_Sender = 2;
    EXPECT_FALSE(copy->IsValid(nullptr));
}

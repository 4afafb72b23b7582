// Commands: every change to the game and every multiplayer step is a command object with a common header, written
// and read in the script format, made again on the receiving side through a factory of type tokens.
#pragma once

#include "parser/persistent.h"

#include <atomic>
#include <cstdint>
#include <string>

class CMemoryFile;
class CMarrunCommandBase;

// Attribute bits of a command.
constexpr uint8_t MARRUN_COMMAND_ASYNC = 1;
constexpr uint8_t MARRUN_COMMAND_ALWAYS_EXECUTE = 2;
constexpr uint8_t MARRUN_COMMAND_RECORDABLE = 4;
// Accepted while the session restricts commands.
constexpr uint8_t MARRUN_COMMAND_UNRESTRICTED = 8;
// Commands with both run whether or not execution is on, and are never recorded.
constexpr uint8_t MARRUN_COMMAND_ALWAYS_AND_RECORDABLE = MARRUN_COMMAND_ALWAYS_EXECUTE | MARRUN_COMMAND_RECORDABLE;

// Machine ids: every machine, the host; clients count from 2.
constexpr int32_t MARRUN_MACHINE_BROADCAST = 0;
constexpr int32_t MARRUN_MACHINE_SERVER = 1;

// Keywords of the command form.
constexpr int32_t MARRUN_TOKEN_OBJECT = 65;
constexpr int32_t MARRUN_TOKEN_RECEIVER = 198;
constexpr int32_t MARRUN_TOKEN_IDENTITY = 219;
constexpr int32_t MARRUN_TOKEN_DEBUG = 248;
constexpr int32_t MARRUN_TOKEN_DEFAULT_STATE = 499;
constexpr int32_t MARRUN_TOKEN_SENDER = 576;
constexpr int32_t MARRUN_TOKEN_ATTRIBS = 10952;

// Factory slots: keyword ids 0-1999 keep their id, ids 10000-13481 fold down by 8000.
constexpr int32_t MARRUN_COMMAND_FACTORY_SIZE = 5482;

class CMarrunCommandBase : public CPersistent
{
public:
    CMarrunCommandBase() = default;
    explicit CMarrunCommandBase(uint8_t attributes) : m_Attributes(attributes) {}
    CMarrunCommandBase(const CMarrunCommandBase&) = default;
    CMarrunCommandBase& operator=(const CMarrunCommandBase&) = default;
    ~CMarrunCommandBase() override;

    // "default_state" with the header, then "object" with the command's own fields.
    void WriteMembers(CWriter& writer) const override;
    bool ReadMember(CReader& reader, int32_t key) override;

    // Asked before execution; a reason may be given back for the player.
    virtual bool IsValid(std::string* reason) const = 0;
    virtual void Execute() = 0;
    virtual CMarrunCommandBase* Clone() const = 0;
    virtual int32_t GetType() const = 0;
    // Returns the sent count before the reset; both class counters become 0.
    virtual uint32_t ResetCounters() = 0;
    virtual uint32_t GetSentCount() const = 0;
    virtual uint32_t IncrementSent() = 0;
    virtual uint32_t GetExecutedCount() const = 0;
    virtual uint32_t IncrementExecuted() = 0;
    virtual void WriteFields(CWriter& writer) const = 0;
    virtual bool ReadField(CReader& reader, int32_t key) = 0;

    bool IsAsync() const { return (m_Attributes & MARRUN_COMMAND_ASYNC) != 0; }
    bool IsAlwaysExecutedAndRecordable() const
    {
        return (m_Attributes & MARRUN_COMMAND_ALWAYS_AND_RECORDABLE) == MARRUN_COMMAND_ALWAYS_AND_RECORDABLE;
    }

    uint8_t m_Attributes = 0;
    int32_t m_Sender = 0;
    int32_t m_Receiver = MARRUN_MACHINE_BROADCAST;
    uint32_t m_Identity = 0;

private:
    bool ReadDefaultStateMember(CReader& reader, int32_t key);
};

// Totals over every command class.
uint32_t GetTotalSentCommands();
uint32_t GetTotalExecutedCommands();
void AddToCommandTotals(uint32_t sent, uint32_t executed);

// Clone, type and counters for a command class; the class passes itself and its type token.
template <typename TCommand, int32_t TType>
class CMarrunCommandHelper : public CMarrunCommandBase
{
public:
    static constexpr int32_t kType = TType;

    using CMarrunCommandBase::CMarrunCommandBase;

    CMarrunCommandBase* Clone() const override { return new TCommand(static_cast<const TCommand&>(*this)); }
    int32_t GetType() const override { return TType; }
    uint32_t ResetCounters() override
    {
        s_Executed.exchange(0);
        return s_Sent.exchange(0);
    }
    uint32_t GetSentCount() const override { return s_Sent.load(); }
    uint32_t IncrementSent() override
    {
        AddToCommandTotals(1, 0);
        return s_Sent.fetch_add(1);
    }
    uint32_t GetExecutedCount() const override { return s_Executed.load(); }
    uint32_t IncrementExecuted() override
    {
        AddToCommandTotals(0, 1);
        return s_Executed.fetch_add(1);
    }

private:
    static inline std::atomic<uint32_t> s_Sent{0};
    static inline std::atomic<uint32_t> s_Executed{0};
};

// The factory -----------------------------------------------------------------------------------------------------

using TMarrunCommandCreator = CMarrunCommandBase* (*)();

// The slot of a type token; -1 for ids no keyword can have.
int32_t GetCommandFactorySlot(int32_t type);
// Fills the type's slot; false (logged) for a type outside the keyword ranges.
bool RegisterCommandCreator(int32_t type, TMarrunCommandCreator creator);
// A default command of the type; null, with "Couldn't find command " and the token's text, when none is registered.
CMarrunCommandBase* CreateCommand(int32_t type);

// Registers the class's default constructor from a static initialiser.
template <typename TCommand>
struct SMarrunCommandRegistrar
{
    SMarrunCommandRegistrar()
    {
        RegisterCommandCreator(TCommand::kType, []() -> CMarrunCommandBase* { return new TCommand(); });
    }
};

// Fields of a command's object ----------------------------------------------------------------------------------------

// The key, the value and, in the text form, a line end.
void WriteCommandInt(CWriter& writer, int32_t key, int32_t value);
void WriteCommandUnsigned(CWriter& writer, int32_t key, uint32_t value);
void WriteCommandBool(CWriter& writer, int32_t key, bool value);
void WriteCommandString(CWriter& writer, int32_t key, const std::string& value);
// The key and the record as a block.
void WriteCommandRecord(CWriter& writer, int32_t key, const CPersistent& record);
// A record field's block; a value that is not a block is malformed.
bool ReadCommandRecord(CReader& reader, CPersistent& record);

// Packages --------------------------------------------------------------------------------------------------------

// The command as one package: its type token, "=" and its object, in the binary form.
void WriteCommandPackage(CWriter& writer, const CMarrunCommandBase& command);

// How a package was read.
struct SCommandPackageRead
{
    // The object ended with its closing brace.
    bool m_Complete = false;
    // The reader recorded errors (unexpected keys, malformed values).
    bool m_HadErrors = false;
};
// One command from the start of the file; null for an empty or broken package or an unknown type. The file's name
// becomes the type token's text, so that read errors name the command.
CMarrunCommandBase* ReadCommandPackage(CMemoryFile& file, SCommandPackageRead* read = nullptr);

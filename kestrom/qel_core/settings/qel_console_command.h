// The process-wide console-command registry: commands are registered by name, found by name or alias without
// regard to letter case, listed, completed and executed; a line naming no command may name a console variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The answer of every console command and console variable.
struct SConsoleCommandResult
{
    bool m_Success = false;  // true when the command did what was asked
    std::string m_Message;   // may hold several lines
};

constexpr int32_t CONSOLE_COMMAND_MAX_ALIASES = 3;
constexpr int32_t CONSOLE_COMMAND_MAX_USAGES = 10;

// Fills the result and returns it; the arguments are the words after the command word.
using TConsoleCommandHandler = SConsoleCommandResult* (*)(SConsoleCommandResult& result,
                                                          const std::vector<std::string>& arguments, void* userData);
// Appends every value that could stand as the next argument after the text before it.
using TConsoleArgumentCompleter = void (*)(const std::string& textBefore, std::vector<std::string>& candidates,
                                           void* userData);
// The handler of a command defined by a definition record.
using TSimpleConsoleCommandHandler = SConsoleCommandResult* (*)(SConsoleCommandResult& result,
                                                                const std::vector<std::string>& arguments);

// A registry entry, copied by value. The texts are static and outlive the registry.
struct SConsoleCommand
{
    bool m_Released = false;  // runs while the registry is restricted
    const char* m_Name = nullptr;
    int32_t m_AliasCount = 0;
    const char* m_Aliases[CONSOLE_COMMAND_MAX_ALIASES] = {};
    const char* m_Help = nullptr;
    TConsoleCommandHandler m_Handler = nullptr;
    TConsoleArgumentCompleter m_Completer = nullptr;
    void* m_UserData = nullptr;
    int32_t m_ArgumentCount = 0;                            // for the console window; the dispatcher never checks it
    const char* m_Usages[CONSOLE_COMMAND_MAX_USAGES] = {};  // ends at the first null
};

// The simpler form in which modules and the game's table define commands.
struct SConsoleCommandDefinition
{
    bool m_Released;
    const char* m_Name;
    int32_t m_AliasCount;
    const char* m_Aliases[CONSOLE_COMMAND_MAX_ALIASES];
    const char* m_Help;
    TSimpleConsoleCommandHandler m_Handler;
    int32_t m_ArgumentCount;
    const char* m_Usages[CONSOLE_COMMAND_MAX_USAGES];
};

class CConsoleCommandRegistry
{
public:
    CConsoleCommandRegistry() = default;
    CConsoleCommandRegistry(const CConsoleCommandRegistry&) = delete;
    CConsoleCommandRegistry& operator=(const CConsoleCommandRegistry&) = delete;

    // The process-wide registry, or null before the first registration.
    static CConsoleCommandRegistry* GetGlobal();
    // Creates the process-wide registry when there is none yet (it is never destroyed) and returns it.
    static CConsoleCommandRegistry& CreateGlobal();

    // Adds the entry, or replaces the command of the same name (letter case ignored) in place.
    void RegisterCommand(const SConsoleCommand& entry);
    void RegisterSimpleCommand(const SConsoleCommandDefinition& definition);
    // Registers the first count definitions; a count of 0 or less does nothing.
    void RegisterCommandTable(int32_t count, const SConsoleCommandDefinition* definitions);

    // The first command in registration order whose name or alias equals the word without regard to case.
    const SConsoleCommand* FindCommand(const std::string& word) const;

    // words: the command word first. A refusal answers with success false and one of the registry's messages.
    SConsoleCommandResult& Execute(SConsoleCommandResult& result, const std::vector<std::string>& words) const;

    std::string GetHelp(const std::string& word) const;
    std::string GetUsage(const std::string& word) const;
    // Usage lines of the visible commands and names of the console variables, lower-cased, sorted, one a line.
    std::string ListAll() const;
    std::string Search(const std::string& query) const;
    // Appends completions of a partly typed console line.
    void Complete(const std::string& input, std::vector<std::string>& candidates) const;

    // -1 when no group has that exact name.
    int32_t FindGroupIndex(const std::string& name) const;
    // The command text of the first extra item with that exact key, or a shared empty text.
    const std::string& FindItemCommandText(const std::string& key) const;

    bool IsRestricted() const { return m_Restricted; }
    void SetRestricted(bool restricted) { m_Restricted = restricted; }
    bool IsMultiplayerOrIronmanLocked() const { return m_MultiplayerOrIronmanLock; }
    void SetMultiplayerOrIronmanLock(bool locked) { m_MultiplayerOrIronmanLock = locked; }

    const std::vector<SConsoleCommand>& GetCommands() const { return m_Commands; }
    const std::vector<int32_t>& GetCommandGroups() const { return m_CommandGroups; }
    const std::vector<int32_t>& GetTweakableGroups() const { return m_TweakableGroups; }
    const std::vector<std::string>& GetGroupNames() const { return m_GroupNames; }

private:
    bool IsVisible(const SConsoleCommand& command) const { return command.m_Released || !m_Restricted; }

    std::vector<SConsoleCommand> m_Commands;
    std::vector<int32_t> m_CommandGroups;  // parallel to the commands; -1 is no group
    std::vector<int32_t> m_TweakableGroups;
    std::vector<std::string> m_GroupNames;
    std::vector<std::string> m_ExtraItemKeys;
    std::vector<std::string> m_ExtraItemCommandTexts;
    std::vector<int32_t> m_ExtraItemGroups;
    bool m_Restricted = false;
    bool m_MultiplayerOrIronmanLock = false;
};

// The command's name, "(aliases)" when it has any, then " [usage]" per usage text.
std::string FormatConsoleCommandUsage(const SConsoleCommand& entry);

// The handler of every command registered from a definition; the user data is the definition's handler.
SConsoleCommandResult* CallSimpleConsoleCommand(SConsoleCommandResult& result,
                                                const std::vector<std::string>& arguments, void* userData);

template <typename TSignature>
class CQelCallbackList;

// Called when the engine console goes away, so that what its commands made does not outlive it.
CQelCallbackList<void()>& GetConsoleTeardownCallbacks();
// Calls every teardown callback; the entries stay, keyed by their owners, who replace them when registering again.
void RunConsoleTeardownCallbacks();

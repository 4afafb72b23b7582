#include "settings/qel_console_command.h"

#include "containers/qel_callback_list.h"
#include "settings/qel_tweakable.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr const char* kMessageConsoleLocked = "Console not available in multiplayer or ironman mode.";
constexpr const char* kMessageDeveloperOnly = "Command available only for developers.";
constexpr const char* kMessageCommandLocked = "Command not available in multiplayer or ironman mode.";
constexpr const char* kMessageMissingAction = "Console Error - command has missing action.";
constexpr const char* kMessageUnknownCommand = "Unknown command";

CConsoleCommandRegistry* s_GlobalRegistry = nullptr;

const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

bool EqualsIgnoringCase(const char* left, const std::string& right)
{
    const char* text = TextOrEmpty(left);
    size_t index = 0;
    for (; text[index] != '\0'; ++index)
    {
        if (index >= right.size() || std::tolower(static_cast<unsigned char>(text[index])) !=
                                         std::tolower(static_cast<unsigned char>(right[index])))
            return false;
    }
    return index == right.size();
}

std::string ToLowerCopy(const std::string& text)
{
    std::string lower(text);
    ToLowerInPlace(lower);
    return lower;
}

int32_t GetUsedAliasCount(const SConsoleCommand& command)
{
    // The count is trusted only as far as the alias slots go.
    return std::clamp(command.m_AliasCount, 0, CONSOLE_COMMAND_MAX_ALIASES);
}

bool StartsWithAndIsAtLeastAsLong(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string joined;
    for (const std::string& line : lines)
    {
        joined += line;
        joined += '\n';
    }
    return joined;
}
}  // namespace

CConsoleCommandRegistry* CConsoleCommandRegistry::GetGlobal()
{
    return s_GlobalRegistry;
}

CConsoleCommandRegistry& CConsoleCommandRegistry::CreateGlobal()
{
    if (!s_GlobalRegistry)
        s_GlobalRegistry = new CConsoleCommandRegistry;
    return *s_GlobalRegistry;
}

void CConsoleCommandRegistry::RegisterCommand(const SConsoleCommand& entry)
{
    const std::string name = TextOrEmpty(entry.m_Name);
    for (SConsoleCommand& command : m_Commands)
    {
        if (EqualsIgnoringCase(command.m_Name, name))
        {
            command = entry;
            return;
        }
    }
    m_Commands.push_back(entry);
    m_CommandGroups.push_back(-1);
}

void CConsoleCommandRegistry::RegisterSimpleCommand(const SConsoleCommandDefinition& definition)
{
    SConsoleCommand entry;
    entry.m_Released = definition.m_Released;
    entry.m_Name = definition.m_Name;
    entry.m_AliasCount = definition.m_AliasCount;
    std::copy(std::begin(definition.m_Aliases), std::end(definition.m_Aliases), entry.m_Aliases);
    entry.m_Help = definition.m_Help;
    entry.m_Handler = &CallSimpleConsoleCommand;
    entry.m_Completer = nullptr;
    entry.m_UserData = reinterpret_cast<void*>(definition.m_Handler);
    entry.m_ArgumentCount = definition.m_ArgumentCount;
    std::copy(std::begin(definition.m_Usages), std::end(definition.m_Usages), entry.m_Usages);
    RegisterCommand(entry);
}

void CConsoleCommandRegistry::RegisterCommandTable(int32_t count, const SConsoleCommandDefinition* definitions)
{
    if (!definitions)
        return;
    for (int32_t index = 0; index < count; ++index)
        RegisterSimpleCommand(definitions[index]);
}

const SConsoleCommand* CConsoleCommandRegistry::FindCommand(const std::string& word) const
{
    for (const SConsoleCommand& command : m_Commands)
    {
        if (EqualsIgnoringCase(command.m_Name, word))
            return &command;
        const int32_t aliasCount = GetUsedAliasCount(command);
        for (int32_t alias = 0; alias < aliasCount; ++alias)
        {
            if (EqualsIgnoringCase(command.m_Aliases[alias], word))
                return &command;
        }
    }
    return nullptr;
}

SConsoleCommandResult& CConsoleCommandRegistry::Execute(SConsoleCommandResult& result,
                                                        const std::vector<std::string>& words) const
{
    if (m_Restricted && m_MultiplayerOrIronmanLock)
    {
        result.m_Success = false;
        result.m_Message = kMessageConsoleLocked;
        return result;
    }
    // The console always passes the command word; an empty list names nothing.
    if (words.empty())
    {
        result.m_Success = false;
        result.m_Message = kMessageUnknownCommand;
        return result;
    }

    const std::vector<std::string> arguments(words.begin() + 1, words.end());
    if (const SConsoleCommand* command = FindCommand(words[0]))
    {
        if (!command->m_Released && m_Restricted)
        {
            result.m_Success = false;
            result.m_Message = kMessageDeveloperOnly;
        }
        else if (m_MultiplayerOrIronmanLock)
        {
            result.m_Success = false;
            result.m_Message = kMessageCommandLocked;
        }
        else if (!command->m_Handler)
        {
            result.m_Success = false;
            result.m_Message = kMessageMissingAction;
        }
        else
        {
            SConsoleCommandResult fresh;
            const SConsoleCommandResult* answer = command->m_Handler(fresh, arguments, command->m_UserData);
            if (!answer)
                answer = &fresh;
            result.m_Success = answer->m_Success;
            result.m_Message = answer->m_Message;
        }
        return result;
    }

    if (!m_Restricted)
    {
        if (CTweakable* variable = FindTweakable(words[0]))
        {
            variable->OnConsoleCommand(result, arguments);
            return result;
        }
    }
    result.m_Success = false;
    result.m_Message = kMessageUnknownCommand;
    return result;
}

std::string CConsoleCommandRegistry::GetHelp(const std::string& word) const
{
    if (const SConsoleCommand* command = FindCommand(word))
        return FormatConsoleCommandUsage(*command) + "\n - " + TextOrEmpty(command->m_Help);
    return Search(word);
}

std::string CConsoleCommandRegistry::GetUsage(const std::string& word) const
{
    if (const SConsoleCommand* command = FindCommand(word))
        return FormatConsoleCommandUsage(*command);
    return kMessageUnknownCommand;
}

std::string CConsoleCommandRegistry::ListAll() const
{
    std::vector<std::string> lines;
    for (const SConsoleCommand& command : m_Commands)
    {
        if (IsVisible(command))
            lines.push_back(ToLowerCopy(FormatConsoleCommandUsage(command)));
    }
    // Console variables are listed even while the registry is restricted.
    for (const CTweakable* variable : GetTweakableList())
        lines.push_back(ToLowerCopy(variable->GetName()));
    std::sort(lines.begin(), lines.end());
    return JoinLines(lines);
}

std::string CConsoleCommandRegistry::Search(const std::string& query) const
{
    const std::string lowerQuery = ToLowerCopy(query);
    std::vector<std::string> lines;
    for (const SConsoleCommand& command : m_Commands)
    {
        if (IsVisible(command) && ToLowerCopy(TextOrEmpty(command.m_Name)).find(lowerQuery) != std::string::npos)
            lines.push_back(ToLowerCopy(FormatConsoleCommandUsage(command)));
    }
    for (const CTweakable* variable : GetTweakableList())
    {
        std::string lowerName = ToLowerCopy(variable->GetName());
        if (lowerName.find(lowerQuery) != std::string::npos)
            lines.push_back(std::move(lowerName));
    }
    std::stable_sort(lines.begin(), lines.end());
    return JoinLines(lines);
}

void CConsoleCommandRegistry::Complete(const std::string& input, std::vector<std::string>& candidates) const
{
    const std::string lowerInput = ToLowerCopy(input);
    const size_t space = lowerInput.find(' ');
    if (space == std::string::npos)
    {
        for (const SConsoleCommand& command : m_Commands)
        {
            if (!IsVisible(command))
                continue;
            if (StartsWithAndIsAtLeastAsLong(TrimWhitespace(ToLowerCopy(TextOrEmpty(command.m_Name))), lowerInput))
                candidates.push_back(TextOrEmpty(command.m_Name));
        }
        if (!m_Restricted)
        {
            for (const CTweakable* variable : GetTweakableList())
            {
                if (StartsWithAndIsAtLeastAsLong(TrimWhitespace(ToLowerCopy(variable->GetName())), lowerInput))
                    candidates.push_back(variable->GetName());
            }
        }
        return;
    }

    const SConsoleCommand* command = FindCommand(lowerInput.substr(0, space));
    if (!command || !command->m_Completer)
        return;
    const std::string rest = lowerInput.substr(space + 1);
    const size_t lastSpace = rest.rfind(' ');
    std::string textBefore;
    std::string partial;
    if (lastSpace != std::string::npos)
    {
        textBefore = rest.substr(0, lastSpace);
        partial = TrimWhitespace(rest.substr(lastSpace));
    }
    else
    {
        partial = rest;
    }

    std::vector<std::string> offered;
    command->m_Completer(textBefore, offered, command->m_UserData);
    for (const std::string& candidate : offered)
    {
        if (StartsWithAndIsAtLeastAsLong(TrimWhitespace(ToLowerCopy(candidate)), partial))
            candidates.push_back(candidate);
    }
}

int32_t CConsoleCommandRegistry::FindGroupIndex(const std::string& name) const
{
    for (size_t index = 0; index < m_GroupNames.size(); ++index)
    {
        if (m_GroupNames[index] == name)
            return static_cast<int32_t>(index);
    }
    return -1;
}

const std::string& CConsoleCommandRegistry::FindItemCommandText(const std::string& key) const
{
    static const std::string s_Empty;
    for (size_t index = 0; index < m_ExtraItemKeys.size() && index < m_ExtraItemCommandTexts.size(); ++index)
    {
        if (m_ExtraItemKeys[index] == key)
            return m_ExtraItemCommandTexts[index];
    }
    return s_Empty;
}

std::string FormatConsoleCommandUsage(const SConsoleCommand& entry)
{
    std::string usage = TextOrEmpty(entry.m_Name);
    const int32_t aliasCount = GetUsedAliasCount(entry);
    if (aliasCount > 0)
    {
        usage += '(';
        for (int32_t alias = 0; alias < aliasCount; ++alias)
        {
            if (alias > 0)
                usage += ',';
            usage += TextOrEmpty(entry.m_Aliases[alias]);
        }
        usage += ')';
    }
    for (const char* text : entry.m_Usages)
    {
        if (!text)
            break;
        usage += " [";
        usage += text;
        usage += ']';
    }
    return usage;
}

SConsoleCommandResult* CallSimpleConsoleCommand(SConsoleCommandResult& result,
                                                const std::vector<std::string>& arguments, void* userData)
{
    const TSimpleConsoleCommandHandler handler = reinterpret_cast<TSimpleConsoleCommandHandler>(userData);
    // A definition without a handler answers like an entry without one instead of calling null.
    if (!handler)
    {
        result.m_Success = false;
        result.m_Message = kMessageMissingAction;
        return &result;
    }
    SConsoleCommandResult fresh;
    SConsoleCommandResult* answer = handler(fresh, arguments);
    if (!answer)
        answer = &fresh;
    result.m_Success = answer->m_Success;
    result.m_Message = std::move(answer->m_Message);
    return &result;
}

CQelCallbackList<void()>& GetConsoleTeardownCallbacks()
{
    static CQelCallbackList<void()> s_Callbacks;
    return s_Callbacks;
}

void RunConsoleTeardownCallbacks()
{
    GetConsoleTeardownCallbacks().InvokeAll();
}

#include "script_documentation.h"

#include "event_target.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "on_action.h"
#include "script_registrations.h"
#include "script_scope.h"
#include "script_system_setup.h"
#include "settings/qel_console_command.h"
#include "trigger_registry.h"

#include <vector>

const char* const kScriptDocumentationFiles[kScriptDocumentationFileCount] = {
    "logs/triggers.log",     "logs/effects.log",   "logs/event_targets.log",
    "logs/event_scopes.log", "logs/modifiers.log", "logs/on_actions.log",
};

namespace
{
constexpr const char* kLogFolder = "logs/";

SConsoleCommandResult* Fail(SConsoleCommandResult& result, const std::string& message)
{
    result.m_Success = false;
    result.m_Message = message;
    return &result;
}

SConsoleCommandResult* RunScriptDocumentation(SConsoleCommandResult& result, const std::vector<std::string>& arguments,
                                              void*)
{
    if (!arguments.empty())
        return Fail(result, "Invalid arguement count");
    // Like every command that writes files: not while a multiplayer or ironman game runs.
    const CConsoleCommandRegistry* console = CConsoleCommandRegistry::GetGlobal();
    if (console && console->IsMultiplayerOrIronmanLocked())
        return Fail(result, "Command not available in multiplayer or ironman mode.");
    if (!GetScriptSystemSetup().m_GetModifierDocumentation)
        return Fail(result, "Project does not have modifier documentation function pointer set");

    const CMarrunOnActionDatabase* onActions = GetOnActionDatabase();
    const std::string texts[kScriptDocumentationFileCount] = {
        FindTriggerRegistry() ? GetTriggerRegistry().WriteDocumentation() : std::string(),
        GetEffectRegistry().WriteEffectDocumentation(),
        WriteEventTargetDocumentation(),
        WriteEventScopeDocumentation(),
        GetModifierDocumentation(),
        onActions ? onActions->WriteDocumentation() : std::string(),
    };
    // A file that cannot be written is left out; the others are written all the same.
    std::string failed;
    for (int32_t index = 0; index < kScriptDocumentationFileCount; ++index)
    {
        if (WriteScriptDocumentationFile(kScriptDocumentationFiles[index], texts[index]))
            continue;
        failed += failed.empty() ? "" : ", ";
        failed += kScriptDocumentationFiles[index];
    }
    if (!failed.empty())
        return Fail(result, "Could not write: " + failed);
    result.m_Success = true;
    result.m_Message = std::string("Logs created in directory: ") + kLogFolder;
    return &result;
}
}  // namespace

bool WriteScriptDocumentationFile(const char* path, const std::string& text)
{
    try
    {
        CArchiveFile file(path, FILE_MODE_RAW, VFS_MODE_WRITE);
        file.Write(text.data(), text.size());
        if (file.Flush())
            return true;
        QEL_LOG_ERROR("Could not write %s", path);
        return false;
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("Could not write %s: %s", path, exception.GetDescription().c_str());
        return false;
    }
}

std::string WriteEventTargetDocumentation()
{
    std::string text = GetLinkRegistry().GetDocumentation();
    text += "\n\n--------------------\n\n";
    text += "Event Targets Saved from Code:\n\n";
    for (const uint16_t name : GetCodeSavedScopeNames())
    {
        text += GetScriptNameText(name);
        text += "\n";
    }
    return text;
}

std::string WriteEventScopeDocumentation()
{
    std::string text = "Event Scope Types:\n";
    const int32_t count = GetScriptSystemSetup().m_ScopeTypeCount;
    for (int32_t type = 0; type < count; ++type)
    {
        text += GetScopeTypeName(static_cast<uint16_t>(type));
        text += "\n";
    }
    return text;
}

void RegisterScriptDocumentationCommand()
{
    SConsoleCommand command;
    command.m_Released = false;
    command.m_Name = "script_docs";
    command.m_AliasCount = 1;
    command.m_Aliases[0] = "script_documentation";
    command.m_Help = "Prints script documentation";
    command.m_Handler = &RunScriptDocumentation;
    command.m_ArgumentCount = 0;
    CConsoleCommandRegistry::CreateGlobal().RegisterCommand(command);
}

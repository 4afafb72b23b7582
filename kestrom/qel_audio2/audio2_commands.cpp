// The audio console commands; registered at program start whatever the back end, and usable outside developer
// mode.
#include "audio2_fmod.h"
#include "settings/qel_console_command.h"

#include <cstdio>
#include <cstdlib>

namespace
{
SConsoleCommandResult* Answer(SConsoleCommandResult& result, bool success, std::string message)
{
    result.m_Success = success;
    result.m_Message = std::move(message);
    return &result;
}

SConsoleCommandResult* ListEvents(SConsoleCommandResult& result, const std::vector<std::string>&, void*)
{
    std::string message;
    if (CQelAudio2* audio = GetAudio2Instance())
    {
        CQelArray<std::string> names;
        audio->GetEventNames(names);
        for (const std::string& name : names)
            message += name + "\n";
    }
    return Answer(result, true, message);
}

SConsoleCommandResult* PlayEvent(SConsoleCommandResult& result, const std::vector<std::string>& arguments, void*)
{
    if (arguments.size() != 1)
        return Answer(result, false, "Event argument is required.");
    CQelAudio2* audio = GetAudio2Instance();
    CQelAudio2EventInfo* info = audio ? audio->GetEventInfo(arguments[0].c_str(), true) : nullptr;
    if (!info)
        return Answer(result, false, "Couldn't play '" + arguments[0] + "'");
    PlayOneShot(info);
    return Answer(result, true, std::string());
}

void CompleteEvent(const std::string&, std::vector<std::string>& candidates, void*)
{
    CQelAudio2* audio = GetAudio2Instance();
    if (!audio)
        return;
    CQelArray<std::string> names;
    audio->GetEventNames(names);
    for (const std::string& name : names)
        candidates.push_back(name);
}

SConsoleCommandResult* SetParameter(SConsoleCommandResult& result, const std::vector<std::string>& arguments, void*)
{
    if (arguments.size() != 2)
        return Answer(result, false, "Parameter name and value is required.");
    CQelAudio2* audio = GetAudio2Instance();
    if (!audio)
        return Answer(result, false, std::string());
    audio->SetGlobalParameter(arguments[0].c_str(), static_cast<float>(std::strtod(arguments[1].c_str(), nullptr)));
    return Answer(result, true, std::string());
}

SConsoleCommandResult* CpuInfo(SConsoleCommandResult& result, const std::vector<std::string>&, void*)
{
    auto* context = dynamic_cast<NAudio2Fmod::SContext*>(GetAudio2Instance());
    float dsp = 0, stream = 0, geometry = 0, update = 0, total = 0;
    if (!context || !context->m_CoreSystem ||
        context->m_CoreSystem->GetCpuUsage(&dsp, &stream, &geometry, &update, &total) != NFmodStandIn::RESULT_OK)
        return Answer(result, false, "Fmod failed");
    char text[256];
    std::snprintf(text, sizeof(text), "FMOD Cpu Usage: %.1f \ndsp: %.1f\nstream: %.1f\ngeometry: %.1f\nupdate: %.1f\n",
                  total, dsp, stream, geometry, update);
    return Answer(result, true, text);
}

SConsoleCommand MakeCommand(const char* name, const char* help, TConsoleCommandHandler handler,
                            std::initializer_list<const char*> usages)
{
    SConsoleCommand command;
    command.m_Released = true;
    command.m_Name = name;
    command.m_Help = help;
    command.m_Handler = handler;
    for (const char* usage : usages)
        command.m_Usages[command.m_ArgumentCount++] = usage;
    return command;
}

const bool s_Registered = [] {
    CConsoleCommandRegistry& registry = CConsoleCommandRegistry::CreateGlobal();
    registry.RegisterCommand(MakeCommand("audio.list_events", "List audio event", &ListEvents, {}));
    SConsoleCommand play = MakeCommand("audio.play_event", "Play audio event", &PlayEvent, {"Audio event"});
    play.m_Completer = &CompleteEvent;
    registry.RegisterCommand(play);
    registry.RegisterCommand(
        MakeCommand("audio.set_parameter", "Set global audio parameter", &SetParameter, {"Name", "Value"}));
    registry.RegisterCommand(MakeCommand("audio.cpu_info", "Shows current cpu usage", &CpuInfo, {}));
    return true;
}();
}  // namespace

#include "qel_engine_settings.h"

#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "platform_process.h"
#include "qel_events.h"
#include "settings/qel_settings.h"
#include "system/qel_system_utils.h"

namespace
{
const char* const SYSTEM_CATEGORY = "System";

template <typename TSetting>
CQelPtr<TSetting> Register(TSetting* setting)
{
    CQelPtr<TSetting> reference(setting);
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{SYSTEM_CATEGORY, CQelPtr<CQelSetting>(reference), 0});
    return reference;
}

CQelValueSetting<float>* MakeSpeedSetting(const char* name, const char* localisationKey)
{
    return new CQelValueSetting<float>(name, localisationKey, 50.0f, 1.0f, 1.0f, 200.0f, false);
}

CQelEnumValueSetting<int32_t>* MakeInputTypeSetting()
{
    CQelEnumValueSetting<int32_t>* setting =
        new CQelEnumValueSetting<int32_t>("input_type", "SETTING_INPUT_DEVICE", false);
    const SQelEnumOption<int32_t> options[] = {
        {"MOUSE_AND_KEYBOARD", QEL_INPUT_MODE_MOUSE_AND_KEYBOARD, "MOUSE_AND_KEYBOARD"},
        {"GAMEPAD", QEL_INPUT_MODE_GAMEPAD, "GAMEPAD"},
    };
    setting->SetOptions(0, options, 2);
    return setting;
}

// Splits at blanks outside double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitArguments(const std::string& text)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (char character : text)
    {
        if (character == '"')
        {
            inQuotes = !inQuotes;
            hasArgument = true;
        }
        else if (!inQuotes && (character == ' ' || character == '\t'))
        {
            if (hasArgument)
                arguments.push_back(current);
            current.clear();
            hasArgument = false;
        }
        else
        {
            current += character;
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments.push_back(current);
    return arguments;
}

bool StartArguments(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return PlatformStartProcess(argv.data(), false, nullptr);
}
}  // namespace

CQelPtr<CQelBoolSetting> g_MousePanningSetting =
    Register(new CQelBoolSetting("mouse_panning", "SETTING_MOUSE_PANNING", true, false));
CQelPtr<CQelValueSetting<float>> g_ScrollSpeedSetting =
    Register(MakeSpeedSetting("scroll_speed", "SETTING_SCROLL_SPEED"));
CQelPtr<CQelValueSetting<float>> g_CameraRotationSpeedSetting =
    Register(MakeSpeedSetting("camera_rotation_speed", "SETTING_CAMERA_ROTATION_SPEED"));
CQelPtr<CQelValueSetting<float>> g_ZoomSpeedSetting = Register(MakeSpeedSetting("zoom_speed", "SETTING_ZOOM_SPEED"));
CQelPtr<CQelEnumValueSetting<int32_t>> g_InputTypeSetting = Register(MakeInputTypeSetting());
CQelPtr<CQelStringSetting> g_EditorSetting =
    Register(new CQelStringSetting("editor", "SETTING_EDITOR", std::string(), false));
CQelPtr<CQelStringSetting> g_EditorPostfixSetting =
    Register(new CQelStringSetting("editor_postfix", "SETTING_EDITOR_POSTFIX", std::string(), false));
CQelPtr<CQelStringSetting> g_EditorOpenFileFormatSetting =
    Register(new CQelStringSetting("editor_open_file_format", "SETTING_EDITOR_OPEN_FILE_FORMAT", std::string(), false));
CQelPtr<CQelBoolSetting> g_GracefulExitSetting =
    Register(new CQelBoolSetting("graceful_exit", "SETTING_GRACEFUL_EXIT", true, false));

void ApplyEditorSettingsToLogger(CLogger& logger)
{
    const std::string& editor = g_EditorSetting->GetValue();
    if (!editor.empty())
    {
        logger.SetEditor(editor.c_str());
        const std::string& postfix = g_EditorPostfixSetting->GetValue();
        if (!postfix.empty())
            logger.SetEditorPostfix(postfix.c_str());
    }
    const std::string& format = g_EditorOpenFileFormatSetting->GetValue();
    if (!format.empty())
        logger.SetEditorOpenFileFormat(format.c_str());
}

void ApplyInputTypeSetting()
{
    SetQelInputMode(g_InputTypeSetting->GetValue());
}

bool BuildEditorCommand(const std::string& editor, const std::string* postfix, const std::string* openFileFormat,
                        const std::string& fullPath, int32_t line, std::vector<std::string>& argv)
{
    argv.clear();
    if (openFileFormat && !openFileFormat->empty())
    {
        const std::string lineText = std::to_string(line < 0 ? 1 : line);
        for (std::string argument : SplitArguments(*openFileFormat))
        {
            // The line and column first: a path may itself hold the other placeholders' texts.
            ReplaceAll(argument, "{LINE}", lineText);
            ReplaceAll(argument, "{COLUMN}", "1");
            ReplaceAll(argument, "{FILE}", fullPath);
            argv.push_back(argument);
        }
        return !argv.empty();
    }
    if (editor.empty())
        return false;
    argv.push_back(editor);
    argv.push_back(fullPath);
    if (postfix && line >= 0)
    {
        const size_t dollar = postfix->find('$');
        if (dollar != std::string::npos)
        {
            std::string text = *postfix;
            text.replace(dollar, 1, std::to_string(line));
            for (const std::string& argument : SplitArguments(text))
                argv.push_back(argument);
        }
    }
    return true;
}

bool OpenFileInEditor(const char* path, int32_t line)
{
    if (!path || path[0] == '\0' || !VfsExists(path))
    {
        QEL_LOG_ERROR("Cannot open '%s' in the editor: the file is not found", path ? path : "");
        return false;
    }
    const std::string fullPath = JoinPath(VfsGetRealDir(path), path);
    const CLogger* logger = GetGlobalLogger();
    std::vector<std::string> argv;
    if (!BuildEditorCommand(logger->GetEditor(), logger->GetEditorPostfix(), logger->GetEditorOpenFileFormat(),
                            fullPath, line, argv))
    {
        QEL_LOG_ERROR("Cannot open '%s' in the editor: no editor program is set", fullPath.c_str());
        return false;
    }
    if (!StartArguments(argv))
    {
        QEL_LOG_ERROR("Could not start the editor '%s' for '%s'", argv[0].c_str(), fullPath.c_str());
        return false;
    }
    return true;
}

// The engine's own user settings of the category "System": camera and input preferences, the external text editor
// that opens script files from log lines, and the exit behaviour. They exist from static initialisation on and
// join the settings manager when it is made.
#pragma once

#include "containers/qel_refcount.h"

#include <cstdint>
#include <string>
#include <vector>

class CLogger;
class CQelBoolSetting;
class CQelStringSetting;
template <typename T>
class CQelValueSetting;
template <typename T>
class CQelEnumValueSetting;

// Valid from static initialisation to process exit.
extern CQelPtr<CQelBoolSetting> g_MousePanningSetting;
extern CQelPtr<CQelValueSetting<float>> g_ScrollSpeedSetting;
extern CQelPtr<CQelValueSetting<float>> g_CameraRotationSpeedSetting;
extern CQelPtr<CQelValueSetting<float>> g_ZoomSpeedSetting;
// Values are the engine's input modes: 0 mouse and keyboard, 1 gamepad.
extern CQelPtr<CQelEnumValueSetting<int32_t>> g_InputTypeSetting;
extern CQelPtr<CQelStringSetting> g_EditorSetting;
extern CQelPtr<CQelStringSetting> g_EditorPostfixSetting;
extern CQelPtr<CQelStringSetting> g_EditorOpenFileFormatSetting;
extern CQelPtr<CQelBoolSetting> g_GracefulExitSetting;

// Hands the editor settings to the logger: the editor when it is set, and only then its postfix when that is set;
// the open-file format on its own when it is set.
void ApplyEditorSettingsToLogger(CLogger& logger);

// Copies the selected input type into the input mode the event pump reads.
void ApplyInputTypeSetting();

// The argument vector that opens the file (full path on disk) at the line (negative: unknown). With an open-file
// format: the format split into arguments at blanks outside double quotes (the quotes removed), then in each
// argument every "{FILE}" becomes the path, "{LINE}" the line (1 when unknown) and "{COLUMN}" 1. Otherwise the
// editor and the path; with a known line and a postfix holding "$", the postfix follows with its first "$" made the
// line, split into arguments like the format. False, with nothing in argv, when no program is named.
bool BuildEditorCommand(const std::string& editor, const std::string* postfix, const std::string* openFileFormat,
                        const std::string& fullPath, int32_t line, std::vector<std::string>& argv);

// Starts the logger's editor on a file of the virtual file system, without a shell; false (logged) when the file
// is not found or the editor could not be started.
bool OpenFileInEditor(const char* path, int32_t line);

// Log files of the user folder, and opening a file of the game in the developer's external editor.
#pragma once

#include "log/qel_log.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScopedVfsFile;

// Flags of a file logger.
constexpr int32_t FILE_LOGGER_FLUSH_EACH_LINE = 1;
constexpr int32_t FILE_LOGGER_TIME_PREFIX = 2;
constexpr int32_t FILE_LOGGER_LOCATION_PREFIX = 4;

// Writes the lines it is given into one log file with Windows line ends and optional "[hh:mm:ss]" and
// "[file:line]" prefixes. Any thread may log at the same time; only the write itself is serialised.
class CFileLogger : public CLogger
{
public:
    // Takes the file, opened for writing by the caller; a file that failed to open makes a logger that writes nothing.
    CFileLogger(std::unique_ptr<ScopedVfsFile> file, int32_t flags);
    ~CFileLogger() override;

    void Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text) override;
    void Flush() override;
    int GetKind() override;

private:
    std::unique_ptr<ScopedVfsFile> m_File;
    int32_t m_Flags;
    std::atomic<uint32_t> m_Lock;
};

// The command that opens quotedPath at line with the logger's editor settings: the open-file format with
// {FILE}, {LINE} (1 for -1) and {COLUMN} (1) filled in, else the quoted editor, a blank and the quoted path,
// followed by the postfix with its '$' replaced by the line.
void BuildEditorCommand(const CLogger& logger, std::string& out, const std::string& quotedPath, int32_t line);

// Splits an editor command into its arguments: blanks separate them, double quotes group and are removed.
// No other character has a meaning; nothing is expanded.
std::vector<std::string> SplitCommandArguments(const std::string& command);

// Opens a file of the virtual file system in the external editor of the global logger, at the line. The editor
// runs on its own; whether it started is not reported.
void OpenFileInEditor(const std::string& virtualPath, int32_t line);

#include "log/qel_file_logger.h"

#include "containers/qel_spin_lock.h"
#include "files/virtualfilesystem.h"
#include "platform_local_time.h"
#include "platform_process.h"
#include "system/qel_system_utils.h"
#include "text/qel_text.h"

CFileLogger::CFileLogger(std::unique_ptr<ScopedVfsFile> file, int32_t flags)
    : m_File(std::move(file)), m_Flags(flags), m_Lock(0)
{
}

CFileLogger::~CFileLogger() = default;

void CFileLogger::Log(uint32_t category, const std::string& file, uint32_t line, const std::string& text)
{
    // The crash handler's marker line belongs to the debugger output, not to the log files.
    if (text == "CALL_STACK")
        return;

    const size_t separator = file.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? file : file.substr(separator + 1);

    std::string entry;
    if (!name.empty())
    {
        char piece[256];
        if (m_Flags & FILE_LOGGER_TIME_PREFIX)
        {
            const SPlatformTimeOfDay now = PlatformGetLocalTimeOfDay();
            FormatToBuffer256(piece, "[%02d:%02d:%02d]", now.m_Hours, now.m_Minutes, now.m_Seconds);
            entry += piece;
        }
        if (m_Flags & FILE_LOGGER_LOCATION_PREFIX)
        {
            FormatToBuffer256(piece, "[%s:%d]", name.c_str(), static_cast<int>(line));
            entry += piece;
        }
        if (m_Flags & (FILE_LOGGER_TIME_PREFIX | FILE_LOGGER_LOCATION_PREFIX))
            entry += ": ";
    }
    entry += text;
    ReplaceAll(entry, "\n", "\r\n");

    // The line is complete before the lock: it covers the write alone.
    CQelScopedSpinLock lock(m_Lock);
    if (m_File && m_File->IsOpen() && !entry.empty())
    {
        m_File->WriteText(entry);
        if (m_Flags & FILE_LOGGER_FLUSH_EACH_LINE)
            m_File->Flush();
    }
}

void CFileLogger::Flush()
{
    CQelScopedSpinLock lock(m_Lock);
    if (m_File && m_File->IsOpen())
        m_File->Flush();
}

int CFileLogger::GetKind()
{
    return LOGGER_KIND_FILE;
}

void BuildEditorCommand(const CLogger& logger, std::string& out, const std::string& quotedPath, int32_t line)
{
    if (const std::string* format = logger.GetEditorOpenFileFormat())
    {
        // One pass, so that a path that happens to hold "{LINE}" stays as it is.
        static const std::string kFile = "{FILE}";
        static const std::string kLine = "{LINE}";
        static const std::string kColumn = "{COLUMN}";
        const std::string lineText = std::to_string(line == -1 ? 1 : line);
        out.clear();
        for (size_t position = 0; position < format->size();)
        {
            if (format->compare(position, kFile.size(), kFile) == 0)
            {
                out += quotedPath;
                position += kFile.size();
            }
            else if (format->compare(position, kLine.size(), kLine) == 0)
            {
                out += lineText;
                position += kLine.size();
            }
            else if (format->compare(position, kColumn.size(), kColumn) == 0)
            {
                out += "1";
                position += kColumn.size();
            }
            else
                out += (*format)[position++];
        }
        return;
    }

    out = "\"" + logger.GetEditor() + "\" " + quotedPath;
    const std::string* postfix = logger.GetEditorPostfix();
    if (!postfix || line < 0)
        return;
    const size_t dollar = postfix->find('$');
    if (dollar == std::string::npos)
        return;
    out += postfix->substr(0, dollar);
    out += std::to_string(line);
    out += postfix->substr(dollar + 1);
}

std::vector<std::string> SplitCommandArguments(const std::string& command)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : command)
    {
        if (c == '"')
        {
            quoted = !quoted;
            inArgument = true;
        }
        else if (!quoted && (c == ' ' || c == '\t'))
        {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        }
        else
        {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

void OpenFileInEditor(const std::string& virtualPath, int32_t line)
{
    if (virtualPath.empty())
        return;
    std::string folder = VfsGetRealDir(virtualPath.c_str());
    if (folder.empty())
    {
        std::vector<std::string> searchPath;
        VfsGetSearchPath(searchPath);
        if (searchPath.empty())
            return;
        folder = searchPath.front();
    }
    std::string quotedPath(1, '"');
    quotedPath += JoinPath(folder, virtualPath);
    quotedPath += '"';
    std::string command;
    BuildEditorCommand(*GetGlobalLogger(), command, quotedPath, line);

    // An argument vector, never a shell: the path and the settings cannot run anything else.
    const std::vector<std::string> arguments = SplitCommandArguments(command);
    if (arguments.empty())
        return;
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    PlatformStartProcess(argv.data(), false, nullptr);
}

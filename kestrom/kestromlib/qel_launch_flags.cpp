#include "qel_launch_flags.h"

#include "parser/keyword_table.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_deterministic_random.h"
#include "qel_random_log.h"
#include "settings/qel_commandline.h"
#include "system/qel_system_utils.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

bool g_DebugMode = false;
bool g_Develop = false;
bool g_DebugOrDevelop = false;
bool g_ReleaseMode = false;
bool g_NoGraphics = false;

namespace
{
constexpr int32_t TOKEN_HARD_CHECK = 1020;
constexpr int32_t TOKEN_LOCAL_CHECK = 1021;
constexpr int32_t TOKEN_RANDOMLOG = 1022;
constexpr int32_t TOKEN_HOTJOINLOG = 1023;
constexpr int32_t TOKEN_RANDOMLOG_STACK = 1024;
constexpr int32_t TOKEN_RANDOMLOG_FRAMES = 1025;
constexpr int32_t TOKEN_DEEP_SYNC_SCAN = 1026;

// The value of a prefix flag: only when the piece is longer than the prefix and starts with it.
bool MatchPrefix(const std::string& piece, const char* prefix, std::string& value)
{
    const size_t length = std::strlen(prefix);
    if (piece.size() <= length || piece.compare(0, length, prefix) != 0)
        return false;
    value = piece.substr(length);
    return true;
}

uint32_t ReadDecimal(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

void WriteSwitch(CWriter& writer, int32_t key, bool on)
{
    if (!on)
        return;
    writer.WriteKeyToken(key);
    writer.WriteBool(true);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

void WriteNumber(CWriter& writer, int32_t key, uint32_t value)
{
    if (value == 0)
        return;
    writer.WriteKeyToken(key);
    writer.WriteUnsigned(value);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

bool IsSensitiveOptionName(const std::string& name)
{
    std::string lower = name;
    ToLowerInPlace(lower);
    for (const char* word : {"password", "passwd", "pwd", "secret", "token"})
    {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

bool IsOptionMark(char c)
{
    return c == '-' || c == '+' || c == '/';
}

enum class EArgumentKind
{
    Plain,
    Option,
    SensitiveOption,
};

// What one argument is. For a sensitive option, valueStart is where its value begins (just after '='), or npos when
// its value is the next argument. With quotesGroup, quotes before the option mark belong to the argument's text form.
EArgumentKind ClassifyArgument(const std::string& argument, bool quotesGroup, size_t& valueStart)
{
    size_t nameStart = 0;
    while (nameStart < argument.size() &&
           (IsOptionMark(argument[nameStart]) || (quotesGroup && argument[nameStart] == '"')))
        ++nameStart;
    if (nameStart == 0 || !IsOptionMark(argument[nameStart - 1]))
        return EArgumentKind::Plain;
    const size_t equals = argument.find('=', nameStart);
    const std::string name =
        argument.substr(nameStart, equals == std::string::npos ? std::string::npos : equals - nameStart);
    if (!IsSensitiveOptionName(name))
        return EArgumentKind::Option;
    valueStart = equals == std::string::npos ? std::string::npos : equals + 1;
    return EArgumentKind::SensitiveOption;
}
}  // namespace

SEngineLaunchOptions& GetEngineLaunchOptions()
{
    static SEngineLaunchOptions s_Options;
    return s_Options;
}

SOOSCheckGlobals& GetOOSCheckGlobals()
{
    static SOOSCheckGlobals s_Globals;
    return s_Globals;
}

COOSCheckSettings& GetOOSCheckSettings()
{
    static COOSCheckSettings s_Settings;
    return s_Settings;
}

void COOSCheckSettings::WriteMembers(CWriter& writer) const
{
    WriteSwitch(writer, TOKEN_HARD_CHECK, m_HardCheck);
    WriteSwitch(writer, TOKEN_LOCAL_CHECK, m_LocalCheck);
    WriteSwitch(writer, TOKEN_RANDOMLOG, m_RandomLog);
    WriteSwitch(writer, TOKEN_HOTJOINLOG, m_HotJoinLog);
    WriteSwitch(writer, TOKEN_DEEP_SYNC_SCAN, m_DeepSyncScan);
    WriteNumber(writer, TOKEN_RANDOMLOG_STACK, m_RandomLogStack);
    WriteNumber(writer, TOKEN_RANDOMLOG_FRAMES, m_RandomLogFrames);
}

bool COOSCheckSettings::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case TOKEN_HARD_CHECK: return reader.GetBoolValue(m_HardCheck);
    case TOKEN_LOCAL_CHECK: return reader.GetBoolValue(m_LocalCheck);
    case TOKEN_RANDOMLOG: return reader.GetBoolValue(m_RandomLog);
    case TOKEN_HOTJOINLOG: return reader.GetBoolValue(m_HotJoinLog);
    case TOKEN_DEEP_SYNC_SCAN: return reader.GetBoolValue(m_DeepSyncScan);
    case TOKEN_RANDOMLOG_STACK: return reader.GetUnsignedValue(m_RandomLogStack);
    case TOKEN_RANDOMLOG_FRAMES: return reader.GetUnsignedValue(m_RandomLogFrames);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

void COOSCheckSettings::ApplyToGlobals() const
{
    SOOSCheckGlobals& globals = GetOOSCheckGlobals();
    globals.m_HardCheck = m_HardCheck;
    globals.m_LocalCheck = m_LocalCheck;
    globals.m_RandomLog = m_RandomLog;
    globals.m_HotJoinLog = m_HotJoinLog;
    globals.m_DeepSyncScan = m_DeepSyncScan;
    globals.m_RandomLogStack = m_RandomLogStack;
    globals.m_RandomLogFrames = m_RandomLogFrames;
    globals.m_HotJoinLogging = false;
    globals.m_HotJoinLoggingDetails = false;
    if (m_RandomLog)
        EnableRandomTrace();
    if (m_HotJoinLog)
    {
        globals.m_HotJoinLogging = true;
        globals.m_HotJoinLoggingDetails = true;
    }
}

bool ParseEngineLaunchFlag(const std::string& piece)
{
    SEngineLaunchOptions& options = GetEngineLaunchOptions();
    COOSCheckSettings& oos = GetOOSCheckSettings();
    std::string value;
    if (MatchPrefix(piece, "update_loc=", value))
    {
        options.m_UpdateText = TrimWhitespace(value);
        return true;
    }
    if (MatchPrefix(piece, "import_loc=", value))
    {
        options.m_Import = true;
        options.m_ImportText = TrimWhitespace(value);
        return true;
    }
    if (MatchPrefix(piece, "connect=", value))
    {
        options.m_ConnectText = TrimWhitespace(value);
        return true;
    }
    if (piece == "randomlog")
        return oos.m_RandomLog = true;
    if (piece == "hotjoinlog")
        return oos.m_HotJoinLog = true;
    if (piece == "hardoos")
        return oos.m_HardCheck = true;
    if (piece == "localoos")
        return oos.m_LocalCheck = true;
    if (MatchPrefix(piece, "randomlog_stack=", value))
    {
        oos.m_RandomLogStack = ReadDecimal(value);
        return true;
    }
    if (MatchPrefix(piece, "randomlog_frames=", value))
    {
        oos.m_RandomLogFrames = ReadDecimal(value);
        return true;
    }
    // The game's own parser sees this one too.
    if (piece == "deepsyncscan")
        oos.m_DeepSyncScan = true;
    if (piece == "export_loc")
        return options.m_Export = true;
    if (piece == "tag_loc")
        return options.m_Tag = true;
    if (piece == "purge_loc")
        return options.m_Purge = true;
    if (piece == "import_loc")
        return options.m_Import = true;
    if (piece == "printall_loc")
        return options.m_PrintAll = true;
    if (piece == "debug_mode")
        return g_DebugMode = g_DebugOrDevelop = true;
    if (piece == "release_mode")
        return g_ReleaseMode = true;
    if (piece == "develop")
        return g_Develop = g_DebugOrDevelop = true;
    if (piece == "filewatcher" || piece == "nofilewatcher")
        return true;
    if (MatchPrefix(piece, "readlimit=", value) || MatchPrefix(piece, "writelimit=", value))
    {
        (void)std::strtod(value.c_str(), nullptr);
        return true;
    }
    if (piece == "nographics")
        return g_NoGraphics = true;
    return false;
}

std::string MaskLaunchArgumentText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool maskNext = false;
    size_t i = 0;
    while (i < text.size())
    {
        if (std::isspace(static_cast<unsigned char>(text[i])))
        {
            out += text[i++];
            continue;
        }
        // One argument: up to unquoted white space; double quotes group.
        const size_t start = i;
        bool quoted = false;
        while (i < text.size() && (quoted || !std::isspace(static_cast<unsigned char>(text[i]))))
        {
            if (text[i] == '"')
                quoted = !quoted;
            ++i;
        }
        const std::string argument = text.substr(start, i - start);
        size_t valueStart = 0;
        const EArgumentKind kind = ClassifyArgument(argument, true, valueStart);
        if (kind == EArgumentKind::Plain)
        {
            out += maskNext ? "***" : argument;
            maskNext = false;
            continue;
        }
        // In the text form an option after a valueless sensitive one is taken as an option, not as its value.
        maskNext = kind == EArgumentKind::SensitiveOption && valueStart == std::string::npos;
        if (kind == EArgumentKind::Option || maskNext)
        {
            out += argument;
            continue;
        }
        out += argument.substr(0, valueStart);
        out += "***";
        if (argument.front() == '"')
            out += '"';
    }
    return out;
}

std::string MaskLaunchArguments(int argc, const char* const* argv)
{
    std::vector<std::string> masked;
    bool maskNext = false;
    for (int index = 1; index < argc; ++index)
    {
        const std::string argument = argv[index] ? argv[index] : "";
        if (maskNext)
        {
            masked.push_back("***");
            maskNext = false;
            continue;
        }
        size_t valueStart = 0;
        if (ClassifyArgument(argument, false, valueStart) != EArgumentKind::SensitiveOption)
        {
            masked.push_back(argument);
            continue;
        }
        if (valueStart == std::string::npos)
        {
            masked.push_back(argument);
            maskNext = true;
            continue;
        }
        masked.push_back(argument.substr(0, valueStart) + "***");
    }
    std::vector<const char*> maskedArgv;
    maskedArgv.push_back(argc > 0 && argv[0] ? argv[0] : "");
    for (const std::string& argument : masked)
        maskedArgv.push_back(argument.c_str());
    CQelCommandLine commandLine;
    commandLine.ParseArguments(static_cast<int>(maskedArgv.size()), maskedArgv.data());
    // The text goes through the text masker as well, for option forms the argument walk does not know.
    return MaskLaunchArgumentText(commandLine.ToText());
}

namespace
{
std::string& MaskedLaunchArgumentsStore()
{
    static std::string* text = new std::string;
    return *text;
}
}  // namespace

void SetMaskedLaunchArguments(int argc, const char* const* argv)
{
    MaskedLaunchArgumentsStore() = MaskLaunchArguments(argc, argv);
}

const std::string& GetMaskedLaunchArguments()
{
    return MaskedLaunchArgumentsStore();
}

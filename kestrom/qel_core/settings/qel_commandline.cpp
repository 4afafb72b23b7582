#include "settings/qel_commandline.h"

#include "log/qel_log.h"
#include "system/qel_system_utils.h"
#include "text/qel_text.h"

#include <algorithm>
#include <cstring>

namespace
{
enum EParseState
{
    STATE_BETWEEN_OPTIONS = 0,
    STATE_IN_NAME = 1,
    STATE_IN_VALUE = 2,
};

// A blank ends an option only when one of these follows it. The double quote is among them, so that
// -a "b c" gives a second option named "b c".
const CQelArray<char>& GetOptionStartCharacters()
{
    static const CQelArray<char> characters = [] {
        CQelArray<char> result;
        for (char c : {'-', '/', '+', '"'})
            result.Add(c);
        return result;
    }();
    return characters;
}

bool IsOptionStart(char c)
{
    for (char start : GetOptionStartCharacters())
        if (start == c)
            return true;
    return false;
}

CQelCommandLine* g_CommandLine = nullptr;
}  // namespace

bool CQelCommandLine::ParseArguments(int argc, const char* const* argv)
{
    if (argc <= 1)
        return true;
    std::string text;
    for (int i = 1; i < argc; ++i)
    {
        if (!text.empty())
            text += ' ';
        text += argv[i] ? argv[i] : "";
    }
    return Parse(text.c_str());
}

bool CQelCommandLine::Parse(const char* text)
{
    const size_t length = std::strlen(text);
    int state = STATE_BETWEEN_OPTIONS;
    std::string name;
    std::string value;

    for (size_t i = 0; i <= length; ++i)
    {
        const char ch = text[i];
        const char next = i + 1 < length ? text[i + 1] : 'a';
        std::string& target = state == STATE_IN_VALUE ? value : name;

        switch (ch)
        {
        case '\0':
            CommitOption(name, value);
            state = STATE_BETWEEN_OPTIONS;
            break;
        case ' ':
            if (IsOptionStart(next))
            {
                CommitOption(name, value);
                state = STATE_BETWEEN_OPTIONS;
            }
            else
            {
                state = STATE_IN_VALUE;
            }
            // The blank lands in the target chosen before; trimming removes it later.
            target += ch;
            break;
        case '"':
        {
            const char* closing = std::strchr(text + i + 1, '"');
            if (!closing)
            {
                QEL_LOG_ERROR("String literal with unmatched \" in command line argument, clearing arguments");
                ClearOptions();
                return false;
            }
            target.append(text + i + 1, closing);
            i = static_cast<size_t>(closing - text);
            break;
        }
        case '+':
        case '/':
            if (state == STATE_BETWEEN_OPTIONS)
                state = STATE_IN_NAME;
            else
                target += ch;
            break;
        case '-':
            if (state == STATE_BETWEEN_OPTIONS)
            {
                state = STATE_IN_NAME;
                if (next == '-')
                    ++i;
            }
            else
            {
                target += ch;
            }
            break;
        case '=':
            // An '=' followed by a blank stays part of the name: launch options depend on that.
            if (state == STATE_IN_NAME && next != ' ')
                state = STATE_IN_VALUE;
            else
                target += ch;
            break;
        default:
            if (state == STATE_BETWEEN_OPTIONS)
                state = STATE_IN_NAME;
            target += ch;
            break;
        }
    }

    std::stable_sort(m_Options.begin(), m_Options.end(),
                     [](const SOption& a, const SOption& b) { return a.m_Name < b.m_Name; });
    return true;
}

void CQelCommandLine::CommitOption(std::string& name, std::string& value)
{
    TrimInPlace(value);
    TrimInPlace(name);
    if (!name.empty())
        m_Options.Add(SOption{name, value});
    name.clear();
    value.clear();
}

const CQelCommandLine::SOption* CQelCommandLine::FindOption(std::string_view name) const
{
    const SOption* first = m_Options.begin();
    const SOption* last = m_Options.end();
    const SOption* found = std::lower_bound(
        first, last, name, [](const SOption& option, std::string_view key) { return option.m_Name < key; });
    if (found != last && found->m_Name == name)
        return found;
    return nullptr;
}

bool CQelCommandLine::HasOption(const char* name) const
{
    return FindOption(name) != nullptr;
}

bool CQelCommandLine::GetOptionValue(const std::string& name, std::string& value) const
{
    return FindOptionValue(name.c_str(), value);
}

bool CQelCommandLine::FindOptionValue(const char* name, std::string& value) const
{
    const SOption* option = FindOption(name);
    if (!option)
        return false;
    value = option->m_Value;
    return true;
}

std::string CQelCommandLine::ToText() const
{
    std::string text;
    for (const SOption& option : m_Options)
    {
        char piece[128];
        if (!option.m_Value.empty())
            FormatToBuffer128(piece, "--%s=\"%s\" ", option.m_Name.c_str(), option.m_Value.c_str());
        else
            FormatToBuffer128(piece, "--%s ", option.m_Name.c_str());
        text += piece;
    }
    return TrimWhitespace(text);
}

void CQelCommandLine::ClearOptions()
{
    m_Options.Clear();
}

bool CreateCommandLine(int argc, const char* const* argv)
{
    if (!g_CommandLine)
        g_CommandLine = new CQelCommandLine();
    if (!g_CommandLine->ParseArguments(argc, argv))
    {
        QEL_LOG_ERROR("Failed creating commandline");
        return false;
    }
    return true;
}

CQelCommandLine* GetCommandLine()
{
    return g_CommandLine;
}

void DestroyCommandLine()
{
    delete g_CommandLine;
    g_CommandLine = nullptr;
}

// The process arguments parsed once into a sorted set of named options with optional values.
#pragma once

#include "containers/qel_array.h"

#include <string>
#include <string_view>

class CQelCommandLine
{
public:
    struct SOption
    {
        std::string m_Name;
        std::string m_Value;
    };

    // Joins arguments 1..argc-1 with blanks and parses them; true at once without arguments.
    bool ParseArguments(int argc, const char* const* argv);
    // Parses one text of options; an unmatched double quote clears every option and returns false.
    bool Parse(const char* text);

    bool HasOption(const char* name) const;
    // The output is written only when the option exists; an option without value gives an empty text.
    bool GetOptionValue(const std::string& name, std::string& value) const;
    bool FindOptionValue(const char* name, std::string& value) const;

    // The options as text for reports: --name="value" or --name, in sorted order.
    std::string ToText() const;
    void ClearOptions();

    const CQelArray<SOption>& GetOptions() const { return m_Options; }

private:
    void CommitOption(std::string& name, std::string& value);
    const SOption* FindOption(std::string_view name) const;

    CQelArray<SOption> m_Options;
};

// Creates the global command line from the process arguments; logs "Failed creating commandline" when
// parsing fails (the object stays, with no options).
bool CreateCommandLine(int argc, const char* const* argv);
// The global command line, or null before CreateCommandLine and after DestroyCommandLine.
CQelCommandLine* GetCommandLine();
void DestroyCommandLine();

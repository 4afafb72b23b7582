// A reload dispatcher for the reload-manager tests of several modules.
#pragma once

#include "settings/qel_reload_manager.h"

#include <string>
#include <vector>

// Records the calls it receives as "name:args ..." / "name:all" and answers with a fixed result; it lists
// "name.file" as its reloadable.
class CRecordingDispatcher : public CReloadDispatcher
{
public:
    CRecordingDispatcher(std::vector<std::string>& calls, const char* name, bool answer)
        : m_Calls(calls), m_Name(name), m_Answer(answer)
    {
    }

    bool ReloadWithArguments(const std::vector<std::string>& arguments) override
    {
        std::string call = m_Name + ":args";
        for (const std::string& argument : arguments)
            call += " " + argument;
        m_Calls.push_back(call);
        return m_Answer;
    }

    bool ReloadAll() override
    {
        m_Calls.push_back(m_Name + ":all");
        return m_Answer;
    }

    void ListReloadables(std::vector<std::string>& names) override { names.push_back(m_Name + ".file"); }

private:
    std::vector<std::string>& m_Calls;
    std::string m_Name;
    bool m_Answer;
};

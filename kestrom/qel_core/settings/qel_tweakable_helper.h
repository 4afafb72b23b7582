// Tweak files: named groups of program values bound to a settings file in the script text format and to console
// variables, so that developers tune them live, save them and read them again.
#pragma once

#include "containers/qel_array.h"
#include "parser/persistent.h"
#include "settings/qel_reload_manager.h"

#include <cstdint>
#include <functional>
#include <string>

class CTweakable;
struct CVector2f;
struct CVector3f;

// One value of a group: its key in the file and how to read and write it.
struct STweakVariable
{
    using TReadFunction = void (*)(CReader& reader, void* variable);
    using TWriteFunction = void (*)(CWriter& writer, const void* variable);

    std::string m_Name;  // exact letter case
    void* m_Variable = nullptr;
    TReadFunction m_Read = nullptr;
    TWriteFunction m_Write = nullptr;
};

class CQelTweakVariablesHelper : public CPersistent
{
public:
    explicit CQelTweakVariablesHelper(const std::string& name);
    // Removes the console variables its add operations registered.
    ~CQelTweakVariablesHelper() override;
    CQelTweakVariablesHelper(const CQelTweakVariablesHelper&) = delete;
    CQelTweakVariablesHelper& operator=(const CQelTweakVariablesHelper&) = delete;

    // Each registers the console variable(s) named "<group>.<name>" first, then adds the value.
    void AddFloat(const std::string& name, float* variable, float minimum, float maximum);
    void AddInt(const std::string& name, int* variable, int minimum, int maximum);
    // Texts get no console variable.
    void AddString(const std::string& name, std::string* variable);
    // "<group>.<name>.x" and "<group>.<name>.y".
    void AddVector2(const std::string& name, CVector2f* variable);
    // Stored gamma-encoded as "hsv"; held linear.
    void AddColor(const std::string& name, CVector3f* variable);
    // Appended unless a value of that name exists.
    void AddVariable(const STweakVariable& variable);

    // False, with a log line, when the path is empty or names no file.
    bool LoadFile(const std::string& path);
    // One line per value. Throws CFileException when the file cannot be written.
    void Save(const std::string& path) const;

    bool ReadMember(CReader& reader, int32_t key) override;

    const std::string& GetName() const { return m_Name; }
    const CQelArray<STweakVariable>& GetVariables() const { return m_Variables; }

protected:
    // A console variable this object registered, and the variable itself when the registration created it.
    struct SRegisteredTweakable
    {
        std::string m_Name;
        CTweakable* m_Created;
    };

    // Remembers what a registration did, so that destruction removes it and deletes only what it created.
    void TrackRegistration(const std::string& name, const std::function<CTweakable*()>& registration);
    static void RemoveRegistrations(CQelArray<SRegisteredTweakable>& registrations);

private:
    std::string m_Name;
    CQelArray<STweakVariable> m_Variables;
    CQelArray<SRegisteredTweakable> m_Registered;
};

class CQelTweakFileHelper : public CQelTweakVariablesHelper
{
public:
    using TAfterResetFunction = std::function<void()>;

    // Registers the reload dispatcher under the category and the "<group>.Save" and "<group>.ResetFromDisk"
    // console variables; the file is not read here.
    CQelTweakFileHelper(const std::string& name, const std::string& filePath, const std::string& category,
                        TAfterResetFunction afterReset);
    ~CQelTweakFileHelper() override;

    // Loads the file, then calls the after-reset function; false when the file was missing.
    bool ResetFromDisk();

    const std::string& GetFilePath() const { return m_FilePath; }
    const std::string& GetCategory() const { return m_Category; }

private:
    CBoostFuncReloadDispatcher m_ReloadDispatcher;
    std::string m_Category;
    std::string m_DisplayName;
    std::string m_FilePath;
    TAfterResetFunction m_AfterReset;
    CQelArray<SRegisteredTweakable> m_Callbacks;
};

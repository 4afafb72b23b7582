// Scripted triggers and scripted lists: named blocks of conditions from "common/scripted_triggers" and
// "common/scripted_lists", expanded with the arguments of each use into the using trigger's own children while the
// script is read.
#pragma once

#include "marrun_trigger.h"
#include "script_argument.h"

#include <cstdint>
#include <string>

class CMarrunScriptedTriggerTemplate : public TGameDatabaseObject<CMarrunScriptedTriggerTemplate>,
                                       public CMarrunScriptArgument
{
public:
    // The database key is the template's name.
    bool Read(CReader& reader) override;
    bool IsValid() const override { return TGameDatabaseObject<CMarrunScriptedTriggerTemplate>::IsValid(); }
};

class CMarrunScriptedTriggerTemplateDatabase
    : public TSingleObjectGameDatabase<CMarrunScriptedTriggerTemplateDatabase, CMarrunScriptedTriggerTemplate>
{
public:
    CMarrunScriptedTriggerTemplateDatabase();
};

// A named filter over a base list: "conditions" is the template text, "base" the list whose keywords it borrows.
class CMarrunScriptedListTemplate : public TGameDatabaseObject<CMarrunScriptedListTemplate>,
                                    public CMarrunScriptArgument
{
public:
    bool Read(CReader& reader) override;
    bool IsValid() const override { return TGameDatabaseObject<CMarrunScriptedListTemplate>::IsValid(); }

    const std::string& GetBase() const { return m_Base; }

private:
    std::string m_Base;
};

class CMarrunScriptedListTemplateDatabase
    : public TSingleObjectGameDatabase<CMarrunScriptedListTemplateDatabase, CMarrunScriptedListTemplate>
{
public:
    CMarrunScriptedListTemplateDatabase();
};

// Null before the database list created them.
CMarrunScriptedTriggerTemplateDatabase* GetScriptedTriggerTemplateDatabase();
void CreateScriptedTriggerTemplateDatabase();
void DestroyScriptedTriggerTemplateDatabase();
CMarrunScriptedListTemplateDatabase* GetScriptedListTemplateDatabase();
void CreateScriptedListTemplateDatabase();
void DestroyScriptedListTemplateDatabase();

// Reads the template's text, compiled with the arguments (as "prefix = { text }" when a prefix is given), into the
// target's block in the scope type, under the thread's nesting stack and expansion budget. Nothing is read when the
// limits refused it or the arguments did not fit, both logged.
ETemplateExpansion ExpandScriptedBlock(CMarrunTrigger& target, const CMarrunScriptArgument& scriptTemplate,
                                       const std::string& prefix, const CQelArray<SScriptArgumentValue>& arguments,
                                       uint16_t scopeType);

// The use of a scripted trigger: "name = yes", "name = no" or "name = { ARGUMENT = value ... }".
class CMarrunScriptedTrigger : public CAndTrigger
{
public:
    explicit CMarrunScriptedTrigger(const CMarrunScriptedTriggerTemplate* scriptTemplate);

    // "and" unless the trigger describes itself, then its own keyword.
    const char* GetName() const override;
    void Read(CReader& reader, uint16_t scopeType) override;
    bool IsScriptedTrigger() const override { return true; }
    bool PostValidate() override;
    void Resolve() override;
    // The expanded conditions against the expected result; false when the expansion was refused as too deep.
    bool DoEvaluate(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                    CSavedEventTargets& saved) const override;
    // The AND description, negated once more for a use written "no".
    bool Describe(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                  CSavedEventTargets& saved, bool negate,
                  NMarrunTriggerDescription::CVisitorInterface& visitor) const override;
    // A trigger that describes itself is a leaf about the current scope.
    void AddDescriptionValues(const CEventScope& scope, const CEventScope* prev, const CMarrunTopScope& top,
                              CSavedEventTargets& saved, bool negate, STriggerDescriptionRecord& record) const override;

    const CMarrunScriptedTriggerTemplate* GetTemplate() const { return m_Template; }
    const CQelArray<SScriptArgumentValue>& GetArguments() const { return m_Arguments; }
    bool GetExpectedResult() const { return m_ExpectedResult; }
    bool HasOwnDescription() const { return m_OwnDescription; }
    bool WasRefusedAsTooDeep() const { return m_RefusedAsTooDeep; }

private:
    const CMarrunScriptedTriggerTemplate* m_Template;
    CQelArray<SScriptArgumentValue> m_Arguments;
    bool m_ExpectedResult = true;
    bool m_OwnDescription = false;
    bool m_RefusedAsTooDeep = false;
};

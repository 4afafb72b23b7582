// Script templates with arguments: scripted effects, triggers, modifiers and lists are blocks of script stored as
// text with the places of their $NAME$ arguments, compiled again for every use with that use's values and read as
// ordinary script in its place.
#pragma once

#include "containers/qel_array.h"
#include "game_database.h"
#include "parser/persistent.h"

#include <cstdint>
#include <functional>
#include <string>

class CReader;

// One $NAME$ in the source: the name between the signs, the position of the first sign and the one after the
// second.
struct SArgumentOccurrence
{
    std::string m_Name;
    int32_t m_Start = 0;
    int32_t m_End = 0;
};

// An argument given at a use site.
struct SScriptArgumentValue
{
    std::string m_Name;
    std::string m_Value;
};

class CMarrunScriptArgument : public CPersistent
{
public:
    CMarrunScriptArgument() = default;
    explicit CMarrunScriptArgument(const std::string& name);

    // Reads the block after its "{" into the source: each token followed by one blank, quoted tokens in quotes,
    // one "\n" for each change of line, script constants resolved.
    bool Read(CReader& reader) override;
    // False for the null objects of the template databases.
    virtual bool IsValid() const { return true; }

    // Logs and fails on arguments that match no occurrence, then on occurrences no argument gives.
    bool CheckArguments(const CQelArray<SScriptArgumentValue>& arguments) const;
    // The source with every occurrence replaced by its argument's value, as "key = { text }" when a key is given;
    // out stays as it was when the arguments do not fit.
    bool Compile(const CQelArray<SScriptArgumentValue>& arguments, const std::string& key, std::string& out) const;

    void SetName(const std::string& name);
    const std::string& GetName() const { return m_Name; }
    int32_t GetNameToken() const { return m_NameToken; }
    const std::string& GetSource() const { return m_Source; }
    const CQelArray<SArgumentOccurrence>& GetOccurrences() const { return m_Occurrences; }

private:
    // Records the $NAME$ marks of a token whose text lands at start in the source.
    void ScanParameters(const std::string& text, int32_t start, CReader& reader);

    std::string m_Name;
    int32_t m_NameToken = 0;
    std::string m_Source;
    CQelArray<SArgumentOccurrence> m_Occurrences;
};

// The calling thread's locations of the template uses being expanded, outermost first.
CQelArray<std::string>& GetTemplateNestingStack();

// More nesting than this is taken for a template that uses itself.
constexpr int32_t kMaxTemplateNesting = 15;

// The most expansions one outermost expansion may make together with every expansion inside it: the setting
// "script_template_expansion_budget". A template that uses itself twice on each level stays within the nesting
// limit and would still expand tens of thousands of times.
int32_t GetTemplateExpansionBudget();
// For tests and tools: changes the setting's value (kept within its bounds).
void SetTemplateExpansionBudget(int32_t budget);

// Pushes a use's location for its lifetime; at 16 nested uses or more, or beyond the expansion budget of the
// outermost read, the use is refused and logged (the nesting with the stack, the budget once per outermost read).
class CTemplateNestingGuard
{
public:
    explicit CTemplateNestingGuard(const std::string& location);
    ~CTemplateNestingGuard();
    CTemplateNestingGuard(const CTemplateNestingGuard&) = delete;
    CTemplateNestingGuard& operator=(const CTemplateNestingGuard&) = delete;

    bool IsAllowed() const { return m_Allowed; }

private:
    bool m_Allowed;
};

enum class ETemplateExpansion : int32_t
{
    Read = 0,
    // The nesting limit or the expansion budget refused it.
    RefusedByLimit = 1,
    // The arguments did not fit the template.
    RefusedByArguments = 2,
};

// The expansion of a template at a use site: compiles it with the arguments (under the key when one is given) and
// hands a reader over the text, held in memory under the name "<location>; <template name>", to read. Nothing is
// read when the limits or the arguments refuse it.
ETemplateExpansion ReadTemplateExpansion(const CMarrunScriptArgument& argument,
                                         const CQelArray<SScriptArgumentValue>& arguments, const std::string& key,
                                         const std::string& location, const std::function<void(CReader&)>& read);

// The arguments of a use written as a block: each "name = value" inside it, in order, up to the closing brace; a
// value that is a block is no argument and is reported.
void ReadTemplateArguments(CReader& reader, CQelArray<SScriptArgumentValue>& arguments);

// A scripted effect: a named block of effects from "common/scripted_effects".
class CMarrunScriptedEffectTemplate : public TGameDatabaseObject<CMarrunScriptedEffectTemplate>,
                                      public CMarrunScriptArgument
{
public:
    // The database key is the template's name.
    bool Read(CReader& reader) override;
    bool IsValid() const override { return TGameDatabaseObject<CMarrunScriptedEffectTemplate>::IsValid(); }
};

// A reload of a file finalises the script system again: uses read from now on expand the new text.
class CMarrunScriptedEffectTemplateDatabase
    : public TSingleObjectGameDatabase<CMarrunScriptedEffectTemplateDatabase, CMarrunScriptedEffectTemplate>
{
public:
    CMarrunScriptedEffectTemplateDatabase();
};

// Null before the database list created it.
CMarrunScriptedEffectTemplateDatabase* GetScriptedEffectTemplateDatabase();
void CreateScriptedEffectTemplateDatabase();
void DestroyScriptedEffectTemplateDatabase();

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

// Pushes a use's location for its lifetime; at 16 nested uses or more the use is refused, logged with the stack.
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

// The expansion of a template at a use site: compiles it with the arguments (under the key when one is given) and
// hands a reader over the text, held in memory under the name "<location>; <template name>", to read. False when
// the nesting or the arguments refuse it; nothing is read then.
bool ReadTemplateExpansion(const CMarrunScriptArgument& argument, const CQelArray<SScriptArgumentValue>& arguments,
                           const std::string& key, const std::string& location,
                           const std::function<void(CReader&)>& read);

// A scripted effect: a named block of effects from "common/scripted_effects".
class CMarrunScriptedEffectTemplate : public TGameDatabaseObject<CMarrunScriptedEffectTemplate>,
                                      public CMarrunScriptArgument
{
public:
    // The database key is the template's name.
    bool Read(CReader& reader) override;
    bool IsValid() const override { return TGameDatabaseObject<CMarrunScriptedEffectTemplate>::IsValid(); }
};

class CMarrunScriptedEffectTemplateDatabase
    : public TSingleObjectGameDatabase<CMarrunScriptedEffectTemplateDatabase, CMarrunScriptedEffectTemplate>
{
public:
    CMarrunScriptedEffectTemplateDatabase();
    // The script system's post-load step.
    void AfterLoad() override;
};

// Null before the database list created it.
CMarrunScriptedEffectTemplateDatabase* GetScriptedEffectTemplateDatabase();
void CreateScriptedEffectTemplateDatabase();
void DestroyScriptedEffectTemplateDatabase();

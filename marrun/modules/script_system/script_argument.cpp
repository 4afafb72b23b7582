#include "script_argument.h"

#include "event_target.h"
#include "files/file.h"
#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_effect.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "script_scope.h"
#include "settings/qel_settings.h"
#include "trigger_registry.h"

#include <cstring>

namespace
{
constexpr int32_t kDefaultExpansionBudget = 10000;

CMarrunScriptedEffectTemplateDatabase* g_EffectTemplates = nullptr;

// Expansions made since the thread's outermost expansion began, and whether the budget's refusal was logged.
struct SExpansionCount
{
    int32_t m_Expansions = 0;
    bool m_Reported = false;
};

SExpansionCount& GetExpansionCount()
{
    thread_local SExpansionCount s_Count;
    return s_Count;
}

CQelPtr<CQelIntSetting> RegisterExpansionBudget()
{
    CQelPtr<CQelIntSetting> setting(new CQelIntSetting("script_template_expansion_budget",
                                                       "SETTING_SCRIPT_TEMPLATE_EXPANSION_BUDGET",
                                                       kDefaultExpansionBudget, 1, 16, 10000000, false));
    GetStaticSettingRegistrations().Add(SQelSettingRegistration{"System", CQelPtr<CQelSetting>(setting), 0});
    return setting;
}

// Made on first use, which static initialisation forces so that the settings manager lists it.
CQelIntSetting& GetExpansionBudgetSetting()
{
    static const CQelPtr<CQelIntSetting> s_Setting = RegisterExpansionBudget();
    return *s_Setting;
}

const bool s_ExpansionBudgetListed = (GetExpansionBudgetSetting(), true);

std::string TokenText(const SScriptToken& token)
{
    return std::string(token.GetText(), static_cast<size_t>(token.GetTextLength()));
}

std::string JoinNames(const CQelArray<const std::string*>& names)
{
    std::string text;
    for (const std::string* name : names)
    {
        if (!text.empty())
            text += ", ";
        text += *name;
    }
    return text;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Templates

CMarrunScriptArgument::CMarrunScriptArgument(const std::string& name)
{
    SetName(name);
}

void CMarrunScriptArgument::SetName(const std::string& name)
{
    m_Name = name;
    m_NameToken = name.empty() ? 0 : GetOrCreateKeywordToken(name);
}

bool CMarrunScriptArgument::Read(CReader& reader)
{
    m_Source.clear();
    m_Occurrences.Clear();
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return false;
    }
    CLexer* lexer = reader.GetLexer();
    int32_t line = reader.GetLine();
    int32_t depth = 1;
    while (lexer->NextToken() != 0)
    {
        SScriptToken token = lexer->GetCurrentToken();
        if (token.GetText()[0] == '@' && !token.m_Quoted)
            token = reader.ResolveValueToken();
        if (token.m_Type == SCRIPT_TOKEN_OPEN_BRACE)
            ++depth;
        else if (token.m_Type == SCRIPT_TOKEN_CLOSE_BRACE && --depth == 0)
            break;
        const int32_t tokenLine = reader.GetLine();
        if (tokenLine > line)
        {
            m_Source += '\n';
            line = tokenLine;
        }
        const std::string text(token.GetText(), static_cast<size_t>(token.GetTextLength()));
        ScanParameters(text, static_cast<int32_t>(m_Source.size()) + (token.m_Quoted ? 1 : 0), reader);
        if (token.m_Quoted)
            m_Source += "\"" + text + "\"";
        else
            m_Source += text;
        m_Source += ' ';
    }
    return true;
}

void CMarrunScriptArgument::ScanParameters(const std::string& text, int32_t start, CReader& reader)
{
    size_t cursor = 0;
    for (;;)
    {
        const size_t open = text.find('$', cursor);
        if (open == std::string::npos)
            return;
        const size_t close = text.find('$', open + 1);
        if (close == std::string::npos)
        {
            QEL_LOG_ERROR("Missing $ to end argument around%s", reader.GetErrorPosition().c_str());
            return;
        }
        m_Occurrences.Add(SArgumentOccurrence{text.substr(open + 1, close - open - 1),
                                              start + static_cast<int32_t>(open),
                                              start + static_cast<int32_t>(close) + 1});
        cursor = close + 1;
    }
}

bool CMarrunScriptArgument::CheckArguments(const CQelArray<SScriptArgumentValue>& arguments) const
{
    CQelArray<const std::string*> unknown;
    for (const SScriptArgumentValue& argument : arguments)
    {
        bool used = false;
        for (const SArgumentOccurrence& occurrence : m_Occurrences)
            used = used || occurrence.m_Name == argument.m_Name;
        if (!used)
            unknown.Add(&argument.m_Name);
    }
    if (!unknown.IsEmpty())
    {
        QEL_LOG_ERROR("Compiling source for %s failed for unknown arguments: %s", m_Name.c_str(),
                      JoinNames(unknown).c_str());
        return false;
    }
    CQelArray<const std::string*> missing;
    for (const SArgumentOccurrence& occurrence : m_Occurrences)
    {
        bool given = false;
        for (const SScriptArgumentValue& argument : arguments)
            given = given || argument.m_Name == occurrence.m_Name;
        if (!given)
            missing.Add(&occurrence.m_Name);
    }
    if (!missing.IsEmpty())
    {
        QEL_LOG_ERROR("Compiling source for %s failed for missing arguments: %s", m_Name.c_str(),
                      JoinNames(missing).c_str());
        return false;
    }
    return true;
}

bool CMarrunScriptArgument::Compile(const CQelArray<SScriptArgumentValue>& arguments, const std::string& key,
                                    std::string& out) const
{
    if (!CheckArguments(arguments))
        return false;
    std::string text = m_Source;
    // From the last to the first, so that the positions of the earlier ones stay right.
    for (int32_t index = m_Occurrences.GetSize() - 1; index >= 0; --index)
    {
        const SArgumentOccurrence& occurrence = m_Occurrences[index];
        for (const SScriptArgumentValue& argument : arguments)
        {
            if (argument.m_Name == occurrence.m_Name)
            {
                text.replace(static_cast<size_t>(occurrence.m_Start),
                             static_cast<size_t>(occurrence.m_End - occurrence.m_Start), argument.m_Value);
                break;
            }
        }
    }
    out = key.empty() ? text : key + " = { " + text + " }";
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Nesting

CQelArray<std::string>& GetTemplateNestingStack()
{
    thread_local CQelArray<std::string> s_Stack;
    return s_Stack;
}

int32_t GetTemplateExpansionBudget()
{
    return GetExpansionBudgetSetting().GetValue();
}

void SetTemplateExpansionBudget(int32_t budget)
{
    GetExpansionBudgetSetting().SetValue(budget);
}

CTemplateNestingGuard::CTemplateNestingGuard(const std::string& location)
{
    CQelArray<std::string>& stack = GetTemplateNestingStack();
    SExpansionCount& count = GetExpansionCount();
    // Each outermost expansion starts a budget of its own.
    if (stack.IsEmpty())
        count = SExpansionCount();
    stack.Add(location);
    ++count.m_Expansions;
    if (stack.GetSize() > kMaxTemplateNesting)
    {
        m_Allowed = false;
        QEL_LOG_ERROR("Too deeply nested scripted block, might be a loop? Location: %s", location.c_str());
        for (const std::string& entry : stack)
            QEL_LOG_ERROR("- %s", entry.c_str());
        return;
    }
    const int32_t budget = GetTemplateExpansionBudget();
    m_Allowed = count.m_Expansions <= budget;
    if (m_Allowed || count.m_Reported)
        return;
    count.m_Reported = true;
    QEL_LOG_ERROR("Too many scripted block expansions in one read (more than %d), might be a loop? Location: %s, "
                  "read from: %s",
                  budget, location.c_str(), stack[0].c_str());
}

CTemplateNestingGuard::~CTemplateNestingGuard()
{
    CQelArray<std::string>& stack = GetTemplateNestingStack();
    if (!stack.IsEmpty())
        stack.EraseAt(stack.GetSize() - 1);
}

ETemplateExpansion ReadTemplateExpansion(const CMarrunScriptArgument& argument,
                                         const CQelArray<SScriptArgumentValue>& arguments, const std::string& key,
                                         const std::string& location, const std::function<void(CReader&)>& read)
{
    CTemplateNestingGuard nesting(location);
    if (!nesting.IsAllowed())
        return ETemplateExpansion::RefusedByLimit;
    std::string text;
    if (!argument.Compile(arguments, key, text))
        return ETemplateExpansion::RefusedByArguments;
    CQelArray<uint8_t> bytes;
    bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    CMemoryFile file(&bytes, FILE_MODE_TEXT, 0, false);
    // Errors inside the expansion name the use site and the template.
    file.SetName(location + "; " + argument.GetName());
    CTextLexer lexer(&file);
    CReader reader(&lexer, false);
    read(reader);
    return ETemplateExpansion::Read;
}

void ReadTemplateArguments(CReader& reader, CQelArray<SScriptArgumentValue>& arguments)
{
    ReadBlockStatements(reader, [&arguments](CReader& statement) {
        if (statement.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            // An argument is one token of text.
            statement.ReportMalformedToken();
            statement.SkipIfBlock();
            return;
        }
        arguments.Add(SScriptArgumentValue{TokenText(statement.GetKey()), TokenText(statement.GetValue())});
    });
}

// ---------------------------------------------------------------------------------------------------------
// Scripted effects

bool CMarrunScriptedEffectTemplate::Read(CReader& reader)
{
    SetName(GetKey());
    return CMarrunScriptArgument::Read(reader);
}

CMarrunScriptedEffectTemplateDatabase::CMarrunScriptedEffectTemplateDatabase()
    : TSingleObjectGameDatabase("common/scripted_effects")
{
    // The first load is finalised once with every other database, by the game.
    SetAfterReloadFunction(&FinalizeScriptSystem);
}

CMarrunScriptedEffectTemplateDatabase* GetScriptedEffectTemplateDatabase()
{
    return g_EffectTemplates;
}

void CreateScriptedEffectTemplateDatabase()
{
    if (!g_EffectTemplates)
        g_EffectTemplates = new CMarrunScriptedEffectTemplateDatabase();
}

void DestroyScriptedEffectTemplateDatabase()
{
    delete g_EffectTemplates;
    g_EffectTemplates = nullptr;
}

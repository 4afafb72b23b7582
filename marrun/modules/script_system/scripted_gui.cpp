#include "scripted_gui.h"

#include "log/qel_log.h"
#include "marrun_color.h"
#include "marrun_command_dispatcher.h"
#include "marrun_gamestate.h"
#include "marrun_session.h"
#include "marrun_session_types.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "qel_data_factory.h"
#include "qel_deterministic_random.h"
#include "script_argument.h"
#include "script_data_functions.h"
#include "script_registrations.h"
#include "script_system_setup.h"
#include "settings/qel_script_names.h"

#include <atomic>
#include <mutex>

namespace
{
constexpr int32_t kTokenName = 27;
constexpr int32_t kTokenEffect = 89;
constexpr int32_t kTokenScope = 1315;
constexpr int32_t kTokenIsShown = 1403;
constexpr int32_t kTokenIsValid = 1404;
constexpr int32_t kTokenSavedScopes = 1494;
// Command-side access of the game-state lock, by the thread that executes commands.
constexpr int32_t kCommandAccess = 2;
constexpr int32_t kExecutingThread = 1;

CMarrunScriptedGuiDatabase* g_ScriptedGuis = nullptr;
std::atomic<TScriptCommandActorCheck> g_ActorCheck{nullptr};

// The scopes "GuiScope" made; what "End" never ended is freed at exit.
class CGuiScopes
{
public:
    ~CGuiScopes()
    {
        for (CMarrunTopScope* top : m_Scopes)
            delete top;
    }

    CMarrunTopScope* Create()
    {
        CMarrunTopScope* top = new CMarrunTopScope();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Scopes.Add(top);
        return top;
    }

    bool Release(CMarrunTopScope* top)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            bool held = false;
            while (m_Scopes.Remove(top) > 0)
                held = true;
            if (!held)
                return false;
        }
        delete top;
        return true;
    }

    int32_t GetCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Scopes.GetSize();
    }

private:
    std::mutex m_Mutex;
    CQelArray<CMarrunTopScope*> m_Scopes;
};

CGuiScopes& GetGuiScopes()
{
    static CGuiScopes s_Scopes;
    return s_Scopes;
}

// "Buttons" of the interface hand the scripted GUI and one top scope.
const CMarrunScriptedGui* AsScriptedGui(const void* object)
{
    return static_cast<const CMarrunScriptedGui*>(object);
}

const void* PromoteGetScriptedGui(const void*, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    const std::string* key = argument ? argument->GetAs<std::string>() : nullptr;
    if (!key)
        return nullptr;
    const CMarrunScriptedGui& gui = FindScriptedGui(*key);
    return gui.IsValid() ? &gui : nullptr;
}

void* PromoteGuiScope(void*, const SQelDataCallArgs&)
{
    return CreateGuiScope();
}

bool ExecuteGui(const void* object, CQelDataValue*, const SQelDataCallArgs& args)
{
    const CMarrunTopScope* top = GetTopScopeArgument(args, 0);
    if (!object || !top)
        return false;
    PostScriptedGuiCommand(*top, AsScriptedGui(object)->GetKey());
    return true;
}

template <typename TResult, TResult (CMarrunScriptedGui::*TQuery)(const CMarrunTopScope&) const>
bool QueryGui(const void* object, CQelDataValue* value, const SQelDataCallArgs& args)
{
    const CMarrunTopScope* top = GetTopScopeArgument(args, 0);
    if (!object || !top)
        return false;
    value->Set((AsScriptedGui(object)->*TQuery)(*top));
    return true;
}

CMarrunCommandBase* CreateScriptedGuiCommand()
{
    return new CMarrunScriptedGuiCommand();
}

std::string DescribeScope(const CScopeObjectReference& scope)
{
    return GetScopeTypeName(scope.m_Type) + " " + std::to_string(scope.m_Identity);
}

// The scopes a top scope names besides its root and saved scopes, each with the part that holds it.
template <typename TVisit>
void ForEachFurtherScope(const CMarrunTopScope& top, TVisit&& visit)
{
    for (const CEventScope& from : top.GetFroms())
        visit("earlier roots", from.m_Scope);
    for (const CScopeObjectReferenceList& list : top.GetSavedLists())
    {
        for (const CScopeObjectReference& item : list.m_Items)
            visit("saved lists", item);
    }
    const CMarrunSavedVariables& variables = top.GetVariables();
    if (const CQelIntegerFlagContainer<CScopeObjectReference>* container = variables.GetContainer())
    {
        for (const SIntegerFlagData& entry : container->GetEntries())
            visit("variables", entry.m_Value);
    }
    for (int32_t index = 0; index < variables.GetListCount(); ++index)
    {
        for (const CScopeObjectReference& item : variables.GetListAt(index).m_Items)
            visit("variable lists", item);
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Scripted GUIs

bool CMarrunScriptedGui::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenScope: m_ScopeType = MapTypeKeywordToScopeType(reader.GetValue().m_Type, reader); return true;
    case kTokenIsShown:
    case kTokenIsValid:
    {
        // A block given again replaces the earlier one.
        CAndTrigger& trigger = key == kTokenIsShown ? m_IsShown : m_IsValid;
        trigger.ClearChildren();
        trigger.Read(reader, m_ScopeType);
        return true;
    }
    case kTokenEffect:
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return reader.ReportMalformedToken();
        m_Effect.ClearChildren();
        m_Effect.Read(reader, m_ScopeType);
        return true;
    case kTokenSavedScopes:
        if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
            return reader.ReportMalformedToken();
        ReadListTokens(reader, [this](const SScriptToken& token) {
            m_SavedScopes.Add(std::string(token.GetText(), static_cast<size_t>(token.GetTextLength())));
        });
        return true;
    default: return CPersistent::ReadMember(reader, key);
    }
}

void CMarrunScriptedGui::AfterRead()
{
    for (const std::string& name : m_SavedScopes)
    {
        const uint16_t id = GetOrAssignScriptNameId(name);
        if (id != SCRIPT_NAME_ID_NONE)
            GetEffectRegistry().RecordEventTargetSet(id);
    }
}

bool CMarrunScriptedGui::IsShown(const CMarrunTopScope& top) const
{
    return m_IsShown.Evaluate(top);
}

bool CMarrunScriptedGui::IsValid(const CMarrunTopScope& top) const
{
    return m_IsValid.Evaluate(top);
}

std::string CMarrunScriptedGui::GetTriggerTooltip(const CAndTrigger& trigger, const CMarrunTopScope& top) const
{
    if (GetScriptSystemSetup().m_GetScriptTextOverride)
    {
        std::string text;
        GetScriptElementText(text, trigger, top);
        return text;
    }
    return trigger.GetTooltipText(top);
}

std::string CMarrunScriptedGui::GetIsShownTooltip(const CMarrunTopScope& top) const
{
    return GetTriggerTooltip(m_IsShown, top);
}

std::string CMarrunScriptedGui::GetIsValidTooltip(const CMarrunTopScope& top) const
{
    return GetTriggerTooltip(m_IsValid, top);
}

std::string CMarrunScriptedGui::GetEffectTooltip(const CMarrunTopScope& top) const
{
    std::string text;
    if (const auto hook = GetScriptSystemSetup().m_GetEffectText)
        hook(m_Effect, top, text);
    else
        m_Effect.GetTooltipForScope(text, top);
    return text;
}

std::string CMarrunScriptedGui::BuildTooltip(const CMarrunTopScope& top) const
{
    std::string text = GetIsValidTooltip(top);
    // An empty line between the parts.
    if (!text.empty() && text.back() != '\n')
        text += "\n\n";
    else if (!text.empty() && (text.size() < 2 || text[text.size() - 2] != '\n'))
        text += '\n';
    return text + GetEffectTooltip(top);
}

CMarrunScriptedGuiDatabase::CMarrunScriptedGuiDatabase() : TSingleObjectGameDatabase("common/scripted_guis")
{
    SetAfterReloadFunction(&FinalizeScriptSystem);
}

CMarrunScriptedGuiDatabase* GetScriptedGuiDatabase()
{
    return g_ScriptedGuis;
}

void CreateScriptedGuiDatabase()
{
    if (!g_ScriptedGuis)
        g_ScriptedGuis = new CMarrunScriptedGuiDatabase();
}

void DestroyScriptedGuiDatabase()
{
    delete g_ScriptedGuis;
    g_ScriptedGuis = nullptr;
}

const CMarrunScriptedGui& FindScriptedGui(const std::string& key)
{
    if (g_ScriptedGuis)
        return *g_ScriptedGuis->GetByKey(key.c_str());
    if (!TQelNullObject<CMarrunScriptedGui>::IsConstructed())
    {
        TQelNullObject<CMarrunScriptedGui>::RunAllocationStep();
        TQelNullObject<CMarrunScriptedGui>::RunConstructionStep();
    }
    return *TQelNullObject<CMarrunScriptedGui>::Get();
}

void SetScriptCommandActorCheck(TScriptCommandActorCheck check)
{
    g_ActorCheck.store(check);
}

// ---------------------------------------------------------------------------------------------------------
// The command

bool CMarrunScriptedGuiCommand::IsWithinWireBounds() const
{
    struct SCount
    {
        const char* m_What;
        int32_t m_Count;
    };
    int32_t listMembers = 0;
    for (const CScopeObjectReferenceList& list : m_Scope.GetSavedLists())
        listMembers += list.m_Items.GetSize();
    const CMarrunSavedVariables& variables = m_Scope.GetVariables();
    int32_t variableListMembers = 0;
    for (int32_t index = 0; index < variables.GetListCount(); ++index)
        variableListMembers += variables.GetListAt(index).m_Items.GetSize();
    // what, count
    const SCount counts[] = {
        {"earlier roots", m_Scope.GetFroms().GetSize()},    {"saved scopes", m_Scope.GetSavedEventTargets().GetSize()},
        {"saved lists", m_Scope.GetSavedLists().GetSize()}, {"members of saved lists", listMembers},
        {"variables", variables.GetVariableCount()},        {"variable lists", variables.GetListCount()},
        {"members of variable lists", variableListMembers},
    };
    for (const SCount& count : counts)
    {
        if (count.m_Count <= kMaxScriptedGuiScopeEntries)
            continue;
        QEL_LOG_ERROR("Refused scripted GUI command '%s' of machine %d: its scope holds %d %s, more than %d",
                      m_Name.c_str(), m_Sender, count.m_Count, count.m_What, kMaxScriptedGuiScopeEntries);
        return false;
    }
    return true;
}

bool CMarrunScriptedGuiCommand::IsSenderAllowed(EMarrunSessionRole role, int32_t ownMachineId) const
{
    // Only the host judges: a client acts on what the host sent, and the host's own player acts for itself.
    if (role != EMarrunSessionRole::Host || m_Sender == ownMachineId)
        return true;
    const TScriptCommandActorCheck check = g_ActorCheck.load();
    if (!check)
    {
        QEL_LOG_ERROR("Refused scripted GUI command '%s' of machine %d: no check says what it may act for",
                      m_Name.c_str(), m_Sender);
        return false;
    }
    if (!check(m_Sender, m_Scope.GetRoot().m_Scope))
    {
        QEL_LOG_ERROR("Refused scripted GUI command '%s' of machine %d: it may not act for its root (%s)",
                      m_Name.c_str(), m_Sender, DescribeScope(m_Scope.GetRoot().m_Scope).c_str());
        return false;
    }
    for (const SSavedEventTarget& target : m_Scope.GetSavedEventTargets())
    {
        if (!check(m_Sender, target.m_Reference))
        {
            QEL_LOG_ERROR("Refused scripted GUI command '%s' of machine %d: it may not act for its scope '%s' (%s)",
                          m_Name.c_str(), m_Sender, GetScriptNameText(target.m_Name).c_str(),
                          DescribeScope(target.m_Reference).c_str());
            return false;
        }
    }
    // Effects reach earlier roots, saved lists and variables as well: each game object the scope names counts.
    bool allowed = true;
    ForEachFurtherScope(m_Scope, [&](const char* where, const CScopeObjectReference& scope) {
        if (!allowed || scope.m_Type < SCOPE_TYPE_FIRST_GAME || check(m_Sender, scope))
            return;
        allowed = false;
        QEL_LOG_ERROR("Refused scripted GUI command '%s' of machine %d: it may not act for a scope of its %s (%s)",
                      m_Name.c_str(), m_Sender, where, DescribeScope(scope).c_str());
    });
    return allowed;
}

bool CMarrunScriptedGuiCommand::IsValid(std::string* reason) const
{
    if (!IsWithinWireBounds())
        return false;
    const CMarrunSession& session = GetMarrunSession();
    if (!IsSenderAllowed(session.GetRole(), static_cast<int32_t>(session.GetMachineId())))
        return false;
    return FindScriptedGui(m_Name).IsValid(m_Scope);
}

void CMarrunScriptedGuiCommand::Execute()
{
    // A key that names no scripted GUI gives the null one: the lock and the draw happen all the same, so that the
    // synchronised generator advances alike on every machine.
    const CMarrunScriptedGui& gui = FindScriptedGui(m_Name);
    CGameStateLockGuard lock(kCommandAccess, kExecutingThread, "scripted_gui.cpp : CMarrunScriptedGuiCommand::Execute");
    m_Scope.SetSeed(static_cast<int32_t>(NextDeterministicRandom(__FILE__, __LINE__)));
    // Scopes the effect saves are dropped: the command's scope is what the interface sent, nothing more.
    gui.GetEffect().ExecuteForTopScopeDiscardingScopes(m_Scope);
}

void CMarrunScriptedGuiCommand::WriteFields(CWriter& writer) const
{
    writer.WriteKeyTokenString(kTokenName, m_Name);
    if (!writer.IsBinary())
        writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    writer.WriteKeyToken(kTokenScope);
    m_Scope.Write(writer);
}

bool CMarrunScriptedGuiCommand::ReadField(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kTokenName: return reader.GetStringValue(m_Name);
    case kTokenScope: return ReadValueBlock(reader, m_Scope);
    default: reader.ReportUnexpectedToken(); return false;
    }
}

bool PostScriptedGuiCommand(const CMarrunTopScope& top, const std::string& name)
{
    // Not forced: while the session restricts commands this one is dropped.
    return GetMarrunSession().PostCommand(new CMarrunScriptedGuiCommand(top, name), false);
}

// ---------------------------------------------------------------------------------------------------------
// GUI scopes

CMarrunTopScope* CreateGuiScope()
{
    return GetGuiScopes().Create();
}

bool ReleaseGuiScope(CMarrunTopScope* top)
{
    return GetGuiScopes().Release(top);
}

int32_t GetGuiScopeCount()
{
    return GetGuiScopes().GetCount();
}

CQelArray<uint16_t>& GetScriptedGuiContextNames()
{
    static CQelArray<uint16_t> s_Names;
    return s_Names;
}

// ---------------------------------------------------------------------------------------------------------
// Registrations

void RegisterScriptedGuiFunctions()
{
    const int32_t gui = GetDataTypeId<CMarrunScriptedGui>();
    const int32_t text = GetDataTypeId<std::string>();
    const int32_t boolean = GetDataTypeId<bool>();

    RegisterGlobalDataPromote("GetScriptedGui", 1, gui, &PromoteGetScriptedGui);
    RegisterGlobalDataPromote("GuiScope", 0, GetDataTypeId<CMarrunTopScope>(), nullptr, &PromoteGuiScope);

    RegisterCommandCreator(MARRUN_TOKEN_SCRIPTED_GUI_COMMAND, &CreateScriptedGuiCommand);
    GetScriptedGuiContextNames();
    RegisterDataType<CMarrunScriptedGui>("ScriptedGui");

    SQelDataFunctionDesc execute;
    execute.m_Name = "Execute";
    execute.m_ArgumentCount = 1;
    execute.m_ConstCallback = &ExecuteGui;
    RegisterDataFunction(gui, execute);

    // name, result, function
    struct SQueryRow
    {
        const char* m_Name;
        int32_t m_Result;
        TQelDataConstFunction m_Function;
    };
    const SQueryRow queries[] = {
        {"ExecuteTooltip", text, &QueryGui<std::string, &CMarrunScriptedGui::GetEffectTooltip>},
        {"IsShown", boolean, &QueryGui<bool, &CMarrunScriptedGui::IsShown>},
        {"IsShownTooltip", text, &QueryGui<std::string, &CMarrunScriptedGui::GetIsShownTooltip>},
        {"IsValid", boolean, &QueryGui<bool, &CMarrunScriptedGui::IsValid>},
        {"IsValidTooltip", text, &QueryGui<std::string, &CMarrunScriptedGui::GetIsValidTooltip>},
        {"BuildTooltip", text, &QueryGui<std::string, &CMarrunScriptedGui::BuildTooltip>},
    };
    for (const SQueryRow& row : queries)
        RegisterDataGetter<CMarrunScriptedGui>(row.m_Name, 1, row.m_Result, row.m_Function);
}

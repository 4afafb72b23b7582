#include "named_value.h"

#include "event_target.h"
#include "link_registry.h"
#include "log/qel_log.h"
#include "marrun_top_scope.h"
#include "parser/keyword_table.h"
#include "parser/reader.h"
#include "parser/script_numbers.h"
#include "saved_event_targets.h"
#include "script_tokens.h"
#include "script_value_math.h"

namespace
{
CMarrunNamedValueDatabase* g_NamedValues = nullptr;

const CMarrunNamedValue* GetNullNamedValue()
{
    if (!TQelNullObject<CMarrunNamedValue>::IsConstructed())
    {
        TQelNullObject<CMarrunNamedValue>::RunAllocationStep();
        TQelNullObject<CMarrunNamedValue>::RunConstructionStep();
    }
    return TQelNullObject<CMarrunNamedValue>::Get();
}

// A formula runs in the top scope's root with a fresh scratch; the name is its location in messages.
bool EvaluateNamedValueInTopScope(const std::string& name, const CMarrunTopScope& top, CFixedPoint& value)
{
    const CMarrunNamedValue* entry = FindNamedValue(name.c_str());
    if (!entry->IsValid())
        return false;
    if (entry->m_Math)
    {
        CSavedEventTargets saved(&top);
        const SScopeContext context{&top.GetRoot(), nullptr, &top, &saved};
        value = ScriptMathToFixedPoint(entry->m_Math->Evaluate(context, nullptr, &name), &name);
        return true;
    }
    value = entry->m_HasFixedPoint ? entry->m_FixedPoint : CFixedPoint();
    return true;
}

const bool s_Installed = [] {
    SetNamedValueEvaluator(&EvaluateNamedValueInTopScope);
    return true;
}();
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

CMarrunNamedValue::~CMarrunNamedValue()
{
    delete m_Math;
}

bool CMarrunNamedValue::Read(CReader& reader)
{
    const std::string position = reader.GetErrorPosition();
    {
        // Where a name is also a chain, script values take the named value.
        CMarrunEventTarget trial;
        bool accepted = false;
        trial.TryConstructFromText(GetKey().c_str(), nullptr, accepted, false);
        const CQelArray<SEventTargetLink>& links = trial.GetLinks();
        if (accepted && links[links.GetSize() - 1].m_Behavior->GetKeywordToken() != NScriptTokens::kNamedScriptValue)
            QEL_LOG_ERROR("%s is both a valid event target and a scriptvalue, the scriptvalue will overshadow the "
                          "event target in some places (rename) %s",
                          GetKey().c_str(), position.c_str());
    }

    const SScriptToken& value = reader.GetValue();
    if (value.m_Type == SCRIPT_TOKEN_OPEN_BRACE)
    {
        auto* math = new CMarrunScriptedValueMath();
        math->Read(reader);
        delete m_Math;
        m_Math = math;
        m_IsFormula = true;
        return true;
    }

    const char* text = value.GetText();
    const CMarrunNamedValue* other = FindNamedValue(text);
    if (other->IsValid())
    {
        if (other->m_IsFormula)
        {
            QEL_LOG_ERROR("'%s' is referencing a named formula. That is not currently supported. You could use { "
                          "value = named formula } instead. %s",
                          GetKey().c_str(), position.c_str());
            return true;
        }
        m_Int = other->m_Int;
        m_FixedPoint = other->m_FixedPoint;
        m_MathNumber = other->m_MathNumber;
        m_Bool = other->m_Bool;
        m_HasInt = other->m_HasInt;
        m_HasFixedPoint = other->m_HasFixedPoint;
        m_HasMathNumber = other->m_HasMathNumber;
        m_HasBool = other->m_HasBool;
        return true;
    }

    m_HasBool = value.GetBool(m_Bool);
    m_HasInt = NScriptNumbers::ScanInt(text, m_Int);
    m_HasFixedPoint = value.GetFixedPoint(m_FixedPoint);
    int64_t raw = 0;
    // A 64-bit number of a binary file is already the raw math number.
    if (value.m_Type == SCRIPT_TOKEN_LONG_FLOAT)
        NScriptNumbers::ScanInt64(text, 10, raw);
    else if (!value.GetLongFloat(raw))
        raw = 0;
    m_MathNumber = CFixedPoint15::FromRaw(raw);
    m_HasMathNumber = true;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Database

CMarrunNamedValueDatabase::CMarrunNamedValueDatabase() : TSingleObjectGameDatabase("common/script_values")
{
}

void CMarrunNamedValueDatabase::Load()
{
    std::vector<std::string> names;
    ListDatabaseFolder(GetFolderPath(), names);
    for (const std::string& name : names)
    {
        ReadDatabaseFile(GetFolderPath() + "/" + name, [this](const char* key, CReader& reader) {
            CMarrunNamedValue* entry = GetOrCreateEntry(key);
            // Formulas wait for the second pass, when every plain entry they may name exists.
            if (reader.GetValue().m_Type == SCRIPT_TOKEN_OPEN_BRACE)
            {
                entry->m_IsFormula = true;
                reader.SkipIfBlock();
                return;
            }
            entry->Read(reader);
        });
    }
}

void CMarrunNamedValueDatabase::Reload(const char*)
{
    TSingleObjectGameDatabase::Reload(nullptr);
}

void CMarrunNamedValueDatabase::LoadSecondPass()
{
    Reload(nullptr);
    StartWatching();
}

CMarrunNamedValueDatabase* GetNamedValueDatabase()
{
    return g_NamedValues;
}

void CreateNamedValueDatabase()
{
    if (!g_NamedValues)
        g_NamedValues = new CMarrunNamedValueDatabase();
}

void DestroyNamedValueDatabase()
{
    delete g_NamedValues;
    g_NamedValues = nullptr;
}

const CMarrunNamedValue* FindNamedValue(const char* name)
{
    if (!g_NamedValues || !name)
        return GetNullNamedValue();
    return g_NamedValues->GetByKey(name);
}

#include "marrun_top_scope.h"

#include "log/qel_log.h"
#include "math/qel_fixed_point.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "script_tokens.h"
#include "settings/qel_script_names.h"

using namespace NScriptTokens;

namespace
{
TNamedValueEvaluator g_NamedValueEvaluator = nullptr;

// The saved targets as a block of "name = { reference }" statements.
class CSavedEventTargetsPersistentHelper : public CPersistent
{
public:
    explicit CSavedEventTargetsPersistentHelper(CMarrunTopScope& top) : m_Top(&top), m_ConstTop(&top) {}
    explicit CSavedEventTargetsPersistentHelper(const CMarrunTopScope& top) : m_ConstTop(&top) {}

    void WriteMembers(CWriter& writer) const override
    {
        for (const SSavedEventTarget& target : m_ConstTop->GetSavedEventTargets())
        {
            writer.WriteKeyString(GetScriptNameText(target.m_Name));
            CScopeObjectReferenceWriter(&target.m_Reference).Write(writer);
            writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
        }
    }

    bool ReadMember(CReader& reader, int32_t) override
    {
        // Every key is a name, whatever token it is; taken before the block's own keys replace it.
        const std::string name(reader.GetKey().GetText(), static_cast<size_t>(reader.GetKey().GetTextLength()));
        CScopeObjectReference reference;
        CScopeObjectReferenceReader referenceReader(&reference);
        if (!ReadValueBlock(reader, referenceReader))
            return true;
        m_Top->SaveEventTarget(name, reference);
        return true;
    }

private:
    CMarrunTopScope* m_Top = nullptr;
    const CMarrunTopScope* m_ConstTop;
};
}  // namespace

void SetNamedValueEvaluator(TNamedValueEvaluator evaluator)
{
    g_NamedValueEvaluator = evaluator;
}

CMarrunTopScope::CMarrunTopScope() = default;

CMarrunTopScope::CMarrunTopScope(const CMarrunTopScope& other)
{
    CopyAssign(other);
}

CMarrunTopScope::CMarrunTopScope(CMarrunTopScope&& other)
{
    MoveAssign(other);
}

CMarrunTopScope::~CMarrunTopScope() = default;

void CMarrunTopScope::Relink()
{
    const int32_t count = m_Froms.GetSize();
    m_Root.m_From = count > 0 ? &m_Froms[0] : nullptr;
    for (int32_t index = 0; index < count; ++index)
        m_Froms[index].m_From = index + 1 < count ? &m_Froms[index + 1] : nullptr;
}

void CMarrunTopScope::CopyAssign(const CMarrunTopScope& other)
{
    m_Root = other.m_Root;
    m_Seed = other.m_Seed;
    if (&other != this)
    {
        m_Froms = other.m_Froms;
        m_SavedLists = other.m_SavedLists;
        m_SavedEventTargets = other.m_SavedEventTargets;
    }
    m_Variables = other.m_Variables;
    Relink();
}

void CMarrunTopScope::MoveAssign(CMarrunTopScope& other)
{
    m_Root = other.m_Root;
    m_Seed = other.m_Seed;
    if (&other != this)
    {
        m_Froms = std::move(other.m_Froms);
        m_SavedLists = std::move(other.m_SavedLists);
        m_SavedEventTargets = other.m_SavedEventTargets;
        // The source's root may not point into the froms it gave away.
        other.Relink();
    }
    m_Variables = other.m_Variables;
    Relink();
}

void CMarrunTopScope::MakeChainedScope(const CMarrunTopScope& source, const CEventScope& scope)
{
    // Built aside first: the source may be this top scope itself.
    CQelArray<CEventScope> froms;
    froms.Reserve(source.m_Froms.GetSize() + 1);
    froms.Add(source.m_Root);
    for (const CEventScope& from : source.m_Froms)
        froms.Add(from);
    if (&source != this)
    {
        m_SavedEventTargets = source.m_SavedEventTargets;
        m_SavedLists = source.m_SavedLists;
    }
    m_Froms = std::move(froms);
    m_Variables = source.m_Variables;
    m_Root.m_Scope = scope.m_Scope;
    Relink();
}

void CMarrunTopScope::AddFrom(const CScopeObjectReference& from)
{
    m_Froms.Add(CEventScope{from, nullptr});
    Relink();
}

void CMarrunTopScope::SaveEventTarget(const std::string& name, const CScopeObjectReference& reference)
{
    SaveEventTarget(GetOrAssignScriptNameId(name), reference);
}

void CMarrunTopScope::SaveEventTarget(uint16_t name, const CScopeObjectReference& reference)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    for (SSavedEventTarget& target : m_SavedEventTargets)
    {
        if (target.m_Name == name)
        {
            target.m_Reference = reference;
            return;
        }
    }
    m_SavedEventTargets.Add(SSavedEventTarget{name, reference});
}

void CMarrunTopScope::AddToSavedList(uint16_t name, const CScopeObjectReference& reference)
{
    if (name == SCRIPT_NAME_ID_NONE)
        return;
    for (CScopeObjectReferenceList& list : m_SavedLists)
    {
        if (list.m_Name == name)
        {
            list.AddUnique(reference);
            return;
        }
    }
    CScopeObjectReferenceList& list = m_SavedLists.Emplace();
    list.m_Name = name;
    list.m_Items.Add(reference);
}

const SSavedEventTarget* CMarrunTopScope::FindSavedEventTarget(uint16_t name) const
{
    for (const SSavedEventTarget& target : m_SavedEventTargets)
    {
        if (target.m_Name == name)
            return &target;
    }
    return nullptr;
}

const CScopeObjectReferenceList* CMarrunTopScope::FindSavedList(uint16_t name) const
{
    for (const CScopeObjectReferenceList& list : m_SavedLists)
    {
        if (list.m_Name == name)
            return &list;
    }
    return nullptr;
}

bool CMarrunTopScope::Less(const CMarrunTopScope& left, const CMarrunTopScope& right)
{
    if (left.m_Root.m_Scope.m_Identity != right.m_Root.m_Scope.m_Identity)
        return left.m_Root.m_Scope.m_Identity < right.m_Root.m_Scope.m_Identity;
    if (left.m_SavedEventTargets.GetSize() != right.m_SavedEventTargets.GetSize())
        return left.m_SavedEventTargets.GetSize() < right.m_SavedEventTargets.GetSize();
    if (left.m_SavedLists.GetSize() != right.m_SavedLists.GetSize())
        return left.m_SavedLists.GetSize() < right.m_SavedLists.GetSize();
    for (int32_t index = 0; index < left.m_SavedEventTargets.GetSize(); ++index)
    {
        const uint32_t leftIdentity = left.m_SavedEventTargets[index].m_Reference.m_Identity;
        const uint32_t rightIdentity = right.m_SavedEventTargets[index].m_Reference.m_Identity;
        if (leftIdentity != rightIdentity)
            return leftIdentity < rightIdentity;
    }
    return left.m_Seed < right.m_Seed;
}

std::string CMarrunTopScope::GetDebugText() const
{
    // Built piece by piece: the text grows with every target and list.
    std::string text = "Root: ";
    text += GetScopeValueText(m_Root.m_Scope);
    for (int32_t index = 0; index < m_Froms.GetSize(); ++index)
    {
        text += '\n';
        text += std::to_string(index);
        text += ": ";
        text += GetScopeValueText(m_Froms[index].m_Scope);
    }
    text += "\n\nSaved event targets:";
    for (const SSavedEventTarget& target : m_SavedEventTargets)
    {
        text += '\n';
        text += GetScriptNameText(target.m_Name);
        text += ": ";
        text += GetScopeValueText(target.m_Reference);
    }
    if (!m_SavedLists.IsEmpty())
    {
        text += "\n\nSaved list targets:";
        for (const CScopeObjectReferenceList& list : m_SavedLists)
        {
            text += '\n';
            text += GetScriptNameText(list.m_Name);
            text += ": ";
            for (const CScopeObjectReference& item : list.m_Items)
                text += GetScopeValueText(item);
        }
    }
    return text;
}

CFixedPoint CMarrunTopScope::EvaluateNamedValue(const std::string& name) const
{
    CFixedPoint value;
    if (g_NamedValueEvaluator && g_NamedValueEvaluator(name, *this, value))
        return value;
    QEL_LOG_ERROR("Referencing a named script value that does not exist '%s'", name.c_str());
    return CFixedPoint();
}

std::string CMarrunTopScope::GetFlagName(const std::string& targetName) const
{
    const SSavedEventTarget* target = FindSavedEventTarget(FindScriptNameId(targetName));
    if (target && target->m_Reference.m_Type == SCOPE_TYPE_FLAG &&
        static_cast<uint16_t>(target->m_Reference.m_Identity) != SCRIPT_NAME_ID_NONE)
        return GetScriptNameText(static_cast<uint16_t>(target->m_Reference.m_Identity));
    QEL_LOG_ERROR("Event target in GetFlagName is missing or not a flag: %s", targetName.c_str());
    return std::string();
}

void CMarrunTopScope::WriteMembers(CWriter& writer) const
{
    writer.WriteKeyToken(kRoot);
    CScopeObjectReferenceWriter(&m_Root.m_Scope).Write(writer);
    for (const CEventScope& from : m_Froms)
    {
        writer.WriteKeyToken(kFrom);
        CScopeObjectReferenceWriter(&from.m_Scope).Write(writer);
    }
    writer.WriteKeyToken(kSeed);
    writer.WriteInt(m_Seed);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
    if (!m_SavedEventTargets.IsEmpty())
    {
        writer.WriteKeyToken(kEventTargets);
        CSavedEventTargetsPersistentHelper(*this).Write(writer);
    }
    if (!m_SavedLists.IsEmpty())
    {
        writer.WriteKeyToken(kList);
        writer.OpenInlineBlock();
        for (const CScopeObjectReferenceList& list : m_SavedLists)
        {
            list.Write(writer);
            writer.WriteToken(SCRIPT_TOKEN_SPACE);
        }
        writer.CloseInlineBlock();
    }
    if (m_Variables.GetVariableCount() > 0 || m_Variables.GetListCount() > 0)
    {
        writer.WriteKeyToken(kVariables);
        m_Variables.Write(writer);
    }
}

bool CMarrunTopScope::Read(CReader& reader)
{
    const bool read = CPersistent::Read(reader);
    // Also after a block with errors, which skips AfterRead: the froms may have moved while they were read.
    Relink();
    return read;
}

bool CMarrunTopScope::ReadMember(CReader& reader, int32_t key)
{
    switch (key)
    {
    case kRoot:
    {
        CScopeObjectReferenceReader rootReader(&m_Root.m_Scope);
        ReadValueBlock(reader, rootReader);
        return true;
    }
    case kFrom:
    {
        CEventScope& from = m_Froms.Emplace();
        CScopeObjectReferenceReader fromReader(&from.m_Scope);
        ReadValueBlock(reader, fromReader);
        Relink();
        return true;
    }
    case kSeed: reader.GetIntValue(m_Seed); return true;
    case kEventTargets:
    {
        CSavedEventTargetsPersistentHelper helper(*this);
        ReadValueBlock(reader, helper);
        return true;
    }
    case kList:
        ReadAnonymousBlocks(reader, [this](CReader& blockReader) {
            // Appended as read, not merged with a list of the same name.
            CScopeObjectReferenceList& list = m_SavedLists.Emplace();
            list.Read(blockReader);
        });
        return true;
    case kVariables: ReadValueBlock(reader, m_Variables); return true;
    default: return CPersistent::ReadMember(reader, key);
    }
}

void CMarrunTopScope::AfterRead()
{
    Relink();
}

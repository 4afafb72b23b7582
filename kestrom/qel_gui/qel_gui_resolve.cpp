// Resolution of GUI descriptions (types, templates, blocks, block overrides, merged children and recursive
// definitions) and their optimization into typed values.
#include "log/qel_log.h"
#include "parser/keyword_table.h"
#include "parser/token_tree.h"
#include "qel_data_factory.h"
#include "qel_gui_factory.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_values.h"
#include "settings/qel_commandline.h"
#include "settings/qel_reload_manager.h"
#include "system/qel_system_utils.h"

#include <algorithm>
#include <utility>
#include <vector>

struct SQelGuiRecurseData
{
    CQelPtr<SQelGuiRecursiveDesc> m_Desc;
    // The definition being expanded, identified by its debug data.
    CQelPtr<SQelGuiDebugData> m_Definition;
};

// The working state of one resolution run.
struct SResolveScope
{
    struct SOverride
    {
        const SQelGuiBlockOverrideDesc* m_Override = nullptr;
        bool m_Active = true;
    };

    // Every "blockoverride" of the description, in order; returns how many were pushed.
    int32_t PushOverrides(const SQelGuiFileDesc& desc)
    {
        int32_t pushed = 0;
        for (const SQelGuiProperty& property : desc.m_Properties)
        {
            if (const SQelGuiBlockOverrideDesc* blockOverride = property.m_Value.GetAs<SQelGuiBlockOverrideDesc>())
            {
                m_Overrides.Add(SOverride{blockOverride, true});
                ++pushed;
            }
        }
        return pushed;
    }

    void DropOverrides(int32_t count)
    {
        const int32_t size = m_Overrides.GetSize();
        m_Overrides.Erase(std::max(size - count, 0), size);
    }

    // The first active override of that name from the top down; -1 when none.
    int32_t FindOverride(const std::string& name) const
    {
        for (int32_t index = m_Overrides.GetSize() - 1; index >= 0; --index)
        {
            if (m_Overrides[index].m_Active && m_Overrides[index].m_Override->m_Name == name)
                return index;
        }
        return -1;
    }

    // Applied again inside itself with no recursive definition entered in between, a definition would be applied
    // without end. Through a recursive definition it stops where that definition occurs again.
    bool IsApplying(const void* definition) const
    {
        for (auto entry = m_Applying.rbegin(); entry != m_Applying.rend(); ++entry)
        {
            if (entry->first == definition)
                return entry->second == m_Recursion.GetSize();
        }
        return false;
    }

    CQelInlineBufArray<SOverride, 16> m_Overrides;
    CQelInlineBufArray<SQelGuiRecurseData, 8> m_Recursion;
    // The types, templates and blocks being applied, innermost last, each with the depth of the recursion stack
    // when it was applied.
    std::vector<std::pair<const void*, int32_t>> m_Applying;
    // Descriptions being resolved inside each other.
    int32_t m_Depth = 0;
};

namespace
{
// Leaves a definition's entry in the applying stack on every path.
class CApplyingGuard
{
public:
    CApplyingGuard(SResolveScope& scope, const void* definition) : m_Scope(scope)
    {
        m_Scope.m_Applying.emplace_back(definition, m_Scope.m_Recursion.GetSize());
    }
    ~CApplyingGuard() { m_Scope.m_Applying.pop_back(); }
    CApplyingGuard(const CApplyingGuard&) = delete;
    CApplyingGuard& operator=(const CApplyingGuard&) = delete;

private:
    SResolveScope& m_Scope;
};

// A definition may be applied inside the one being applied only while the stack stays within the limit.
bool CanApplyDeeper(const SResolveScope& scope, const SQelGuiFileDesc& desc)
{
    if (static_cast<int32_t>(scope.m_Applying.size()) < GUI_MAX_NESTING)
        return true;
    QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(), "Types, templates and blocks nested deeper than %d levels",
                             GUI_MAX_NESTING);
    return false;
}

bool HasTemplateOverrideErrorsOption()
{
    const CQelCommandLine* commandLine = GetCommandLine();
    return commandLine && commandLine->HasOption("gui_template_override_errors");
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Resolution

bool CQelGuiFactory::Resolve(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved,
                             bool check)
{
    // The top description is level 0, as when the file was read.
    if (scope.m_Depth > GUI_MAX_NESTING)
    {
        QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(), "Description nested deeper than %d levels", GUI_MAX_NESTING);
        return false;
    }
    CQelPtr<SQelGuiRecursiveDesc> recursive;
    if (desc.m_Recursive && desc.m_DebugData)
    {
        for (int32_t index = scope.m_Recursion.GetSize() - 1; index >= 0; --index)
        {
            // Met again inside its own expansion: this occurrence refers to the one expansion.
            if (scope.m_Recursion[index].m_Definition.Get() == desc.m_DebugData.Get())
                return resolved.AddRecursiveDesc(scope.m_Recursion[index].m_Desc);
        }
        recursive = new SQelGuiRecursiveDesc();
        recursive->m_Resolved = SQelGuiResolvedDesc(desc);
        recursive->m_Optimized = SQelGuiOptimizedDesc(recursive->m_Resolved);
        KeepRecursiveDesc(recursive);
        scope.m_Recursion.Add(SQelGuiRecurseData{recursive, desc.m_DebugData});
    }
    ++scope.m_Depth;
    const int32_t pushed = scope.PushOverrides(desc);
    const bool typed = ApplyType(scope, desc, resolved, check);
    if (typed)
    {
        ApplyTemplates(scope, desc, resolved);
        ApplyProperties(scope, desc, resolved);
        ResolveChildProperties(scope, resolved);
    }
    scope.DropOverrides(pushed);
    --scope.m_Depth;
    if (recursive)
        scope.m_Recursion.EraseAt(scope.m_Recursion.GetSize() - 1);
    if (!typed)
        return false;
    if (const SQelGuiProperty* name = resolved.FindProperty(GUI_TOKEN_NAME))
    {
        const std::string* text = name->m_Value.GetAs<std::string>();
        resolved.m_Name = text ? *text : std::string();
    }
    if (recursive)
    {
        recursive->m_Resolved.Assign(resolved);
        resolved.m_Properties.Clear();
        resolved.m_Children.Clear();
        resolved.AddRecursiveDesc(recursive);
    }
    return true;
}

bool CQelGuiFactory::ApplyType(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved,
                               bool check)
{
    STypeDesc* type = FindType(desc.m_TypeName);
    if (!type)
    {
        if (check && !resolved.m_TypeName.empty() && !FindWidgetEntry(LookupKeywordToken(resolved.m_TypeName.c_str())))
        {
            QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(), "'%s' is not a valid widget/property",
                                     resolved.m_TypeName.c_str());
            return false;
        }
        return true;
    }
    if (scope.IsApplying(type))
    {
        QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(),
                                 "Type '%s' is already being applied: a type cannot be based on or contain itself",
                                 type->m_Name.c_str());
        return false;
    }
    if (!CanApplyDeeper(scope, desc))
        return false;
    CApplyingGuard guard(scope, type);
    const int32_t pushed = scope.PushOverrides(type->m_Desc);
    resolved.m_TypeName = type->m_Desc.m_TypeName;
    // The most basic type first, each derived level over it.
    bool applied = true;
    if (type->m_BaseTypeName != type->m_Name)
        applied = ApplyType(scope, type->m_Desc, resolved, check);
    if (applied)
    {
        ApplyTemplates(scope, type->m_Desc, resolved);
        ApplyProperties(scope, type->m_Desc, resolved);
    }
    scope.DropOverrides(pushed);
    return applied;
}

void CQelGuiFactory::ApplyTemplates(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved)
{
    for (const std::string& name : desc.m_UsingNames)
    {
        STemplateDesc* found = FindTemplate(name);
        if (!found)
        {
            QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(), "Could not find template '%s'", name.c_str());
            continue;
        }
        if (scope.IsApplying(found))
        {
            QEL_GUI_DEFINITION_ERROR(desc.m_DebugData.Get(),
                                     "Template '%s' is already being applied: a template cannot use itself",
                                     name.c_str());
            continue;
        }
        if (!CanApplyDeeper(scope, desc))
            continue;
        CApplyingGuard guard(scope, found);
        ApplyContent(scope, found->m_Desc, resolved);
    }
}

void CQelGuiFactory::ApplyContent(SResolveScope& scope, const SQelGuiFileDesc& content, SQelGuiResolvedDesc& resolved)
{
    const int32_t pushed = scope.PushOverrides(content);
    ApplyTemplates(scope, content, resolved);
    ApplyProperties(scope, content, resolved);
    scope.DropOverrides(pushed);
}

void CQelGuiFactory::ApplyProperties(SResolveScope& scope, const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved,
                                     bool mergedName)
{
    for (const SQelGuiProperty& property : desc.m_Properties)
    {
        if (mergedName && property.m_Token == GUI_TOKEN_NAME)
            continue;
        switch (property.m_Token)
        {
        case GUI_TOKEN_WIDGET: ApplyChild(scope, property, resolved); break;
        case GUI_TOKEN_BLOCK: ApplyBlock(scope, property, resolved); break;
        case GUI_TOKEN_BLOCKOVERRIDE: break;
        default: ApplyPlainProperty(property, resolved); break;
        }
    }
}

void CQelGuiFactory::ApplyPlainProperty(const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved)
{
    const SPropertyEntry* entry = FindPropertyEntry(property.m_Token);
    const bool allowMultiple = entry && entry->m_AllowMultiple;
    SQelGuiProperty* existing = resolved.FindProperty(property.m_Token);
    if (existing && allowMultiple)
    {
        resolved.m_Properties.Add(property);
        return;
    }
    if (existing)
    {
        // Later definitions win: a description over its templates, templates over the type.
        *existing = property;
        return;
    }
    resolved.AddProperty(property, allowMultiple);
}

void CQelGuiFactory::ApplyChild(SResolveScope& scope, const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved)
{
    const SQelGuiFileDesc* child = property.m_Value.GetAs<SQelGuiFileDesc>();
    if (!child)
        return;
    const std::string name = child->GetName();
    SQelGuiResolvedDesc* existing = name.empty() ? nullptr : FindChildByDottedName(resolved, name);
    if (existing)
    {
        if (HasTemplateOverrideErrorsOption())
        {
            QEL_GUI_DEFINITION_ERROR(child->m_DebugData.Get(), "Child '%s' already exists added at %s:%d", name.c_str(),
                                     GetGuiDebugFileName(existing->m_DebugData.Get()),
                                     GetGuiDebugLine(existing->m_DebugData.Get()));
        }
        if (scope.m_Depth > GUI_MAX_NESTING)
        {
            QEL_GUI_DEFINITION_ERROR(child->m_DebugData.Get(), "Description nested deeper than %d levels",
                                     GUI_MAX_NESTING);
            return;
        }
        ++scope.m_Depth;
        existing->m_DebugData = child->m_DebugData;
        ApplyTemplates(scope, *child, *existing);
        ApplyProperties(scope, *child, *existing, true);
        ResolveChildProperties(scope, *existing);
        --scope.m_Depth;
        return;
    }
    resolved.m_Children.Add(SQelGuiResolvedDesc(*child, name));
    const int32_t index = resolved.m_Children.GetSize() - 1;
    if (!Resolve(scope, *child, resolved.m_Children[index], true))
        resolved.m_Children.EraseAt(index);
}

void CQelGuiFactory::ApplyBlock(SResolveScope& scope, const SQelGuiProperty& property, SQelGuiResolvedDesc& resolved)
{
    const SQelGuiBlockDesc* block = property.m_Value.GetAs<SQelGuiBlockDesc>();
    if (!block || !CanApplyDeeper(scope, *block))
        return;
    CApplyingGuard guard(scope, block);
    const int32_t found = scope.FindOverride(block->m_Name);
    if (found < 0)
    {
        ApplyContent(scope, *block, resolved);
        return;
    }
    // While its content is applied, a block of the same name inside it finds the next override further out.
    const SQelGuiBlockOverrideDesc* blockOverride = scope.m_Overrides[found].m_Override;
    scope.m_Overrides[found].m_Active = false;
    ApplyContent(scope, *blockOverride, resolved);
    scope.m_Overrides[found].m_Active = true;
}

void CQelGuiFactory::ResolveChildProperties(SResolveScope& scope, SQelGuiResolvedDesc& resolved)
{
    for (int32_t index = 0; index < resolved.m_Properties.GetSize(); ++index)
    {
        const SQelGuiFileDesc* nested = resolved.m_Properties[index].m_Value.GetAs<SQelGuiFileDesc>();
        if (!nested)
            continue;
        SQelGuiResolvedDesc nestedResolved(*nested);
        Resolve(scope, *nested, nestedResolved, false);
        resolved.m_Properties[index].m_Value.Set(std::move(nestedResolved));
    }
}

void CQelGuiFactory::ResolveAll(bool reload, bool changed)
{
    SResolveScope scope;
    if (changed)
    {
        for (auto& entry : m_Types)
        {
            STypeDesc& type = *entry.m_Value;
            SQelGuiFileDesc typed;
            typed.m_TypeName = type.m_Name;
            typed.m_DebugData = type.m_Desc.m_DebugData;
            SQelGuiResolvedDesc resolved(type.m_Desc);
            Resolve(scope, typed, resolved, true);
            type.m_Optimized = SQelGuiOptimizedDesc(resolved);
            OptimizeTaking(resolved, type.m_Optimized);
        }
    }
    for (auto& entry : m_Assets)
    {
        SGuiAsset& asset = *entry.m_Value;
        if (!changed && !asset.m_Changed)
            continue;
        SQelGuiResolvedDesc resolved(asset.m_Desc);
        Resolve(scope, asset.m_Desc, resolved, true);
        asset.m_Optimized = SQelGuiOptimizedDesc(resolved);
        OptimizeTaking(resolved, asset.m_Optimized);
    }
    CReloadManager* reloadManager = GetReloadManager();
    for (auto& entry : m_Assets)
    {
        SGuiAsset& asset = *entry.m_Value;
        // Views built from a file that changed rebuild themselves.
        if (reload && reloadManager && (changed || asset.m_Changed))
            reloadManager->Reload(asset.m_Path);
        asset.m_Changed = false;
    }
}

bool CQelGuiFactory::ResolveDesc(const SQelGuiFileDesc& desc, SQelGuiResolvedDesc& resolved, bool check)
{
    SResolveScope scope;
    resolved = SQelGuiResolvedDesc(desc);
    return Resolve(scope, desc, resolved, check);
}

void CQelGuiFactory::ResolveAndOptimize(const SQelGuiFileDesc& desc, SQelGuiOptimizedDesc& optimized)
{
    SResolveScope scope;
    SQelGuiResolvedDesc resolved(desc);
    Resolve(scope, desc, resolved, true);
    optimized = SQelGuiOptimizedDesc(resolved);
    OptimizeTaking(resolved, optimized);
}

// ---------------------------------------------------------------------------------------------------------
// Optimization

void CQelGuiFactory::CompileDataProperty(const SQelGuiProperty& property, SQelGuiOptimizedDesc& optimized,
                                         bool allowMultiple)
{
    const SQelGuiDataPropertyValue& statement = *property.m_Value.GetAs<SQelGuiDataPropertyValue>();
    SQelDataStatement compiled;
    // Without a data system nothing can compile; an empty statement compiles to nothing.
    const CQelDataFactory* data = GetDataFactory();
    const bool compiledOk =
        data && !TrimWhitespace(statement.m_Statement).empty() &&
        data->CompileStatement(statement.m_Statement.data(), static_cast<int32_t>(statement.m_Statement.size()),
                               compiled, statement.m_Callback ? QEL_DATA_STATEMENT_CALLBACK : 0);
    if (!compiledOk)
    {
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Failed parsing data statement '%s' for property '%s'(%d)",
                                 statement.m_Statement.c_str(), GetGuiKeywordText(property.m_Token), property.m_Token);
        return;
    }
    if (statement.m_Callback)
    {
        optimized.AddStatementEntry({property.m_Token, std::move(compiled)}, allowMultiple);
        return;
    }
    optimized.AddBoundProperty({property.m_Token, std::move(compiled), nullptr, property.m_DebugData}, allowMultiple);
}

void CQelGuiFactory::Optimize(const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized)
{
    OptimizeInto(resolved, optimized, nullptr);
}

void CQelGuiFactory::OptimizeTaking(SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized)
{
    OptimizeInto(resolved, optimized, &resolved);
}

void CQelGuiFactory::OptimizeInto(const SQelGuiResolvedDesc& resolved, SQelGuiOptimizedDesc& optimized,
                                  SQelGuiResolvedDesc* taken)
{
    optimized.m_Properties.Reserve(optimized.m_Properties.GetSize() + resolved.m_Properties.GetSize());
    optimized.m_Children.Reserve(optimized.m_Children.GetSize() + resolved.m_Children.GetSize());
    // Values that keep their type are taken over rather than copied when the resolved description is a
    // temporary. Their places are held until every converter has run, so converters always see the resolved
    // description whole.
    CQelInlineBufArray<std::pair<int32_t, int32_t>, 32> takenValues;
    for (int32_t index = 0; index < resolved.m_Properties.GetSize(); ++index)
    {
        const SQelGuiProperty& property = resolved.m_Properties[index];
        // The name is carried by the description itself.
        if (property.m_Token == GUI_TOKEN_NAME)
            continue;
        const SPropertyEntry* entry = FindPropertyEntry(property.m_Token);
        if (!entry)
        {
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Could not find registered property '%s'",
                                     GetGuiKeywordText(property.m_Token));
            continue;
        }
        if (property.m_Value.Holds<SQelGuiDataPropertyValue>())
        {
            CompileDataProperty(property, optimized, entry->m_AllowMultiple);
            continue;
        }
        if (taken && entry->m_Convert == &ConvertAnyProperty)
        {
            if (optimized.CanAdd(property.m_Token, entry->m_AllowMultiple, property.m_DebugData.Get()))
            {
                optimized.m_Properties.Emplace().m_Token = property.m_Token;
                takenValues.Emplace(index, optimized.m_Properties.GetSize() - 1);
            }
            else
            {
                QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Failed converting property '%s'(%d)",
                                         GetGuiKeywordText(property.m_Token), property.m_Token);
            }
            continue;
        }
        if (!entry->m_Convert || !entry->m_Convert(m_Context, property, resolved, optimized, entry->m_AllowMultiple))
        {
            QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "Failed converting property '%s'(%d)",
                                     GetGuiKeywordText(property.m_Token), property.m_Token);
        }
    }
    for (const auto& [from, to] : takenValues)
    {
        SQelGuiProperty& source = taken->m_Properties[from];
        optimized.m_Properties[to].m_Value = std::move(source.m_Value);
        optimized.m_Properties[to].m_DebugData = std::move(source.m_DebugData);
    }
    if (!resolved.m_TypeName.empty())
    {
        const int32_t kind = LookupKeywordToken(resolved.m_TypeName.c_str());
        if (kind == SCRIPT_TOKEN_NUMBER)
        {
            QEL_GUI_DEFINITION_ERROR(resolved.m_DebugData.Get(), "%s is not a valid type", resolved.m_TypeName.c_str());
            optimized.m_WidgetKind = 0;
        }
        else
        {
            optimized.m_WidgetKind = kind;
        }
        if (const SWidgetEntry* widget = FindWidgetEntry(optimized.m_WidgetKind))
        {
            for (SQelGuiProperty& property : optimized.m_Properties)
            {
                if (property.m_Token != GUI_TOKEN_BACKGROUND)
                    continue;
                if (SQelGuiOptimizedDesc* background = property.m_Value.GetAs<SQelGuiOptimizedDesc>())
                    PrepareBackgroundDesc(*background);
            }
            if (widget->m_OptimizeHook)
                widget->m_OptimizeHook(&optimized);
        }
        if (const SGfxTypeEntry* gfxType = FindGfxTypeEntry(optimized.m_GfxType); gfxType && gfxType->m_OptimizeHook)
            gfxType->m_OptimizeHook(&optimized);
    }
    for (int32_t index = 0; index < resolved.m_Children.GetSize(); ++index)
    {
        optimized.m_Children.Add(SQelGuiOptimizedDesc(resolved.m_Children[index]));
        OptimizeInto(resolved.m_Children[index], optimized.m_Children[optimized.m_Children.GetSize() - 1],
                     taken ? &taken->m_Children[index] : nullptr);
    }
}

#include "qel_gui_data_binding.h"

#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_data_factory.h"
#include "qel_gui_context.h"
#include "qel_gui_data_handler.h"
#include "qel_gui_event.h"
#include "qel_gui_extra_values.h"
#include "qel_gui_factory.h"
#include "qel_gui_widget.h"
#include "qel_gui_writer.h"

#include <algorithm>
#include <atomic>

namespace
{
// A chain of data parents that never reaches the root would hold the update pass forever.
constexpr int32_t kMaxContextWalk = 4096;
// Most statements read one or two contexts and need few values.
constexpr int32_t kInlineContexts = 4;

// Bumped by everything that can change what a walk up the ancestors finds. It starts above the zero a new bound
// property holds, so every property walks once.
std::atomic<uint64_t> s_ContextGeneration{1};

uint64_t ContextGeneration()
{
    return s_ContextGeneration.load(std::memory_order_relaxed);
}

using TInherited = CQelInlineBufArray<SQelGuiDataProperty::SInheritedContext, 2>;

struct SBindingTokens
{
    int32_t m_Visible = LookupKeywordToken("visible");
    int32_t m_DataContext = LookupKeywordToken("datacontext");
    int32_t m_Tooltip = LookupKeywordToken("tooltip");
    int32_t m_TextTooltip = LookupKeywordToken("texttooltip");
    int32_t m_TooltipDelayed = LookupKeywordToken("tooltip_delayed");
    int32_t m_DataHandlerUpdate = LookupKeywordToken("datahandler_update");
};

const SBindingTokens& Tokens()
{
    static const SBindingTokens s_Tokens;
    return s_Tokens;
}

// A value shown inside a text.
std::string FormatDataValue(const CQelDataValue& value)
{
    if (const std::string* text = value.GetAs<std::string>())
        return *text;
    if (const int32_t* number = value.GetAs<int32_t>())
        return std::to_string(*number);
    if (const uint32_t* number = value.GetAs<uint32_t>())
        return std::to_string(*number);
    if (const float* number = value.GetAs<float>())
        return FormatGuiFloat(*number);
    if (const bool* flag = value.GetAs<bool>())
        return *flag ? "yes" : "no";
    return std::string();
}

bool IsTooltipToken(int32_t token)
{
    const SBindingTokens& tokens = Tokens();
    return token == tokens.m_Tooltip || token == tokens.m_TextTooltip || token == tokens.m_TooltipDelayed;
}

// The context indices of a property against the widget's contexts, adding an empty entry for every key first.
void IndexContexts(SQelGuiWidgetDataProperties& record, SQelGuiDataProperty& property)
{
    const int32_t count = property.GetContextKeyCount();
    property.m_ContextIndices.Resize(count);
    // The keys may differ from those the remembered walk was for.
    property.m_InheritedGeneration = 0;
    property.m_ResolvedGeneration = 0;
    for (int32_t index = 0; index < count; ++index)
    {
        const int32_t key = property.GetContextKey(index);
        AddDataContextKeys(record, &key, 1);
        property.m_ContextIndices[index] = record.FindContext(key);
    }
}

// A bound "datacontext" is applied before every other property of its array; the others keep their order.
void PutDataContextFirst(CQelArray<SQelGuiDataProperty>& properties)
{
    const int32_t dataContext = Tokens().m_DataContext;
    std::stable_partition(properties.begin(), properties.end(), [dataContext](const SQelGuiDataProperty& property) {
        return property.m_Property.m_Token == dataContext;
    });
}

void BindNow(CQelGuiWidget* widget, SQelGuiWidgetDataProperties& record,
             const CQelArray<SQelGuiOptimizedDesc::SBoundProperty>& properties)
{
    const SBindingTokens& tokens = Tokens();
    bool bindsVisible = false;
    for (const SQelGuiOptimizedDesc::SBoundProperty& bound : properties)
        bindsVisible = bindsVisible || bound.m_Token == tokens.m_Visible;
    for (const SQelGuiOptimizedDesc::SBoundProperty& bound : properties)
    {
        CQelArray<SQelGuiDataProperty>* target = &record.m_Bound;
        if (IsTooltipToken(bound.m_Token))
            target = &record.m_TooltipBound;
        else if (bound.m_Token == tokens.m_Visible || (bound.m_Token == tokens.m_DataContext && bindsVisible))
            target = &record.m_VisibilityBound;
        SQelGuiDataProperty& added = target->Emplace(bound);
        IndexContexts(record, added);
    }
    PutDataContextFirst(record.m_VisibilityBound);
    PutDataContextFirst(record.m_Bound);
    PutDataContextFirst(record.m_TooltipBound);
}

void RemoveNow(SQelGuiWidgetDataProperties& record, const CQelArray<int32_t>& tokens)
{
    auto remove = [&tokens](CQelArray<SQelGuiDataProperty>& properties) {
        for (int32_t index = properties.GetSize() - 1; index >= 0; --index)
        {
            if (std::find(tokens.begin(), tokens.end(), properties[index].m_Property.m_Token) != tokens.end())
                properties.EraseAt(index);
        }
    };
    remove(record.m_VisibilityBound);
    remove(record.m_Bound);
    remove(record.m_TooltipBound);
}

// The record's data parent when set, else the widget's parent.
CQelGuiWidget* NextContextHolder(CQelGuiWidget* widget)
{
    const SQelGuiWidgetDataProperties* record = widget->GetDataProperties();
    return record && record->m_DataParent ? record->m_DataParent : widget->GetParent();
}

// Fills the contexts whose own entry is missing or not explicit from the nearest ancestor that holds an explicit
// one; a context found nowhere keeps the own value. False when a context function fails. With found, the entries
// that supplied contexts are listed there in the order they were met.
bool ResolveDataContexts(CQelGuiWidget* widget, int32_t (*keyOf)(const void*, int32_t), const void* keys, int32_t count,
                         SQelDataContext* contexts, bool* missing, TInherited* found = nullptr)
{
    int32_t left = 0;
    for (int32_t index = 0; index < count; ++index)
        left += missing[index] ? 1 : 0;
    int32_t steps = 0;
    for (CQelGuiWidget* holder = NextContextHolder(widget); holder && left > 0 && steps < kMaxContextWalk;
         holder = NextContextHolder(holder), ++steps)
    {
        const SQelGuiWidgetDataProperties* record = holder->GetDataProperties();
        if (!record)
            continue;
        for (int32_t index = 0; index < count; ++index)
        {
            if (!missing[index])
                continue;
            const int32_t entry = record->FindContext(keyOf(keys, index));
            if (entry < 0 || !record->m_DataContexts[entry].m_Explicit)
                continue;
            const SQelGuiDataContextValue& source = record->m_DataContexts[entry].m_Context;
            if (found)
                found->Add({index, &source});
            if (!source.Produce(contexts[index]))
                return false;
            missing[index] = false;
            --left;
        }
    }
    return true;
}

int32_t PropertyKey(const void* property, int32_t index)
{
    return static_cast<const SQelGuiDataProperty*>(property)->GetContextKey(index);
}

int32_t StatementKey(const void* statement, int32_t index)
{
    return static_cast<const SQelDataStatement*>(statement)->GetReadTypes()[index].m_TypeId;
}

// The contexts of every read of a statement: the widget's own entry where it has one, the rest (and own entries
// that are not explicit) from the nearest ancestors. False when a context function fails.
bool GatherStatementContexts(CQelGuiWidget* widget, const SQelGuiWidgetDataProperties& record,
                             const SQelDataStatement& statement, int32_t count,
                             CQelInlineBufArray<SQelDataContext, kInlineContexts>& contexts)
{
    CQelInlineBufArray<bool, kInlineContexts> missing;
    contexts.Resize(count);
    missing.Resize(count);
    bool anyMissing = false;
    for (int32_t index = 0; index < count; ++index)
    {
        const int32_t own = record.FindContext(StatementKey(&statement, index));
        missing[index] = true;
        if (own >= 0)
        {
            const SQelGuiWidgetDataProperties::SDataContext& entry = record.m_DataContexts[own];
            if (!entry.m_Context.Produce(contexts[index]))
                return false;
            missing[index] = !entry.m_Explicit;
        }
        anyMissing = anyMissing || missing[index];
    }
    return !anyMissing ||
           ResolveDataContexts(widget, &StatementKey, &statement, count, contexts.GetData(), missing.GetData());
}

bool IsStoredContext(const SQelGuiDataContextValue& value)
{
    return value.m_Kind == SQelGuiDataContextValue::EKind::DataObject ||
           value.m_Kind == SQelGuiDataContextValue::EKind::Pointer;
}

// The contexts a bound property was given are kept while nothing can have changed them: each came from a stored
// context (no function that may answer differently next time) and no change happened since the gathering began.
void RememberContexts(SQelGuiDataProperty& property, const CQelArray<SQelDataContext>& contexts, uint64_t generation,
                      bool stored)
{
    if (!stored || ContextGeneration() != generation)
        return;
    property.m_Resolved.Resize(contexts.GetSize());
    for (int32_t index = 0; index < contexts.GetSize(); ++index)
        property.m_Resolved[index] = contexts[index];
    property.m_ResolvedGeneration = generation;
}

// The same contexts GatherStatementContexts finds for a bound property, taking those inherited from where the
// property's last walk found them while nothing the walk depends on has changed since. Kept out of line: the
// per-frame path only needs it after a change.
__attribute__((noinline)) bool GatherPropertyContexts(CQelGuiWidget* widget, const SQelGuiWidgetDataProperties& record,
                                                      SQelGuiDataProperty& property, int32_t count,
                                                      CQelArray<SQelDataContext>& contexts)
{
    const uint64_t generation = ContextGeneration();
    contexts.Resize(count);
    bool anyMissing = false;
    bool stored = true;
    for (int32_t index = 0; index < count; ++index)
    {
        const int32_t own = property.m_ContextIndices[index];
        if (own < 0)
        {
            contexts[index] = SQelDataContext();
            anyMissing = true;
            continue;
        }
        const SQelGuiWidgetDataProperties::SDataContext& entry = record.m_DataContexts[own];
        if (!entry.m_Context.Produce(contexts[index]))
            return false;
        anyMissing = anyMissing || !entry.m_Explicit;
        stored = stored && IsStoredContext(entry.m_Context);
    }
    if (!anyMissing)
    {
        RememberContexts(property, contexts, generation, stored);
        return true;
    }
    if (property.m_InheritedGeneration == generation)
    {
        const TInherited& inherited = property.m_Inherited;
        for (int32_t step = 0; step < inherited.GetSize(); ++step)
        {
            if (!inherited[step].m_Source->Produce(contexts[inherited[step].m_Index]))
                return false;
            if (ContextGeneration() == generation)
                continue;
            // A context function changed the contexts: the remembered entries may be gone, the rest walk afresh.
            CQelInlineBufArray<bool, kInlineContexts> missing;
            missing.Resize(count);
            for (int32_t index = 0; index < count; ++index)
                missing[index] = false;
            for (int32_t rest = step + 1; rest < inherited.GetSize(); ++rest)
                missing[inherited[rest].m_Index] = true;
            return ResolveDataContexts(widget, &PropertyKey, &property, count, contexts.GetData(), missing.GetData());
        }
    }
    else
    {
        CQelInlineBufArray<bool, kInlineContexts> missing;
        missing.Resize(count);
        for (int32_t index = 0; index < count; ++index)
        {
            const int32_t own = property.m_ContextIndices[index];
            missing[index] = own < 0 || !record.m_DataContexts[own].m_Explicit;
        }
        property.m_Inherited.Clear();
        property.m_InheritedGeneration = 0;
        if (!ResolveDataContexts(widget, &PropertyKey, &property, count, contexts.GetData(), missing.GetData(),
                                 &property.m_Inherited))
            return false;
        // A walk during which a context function changed the contexts is not remembered.
        if (ContextGeneration() == generation)
            property.m_InheritedGeneration = generation;
    }
    // A context function that changed the contexts may have moved the entries listed.
    if (ContextGeneration() != generation)
        return true;
    for (const SQelGuiDataProperty::SInheritedContext& found : property.m_Inherited)
        stored = stored && IsStoredContext(*found.m_Source);
    RememberContexts(property, contexts, generation, stored);
    return true;
}

// Scratch lists of one update pass, reused from property to property. Each pass (and each nested one, started by
// a property or context function) has its own.
struct SEvaluationScratch
{
    CQelArray<SQelDataContext> m_Contexts;
    CQelArray<CQelDataValue> m_Values;
};

// The property's value into result; false when a context function or the evaluation fails.
bool EvaluateWithScratch(SEvaluationScratch& scratch, CQelGuiWidget* widget, const SQelGuiWidgetDataProperties& record,
                         SQelGuiDataProperty& property, CQelDataValue& result)
{
    const SQelDataContext* contexts = property.m_Resolved.GetData();
    int32_t count = property.m_Resolved.GetSize();
    if (property.m_ResolvedGeneration != ContextGeneration())
    {
        count = property.GetContextKeyCount();
        if (!GatherPropertyContexts(widget, record, property, count, scratch.m_Contexts))
            return false;
        contexts = scratch.m_Contexts.GetData();
    }
    // Each value is an argument slot that the evaluation writes before it reads it.
    scratch.m_Values.Resize(property.GetValueCount());
    const bool evaluated = property.Evaluate(contexts, count, scratch.m_Values, result);
    // The values end here as they would in lists of their own; the room stays for the next property.
    scratch.m_Values.Clear();
    return evaluated;
}

// Evaluates one bound property and applies a changed value. False when the widget was destroyed by it.
bool EvaluateProperty(CQelGuiWidget* widget, SQelGuiWidgetDataProperties& record, SQelGuiDataProperty& property,
                      SEvaluationScratch& scratch)
{
    CQelDataValue result;
    if (!EvaluateWithScratch(scratch, widget, record, property, result))
        return true;
    CQelDataValue& last = property.m_Property.m_Value;
    if (result == last)
        return true;
    last = std::move(result);
    widget->SetProperty(property.m_Property);
    return !widget->IsDestroyed();
}

// False when the widget was destroyed during the evaluation.
bool EvaluateArray(CQelGuiWidget* widget, SQelGuiWidgetDataProperties& record,
                   CQelArray<SQelGuiDataProperty>& properties, SEvaluationScratch& scratch)
{
    // Additions wait while the record is busy, so the array keeps its size through the loop.
    for (int32_t index = 0; index < properties.GetSize(); ++index)
    {
        if (record.IsPendingRemoval(properties[index].m_Property.m_Token))
            continue;
        if (!EvaluateProperty(widget, record, properties[index], scratch))
            return false;
    }
    return true;
}

void ApplyPendingChanges(CQelGuiWidget* widget, SQelGuiWidgetDataProperties& record)
{
    if (!record.m_PendingRemovals.IsEmpty())
    {
        CQelArray<int32_t> removals;
        removals.Swap(record.m_PendingRemovals);
        RemoveNow(record, removals);
    }
    if (!record.m_PendingAdditions.IsEmpty())
    {
        CQelArray<SQelGuiOptimizedDesc::SBoundProperty> additions;
        additions.Swap(record.m_PendingAdditions);
        BindNow(widget, record, additions);
    }
}

void FinishEvaluation(CQelGuiWidget* widget, SQelGuiWidgetDataProperties& record)
{
    record.m_Busy = false;
    if (!record.m_PendingRemovals.IsEmpty() || !record.m_PendingAdditions.IsEmpty())
        ApplyPendingChanges(widget, record);
}

void SendDataContextChanged(CQelGuiWidget* widget, const SQelDataContext& context, int32_t key)
{
    if (widget->IsDestroyed())
        return;
    CQelGuiDataContextChangedEvent event(widget, key);
    event.m_Context = context;
    event.m_Set = true;
    widget->GetContext()->SendEvent(widget, event);
}

// The default item of a list: the widget's "item" description built under it.
CQelGuiWidget* CreateDefaultItem(CQelGuiWidget* owner, int32_t)
{
    const SQelGuiWidgetDataHandlerData* data = FindExtraValue<SQelGuiWidgetDataHandlerData>(owner->GetExtraValues());
    if (!data || !data->m_ItemDesc)
        return nullptr;
    CQelGuiFactory& factory = owner->GetContext()->GetFactory();
    const SQelGuiOptimizedDesc* description = factory.FindBlockWidget(*data->m_ItemDesc);
    return description ? factory.CreateWidgetTree(*description, owner) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Records

SQelGuiDataContextValue SQelGuiDataContextValue::FromContext(const SQelDataContext& context)
{
    SQelGuiDataContextValue value;
    value.m_Kind = context.m_IsDataObject ? EKind::DataObject : EKind::Pointer;
    value.m_Context = context;
    return value;
}

SQelGuiDataContextValue SQelGuiDataContextValue::FromFunction(TProduce function, bool dataObject)
{
    SQelGuiDataContextValue value;
    value.m_Kind = dataObject ? EKind::DataObjectFunction : EKind::PointerFunction;
    value.m_Function = std::move(function);
    return value;
}

bool SQelGuiDataContextValue::Produce(SQelDataContext& context) const
{
    if (m_Kind == EKind::DataObject || m_Kind == EKind::Pointer)
    {
        context = m_Context;
        return true;
    }
    context = SQelDataContext();
    context.m_IsDataObject = m_Kind == EKind::DataObjectFunction;
    if (!m_Function)
    {
        QEL_LOG_ERROR("call to empty boost::function");
        return false;
    }
    return m_Function(context);
}

SQelGuiDataProperty::SQelGuiDataProperty(const SQelGuiOptimizedDesc::SBoundProperty& bound)
    : m_Callback(bound.m_Callback), m_Statement(bound.m_Statement)
{
    m_Property.m_Token = bound.m_Token;
    m_Property.m_DebugData = bound.m_DebugData;
}

int32_t SQelGuiDataProperty::GetContextKeyCount() const
{
    return m_Callback ? m_Callback->m_ContextKeys.GetSize() : m_Statement.GetReadTypes().GetSize();
}

int32_t SQelGuiDataProperty::GetContextKey(int32_t index) const
{
    return m_Callback ? m_Callback->m_ContextKeys[index] : m_Statement.GetReadTypes()[index].m_TypeId;
}

int32_t SQelGuiDataProperty::GetValueCount() const
{
    return m_Callback ? m_Callback->m_ValueCount : m_Statement.GetValueCount();
}

bool SQelGuiDataProperty::Evaluate(const SQelDataContext* contexts, int32_t count, CQelArray<CQelDataValue>& values,
                                   CQelDataValue& out) const
{
    if (m_Callback)
        return m_Callback->Evaluate(contexts, count, values, out);
    return m_Statement.Evaluate(contexts, count, values, out);
}

int32_t SQelGuiWidgetDataProperties::FindContext(int32_t key) const
{
    for (int32_t index = 0; index < m_DataContexts.GetSize(); ++index)
    {
        if (m_DataContexts[index].m_Key == key)
            return index;
    }
    return -1;
}

bool SQelGuiWidgetDataProperties::IsPendingRemoval(int32_t token) const
{
    return !m_PendingRemovals.IsEmpty() &&
           std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), token) != m_PendingRemovals.end();
}

// ---------------------------------------------------------------------------------------------------------
// Data callbacks

bool CQelGuiDataContextCallback::Evaluate(const SQelDataContext* contexts, int32_t contextCount,
                                          CQelArray<CQelDataValue>& values, CQelDataValue& out)
{
    CQelDataValue evaluated;
    if (!m_Statement.Evaluate(contexts, contextCount, values, evaluated))
        return false;
    // The context the statement's last read refers to; the empty context when it reads none.
    const CQelArray<int32_t>& indices = m_Statement.GetContextIndices();
    const int32_t last = indices.IsEmpty() ? -1 : indices[indices.GetSize() - 1];
    const SQelDataContext from = last >= 0 && last < contextCount ? contexts[last] : SQelDataContext();
    SQelDataContext context;
    if (!m_Statement.ComputeContext(from, context))
        return false;
    out.Set(context);
    return true;
}

bool HasDataStatement(const std::string& text)
{
    const size_t open = text.find('[');
    return open != std::string::npos && text.find(']', open) != std::string::npos;
}

bool CQelGuiLocalizedTextCallback::Compile(const std::string& text)
{
    const CQelDataFactory* data = GetDataFactory();
    if (!data)
        return false;
    m_Text = text;
    m_Parts.Clear();
    size_t position = 0;
    while (position < text.size())
    {
        const size_t open = text.find('[', position);
        const size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
        SPart& part = m_Parts.Emplace();
        if (close == std::string::npos)
        {
            part.m_Literal = text.substr(position);
            break;
        }
        part.m_Literal = text.substr(position, open - position);
        const std::string statement = text.substr(open + 1, close - open - 1);
        if (!data->CompileStatement(statement.data(), static_cast<int32_t>(statement.size()), part.m_Statement, 0))
        {
            m_Parts.Clear();
            return false;
        }
        for (const SQelDataStatementRead& read : part.m_Statement.GetReadTypes())
        {
            if (std::find(m_ContextKeys.begin(), m_ContextKeys.end(), read.m_TypeId) == m_ContextKeys.end())
                m_ContextKeys.Add(read.m_TypeId);
        }
        m_ValueCount = std::max(m_ValueCount, part.m_Statement.GetValueCount());
        position = close + 1;
    }
    return true;
}

bool CQelGuiLocalizedTextCallback::Evaluate(const SQelDataContext* contexts, int32_t contextCount,
                                            CQelArray<CQelDataValue>& values, CQelDataValue& out)
{
    std::string text;
    CQelInlineBufArray<SQelDataContext, kInlineContexts> ordered;
    for (const SPart& part : m_Parts)
    {
        text += part.m_Literal;
        if (part.m_Statement.IsEmpty())
            continue;
        // The statement's contexts in its own order, taken from the callback's keys.
        const CQelArray<SQelDataStatementRead>& reads = part.m_Statement.GetReadTypes();
        ordered.Resize(reads.GetSize());
        for (int32_t index = 0; index < reads.GetSize(); ++index)
        {
            const auto key = std::find(m_ContextKeys.begin(), m_ContextKeys.end(), reads[index].m_TypeId);
            const int32_t slot = static_cast<int32_t>(key - m_ContextKeys.begin());
            ordered[index] = slot < contextCount ? contexts[slot] : SQelDataContext();
        }
        CQelDataValue value;
        if (!part.m_Statement.Evaluate(ordered.GetData(), ordered.GetSize(), values, value))
            return false;
        text += FormatDataValue(value);
    }
    out.Set(std::move(text));
    return true;
}

bool CQelGuiDataHandlerUpdateCallback::Evaluate(const SQelDataContext*, int32_t, CQelArray<CQelDataValue>&,
                                                CQelDataValue& out)
{
    out.Set(SDataHandler{m_Handler});
    return true;
}

void CQelGuiDataHandlerUpdateCallback::Describe(std::string& text, bool)
{
    text += "datahandler update callback.";
}

// ---------------------------------------------------------------------------------------------------------
// Binding

int32_t GetGuiWidgetDataTypeId()
{
    return GetDataTypeId<CQelGuiWidget>();
}

SQelGuiWidgetDataProperties& GetOrCreateDataProperties(CQelGuiWidget* widget)
{
    if (SQelGuiWidgetDataProperties* record = widget->GetDataProperties())
        return *record;
    return widget->CreateDataProperties();
}

void BindDataProperties(CQelGuiWidget* widget, const CQelArray<SQelGuiOptimizedDesc::SBoundProperty>& properties)
{
    SQelGuiWidgetDataProperties& record = GetOrCreateDataProperties(widget);
    if (record.m_Busy)
    {
        for (const SQelGuiOptimizedDesc::SBoundProperty& bound : properties)
            record.m_PendingAdditions.Add(bound);
        return;
    }
    BindNow(widget, record, properties);
}

void RemoveDataProperties(CQelGuiWidget* widget, const CQelArray<int32_t>& tokens)
{
    SQelGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record)
        return;
    if (record->m_Busy)
    {
        for (int32_t token : tokens)
            record->m_PendingRemovals.Add(token);
        return;
    }
    RemoveNow(*record, tokens);
}

bool ReplaceBoundProperty(CQelGuiWidget* widget, const SQelGuiOptimizedDesc::SBoundProperty& bound)
{
    SQelGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record)
        return false;
    bool replaced = false;
    for (CQelArray<SQelGuiDataProperty>* properties :
         {&record->m_VisibilityBound, &record->m_Bound, &record->m_TooltipBound})
    {
        for (SQelGuiDataProperty& property : *properties)
        {
            if (property.m_Property.m_Token != bound.m_Token)
                continue;
            property.m_Statement = bound.m_Statement;
            property.m_Callback = bound.m_Callback;
            IndexContexts(*record, property);
            replaced = true;
        }
    }
    return replaced;
}

void AddDataContextKeys(SQelGuiWidgetDataProperties& record, const int32_t* keys, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
    {
        if (record.FindContext(keys[index]) >= 0)
            continue;
        SQelGuiWidgetDataProperties::SDataContext& entry = record.m_DataContexts.Emplace();
        entry.m_Key = keys[index];
        // The entries may have moved.
        InvalidateDataContextCaches();
    }
}

void SetDataParent(CQelGuiWidget* widget, CQelGuiWidget* dataParent)
{
    GetOrCreateDataProperties(widget).m_DataParent = dataParent;
    InvalidateDataContextCaches();
}

void InvalidateDataContextCaches()
{
    s_ContextGeneration.fetch_add(1, std::memory_order_relaxed);
}

void SetDataContext(CQelGuiWidget* widget, const SQelGuiDataContextValue& context, int32_t key, bool isExplicit)
{
    if (isExplicit)
    {
        SQelGuiWidgetDataProperties& record = GetOrCreateDataProperties(widget);
        AddDataContextKeys(record, &key, 1);
        SQelGuiWidgetDataProperties::SDataContext& entry = record.m_DataContexts[record.FindContext(key)];
        entry.m_Context = context;
        entry.m_Explicit = true;
    }
    else if (SQelGuiWidgetDataProperties* record = widget->GetDataProperties())
    {
        const int32_t index = record->FindContext(key);
        if (index >= 0)
        {
            record->m_DataContexts[index].m_Context = context;
            record->m_DataContexts[index].m_Explicit = false;
        }
    }
    InvalidateDataContextCaches();
    SQelDataContext produced;
    if (context.m_Kind == SQelGuiDataContextValue::EKind::DataObject ||
        context.m_Kind == SQelGuiDataContextValue::EKind::Pointer)
        produced = context.m_Context;
    SendDataContextChanged(widget, produced, key);
}

namespace
{
// The widget's own bound properties; true when its children are to be evaluated too (it is alive and shown).
inline bool UpdateOwnProperties(CQelGuiWidget* widget, SEvaluationScratch& scratch)
{
    if (!widget || widget->IsDestroyed())
        return false;
    if (SQelGuiWidgetDataProperties* record = widget->GetDataProperties())
    {
        record->m_Busy = true;
        // Most widgets bind nothing to their visibility: the empty array costs no call.
        bool alive =
            record->m_VisibilityBound.IsEmpty() || EvaluateArray(widget, *record, record->m_VisibilityBound, scratch);
        if (alive && !widget->IsHidden() && !record->m_Bound.IsEmpty())
            alive = EvaluateArray(widget, *record, record->m_Bound, scratch);
        FinishEvaluation(widget, *record);
        if (!alive)
            return false;
    }
    return !widget->IsHidden();
}

void UpdateChildren(CQelGuiWidget* widget, SEvaluationScratch& scratch)
{
    const CQelArray<CQelGuiWidget*>& children = widget->GetChildren();
    // A property applied to a child may add or remove children; the index is checked against the list each time.
    // Leaves, most of a window, need no call of their own.
    for (int32_t index = 0; index < children.GetSize(); ++index)
    {
        CQelGuiWidget* child = children[index];
        if (UpdateOwnProperties(child, scratch) && !child->GetChildren().IsEmpty())
            UpdateChildren(child, scratch);
    }
}
}  // namespace

void UpdateWidgetData(CQelGuiWidget* widget)
{
    SEvaluationScratch scratch;
    if (UpdateOwnProperties(widget, scratch))
        UpdateChildren(widget, scratch);
}

bool EvaluateTooltipProperties(CQelGuiWidget* widget)
{
    SQelGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record || record->m_TooltipBound.IsEmpty())
        return false;
    record->m_Busy = true;
    SEvaluationScratch scratch;
    EvaluateArray(widget, *record, record->m_TooltipBound, scratch);
    FinishEvaluation(widget, *record);
    return true;
}

bool EvaluateStatement(CQelGuiWidget* widget, CQelDataValue& out, const SQelDataStatement& statement)
{
    SQelGuiWidgetDataProperties* record = widget ? widget->GetDataProperties() : nullptr;
    if (!record || !record->m_CallbacksEnabled)
        return false;
    const int32_t count = statement.GetReadTypes().GetSize();
    CQelInlineBufArray<SQelDataContext, kInlineContexts> contexts;
    if (!GatherStatementContexts(widget, *record, statement, count, contexts))
        return false;
    CQelInlineBufArray<CQelDataValue, kInlineContexts> values;
    return statement.Evaluate(contexts.GetData(), count, values, out);
}

void SetDataCallbacksEnabled(CQelGuiWidget* widget, bool enabled, bool recursive)
{
    if (SQelGuiWidgetDataProperties* record = widget->GetDataProperties())
        record->m_CallbacksEnabled = enabled;
    if (!recursive)
        return;
    for (CQelGuiWidget* child : widget->GetChildren())
        SetDataCallbacksEnabled(child, enabled, true);
}

void AppendDataPropertiesDescription(CQelGuiWidget* widget, std::string& text)
{
    SQelGuiWidgetDataProperties* record = widget->GetDataProperties();
    if (!record ||
        (record->m_VisibilityBound.IsEmpty() && record->m_Bound.IsEmpty() && record->m_TooltipBound.IsEmpty()))
        return;
    text += "Data Properties\n";
    for (const CQelArray<SQelGuiDataProperty>* properties :
         {&record->m_VisibilityBound, &record->m_Bound, &record->m_TooltipBound})
    {
        for (const SQelGuiDataProperty& property : *properties)
        {
            if (property.m_Callback)
                property.m_Callback->Describe(text, false);
            text += "\n";
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Data models

void SetDataModel(CQelGuiWidget* widget, CQelGuiDataModel* model, TQelGuiItemCreate create, TQelGuiItemUpdate update,
                  bool useDefaultCreation)
{
    if (!model)
    {
        ClearDataModel(widget);
        return;
    }
    SQelGuiWidgetDataHandlerData& data = GetOrAddExtraValue<SQelGuiWidgetDataHandlerData>(widget->GetExtraValues());
    if (data.m_Handler)
    {
        SQelGuiDataHandler& handler = *data.m_Handler;
        if (handler.m_Model.Get() != model)
            handler.m_Model = model;
        if (create || update || handler.m_Create || handler.m_Update)
            handler.RestartItems();
        return;
    }
    std::shared_ptr<SQelGuiDataHandler> handler = std::make_shared<SQelGuiDataHandler>(
        widget, CQelPtr<CQelGuiDataModel>(model), [widget](CQelGuiWidget* item) { item->SetParent(widget); },
        [](CQelGuiWidget* item) { item->SetParent(nullptr); });
    // The record may move when the extra values grow; the handler is reached through a fresh look-up below.
    data.m_Handler = handler;
    widget->SetDataHandler(handler.get());
    widget->GetDestroyCallbacks().Add(handler.get(), [](CQelGuiWidget* destroyed) { ClearDataModel(destroyed); });
    CQelArray<SQelGuiOptimizedDesc::SBoundProperty> updateBinding;
    SQelGuiOptimizedDesc::SBoundProperty& bound = updateBinding.Emplace();
    bound.m_Token = Tokens().m_DataHandlerUpdate;
    bound.m_Callback = new CQelGuiDataHandlerUpdateCallback(handler.get());
    BindDataProperties(widget, updateBinding);
    if (create)
        handler->TakeCallbacks(std::move(create), std::move(update), false);
    else
        handler->TakeCallbacks(&CreateDefaultItem, std::move(update), true);
    handler->RebuildItems();
}

void ClearDataModel(CQelGuiWidget* widget)
{
    SQelGuiWidgetDataHandlerData* data = FindExtraValue<SQelGuiWidgetDataHandlerData>(widget->GetExtraValues());
    if (!data || !data->m_Handler)
        return;
    CQelArray<int32_t> tokens;
    tokens.Add(Tokens().m_DataHandlerUpdate);
    RemoveDataProperties(widget, tokens);
    // Kept alive while its items go: destroying them may reach this widget's callbacks again.
    std::shared_ptr<SQelGuiDataHandler> handler = std::move(data->m_Handler);
    widget->GetDestroyCallbacks().RemoveByKey(handler.get());
    widget->SetDataHandler(nullptr);
    handler->Destroy();
}

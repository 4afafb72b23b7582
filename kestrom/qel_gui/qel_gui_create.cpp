// Widget creation from optimized descriptions.
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_factory.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_widget.h"

#include <mutex>

namespace
{
std::mutex s_HookMutex;
TQelGuiWidgetCreatedHook s_WidgetCreatedHook;

void CallWidgetCreatedHook(CQelGuiWidget* widget, uint64_t definitionId)
{
    TQelGuiWidgetCreatedHook hook;
    {
        std::lock_guard<std::mutex> lock(s_HookMutex);
        hook = s_WidgetCreatedHook;
    }
    // Programs without the GUI editor install none; creation never depends on it.
    if (hook)
        hook(widget, definitionId);
}
}  // namespace

void SetGuiWidgetCreatedHook(TQelGuiWidgetCreatedHook hook)
{
    std::lock_guard<std::mutex> lock(s_HookMutex);
    s_WidgetCreatedHook = std::move(hook);
}

CQelGuiWidget* CQelGuiFactory::CreateWidgetTree(const SQelGuiOptimizedDesc& description, CQelGuiWidget* parent)
{
    const SWidgetEntry* entry = FindWidgetEntry(description.m_WidgetKind);
    if (!entry || !entry->m_Create)
    {
        if (description.m_WidgetKind == 0)
            QEL_GUI_DEFINITION_ERROR(description.m_DebugData.Get(), "%s is not a valid type", GetGuiKeywordText(0));
        else
            QEL_GUI_DEFINITION_ERROR(description.m_DebugData.Get(),
                                     "Could not find a registered widget of type '%s' for widget '%s'",
                                     GetGuiKeywordText(description.m_WidgetKind), description.m_Name.c_str());
        return nullptr;
    }
    CQelGuiWidget* widget = entry->m_Create(m_Context, description.m_DebugData.Get());
    widget->SetName(description.m_Name);
    widget->SetKind(description.m_WidgetKind);
    if (const SGfxTypeEntry* gfxEntry = FindGfxTypeEntry(description.m_GfxType); gfxEntry && gfxEntry->m_Create)
    {
        CQelPtr<CQelGuiGfxType> gfxType(gfxEntry->m_Create(widget));
        if (gfxType)
        {
            gfxType->SetToken(description.m_GfxType);
            widget->SetGfxType(gfxType.Get());
        }
    }
    widget->SetParent(parent);
    // The record exists before the children, which look their contexts up through it.
    if (!description.m_BoundProperties.IsEmpty())
        GetOrCreateDataProperties(widget);
    for (const SQelGuiOptimizedDesc& child : description.m_Children)
        CreateWidgetTree(child, widget);
    if (!ApplyDescriptionProperties(widget, description))
        QEL_GUI_DEFINITION_ERROR(description.m_DebugData.Get(), "Error setting properties for '%s' (%s)",
                                 description.m_Name.c_str(), GetGuiKeywordText(description.m_WidgetKind));
    // The widget is its own context of the widget type, unless an ancestor holds one explicitly.
    const int32_t widgetType = GetGuiWidgetDataTypeId();
    if (SQelGuiWidgetDataProperties* record = widget->GetDataProperties())
    {
        const int32_t index = record->FindContext(widgetType);
        if (index >= 0)
        {
            const SQelDataContext self{widget, false, widgetType};
            record->m_DataContexts[index].m_Context = SQelGuiDataContextValue::FromContext(self);
            record->m_DataContexts[index].m_Explicit = false;
            InvalidateDataContextCaches();
            CQelGuiDataContextChangedEvent event(widget, widgetType);
            event.m_Context = self;
            event.m_Set = true;
            m_Context->SendEvent(widget, event);
        }
    }
    for (const SQelGuiStatementEntry& callback : description.m_StatementEntries)
    {
        if (callback.m_Token != GUI_TOKEN_ONCREATE || widget->IsDestroyed())
            continue;
        const SQelDataStatement statement = callback.m_Statement;
        CQelDataValue value;
        value.Set(widget);
        EvaluateStatement(widget, value, statement);
    }
    CallWidgetCreatedHook(widget, description.m_DebugData ? description.m_DebugData->m_Id : 0);
    return widget;
}

const SQelGuiOptimizedDesc* CQelGuiFactory::FindBlockWidget(const SQelGuiOptimizedDesc& block) const
{
    if (FindWidgetEntry(block.m_WidgetKind))
        return &block;
    return block.m_Children.IsEmpty() ? nullptr : &block.m_Children[0];
}

CQelGuiWidget* CQelGuiFactory::CreateWidgetFromFile(const char* path, const char* name, CQelGuiWidget* parent)
{
    const SQelGuiOptimizedDesc* description = FindWidgetDefinition(path, name);
    if (!description)
    {
        QEL_LOG_ERROR("Could not find widget '%s' in file '%s'", name ? name : "", path ? path : "");
        return nullptr;
    }
    return CreateWidgetTree(*description, parent);
}

CQelGuiWidget* CQelGuiFactory::CreateWidgetOfType(const std::string& typeName, CQelGuiWidget* parent)
{
    const STypeDesc* type = FindType(typeName);
    if (!type)
    {
        QEL_LOG_ERROR("Unknown type '%s'", typeName.c_str());
        return nullptr;
    }
    return CreateWidgetTree(type->m_Optimized, parent);
}

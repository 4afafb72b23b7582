// The common properties of widgets: how a description is applied to a widget, and what the widget base does with
// each keyword and callback it handles.
#include "log/qel_log.h"
#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_data_handler.h"
#include "qel_gui_enums.h"
#include "qel_gui_factory.h"
#include "qel_gui_filter_helpers.h"
#include "qel_gui_gfx_type.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_values.h"
#include "qel_gui_widget.h"
#include "qel_gui_widget_services.h"
#include "qel_gui_widget_states.h"
#include "qel_localize.h"

#include <algorithm>
#include <vector>

namespace
{
using THandler = bool (*)(CQelGuiWidget& widget, const SQelGuiProperty& property);

int32_t Token(const char* keyword)
{
    return LookupKeywordToken(keyword);
}

// The text a widget shows for a text value: a localisation key gives its text.
bool GetShownText(const SQelGuiProperty& property, std::string& text)
{
    if (const SQelGuiLocalizedText* localized = property.m_Value.GetAs<SQelGuiLocalizedText>())
    {
        text = LocalizeDataKeyString(localized->m_Text);
        return true;
    }
    return GetGuiPropertyString(property, text);
}

// A size or point: a pair of lengths as read, or two floats from a statement.
template <typename TPercent, typename TPlain>
bool ApplyPairOrPercent(CQelGuiWidget& widget, const SQelGuiProperty& property, TPercent percent, TPlain plain)
{
    if (const auto* value = property.m_Value.GetAs<CQelGuiPercentValue<2, float>>())
    {
        percent(widget, *value);
        return true;
    }
    if (const CQelGuiVector2f* value = property.m_Value.GetAs<CQelGuiVector2f>())
    {
        plain(widget, CVector2f{(*value)[0], (*value)[1]});
        return true;
    }
    LogWrongGuiPropertyType();
    return false;
}

bool SetSize(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    return ApplyPairOrPercent(
        widget, property, [](CQelGuiWidget& w, const CQelGuiPercentValue<2, float>& v) { SetPercentSize(&w, v); },
        [](CQelGuiWidget& w, const CVector2f& v) { w.Resize(v, w.GetWidgetAnchor(), true, true); });
}

bool SetPositionProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    return ApplyPairOrPercent(
        widget, property, [](CQelGuiWidget& w, const CQelGuiPercentValue<2, float>& v) { SetPercentPosition(&w, v); },
        [](CQelGuiWidget& w, const CVector2f& v) { w.SetAnchoredPosition(v, w.GetWidgetAnchor(), true); });
}

bool SetTooltipProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    std::string text;
    if (!GetShownText(property, text))
        return false;
    widget.SetTooltipText(text);
    return true;
}

bool SetDelayedTooltipProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    std::string text;
    if (!GetShownText(property, text))
        return false;
    widget.SetDelayedTooltipText(text);
    return true;
}

// Plain and data-bound entries in a block that only plain properties may fill.
bool ReportBlockBindings(const SQelGuiOptimizedDesc& block, const SQelGuiProperty& property, const char* message)
{
    if (block.m_BoundProperties.IsEmpty() && block.m_StatementEntries.IsEmpty())
        return false;
    QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "%s", message);
    return true;
}

bool SetBackground(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiOptimizedDesc* block = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property);
    if (!block)
    {
        QEL_LOG_ERROR("background property has wrong type");
        return false;
    }
    ReportBlockBindings(*block, property, "data properties and callbacks are unsupported");
    CQelPtr<CQelGuiGfxTypeBackground> background(CreateGfxTypeBackground(&widget));
    for (const SQelGuiProperty& entry : block->m_Properties)
        background->SetProperty(entry);
    widget.AddBackground(background.Get());
    return true;
}

bool AddStateCallback(SQelGuiWidgetState& state, const SQelGuiStatementEntry& callback)
{
    static const int32_t s_OnStart = Token("on_start");
    static const int32_t s_OnFinish = Token("on_finish");
    if (callback.m_Token != s_OnStart && callback.m_Token != s_OnFinish)
        return false;
    const SQelDataStatement statement = callback.m_Statement;
    TQelGuiWidgetStateCallback run = [statement](CQelGuiWidget* widget) {
        CQelDataValue value;
        value.Set(widget);
        EvaluateStatement(widget, value, statement);
    };
    (callback.m_Token == s_OnStart ? state.m_OnStart : state.m_OnFinish).push_back(std::move(run));
    return true;
}

EQelGuiWidgetStateKind StateKindOfName(const std::string& name)
{
    for (int32_t kind = 0; kind <= static_cast<int32_t>(EQelGuiWidgetStateKind::MouseHierarchyLeave); ++kind)
    {
        if (name == GetWidgetStateKindName(static_cast<EQelGuiWidgetStateKind>(kind)))
            return static_cast<EQelGuiWidgetStateKind>(kind);
    }
    return EQelGuiWidgetStateKind::Custom;
}

// The properties a state takes; its animations and sounds belong to the animation system, which keeps them.
bool SetStateProperty(SQelGuiWidgetState& state, const SQelGuiProperty& property)
{
    if (property.m_Token == GUI_TOKEN_NAME)
        return GetGuiPropertyString(property, state.m_Name);
    return true;
}

bool SetStateBlock(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiOptimizedDesc* block = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property);
    if (!block)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    if (!block->m_BoundProperties.IsEmpty())
        QEL_GUI_DEFINITION_ERROR(property.m_DebugData.Get(), "data properties are unsupported");
    SQelGuiWidgetState state;
    state.m_Widget = &widget;
    state.m_Name = block->m_Name;
    bool applied = true;
    for (const SQelGuiProperty& entry : block->m_Properties)
        applied = applied && SetStateProperty(state, entry);
    for (const SQelGuiStatementEntry& callback : block->m_StatementEntries)
        applied = applied && AddStateCallback(state, callback);
    SQelGuiWidgetDataProperties& record = GetOrCreateDataProperties(&widget);
    for (const SQelGuiStatementEntry& callback : block->m_StatementEntries)
    {
        for (const SQelDataStatementRead& read : callback.m_Statement.GetReadTypes())
            AddDataContextKeys(record, &read.m_TypeId, 1);
    }
    if (!applied)
        return false;
    state.m_Kind = StateKindOfName(state.m_Name);
    return widget.AddState(state);
}

bool SetTooltipWidget(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    widget.SetTooltipWidgetDesc(GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property));
    return true;
}

bool SetTabOrder(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const CQelArray<std::string>* names = GetGuiPropertyPointer<CQelArray<std::string>>(property);
    if (!names)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    CQelGuiWidget* previous = nullptr;
    for (const std::string& name : *names)
    {
        CQelGuiWidget* current = widget.FindChildByPath(name);
        if (previous && current)
            previous->SetTabTarget(current);
        previous = current;
    }
    return true;
}

bool SetItem(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiOptimizedDesc* block = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property);
    if (!block)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    GetOrAddExtraValue<SQelGuiWidgetDataHandlerData>(widget.GetExtraValues()).m_ItemDesc =
        std::make_shared<SQelGuiOptimizedDesc>(*block);
    return true;
}

bool SetDataContextProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiDataContext* context = property.m_Value.GetAs<SQelGuiDataContext>();
    if (!context)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    SetDataContext(&widget, SQelGuiDataContextValue::FromContext(*context), context->m_TypeId, true);
    return true;
}

bool SetTooltipType(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    if (const auto* callback = property.m_Value.GetAs<CQelPtr<CQelGuiTooltipCallback>>())
    {
        widget.GetOrCreateTooltipData().m_Callback = *callback;
        return true;
    }
    // A placement keyword: the tooltip opens at the default place of that kind.
    if (property.m_Value.Holds<QelGui::ETooltipPlacement>())
        return true;
    LogWrongGuiPropertyType();
    return false;
}

bool SetDataModelProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiDataModelCreation* creation = property.m_Value.GetAs<SQelGuiDataModelCreation>();
    if (!creation)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    const SQelGuiWidgetDataHandlerData* data = FindExtraValue<SQelGuiWidgetDataHandlerData>(widget.GetExtraValues());
    const int32_t wrap = data ? data->m_WrapCount : -1;
    // Held here: a model the handler does not take goes at the end of the call.
    const CQelPtr<CQelGuiDataModel> model(creation->m_Create ? creation->m_Create(*creation, wrap) : nullptr);
    SetDataModel(&widget, model.Get(), nullptr, nullptr, true);
    data = FindExtraValue<SQelGuiWidgetDataHandlerData>(widget.GetExtraValues());
    if (data && data->m_Handler)
        data->m_Handler->RefreshItems();
    return true;
}

bool SetDataHandlerUpdate(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const auto* value = property.m_Value.GetAs<CQelGuiDataHandlerUpdateCallback::SDataHandler>();
    if (!value)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    // Only the widget's own handler is refreshed: the value names it, and no other may be reached through it.
    const SQelGuiWidgetDataHandlerData* data = FindExtraValue<SQelGuiWidgetDataHandlerData>(widget.GetExtraValues());
    if (data && data->m_Handler && data->m_Handler.get() == value->m_Handler)
        data->m_Handler->RefreshItems();
    return true;
}

bool SetDataModelWrap(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const int32_t* wrap = property.m_Value.GetAs<int32_t>();
    if (!wrap)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    GetOrAddExtraValue<SQelGuiWidgetDataHandlerData>(widget.GetExtraValues()).m_WrapCount = *wrap;
    return true;
}

// One keyword of an attach-to block into the settings; false on a value of a wrong type.
bool ReadAttachEntry(QelGui::SAttachToWidget& settings, const SQelGuiProperty& entry)
{
    static const int32_t s_WidgetId = Token("widgetid");
    static const int32_t s_ParentAnchor = Token("parentanchor");
    static const int32_t s_WidgetAnchor = Token("widgetanchor");
    static const int32_t s_StackMode = Token("stackmode");
    static const int32_t s_InheritDataContext = Token("inherit_data_context");
    static const int32_t s_InheritVisibility = Token("inherit_visibility");
    static const int32_t s_Horizontal = Token("anchor_horizontalbehavior");
    static const int32_t s_Vertical = Token("anchor_verticalbehavior");
    const int32_t token = entry.m_Token;
    if (token == s_WidgetId)
        return GetGuiPropertyString(entry, settings.m_TargetId);
    if (token == s_ParentAnchor)
        return GetGuiPropertyValue(entry, settings.m_ParentAnchor);
    if (token == s_WidgetAnchor)
        return GetGuiPropertyValue(entry, settings.m_WidgetAnchor);
    if (token == s_StackMode)
        return GetGuiPropertyValue(entry, settings.m_StackMode);
    if (token == s_InheritDataContext)
        return GetGuiPropertyValue(entry, settings.m_InheritDataContext);
    if (token == s_InheritVisibility)
    {
        QelGui::EInheritVisibilityMode mode = QelGui::EInheritVisibilityMode::All;
        if (!GetGuiPropertyValue(entry, mode))
            return false;
        settings.m_InheritVisibility = static_cast<int32_t>(mode);
        return true;
    }
    if (token == s_Horizontal || token == s_Vertical)
    {
        QelGui::EAnchorBehavior behavior = QelGui::EAnchorBehavior::None;
        if (!GetGuiPropertyValue(entry, behavior))
            return false;
        (token == s_Horizontal ? settings.m_HorizontalBehavior : settings.m_VerticalBehavior) =
            static_cast<int32_t>(behavior);
        return true;
    }
    return true;
}

bool SetAttachToProperty(CQelGuiWidget& widget, const SQelGuiProperty& property)
{
    const SQelGuiOptimizedDesc* block = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property);
    if (!block)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    ReportBlockBindings(*block, property, "data properties and callbacks are unsupported");
    QelGui::SAttachToWidget settings;
    for (const SQelGuiProperty& entry : block->m_Properties)
    {
        if (!ReadAttachEntry(settings, entry))
            return false;
    }
    SetAttachTo(&widget, settings);
    return true;
}

bool SetScriptedDebugId(CQelGuiWidget&, const SQelGuiProperty& property)
{
    QEL_LOG_ERROR("scripted_debug_id only valid for debugging - %s:%d", GetGuiDebugFileName(property.m_DebugData.Get()),
                  GetGuiDebugLine(property.m_DebugData.Get()));
    return false;
}

struct SPropertyRow
{
    const char* m_Keyword;
    THandler m_Handler;
};

// keyword, effect
const SPropertyRow kPropertyRows[] = {
    {"name",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<std::string>(p, w, &CQelGuiWidget::SetName);
     }},
    {"size", &SetSize},
    {"position", &SetPositionProperty},
    {"scale", [](CQelGuiWidget& w,
                 const SQelGuiProperty& p) { return ApplyGuiPropertyValue<float>(p, w, &CQelGuiWidget::SetScale); }},
    {"alpha", [](CQelGuiWidget& w,
                 const SQelGuiProperty& p) { return ApplyGuiPropertyValue<float>(p, w, &CQelGuiWidget::SetAlpha); }},
    {"alpha_recursive",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<float>(p, w, &CQelGuiWidget::SetAlphaRecursive);
     }},
    {"tooltip", &SetTooltipProperty},
    {"tooltip_delayed", &SetDelayedTooltipProperty},
    {"background", &SetBackground},
    {"shortcut",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<std::string>(p, w, &CQelGuiWidget::SetShortcut);
     }},
    {"state", &SetStateBlock},
    {"alwaystransparent",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetAlwaysTransparent);
     }},
    {"scissor", [](CQelGuiWidget& w,
                   const SQelGuiProperty& p) { return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetScissor); }},
    {"parentanchor",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetParentAnchor);
     }},
    {"widgetanchor",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetWidgetAnchor);
     }},
    {"tooltipwidget", &SetTooltipWidget},
    {"enabled", [](CQelGuiWidget& w,
                   const SQelGuiProperty& p) { return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetEnabled); }},
    {"visible", [](CQelGuiWidget& w,
                   const SQelGuiProperty& p) { return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetVisible); }},
    {"layoutpolicy_horizontal",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<QelGui::ELayoutPolicy>(p, w, [](CQelGuiWidget& o, QelGui::ELayoutPolicy v) {
             o.SetLayoutPolicyHorizontal(static_cast<int32_t>(v));
         });
     }},
    {"layoutpolicy_vertical",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<QelGui::ELayoutPolicy>(p, w, [](CQelGuiWidget& o, QelGui::ELayoutPolicy v) {
             o.SetLayoutPolicyVertical(static_cast<int32_t>(v));
         });
     }},
    {"layoutstretchfactor_horizontal",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetLayoutStretchFactorHorizontal);
     }},
    {"layoutstretchfactor_vertical",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetLayoutStretchFactorVertical);
     }},
    {"minimumsize",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<CQelGuiVector2f>(p, w, [](CQelGuiWidget& o, const CQelGuiVector2f& v) {
             o.SetMinimumSize({v[0], v[1]});
         });
     }},
    {"maximumsize",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<CQelGuiVector2f>(p, w, [](CQelGuiWidget& o, const CQelGuiVector2f& v) {
             o.SetMaximumSize({v[0], v[1]});
         });
     }},
    {"min_width",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<float>(p, w, [](CQelGuiWidget& o, float v) {
             o.SetMinimumSize({v, o.GetMinimumSize().y});
         });
     }},
    {"max_width",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<float>(p, w, [](CQelGuiWidget& o, float v) {
             o.SetMaximumSize({v, o.GetMaximumSize().y});
         });
     }},
    {"modal", [](CQelGuiWidget& w,
                 const SQelGuiProperty& p) { return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetModal); }},
    {"modality",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<QelGui::EModality>(
             p, w, [](CQelGuiWidget& o, QelGui::EModality v) { o.SetModality(static_cast<int32_t>(v)); });
     }},
    {"focuspolicy",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetFocusPolicy);
     }},
    {"tabfocusroot",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetTabFocusRoot);
     }},
    {"taborder", &SetTabOrder},
    {"item", &SetItem},
    {"droptarget",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetDropTarget);
     }},
    {"datacontext", &SetDataContextProperty},
    {"resizeparent",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, [](CQelGuiWidget& o, bool v) { SetResizeParent(&o, v); });
     }},
    {"tooltip_type", &SetTooltipType},
    {"tooltip_parentanchor",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetTooltipParentAnchor);
     }},
    {"tooltip_widgetanchor",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<int32_t>(p, w, &CQelGuiWidget::SetTooltipWidgetAnchor);
     }},
    {"tooltip_offset",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<CQelGuiVector2f>(p, w, [](CQelGuiWidget& o, const CQelGuiVector2f& v) {
             o.SetTooltipOffset({v[0], v[1]});
         });
     }},
    {"tooltip_horizontalbehavior",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<QelGui::EAnchorBehavior>(p, w, [](CQelGuiWidget& o, QelGui::EAnchorBehavior v) {
             o.SetTooltipHorizontalBehavior(static_cast<int32_t>(v));
         });
     }},
    {"tooltip_verticalbehavior",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<QelGui::EAnchorBehavior>(p, w, [](CQelGuiWidget& o, QelGui::EAnchorBehavior v) {
             o.SetTooltipVerticalBehavior(static_cast<int32_t>(v));
         });
     }},
    {"tooltip_enabled",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetTooltipEnabled);
     }},
    {"datamodel", &SetDataModelProperty},
    {"datahandler_update", &SetDataHandlerUpdate},
    {"datamodel_wrap", &SetDataModelWrap},
    {"filter_mouse",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<uint8_t>(p, w, [](CQelGuiWidget& o, uint8_t v) { o.SetMouseFilter(v); });
     }},
    {"widgetid",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<std::string>(p, w, &CQelGuiWidget::SetWidgetId);
     }},
    {"attachto", &SetAttachToProperty},
    {"allow_outside",
     [](CQelGuiWidget& w, const SQelGuiProperty& p) {
         return ApplyGuiPropertyValue<bool>(p, w, &CQelGuiWidget::SetAllowOutside);
     }},
    {"scripted_debug_id", &SetScriptedDebugId},
};

// The rows by token, for a binary search on every property applied.
const std::vector<std::pair<int32_t, THandler>>& GetHandlers()
{
    static const std::vector<std::pair<int32_t, THandler>> s_Handlers = [] {
        std::vector<std::pair<int32_t, THandler>> handlers;
        for (const SPropertyRow& row : kPropertyRows)
            handlers.emplace_back(Token(row.m_Keyword), row.m_Handler);
        std::sort(handlers.begin(), handlers.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        return handlers;
    }();
    return s_Handlers;
}

// A state whose start action is the callback, for the mouse states.
bool AddMouseStateCallback(CQelGuiWidget& widget, EQelGuiWidgetStateKind kind, const SQelGuiStatementEntry& callback)
{
    SQelGuiWidgetState state;
    state.m_Widget = &widget;
    state.m_Kind = kind;
    state.m_Name = GetWidgetStateKindName(kind);
    SQelGuiStatementEntry start = callback;
    static const int32_t s_OnStart = Token("on_start");
    start.m_Token = s_OnStart;
    if (!AddStateCallback(state, start))
        return false;
    return widget.AddState(state);
}

bool HasSize(const SQelGuiOptimizedDesc& description)
{
    static const int32_t s_Size = Token("size");
    return description.HasProperty(s_Size);
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The widget base

bool CQelGuiWidget::SetProperty(const SQelGuiProperty& property)
{
    const std::vector<std::pair<int32_t, THandler>>& handlers = GetHandlers();
    const auto found = std::lower_bound(handlers.begin(), handlers.end(), property.m_Token,
                                        [](const auto& entry, int32_t token) { return entry.first < token; });
    if (found != handlers.end() && found->first == property.m_Token)
        return found->second(*this, property);
    return m_GfxType && m_GfxType->SetProperty(property);
}

bool CQelGuiWidget::SetCallbackProperty(const SQelGuiStatementEntry& callback)
{
    static const int32_t s_MouseEnter = Token("onmouseenter");
    static const int32_t s_MouseLeave = Token("onmouseleave");
    static const int32_t s_HierarchyEnter = Token("onmousehierarchyenter");
    static const int32_t s_HierarchyLeave = Token("onmousehierarchyleave");
    const int32_t token = callback.m_Token;
    if (token == s_MouseEnter)
        return AddMouseStateCallback(*this, EQelGuiWidgetStateKind::MouseEnter, callback);
    if (token == s_MouseLeave)
        return AddMouseStateCallback(*this, EQelGuiWidgetStateKind::MouseLeave, callback);
    if (token == s_HierarchyEnter)
        return AddMouseStateCallback(*this, EQelGuiWidgetStateKind::MouseHierarchyEnter, callback);
    if (token == s_HierarchyLeave)
        return AddMouseStateCallback(*this, EQelGuiWidgetStateKind::MouseHierarchyLeave, callback);
    // Run by the factory once the widget is complete.
    return token == GUI_TOKEN_ONCREATE;
}

bool CQelGuiWidget::EndApplyDescriptionProperties(const SQelGuiOptimizedDesc& description,
                                                  CQelGuiApplyContext& applyContext)
{
    const SPreferredSize* preferred = FindExtraValue<SPreferredSize>(applyContext);
    if (!HasSize(description) && preferred && preferred->m_Size.x >= 0.0f && preferred->m_Size.y >= 0.0f)
        Resize(preferred->m_Size, m_WidgetAnchor, true, true);
    return true;
}

void CQelGuiWidget::SetAlphaRecursive(float alpha)
{
    static const int32_t s_AlphaRecursive = Token("alpha_recursive");
    static const int32_t s_Alpha = Token("alpha");
    m_Alpha = alpha;
    SQelGuiProperty property;
    property.m_Value.Set(alpha);
    property.m_Token = s_Alpha;
    for (const CQelPtr<CQelGuiGfxTypeBackground>& background : m_Backgrounds)
        background->SetProperty(property);
    property.m_Token = s_AlphaRecursive;
    for (int32_t index = 0; index < m_Children.GetSize(); ++index)
        m_Children[index]->SetProperty(property);
}

SQelGuiWidgetDataProperties& CQelGuiWidget::CreateDataProperties()
{
    if (!m_DataProperties)
        m_DataProperties = std::make_unique<SQelGuiWidgetDataProperties>();
    return *m_DataProperties;
}

void CQelGuiWidget::SetTooltipWidgetDesc(const SQelGuiOptimizedDesc* description)
{
    if (m_TooltipWidget)
    {
        DestroyWidgetTree(m_TooltipWidget->m_Widget);
        m_TooltipWidget->m_Widget = nullptr;
    }
    if (!description)
    {
        m_TooltipWidget.reset();
        return;
    }
    if (!m_TooltipWidget)
        m_TooltipWidget = std::make_unique<STooltipWidgetHolder>();
    m_TooltipWidget->m_Desc = std::make_shared<const SQelGuiOptimizedDesc>(*description);
}

const SQelGuiOptimizedDesc* CQelGuiWidget::GetTooltipWidgetDesc() const
{
    return m_TooltipWidget ? m_TooltipWidget->m_Desc.get() : nullptr;
}

CQelGuiWidget* CQelGuiWidget::GetTooltipWidget() const
{
    return m_TooltipWidget ? m_TooltipWidget->m_Widget : nullptr;
}

CQelGuiWidget* CQelGuiWidget::BuildTooltipWidget()
{
    if (!m_TooltipWidget || !m_TooltipWidget->m_Desc)
        return nullptr;
    if (!m_TooltipWidget->m_Widget)
    {
        CQelGuiFactory& factory = m_Context->GetFactory();
        const SQelGuiOptimizedDesc* description = factory.FindBlockWidget(*m_TooltipWidget->m_Desc);
        CQelGuiWidget* built = description ? factory.CreateWidgetTree(*description, nullptr) : nullptr;
        if (!built)
        {
            QEL_LOG_ERROR("Unable to create custom tooltip widget for '%s'", m_Name.c_str());
            return nullptr;
        }
        built->Hide();
        SetDataParent(built, this);
        m_TooltipWidget->m_Widget = built;
    }
    return m_TooltipWidget->m_Widget;
}

void CQelGuiWidget::DestroyTooltipWidget()
{
    if (!m_TooltipWidget || !m_TooltipWidget->m_Widget)
        return;
    CQelGuiWidget* built = m_TooltipWidget->m_Widget;
    m_TooltipWidget->m_Widget = nullptr;
    DestroyWidgetTree(built);
}

// ---------------------------------------------------------------------------------------------------------
// Applying a description

bool ApplyDescriptionProperties(CQelGuiWidget* widget, const SQelGuiOptimizedDesc& description)
{
    static const int32_t s_ParentAnchor = Token("parentanchor");
    static const int32_t s_WidgetAnchor = Token("widgetanchor");
    CQelGuiApplyContext applyContext;
    bool result = widget->BeginApplyDescriptionProperties(description, applyContext);
    for (const SQelGuiProperty& property : description.m_Properties)
    {
        if (widget->SetProperty(property))
            continue;
        result = false;
        const SQelGuiDebugData* place = property.m_DebugData.Get();
        QEL_LOG_ERROR("Property '%s'(%d) not handled - %s:%d", GetGuiKeywordText(property.m_Token), property.m_Token,
                      GetGuiDebugFileName(place), GetGuiDebugLine(place));
    }
    // A widget that only names a parent anchor also takes it as its own.
    if (description.FindProperty(s_ParentAnchor) && !description.HasProperty(s_WidgetAnchor))
        widget->SetWidgetAnchor(widget->GetParentAnchor());
    if (!description.m_BoundProperties.IsEmpty())
        BindDataProperties(widget, description.m_BoundProperties);
    for (const SQelGuiStatementEntry& callback : description.m_StatementEntries)
    {
        if (widget->SetCallbackProperty(callback))
            continue;
        result = false;
        QEL_LOG_ERROR("Callback property '%s'(%d) not handled", GetGuiKeywordText(callback.m_Token), callback.m_Token);
    }
    if (!description.m_StatementEntries.IsEmpty())
    {
        SQelGuiWidgetDataProperties& record = GetOrCreateDataProperties(widget);
        for (const SQelGuiStatementEntry& callback : description.m_StatementEntries)
        {
            for (const SQelDataStatementRead& read : callback.m_Statement.GetReadTypes())
                AddDataContextKeys(record, &read.m_TypeId, 1);
        }
    }
    return widget->EndApplyDescriptionProperties(description, applyContext) && result;
}

#include "qel_gui_widgets.h"

#include "parser/token_tree.h"
#include "qel_gui_context.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_factory.h"
#include "qel_gui_optimized_desc.h"
#include "qel_gui_values.h"
#include "qel_gui_widget_services.h"
#include "qel_localize.h"

#include <algorithm>

namespace
{
std::atomic<uint32_t> s_NextWidgetClassTypeId{0};

int32_t Token(const char* keyword)
{
    return LookupKeywordToken(keyword);
}

// Reads a bool property into the field.
bool SetFlag(const SQelGuiProperty& property, bool& field)
{
    return GetGuiPropertyValue(property, field);
}

template <typename T, bool TInput = false>
CQelGuiWidget* Create(CQelGuiContext* context, SQelGuiDebugData* debugData)
{
    T* widget = new T(context, debugData);
    // Input kinds take the mouse without further settings.
    if constexpr (TInput)
        widget->SetAlwaysTransparent(false);
    return widget;
}

// keyword, creator, widget class type id
struct SWidgetKindRow
{
    const char* m_Keyword;
    CQelGuiFactory::TCreateWidget m_Create;
    uint32_t (*m_ClassTypeId)();
};

const SWidgetKindRow kWidgetKindRows[] = {
    {"widget", &Create<CQelGuiWidget>, &GetGuiWidgetClassTypeId<CQelGuiWidget>},
    {"margin_widget", &Create<CQelGuiMarginWidget>, &GetGuiWidgetClassTypeId<CQelGuiMarginWidget>},
    {"listbox", &Create<CQelGuiListbox>, &GetGuiWidgetClassTypeId<CQelGuiListbox>},
    {"window", &Create<CQelGuiWindow>, &GetGuiWidgetClassTypeId<CQelGuiWindow>},
    {"icon", &Create<CQelGuiIcon>, &GetGuiWidgetClassTypeId<CQelGuiIcon>},
    {"button", &Create<CQelGuiPushButton, true>, &GetGuiWidgetClassTypeId<CQelGuiPushButton>},
    {"button_group", &Create<CQelGuiButtonGroup, true>, &GetGuiWidgetClassTypeId<CQelGuiButtonGroup>},
    {"checkbutton", &Create<CQelGuiCheckButton>, &GetGuiWidgetClassTypeId<CQelGuiCheckButton>},
    {"editbox", &Create<CQelGuiEditbox>, &GetGuiWidgetClassTypeId<CQelGuiEditbox>},
    {"textbox", &Create<CQelGuiTextbox>, &GetTextboxTypeId},
    {"scrollbar", &Create<CQelGuiScrollBar>, &GetGuiWidgetClassTypeId<CQelGuiScrollBar>},
    {"fixedgridbox", &Create<CQelGuiFixedGridBox>, &GetGuiWidgetClassTypeId<CQelGuiFixedGridBox>},
    {"dynamicgridbox", &Create<CQelGuiDynamicGridBox>, &GetGuiWidgetClassTypeId<CQelGuiDynamicGridBox>},
    {"overlappingitembox", &Create<CQelGuiOverlappingItemBox>, &GetGuiWidgetClassTypeId<CQelGuiOverlappingItemBox>},
    {"scrollarea", &Create<CQelGuiScrollArea, true>, &GetGuiWidgetClassTypeId<CQelGuiScrollArea>},
    {"tabbar", &Create<CQelGuiTabBar>, &GetGuiWidgetClassTypeId<CQelGuiTabBar>},
    {"stackedwidget", &Create<CQelGuiStackedWidget>, &GetGuiWidgetClassTypeId<CQelGuiStackedWidget>},
    {"tabwidget", &Create<CQelGuiTabWidget>, &GetGuiWidgetClassTypeId<CQelGuiTabWidget>},
    {"progressbar", &Create<CQelGuiProgressBar>, &GetGuiWidgetClassTypeId<CQelGuiProgressBar>},
    {"hbox", &Create<CQelGuiHBoxLayout>, &GetGuiWidgetClassTypeId<CQelGuiHBoxLayout>},
    {"vbox", &Create<CQelGuiVBoxLayout>, &GetGuiWidgetClassTypeId<CQelGuiVBoxLayout>},
    {"dropDown", &Create<CQelGuiDropdown>, &GetGuiWidgetClassTypeId<CQelGuiDropdown>},
    {"container", &Create<CQelGuiContainer>, &GetGuiWidgetClassTypeId<CQelGuiContainer>},
    {"flowcontainer", &Create<CQelGuiFlowContainer>, &GetFlowContainerTypeId},
    {"colorpicker", &Create<CQelGuiColorPicker>, &GetGuiWidgetClassTypeId<CQelGuiColorPicker>},
    {"contextmenu", &Create<CQelGuiContextMenu>, &GetGuiWidgetClassTypeId<CQelGuiContextMenu>},
    {"dockable_container", &Create<CQelGuiDockableContainer>, &GetGuiWidgetClassTypeId<CQelGuiDockableContainer>},
    {"line", &Create<CQelGuiLine>, &GetGuiWidgetClassTypeId<CQelGuiLine>},
    {"zoomarea", &Create<CQelGuiZoomArea>, &GetGuiWidgetClassTypeId<CQelGuiZoomArea>},
    // Registered after the properties of the tree and the pie chart.
    {"tree", &Create<CQelGuiTree>, &GetGuiWidgetClassTypeId<CQelGuiTree>},
    {"piechart", &Create<CQelGuiPieChart>, &GetGuiWidgetClassTypeId<CQelGuiPieChart>},
    {"pieslice", &Create<CQelGuiPieSlice>, &GetGuiWidgetClassTypeId<CQelGuiPieSlice>},
};
constexpr int32_t kEarlyKindCount = 29;
}  // namespace

uint32_t AllocateGuiWidgetClassTypeId()
{
    return s_NextWidgetClassTypeId.fetch_add(1, std::memory_order_relaxed);
}

uint32_t GetTextboxTypeId()
{
    return GetGuiWidgetClassTypeId<CQelGuiTextbox>();
}

uint32_t GetFlowContainerTypeId()
{
    return GetGuiWidgetClassTypeId<CQelGuiFlowContainer>();
}

void RegisterGuiWidgetKinds(CQelGuiFactory* factory, bool lateKinds)
{
    const int32_t first = lateKinds ? kEarlyKindCount : 0;
    const int32_t last = lateKinds ? static_cast<int32_t>(std::size(kWidgetKindRows)) : kEarlyKindCount;
    for (int32_t index = first; index < last; ++index)
    {
        const SWidgetKindRow& row = kWidgetKindRows[index];
        factory->RegisterWidget(Token(row.m_Keyword), row.m_Create, nullptr, row.m_ClassTypeId());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Margin widget

CQelGuiMarginWidget::CQelGuiMarginWidget(CQelGuiContext* context, SQelGuiDebugData* debugData)
    : CQelGuiWidget(context, debugData)
{
}

bool CQelGuiMarginWidget::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_Left = Token("margin_left");
    static const int32_t s_Right = Token("margin_right");
    static const int32_t s_Top = Token("margin_top");
    static const int32_t s_Bottom = Token("margin_bottom");
    float* field = nullptr;
    if (property.m_Token == s_Left)
        field = &m_Margins.m_Left;
    else if (property.m_Token == s_Right)
        field = &m_Margins.m_Right;
    else if (property.m_Token == s_Top)
        field = &m_Margins.m_Top;
    else if (property.m_Token == s_Bottom)
        field = &m_Margins.m_Bottom;
    if (!field)
        return CQelGuiWidget::SetProperty(property);
    float value = 0.0f;
    if (!GetGuiPropertyValue(property, value))
        return false;
    const SQelGuiMargins before = m_Margins;
    *field = value;
    ShiftChildrenForMargins(GetChildren(), {m_Margins.m_Left - before.m_Left, m_Margins.m_Top - before.m_Top},
                            {m_Margins.m_Right - before.m_Right, m_Margins.m_Bottom - before.m_Bottom});
    ClampChildrenToMargins(GetChildren(), GetSize(), m_Margins);
    return true;
}

void CQelGuiMarginWidget::OnResize(CQelGuiResizeEvent& event)
{
    ClampChildrenToMargins(GetChildren(), GetSize(), m_Margins);
    event.Ignore();
}

// ---------------------------------------------------------------------------------------------------------
// Window, buttons, text

bool CQelGuiWindow::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_Reorder = Token("reorder_on_mouse");
    if (property.m_Token == s_Reorder)
        return GetGuiPropertyValue(property, m_ReorderOnMouse);
    return CQelGuiWidget::SetProperty(property);
}

bool CQelGuiButtonBase::SetCallbackProperty(const SQelGuiStatementEntry& callback)
{
    static const int32_t kTokens[] = {Token("onclick"), Token("onrightclick"), Token("onpressed"), Token("onreleased")};
    if (std::find(std::begin(kTokens), std::end(kTokens), callback.m_Token) == std::end(kTokens))
        return CQelGuiWidget::SetCallbackProperty(callback);
    m_Callbacks.Add(callback);
    return true;
}

void CQelGuiButtonBase::RunCallbacks(int32_t token)
{
    // A callback may destroy the button or change its callbacks: each entry is copied before it runs.
    for (int32_t index = 0; index < m_Callbacks.GetSize() && !IsDestroyed(); ++index)
    {
        if (m_Callbacks[index].m_Token != token)
            continue;
        const SQelDataStatement statement = m_Callbacks[index].m_Statement;
        CQelDataValue value;
        value.Set(static_cast<CQelGuiWidget*>(this));
        EvaluateStatement(this, value, statement);
    }
}

void CQelGuiButtonBase::OnMousePress(CQelGuiMouseEvent& event)
{
    static const int32_t s_OnPressed = Token("onpressed");
    if (event.m_Button != QelGui::BUTTON_LEFT && event.m_Button != QelGui::BUTTON_RIGHT)
    {
        event.Ignore();
        return;
    }
    m_Pressed = true;
    event.Accept();
    RunCallbacks(s_OnPressed);
}

void CQelGuiButtonBase::OnMouseRelease(CQelGuiMouseEvent& event)
{
    static const int32_t s_OnClick = Token("onclick");
    static const int32_t s_OnRightClick = Token("onrightclick");
    static const int32_t s_OnReleased = Token("onreleased");
    if (!m_Pressed)
    {
        event.Ignore();
        return;
    }
    m_Pressed = false;
    event.Accept();
    RunCallbacks(s_OnReleased);
    // A click is a release over the button that was pressed.
    if (IsDestroyed() || !ContainsPoint(MapFromScreen(event.m_Position)))
        return;
    if (event.m_Button == QelGui::BUTTON_LEFT)
        RunCallbacks(s_OnClick);
    else if (event.m_Button == QelGui::BUTTON_RIGHT)
        RunCallbacks(s_OnRightClick);
}

bool CQelGuiCheckButton::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_Checked = Token("checked");
    if (property.m_Token == s_Checked)
        return SetFlag(property, m_Checked);
    return CQelGuiPushButton::SetProperty(property);
}

bool CQelGuiTextWidget::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_Text = Token("text");
    if (property.m_Token != s_Text)
        return CQelGuiWidget::SetProperty(property);
    if (const SQelGuiLocalizedText* localized = property.m_Value.GetAs<SQelGuiLocalizedText>())
    {
        SetText(LocalizeDataKeyString(localized->m_Text));
        return true;
    }
    std::string text;
    if (!GetGuiPropertyString(property, text))
        return false;
    SetText(text);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Areas, bars, layouts, containers

bool CQelGuiScrollArea::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_ScrollWidget = Token("scrollwidget");
    if (property.m_Token != s_ScrollWidget)
        return CQelGuiWidget::SetProperty(property);
    const SQelGuiOptimizedDesc* description = GetGuiPropertyPointer<SQelGuiOptimizedDesc>(property);
    if (!description)
    {
        LogWrongGuiPropertyType();
        return false;
    }
    DestroyWidgetTree(m_Content);
    CQelGuiFactory& factory = GetContext()->GetFactory();
    const SQelGuiOptimizedDesc* content = factory.FindBlockWidget(*description);
    m_Content = content ? factory.CreateWidgetTree(*content, this) : nullptr;
    if (!m_Content)
        return false;
    // Content destroyed by anyone else is forgotten.
    m_Content->GetDestroyCallbacks().Add(this, [this](CQelGuiWidget* destroyed) {
        if (destroyed == m_Content)
            m_Content = nullptr;
    });
    return true;
}

bool CQelGuiProgressBar::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_Value = Token("value");
    static const int32_t s_Min = Token("min");
    static const int32_t s_Max = Token("max");
    static const int32_t s_Invert = Token("invertprogress");
    if (property.m_Token == s_Value)
        return GetGuiPropertyValue(property, m_Value);
    if (property.m_Token == s_Min)
        return GetGuiPropertyValue(property, m_Minimum);
    if (property.m_Token == s_Max)
        return GetGuiPropertyValue(property, m_Maximum);
    if (property.m_Token == s_Invert)
        return SetFlag(property, m_Inverted);
    return CQelGuiWidget::SetProperty(property);
}

float CQelGuiProgressBar::GetFraction() const
{
    const float range = m_Maximum - m_Minimum;
    if (!(range > 0.0f))
        return 0.0f;
    return std::clamp((m_Value - m_Minimum) / range, 0.0f, 1.0f);
}

CQelGuiBoxLayout::CQelGuiBoxLayout(CQelGuiContext* context, SQelGuiDebugData* debugData, int32_t direction)
    : CQelGuiLayout(context, debugData), m_Direction(direction)
{
}

bool CQelGuiBoxLayout::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_RightToLeft = Token("righttoleft");
    static const int32_t s_BottomToTop = Token("bottomtotop");
    const bool horizontalKey = property.m_Token == s_RightToLeft;
    if (!horizontalKey && property.m_Token != s_BottomToTop)
        return CQelGuiLayout::SetProperty(property);
    bool reversed = false;
    if (!GetGuiPropertyValue(property, reversed))
        return false;
    // Only the layout's own axis turns round.
    if (horizontalKey && IsHorizontal())
        m_Direction = reversed ? 2 : 1;
    else if (!horizontalKey && !IsHorizontal())
        m_Direction = reversed ? 8 : 4;
    return true;
}

CQelGuiContainer::CQelGuiContainer(CQelGuiContext* context, SQelGuiDebugData* debugData)
    : CQelGuiWidget(context, debugData)
{
}

bool CQelGuiContainer::SetProperty(const SQelGuiProperty& property)
{
    static const int32_t s_IgnoreInvisible = Token("ignoreinvisible");
    if (property.m_Token == s_IgnoreInvisible)
        return SetFlag(property, m_IgnoreInvisible);
    return CQelGuiWidget::SetProperty(property);
}

// The engine's widget kinds in least form: each class with its constructor and the few operations the GUI core
// relies on (text, a scroll area's content, a window's reordering, a drop-down's mouse grab, a push button's
// click), and the registration of the kinds and gfx types with a GUI factory.
#pragma once

#include "qel_gui_data_callback.h"
#include "qel_gui_enums.h"
#include "qel_gui_margin.h"
#include "qel_gui_widget.h"

#include <atomic>
#include <cstdint>
#include <string>

class CQelGuiFactory;

// A number per widget class, handed out on first use from a counter of the widget classes alone.
uint32_t AllocateGuiWidgetClassTypeId();
template <typename T>
uint32_t GetGuiWidgetClassTypeId()
{
    static const uint32_t s_Id = AllocateGuiWidgetClassTypeId();
    return s_Id;
}

class CQelGuiMarginWidget : public CQelGuiWidget
{
public:
    CQelGuiMarginWidget(CQelGuiContext* context, SQelGuiDebugData* debugData);

    // "margin_left", "margin_right", "margin_top" and "margin_bottom" move the children with the margin.
    bool SetProperty(const SQelGuiProperty& property) override;
    void OnResize(CQelGuiResizeEvent& event) override;
    const SQelGuiMargins& GetMargins() const { return m_Margins; }

private:
    SQelGuiMargins m_Margins;
};

// The grid kinds take the data handler of a bound data model.
class CQelGuiGridBox : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
    void SetDataHandler(SQelGuiDataHandler* handler) override { m_DataHandler = handler; }
    SQelGuiDataHandler* GetDataHandler() const { return m_DataHandler; }

private:
    SQelGuiDataHandler* m_DataHandler = nullptr;
};

class CQelGuiListbox : public CQelGuiGridBox
{
public:
    using CQelGuiGridBox::CQelGuiGridBox;
};

class CQelGuiFixedGridBox : public CQelGuiGridBox
{
public:
    using CQelGuiGridBox::CQelGuiGridBox;
};

class CQelGuiDynamicGridBox : public CQelGuiGridBox
{
public:
    using CQelGuiGridBox::CQelGuiGridBox;
};

class CQelGuiOverlappingItemBox : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiWindow : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    // "reorder_on_mouse".
    bool SetProperty(const SQelGuiProperty& property) override;
    QelGui::EReorderOnMouse GetReorderOnMouse() const { return m_ReorderOnMouse; }
    void SetReorderOnMouse(QelGui::EReorderOnMouse reorder) { m_ReorderOnMouse = reorder; }

private:
    QelGui::EReorderOnMouse m_ReorderOnMouse = QelGui::EReorderOnMouse::Never;
};

class CQelGuiIcon : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

// Runs its click callbacks when a press on it is released over it.
class CQelGuiButtonBase : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    // "onclick", "onrightclick", "onpressed" and "onreleased".
    bool SetCallbackProperty(const SQelGuiStatementEntry& callback) override;
    void OnMousePress(CQelGuiMouseEvent& event) override;
    void OnMouseRelease(CQelGuiMouseEvent& event) override;
    bool IsPressed() const { return m_Pressed; }

private:
    // Runs the callbacks of the token in order.
    void RunCallbacks(int32_t token);

    CQelArray<SQelGuiStatementEntry> m_Callbacks;
    bool m_Pressed = false;
};

class CQelGuiPushButton : public CQelGuiButtonBase
{
public:
    using CQelGuiButtonBase::CQelGuiButtonBase;
};

class CQelGuiButtonGroup : public CQelGuiButtonBase
{
public:
    using CQelGuiButtonBase::CQelGuiButtonBase;
};

class CQelGuiCheckButton : public CQelGuiPushButton
{
public:
    using CQelGuiPushButton::CQelGuiPushButton;

    // "checked".
    bool SetProperty(const SQelGuiProperty& property) override;
    bool IsChecked() const { return m_Checked; }

private:
    bool m_Checked = false;
};

class CQelGuiTextWidget : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    // "text": a localisation key shows its text.
    bool SetProperty(const SQelGuiProperty& property) override;
    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }

private:
    std::string m_Text;
};

// Whether the widget shows text.
inline bool IsTextWidget(const CQelGuiWidget* widget)
{
    return dynamic_cast<const CQelGuiTextWidget*>(widget) != nullptr;
}

class CQelGuiEditbox : public CQelGuiTextWidget
{
public:
    using CQelGuiTextWidget::CQelGuiTextWidget;
};

class CQelGuiTextbox : public CQelGuiTextWidget
{
public:
    using CQelGuiTextWidget::CQelGuiTextWidget;
};
uint32_t GetTextboxTypeId();

class CQelGuiScrollBar : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiScrollArea : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    // "scrollwidget" builds the content under the area.
    bool SetProperty(const SQelGuiProperty& property) override;
    CQelGuiWidget* GetContentWidget() const { return m_Content; }

private:
    CQelGuiWidget* m_Content = nullptr;
};

class CQelGuiTabBar : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiStackedWidget : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
    // -1 while no page shows.
    int32_t GetCurrentPage() const { return m_CurrentPage; }

private:
    int32_t m_CurrentPage = -1;
};

class CQelGuiTabWidget : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
    CQelGuiWidget* GetTabBar() const { return m_TabBar; }
    CQelGuiWidget* GetContent() const { return m_Content; }

private:
    CQelGuiWidget* m_TabBar = nullptr;
    CQelGuiWidget* m_Content = nullptr;
};

class CQelGuiProgressBar : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;

    // "value", "min", "max" and "invertprogress".
    bool SetProperty(const SQelGuiProperty& property) override;
    float GetValue() const { return m_Value; }
    float GetMinimum() const { return m_Minimum; }
    float GetMaximum() const { return m_Maximum; }
    bool IsInverted() const { return m_Inverted; }
    // The shown part, 0 to 1.
    float GetFraction() const;

private:
    float m_Value = 0.0f;
    float m_Minimum = 0.0f;
    float m_Maximum = 100.0f;
    bool m_Inverted = false;
};

class CQelGuiLayout : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

// Direction flags: 1 left to right, 2 right to left, 4 top to bottom, 8 bottom to top.
class CQelGuiBoxLayout : public CQelGuiLayout
{
public:
    CQelGuiBoxLayout(CQelGuiContext* context, SQelGuiDebugData* debugData, int32_t direction);

    // "righttoleft" and "bottomtotop" turn the direction round.
    bool SetProperty(const SQelGuiProperty& property) override;
    int32_t GetDirection() const { return m_Direction; }
    bool IsHorizontal() const { return (m_Direction & 0x3) != 0; }

private:
    int32_t m_Direction;
};

class CQelGuiHBoxLayout : public CQelGuiBoxLayout
{
public:
    CQelGuiHBoxLayout(CQelGuiContext* context, SQelGuiDebugData* debugData) : CQelGuiBoxLayout(context, debugData, 1) {}
};

class CQelGuiVBoxLayout : public CQelGuiBoxLayout
{
public:
    CQelGuiVBoxLayout(CQelGuiContext* context, SQelGuiDebugData* debugData) : CQelGuiBoxLayout(context, debugData, 4) {}
};

// Its list takes the mouse itself: a press on the drop-down does not capture the following events.
class CQelGuiDropdown : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
    bool GrabsMouse() override { return false; }
};

class CQelGuiContainer : public CQelGuiWidget
{
public:
    CQelGuiContainer(CQelGuiContext* context, SQelGuiDebugData* debugData);

    // "ignoreinvisible".
    bool SetProperty(const SQelGuiProperty& property) override;
    bool IgnoresInvisible() const { return m_IgnoreInvisible; }

private:
    bool m_IgnoreInvisible = true;
};

class CQelGuiFlowContainer : public CQelGuiContainer
{
public:
    using CQelGuiContainer::CQelGuiContainer;

    float GetSpacing() const { return m_Spacing; }
    int32_t GetDirection() const { return m_Direction; }

private:
    SQelGuiMargins m_Margins;
    float m_Spacing = 0.0f;
    int32_t m_Direction = 0;
};
uint32_t GetFlowContainerTypeId();

class CQelGuiColorPicker : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiContextMenu : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiDockableContainer : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiLine : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiZoomArea : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiTree : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiPieChart : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
};

class CQelGuiPieSlice : public CQelGuiWidget
{
public:
    using CQelGuiWidget::CQelGuiWidget;
    float GetStartAngle() const { return m_StartAngle; }
    float GetEndAngle() const { return m_EndAngle; }

private:
    float m_StartAngle = 0.0f;
    float m_EndAngle = 0.0f;
    float m_Value = 0.0f;
};

// The 32 widget kinds, in two runs as the engine's registration takes them.
void RegisterGuiWidgetKinds(CQelGuiFactory* factory, bool lateKinds);
// The 14 gfx types.
void RegisterGuiGfxTypes(CQelGuiFactory* factory);

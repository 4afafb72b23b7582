// Event-filter objects that keep a widget in step with another: percent position and size follow the parent, the
// parent follows the widget's size, a widget stays attached to another found by id, and mouse events are
// forwarded to widgets found by id. The widget's extra values hold each helper through a wrapper.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "math/qel_vector.h"
#include "qel_gui_enums.h"
#include "qel_gui_event.h"
#include "qel_gui_values.h"

#include <cstdint>
#include <string>

class CQelGuiWidget;

struct SQelGuiPositionPercentType : CQelGuiPercentValue<2, float>
{
};

struct SQelGuiSizePercentType : CQelGuiPercentValue<2, float>
{
};

namespace QelGui
{
// Bits of the visibility a widget takes over from its attach target.
constexpr int32_t INHERIT_VISIBILITY_SHOW = 1;
constexpr int32_t INHERIT_VISIBILITY_HIDE = 2;

struct SAttachToWidget
{
    std::string m_TargetId;
    CQelGuiWidget* m_Target = nullptr;
    // The attached widget's point and the target's point.
    int32_t m_WidgetAnchor = 0x11;
    int32_t m_ParentAnchor = 0x11;
    EStackMode m_StackMode = EStackMode::None;
    bool m_InheritDataContext = true;
    int32_t m_InheritVisibility = INHERIT_VISIBILITY_SHOW | INHERIT_VISIBILITY_HIDE;
    int32_t m_HorizontalBehavior = 0;
    int32_t m_VerticalBehavior = 0;
};
}  // namespace QelGui

// Watches one widget's events through its filter list and detaches when that widget is destroyed.
class CQelGuiWidgetEventFilterHelper : public CQelGuiEventFilter, public CQelRefCounted
{
public:
    explicit CQelGuiWidgetEventFilterHelper(CQelGuiWidget* widget);
    ~CQelGuiWidgetEventFilterHelper() override;

    // Leaves every filter list; a second call does nothing.
    virtual void Detach();
    CQelGuiWidget* GetWidget() const { return m_Widget; }

protected:
    void DetachWidget();

    CQelGuiWidget* m_Widget;
    uint64_t m_FilterId = 0;
};

// Also watches the widget's parent, following it when the widget is re-parented.
class CQelGuiWidgetAndParentEventFilterHelper : public CQelGuiWidgetEventFilterHelper
{
public:
    explicit CQelGuiWidgetAndParentEventFilterHelper(CQelGuiWidget* widget);
    ~CQelGuiWidgetAndParentEventFilterHelper() override;

    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;
    void Detach() override;
    virtual void OnParentChanged(CQelGuiSetParentEvent& event);
    CQelGuiWidget* GetParent() const { return m_Parent; }

protected:
    void DetachParent();

    CQelGuiWidget* m_Parent = nullptr;
    uint64_t m_ParentFilterId = 0;
};

class CQelGuiWidgetPercentEventFilterHelper : public CQelGuiWidgetAndParentEventFilterHelper
{
public:
    using CQelGuiWidgetAndParentEventFilterHelper::CQelGuiWidgetAndParentEventFilterHelper;

    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;
    void OnParentChanged(CQelGuiSetParentEvent& event) override;
    virtual void Reapply() = 0;
};

class CQelGuiPositionPercentEventFilterHelper : public CQelGuiWidgetPercentEventFilterHelper
{
public:
    using CQelGuiWidgetPercentEventFilterHelper::CQelGuiWidgetPercentEventFilterHelper;
    void Reapply() override;
};

class CQelGuiSizePercentEventFilterHelper : public CQelGuiWidgetPercentEventFilterHelper
{
public:
    using CQelGuiWidgetPercentEventFilterHelper::CQelGuiWidgetPercentEventFilterHelper;
    void Reapply() override;
};

class CQelGuiWidgetResizeParentEventFilterHelper : public CQelGuiWidgetAndParentEventFilterHelper
{
public:
    using CQelGuiWidgetAndParentEventFilterHelper::CQelGuiWidgetAndParentEventFilterHelper;

    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;
    void OnParentChanged(CQelGuiSetParentEvent& event) override;
};

// Watches the attach target; the attached widget is remembered.
class CQelGuiAttachToWidgetEventFilterHelper : public CQelGuiWidgetEventFilterHelper
{
public:
    CQelGuiAttachToWidgetEventFilterHelper(CQelGuiWidget* target, CQelGuiWidget* attached);

    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;

private:
    CQelGuiWidget* m_Attached;
};

class CQelGuiSignalEventFilterHelper : public CQelGuiWidgetEventFilterHelper
{
public:
    struct SSignal
    {
        std::string m_TargetId;
        CQelGuiWidget* m_Target = nullptr;
        EQelGuiEventKind m_Kind = EQelGuiEventKind::None;
    };

    using CQelGuiWidgetEventFilterHelper::CQelGuiWidgetEventFilterHelper;

    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;

    CQelArray<SSignal> m_Signals;
};

// The extra value that holds a helper of one kind; removing it ends the helper.
template <typename THelper>
struct CQelGuiWidgetEventFilterWrapper
{
    CQelPtr<THelper> m_Helper;
};

void SetPercentPosition(CQelGuiWidget* widget, const CQelGuiPercentValue<2, float>& value);
void SetPercentSize(CQelGuiWidget* widget, const CQelGuiPercentValue<2, float>& value);
// The helper and the stored value go; the widget clears its behaviour bit.
void RemovePercentPositionHelper(CQelGuiWidget* widget);
void RemovePercentSizeHelper(CQelGuiWidget* widget);
void SetResizeParent(CQelGuiWidget* widget, bool resizeParent);

void SetAttachTo(CQelGuiWidget* widget, const QelGui::SAttachToWidget& settings);
void OnAttachTargetRegistered(CQelGuiWidget* widget, CQelGuiWidget* target);
void OnAttachTargetUnregistered(CQelGuiWidget* widget);
void PositionAttached(CQelGuiWidget* widget);
// targetIndex: the target's index among the widget's siblings, -1 when it is none of them.
void RestackByAttach(CQelGuiWidget* widget, int32_t targetIndex);
void OnAttachTargetVisibilityChanged(CQelGuiWidget* widget, CQelGuiWidget* target);

void AddEventSignal(CQelGuiWidget* widget, const std::string& targetId, EQelGuiEventKind kind);
void OnSignalTargetRegistered(CQelGuiWidget* widget, const std::string& targetId, CQelGuiWidget* target);
void OnSignalTargetUnregistered(CQelGuiWidget* widget, const std::string& targetId);

// The widget goes: its watches of attach and signal ids end, and the attach target forgets its visibility callback.
void ReleaseWidgetIdWatches(CQelGuiWidget* widget);

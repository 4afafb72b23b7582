// The widget base: the node of a widget tree with its geometry, visibility and enabling, tab ring, extra values,
// event handlers and the virtual operations through which the context, the factory and the widget kinds talk to
// a widget.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_callback_list.h"
#include "containers/qel_refcount.h"
#include "math/qel_geometry.h"
#include "math/qel_vector.h"
#include "qel_gui_event.h"
#include "qel_gui_extra_values.h"
#include "qel_gui_widget_states.h"

#include <cstdint>
#include <memory>
#include <string>

class CQelGuiContext;
class CQelGuiGfxType;
class CQelGuiGfxTypeBackground;
class CQelGuiTooltipCallback;
class CQelGuiWidget;
struct SQelGuiDataHandler;
struct SQelGuiDebugData;
struct SQelGuiOptimizedDesc;
struct SQelGuiProperty;
struct SQelGuiStatementEntry;
struct SQelGuiWidgetDataProperties;

// The values a description's application hands between its steps (at most one per type).
using CQelGuiApplyContext = CQelInlineBufArray<CQelAny<32>, 4>;

namespace QelGui
{
// The anchor every anchor field starts with.
constexpr int32_t ANCHOR_TOP_LEFT = 0x11;
// The focus-policy bits.
constexpr int32_t FOCUS_CLICK = 1;
constexpr int32_t FOCUS_TAB = 2;
// A maximum-size component given as negative.
constexpr float UNLIMITED_SIZE = 65536.0f;
}  // namespace QelGui

// Per axis: 0 for left or top, the full extent for right or bottom, half the extent rounded away from zero for the
// centre; other codes count as left or top.
CVector2f GetAnchorOffset(int32_t anchor, const CVector2f& extent);

// The two tooltip texts of a widget, shared with the tooltip request.
class CQelGuiTooltipText : public CQelRefCounted
{
public:
    std::string m_Tooltip;
    std::string m_DelayedTooltip;
};

// Placement settings of a widget's tooltip, kept in its extra values.
struct STooltipData
{
    STooltipData();
    STooltipData(const STooltipData& other);
    STooltipData& operator=(const STooltipData& other);
    ~STooltipData();

    int32_t m_ParentAnchor = 0x11;
    int32_t m_WidgetAnchor = 0x11;
    // Anchor-behaviour codes.
    int32_t m_HorizontalBehavior = 1;
    int32_t m_VerticalBehavior = 3;
    CVector2f m_Offset;
    CQelPtr<CQelGuiTooltipCallback> m_Callback;
};

// Handles the drag kinds for a widget; the first proxy that leaves an event accepted ends the walk.
class CQelGuiDragDropProxy : public CQelRefCounted
{
public:
    virtual void OnDragStart(CQelGuiWidget* widget, CQelGuiDragStartEvent& event) { event.Ignore(); }
    virtual void OnDragEnter(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) { event.Ignore(); }
    virtual void OnDragLeave(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) { event.Ignore(); }
    virtual void OnDragMove(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) { event.Ignore(); }
    virtual void OnDrop(CQelGuiWidget* widget, CQelGuiDragDropEvent& event) { event.Ignore(); }
    virtual void OnDragCompleted(CQelGuiWidget* widget, CQelGuiDragDropCompletedEvent& event) { event.Ignore(); }
};

class CQelGuiWidget : public CQelGuiEventFilter
{
public:
    // State flag bits.
    static constexpr uint8_t STATE_DESTROYED = 0x01;
    static constexpr uint8_t STATE_DISABLED = 0x02;
    static constexpr uint8_t STATE_OWN_DISABLED = 0x04;
    static constexpr uint8_t STATE_HIDDEN = 0x08;
    static constexpr uint8_t STATE_OWN_HIDDEN = 0x10;
    static constexpr uint8_t STATE_TRANSPARENT = 0x20;
    static constexpr uint8_t STATE_SCISSOR = 0x40;
    static constexpr uint8_t STATE_MODAL = 0x80;
    // Behaviour flag bits.
    static constexpr uint8_t BEHAVIOR_TAB_FOCUS_ROOT = 0x01;
    static constexpr uint8_t BEHAVIOR_DROP_TARGET = 0x02;
    static constexpr uint8_t BEHAVIOR_OVERLAY = 0x04;
    static constexpr uint8_t BEHAVIOR_PERCENT_POSITION = 0x08;
    static constexpr uint8_t BEHAVIOR_PERCENT_SIZE = 0x10;
    static constexpr uint8_t BEHAVIOR_TOOLTIP_ENABLED = 0x20;
    static constexpr uint8_t BEHAVIOR_SWALLOW_LEFT = 0x40;
    static constexpr uint8_t BEHAVIOR_SWALLOW_RIGHT = 0x80;
    // Mouse-filter bits.
    static constexpr uint8_t MOUSE_FILTER_MIDDLE = 0x01;
    static constexpr uint8_t MOUSE_FILTER_WHEEL = 0x02;

    // A size a widget kind prefers, put into the property-application context.
    struct SPreferredSize
    {
        CVector2f m_Size{-1.0f, -1.0f};
    };

    using TWidgetCallbacks = CQelCallbackList<void(CQelGuiWidget*)>;
    using TTooltipCallbacks = CQelCallbackList<void(CQelGuiWidget*, CQelGuiTooltipEvent&)>;

    CQelGuiWidget(CQelGuiContext* context, SQelGuiDebugData* debugData);
    // Widgets are deleted by the context after DestroyWidgetTree, never directly.
    ~CQelGuiWidget() override;
    CQelGuiWidget(const CQelGuiWidget&) = delete;
    CQelGuiWidget& operator=(const CQelGuiWidget&) = delete;

    // Virtual operations ------------------------------------------------------------------------------------------

    // A widget used as a filter consumes nothing.
    bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) override;
    virtual void OnScaleChanged();
    // Whether a widget that accepted a press keeps the following mouse events until the release.
    virtual bool GrabsMouse() { return true; }
    virtual bool FocusNextTabTarget(bool forward);
    virtual CVector2f GetSizeHint() const { return m_SizeHint; }
    virtual CVector2f GetMinimumSize() const { return m_MinimumSize; }
    virtual CVector2f GetMaximumSize() const { return m_MaximumSize; }
    virtual bool ContainsPoint(const CVector2f& point) const;
    virtual bool HandleEvent(CQelGuiEvent& event);
    // The common properties; a keyword the base does not know is offered to the gfx type.
    virtual bool SetProperty(const SQelGuiProperty& property);
    virtual bool GetProperty(SQelGuiProperty& property);
    virtual bool AddState(SQelGuiWidgetState& state);
    // The callback keywords the base handles: the mouse states and "oncreate".
    virtual bool SetCallbackProperty(const SQelGuiStatementEntry& callback);
    virtual void SetGfxType(CQelGuiGfxType* gfxType);
    virtual CQelGuiGfxType* GetGfxType() const;
    virtual void OnStackChanged(CQelGuiStackChangedEvent& event) { event.Ignore(); }
    virtual void OnMove(CQelGuiMoveEvent& event) { event.Ignore(); }
    virtual void OnDataContextChanged(CQelGuiDataContextChangedEvent& event) { event.Ignore(); }
    virtual void OnResize(CQelGuiResizeEvent& event) { event.Ignore(); }
    virtual void OnShow(CQelGuiShowEvent& event) { event.Ignore(); }
    virtual void OnHide(CQelGuiHideEvent& event) { event.Ignore(); }
    virtual void OnParentMoved(CQelGuiMoveEvent& event);
    virtual void OnMouseMove(CQelGuiMouseEvent& event) { event.Ignore(); }
    virtual void OnMousePress(CQelGuiMouseEvent& event) { event.Ignore(); }
    virtual void OnMouseRelease(CQelGuiMouseEvent& event) { event.Ignore(); }
    virtual void OnMouseDoubleClick(CQelGuiMouseEvent& event) { event.Ignore(); }
    virtual void OnMouseWheel(CQelGuiMouseWheelEvent& event) { event.Ignore(); }
    virtual void OnMouseEnter(CQelGuiMouseEnterEvent& event);
    virtual void OnMouseLeave(CQelGuiMouseLeaveEvent& event);
    virtual void OnMouseHierarchyEnter(CQelGuiEvent& event);
    virtual void OnMouseHierarchyLeave(CQelGuiEvent& event);
    virtual void OnFocusIn(CQelGuiFocusEvent& event) { event.Ignore(); }
    virtual void OnFocusOut(CQelGuiFocusEvent& event) { event.Ignore(); }
    virtual void OnKeyPress(CQelGuiKeyEvent& event) { event.Ignore(); }
    virtual void OnKeyRelease(CQelGuiKeyEvent& event) { event.Ignore(); }
    virtual void OnTextInput(CQelGuiTextInputEvent& event) { event.Ignore(); }
    virtual void OnTimer(CQelGuiTimerEvent& event) { event.Ignore(); }
    virtual void OnTooltip(CQelGuiTooltipEvent& event);
    virtual void OnDragQuery(CQelGuiEvent& event);
    virtual void OnDragStart(CQelGuiDragStartEvent& event);
    virtual void OnDragEnter(CQelGuiDragDropEvent& event);
    virtual void OnDragLeave(CQelGuiDragDropEvent& event);
    virtual void OnDragMove(CQelGuiDragDropEvent& event);
    virtual void OnDrop(CQelGuiDragDropEvent& event);
    virtual void OnDragCompleted(CQelGuiDragDropCompletedEvent& event);
    virtual void OnChildAdded(CQelGuiChildEvent& event) { event.Ignore(); }
    virtual void OnChildRemoved(CQelGuiChildEvent& event) { event.Ignore(); }
    // Property application: kinds that know a preferred size put a SPreferredSize into the apply context.
    virtual bool BeginApplyDescriptionProperties(const SQelGuiOptimizedDesc& description,
                                                 CQelGuiApplyContext& applyContext)
    {
        return true;
    }
    // Without a "size" in the description, resizes to the preferred size when there is one.
    virtual bool EndApplyDescriptionProperties(const SQelGuiOptimizedDesc& description,
                                               CQelGuiApplyContext& applyContext);
    virtual void DrawBackgrounds(const SRectf& screenRect);
    virtual void Draw(const SRectf& screenRect);
    virtual void AppendDebugDescription(std::string& text);
    virtual void AppendGfxTypeDebugDescription(std::string& text);
    virtual void SetDataHandler(SQelGuiDataHandler* handler) {}

    // Tree --------------------------------------------------------------------------------------------------------

    CQelGuiContext* GetContext() const { return m_Context; }
    CQelGuiWidget* GetParent() const { return m_Parent; }
    const CQelArray<CQelGuiWidget*>& GetChildren() const { return m_Children; }
    void SetParent(CQelGuiWidget* parent);
    void BringToFront();
    void SendToBack();
    void StackBehind(CQelGuiWidget* sibling);
    // The widget's index among its parent's children; -1 without parent.
    int32_t IndexInParent() const;
    bool HasChild(const CQelGuiWidget* other, bool recursive) const;
    bool IsChildOf(const CQelGuiWidget* ancestor, bool recursive) const;
    int32_t CountWidgets() const;
    CQelGuiWidget* FindChildByPath(const std::string& path) const;
    CQelGuiWidget* FindWidgetRecursive(const std::string& path) const;
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name);
    const std::string& GetWidgetId() const { return m_WidgetId; }
    void SetWidgetId(const std::string& widgetId);
    int32_t GetKind() const { return m_Kind; }
    void SetKind(int32_t kind) { m_Kind = kind; }
    SQelGuiDebugData* GetDebugData() const { return m_DebugData.Get(); }
    // The data-binding record; null until something needs it.
    SQelGuiWidgetDataProperties* GetDataProperties() const { return m_DataProperties.get(); }
    SQelGuiWidgetDataProperties& CreateDataProperties();

    // Flags ---------------------------------------------------------------------------------------------------------

    uint8_t GetStateFlags() const { return m_StateFlags; }
    uint8_t GetBehaviorFlags() const { return m_BehaviorFlags; }
    bool IsDestroyed() const { return (m_StateFlags & STATE_DESTROYED) != 0; }
    bool IsHidden() const { return (m_StateFlags & STATE_HIDDEN) != 0; }
    bool IsVisible() const { return !IsHidden(); }
    bool IsOwnHidden() const { return (m_StateFlags & STATE_OWN_HIDDEN) != 0; }
    bool IsDisabled() const { return (m_StateFlags & STATE_DISABLED) != 0; }
    bool IsEnabled() const { return !IsDisabled(); }
    bool IsOwnDisabled() const { return (m_StateFlags & STATE_OWN_DISABLED) != 0; }
    bool IsTransparent() const { return (m_StateFlags & STATE_TRANSPARENT) != 0; }
    bool IsScissor() const { return (m_StateFlags & STATE_SCISSOR) != 0; }
    bool IsModal() const { return (m_StateFlags & STATE_MODAL) != 0; }
    bool IsTabFocusRoot() const { return (m_BehaviorFlags & BEHAVIOR_TAB_FOCUS_ROOT) != 0; }
    bool IsDropTarget() const { return (m_BehaviorFlags & BEHAVIOR_DROP_TARGET) != 0; }
    bool IsOverlay() const { return (m_BehaviorFlags & BEHAVIOR_OVERLAY) != 0; }
    bool HasPercentPosition() const { return (m_BehaviorFlags & BEHAVIOR_PERCENT_POSITION) != 0; }
    bool HasPercentSize() const { return (m_BehaviorFlags & BEHAVIOR_PERCENT_SIZE) != 0; }
    bool IsTooltipEnabled() const { return (m_BehaviorFlags & BEHAVIOR_TOOLTIP_ENABLED) != 0; }
    bool GetAllowOutside() const { return m_AllowOutside; }
    void SetAllowOutside(bool allow) { m_AllowOutside = allow; }
    // The context's deletion list holds the widget: hover, focus and drag treat it as gone.
    bool IsPendingDeletion() const { return m_PendingDeletion; }
    void SetPendingDeletion() { m_PendingDeletion = true; }

    // Visibility and enabling ---------------------------------------------------------------------------------------

    // Returns the effective state it had.
    bool PropagateHidden(bool parentHidden);
    void Show();
    void Hide();
    void SetVisible(bool visible);
    void SetChildrenVisible(bool visible);
    void PropagateDisabled(bool parentDisabled);
    // The effective state is always the own flag or the parent's effective state.
    void SetEnabled(bool enabled);
    void SetAlwaysTransparent(bool transparent);
    void SetScissor(bool scissor);
    void SetDropTarget(bool dropTarget);
    void SetTooltipEnabled(bool enabled);
    // Bits 1 left, 2 right, 4 middle, 8 wheel: the widget swallows that button after its handler ran.
    void SetMouseFilter(int32_t mask);
    void SetModal(bool modal);
    int32_t GetModality() const { return m_Modality; }
    void SetModality(int32_t modality) { m_Modality = modality; }
    // Sets the overlay bit only; the context's SetOverlayWidget keeps its lists.
    void SetOverlayFlag(bool overlay);

    // Tab ring and focus --------------------------------------------------------------------------------------------

    int32_t GetFocusPolicy() const { return m_FocusPolicy; }
    void SetFocusPolicy(int32_t policy) { m_FocusPolicy = policy; }
    CQelGuiWidget* GetFocusRoot();
    CQelGuiWidget* GetNextTabTarget() const { return m_NextTabTarget; }
    CQelGuiWidget* GetPreviousTabTarget() const { return m_PreviousTabTarget; }
    void SetTabTarget(CQelGuiWidget* next);
    void SetTabFocusRoot(bool root);
    void RelinkTabRing(CQelGuiWidget* oldRoot);
    bool HasFocus() const;

    // Geometry ------------------------------------------------------------------------------------------------------

    const CVector2f& GetPosition() const { return m_Position; }
    const CVector2f& GetRequestedPosition() const { return m_RequestedPosition; }
    const CVector2f& GetSize() const { return m_Size; }
    float GetScale() const { return m_Scale; }
    float GetInheritedScale() const { return m_InheritedScale; }
    float GetEffectiveScale() const { return m_InheritedScale * m_Scale; }
    float GetAlpha() const { return m_Alpha; }
    int32_t GetParentAnchor() const { return m_ParentAnchor; }
    int32_t GetWidgetAnchor() const { return m_WidgetAnchor; }
    int32_t GetLayoutPolicyHorizontal() const { return m_LayoutPolicy[0]; }
    int32_t GetLayoutPolicyVertical() const { return m_LayoutPolicy[1]; }
    int32_t GetLayoutStretchFactorHorizontal() const { return m_StretchFactor[0]; }
    int32_t GetLayoutStretchFactorVertical() const { return m_StretchFactor[1]; }
    // The parent's size, 0 x 0 without parent.
    CVector2f GetParentSize() const;

    CVector2f ApplyAnchors(const CVector2f& position, const CVector2f& parentSize, const CVector2f& ownSize,
                           int32_t widgetAnchor) const;
    CVector2f RemoveAnchors(const CVector2f& point, const CVector2f& parentSize, const CVector2f& ownSize,
                            int32_t widgetAnchor) const;
    void SetPosition(const CVector2f& position);
    void SetAnchoredPosition(const CVector2f& position, int32_t widgetAnchor, bool dropPercent);
    CVector2f GetAnchorRelativePosition() const;
    void ReanchorInParent(const CVector2f& anchorRelative, int32_t widgetAnchor, bool dropPercent = true);
    void Resize(const CVector2f& size, int32_t widgetAnchor, bool dropPercent, bool setHint);
    void SetSizeHint(const CVector2f& size);
    void SetMinimumSize(const CVector2f& size);
    void SetMaximumSize(const CVector2f& size);
    void SetLayoutPolicyHorizontal(int32_t policy);
    void SetLayoutPolicyVertical(int32_t policy);
    void SetLayoutStretchFactorHorizontal(int32_t factor);
    void SetLayoutStretchFactorVertical(int32_t factor);
    void SetParentAnchor(int32_t anchor);
    void SetWidgetAnchor(int32_t anchor);
    void SetScale(float scale);
    void SetInheritedScale(float scale);
    void SetAlpha(float alpha) { m_Alpha = alpha; }
    void SetAlphaRecursive(float alpha);
    CVector2f GetVisualOrigin() const;
    CVector2f MapToParent(const CVector2f& point) const;
    CVector2f MapToScreen(const CVector2f& point) const;
    CVector2f MapFromScreen(const CVector2f& point) const;
    CVector2f MapFromScreenToParent(const CVector2f& point) const;
    SRectf MapRectToScreen(const SRectf& rect) const;
    SRectf MapRectFromScreen(const SRectf& rect) const;
    // The widget's rectangle on screen.
    SRectf GetScreenRect() const;
    SRectf GetScissorRect() const;
    // Ends percent positioning or sizing: the helper, the stored value and the behaviour bit go.
    void DropPercentPosition();
    void DropPercentSize();
    // Set by the percent helpers when they start following the parent.
    void SetPercentPositionFlag(bool on) { SetBehaviorFlag(BEHAVIOR_PERCENT_POSITION, on); }
    void SetPercentSizeFlag(bool on) { SetBehaviorFlag(BEHAVIOR_PERCENT_SIZE, on); }
    // The position alone, without events; the requested position keeps its value (attached widgets).
    void StorePosition(const CVector2f& position) { m_Position = position; }

    // Hit testing ---------------------------------------------------------------------------------------------------

    CQelGuiWidget* FindWidgetAt(const CVector2f& point, bool includeTransparent, bool searchOutside);
    void CollectWidgetsAt(CQelArray<CQelGuiWidget*>& widgets, const CVector2f& point, bool includeTransparent,
                          bool searchOutside);

    // Filters, extra values, callbacks --------------------------------------------------------------------------

    uint64_t AddEventFilter(CQelGuiEventFilter* filter);
    CQelArray<SQelGuiEventFilterEntry>& GetEventFilters() { return m_EventFilters; }
    CQelGuiExtraValues& GetExtraValues() { return m_ExtraValues; }
    const CQelGuiExtraValues& GetExtraValues() const { return m_ExtraValues; }
    TWidgetCallbacks& GetVisibilityCallbacks() { return m_VisibilityCallbacks; }
    TWidgetCallbacks& GetDestroyCallbacks() { return m_DestroyCallbacks; }
    TWidgetCallbacks& GetDeletionCallbacks() { return m_DeletionCallbacks; }
    TTooltipCallbacks& GetPreTooltipCallbacks() { return m_PreTooltipCallbacks; }
    TTooltipCallbacks& GetPostTooltipCallbacks() { return m_PostTooltipCallbacks; }

    // Tooltips, drag proxies, backgrounds, shortcuts ------------------------------------------------------------

    STooltipData& GetOrCreateTooltipData();
    void SetTooltipParentAnchor(int32_t anchor);
    void SetTooltipWidgetAnchor(int32_t anchor);
    void SetTooltipHorizontalBehavior(int32_t behavior);
    void SetTooltipVerticalBehavior(int32_t behavior);
    void SetTooltipOffset(const CVector2f& offset);
    void SetTooltipText(const std::string& text);
    void SetDelayedTooltipText(const std::string& text);
    const CQelGuiTooltipText* GetTooltipTexts() const { return m_TooltipTexts.Get(); }
    void AddDragDropProxy(CQelGuiDragDropProxy* proxy);
    int32_t GetDragDropProxyCount() const { return m_DragDropProxies.GetSize(); }
    void AddBackground(CQelGuiGfxTypeBackground* background);
    const CQelArray<CQelPtr<CQelGuiGfxTypeBackground>>& GetBackgrounds() const { return m_Backgrounds; }
    // The description of the widget's own tooltip widget ("tooltipwidget"), built on the first tooltip event.
    void SetTooltipWidgetDesc(const SQelGuiOptimizedDesc* description);
    const SQelGuiOptimizedDesc* GetTooltipWidgetDesc() const;
    CQelGuiWidget* GetTooltipWidget() const;
    // The tooltip widget, built without parent and hidden when there is none yet, seeing this widget's data
    // contexts; null without a description or when it cannot be built.
    CQelGuiWidget* BuildTooltipWidget();
    void DestroyTooltipWidget();
    void SetShortcut(const std::string& name);
    const std::string& GetShortcutName() const { return m_ShortcutName; }
    uint32_t GetShortcutHandle() const { return m_ShortcutHandle; }
    std::string GetShortcutText() const;
    std::string GetShortcutTextInParentheses() const;

    // Widget states ---------------------------------------------------------------------------------------------

    bool SwitchWidgetStateAnimation(EQelGuiWidgetStateKind from, EQelGuiWidgetStateKind to);
    bool QueueStatePlay(EQelGuiWidgetStateKind kind);
    float InterruptState(EQelGuiWidgetStateKind kind);
    bool PlayStateByName(const std::string& name);
    float InterruptStateByName(const std::string& name);
    bool SwitchWidgetStateAnimationByName(const std::string& from, const std::string& to);

private:
    friend void DestroyWidgetTree(CQelGuiWidget* widget);

    void SetStateFlag(uint8_t flag, bool on);
    void SetBehaviorFlag(uint8_t flag, bool on);
    bool IsParentHidden() const { return m_Parent && m_Parent->IsHidden(); }
    bool IsParentDisabled() const { return m_Parent && m_Parent->IsDisabled(); }
    // The hide or show rule shared by Show, Hide and SetVisible.
    void ApplyVisibility();
    void SendThroughContext(CQelGuiEvent& event);
    void SendLayoutHintsChanged();
    void UnlinkFromTabRing();
    // Walks the drag-drop proxies for one kind.
    template <typename TEvent, typename TCall>
    void OfferToProxies(TEvent& event, TCall call);

    TWidgetCallbacks m_VisibilityCallbacks;
    TWidgetCallbacks m_DestroyCallbacks;
    TWidgetCallbacks m_DeletionCallbacks;
    TTooltipCallbacks m_PreTooltipCallbacks;
    TTooltipCallbacks m_PostTooltipCallbacks;
    CQelPtr<CQelGuiGfxType> m_GfxType;
    uint8_t m_StateFlags = STATE_TRANSPARENT;
    uint8_t m_BehaviorFlags = BEHAVIOR_TOOLTIP_ENABLED;
    uint8_t m_MouseFilterFlags = 0;
    bool m_AllowOutside = false;
    bool m_PendingDeletion = false;
    bool m_BeingDestroyed = false;
    CQelGuiContext* m_Context;
    CQelGuiWidget* m_Parent = nullptr;
    CQelArray<CQelGuiWidget*> m_Children;
    float m_Alpha = 1.0f;
    float m_Scale = 1.0f;
    float m_InheritedScale = 1.0f;
    CVector2f m_Position;
    CVector2f m_RequestedPosition;
    CVector2f m_Size;
    CQelArray<SQelGuiEventFilterEntry> m_EventFilters;
    int32_t m_FocusPolicy = 0;
    int32_t m_ParentAnchor = QelGui::ANCHOR_TOP_LEFT;
    int32_t m_WidgetAnchor = QelGui::ANCHOR_TOP_LEFT;
    int32_t m_Modality = 0;
    int32_t m_LayoutPolicy[2] = {0, 0};
    int32_t m_StretchFactor[2] = {0, 0};
    CQelGuiWidget* m_PreviousTabTarget;
    CQelGuiWidget* m_NextTabTarget;
    CVector2f m_SizeHint{-1.0f, -1.0f};
    CVector2f m_MinimumSize;
    CVector2f m_MaximumSize{QelGui::UNLIMITED_SIZE, QelGui::UNLIMITED_SIZE};
    std::string m_WidgetId;
    std::string m_Name;
    CQelGuiExtraValues m_ExtraValues;
    CQelPtr<CQelGuiTooltipText> m_TooltipTexts;
    CQelArray<CQelPtr<CQelGuiDragDropProxy>> m_DragDropProxies;
    int32_t m_Kind = 0;
    CQelArray<CQelPtr<CQelGuiGfxTypeBackground>> m_Backgrounds;
    std::string m_ShortcutName;
    uint32_t m_ShortcutHandle = 0;
    CQelPtr<SQelGuiDebugData> m_DebugData;
    std::unique_ptr<SQelGuiWidgetDataProperties> m_DataProperties;
    struct STooltipWidgetHolder
    {
        std::shared_ptr<const SQelGuiOptimizedDesc> m_Desc;
        CQelGuiWidget* m_Widget = nullptr;
    };
    std::unique_ptr<STooltipWidgetHolder> m_TooltipWidget;
};

// Applies a whole description in its fixed order: plain properties, the parent anchor as the widget's own when it
// names none, data-bound properties, callbacks; every property that is not handled is reported. True only when
// everything applied.
bool ApplyDescriptionProperties(CQelGuiWidget* widget, const SQelGuiOptimizedDesc& description);

// Dismantles the tree at once (the memory is freed by the context at the end of the frame); null does nothing.
void DestroyWidgetTree(CQelGuiWidget* widget);

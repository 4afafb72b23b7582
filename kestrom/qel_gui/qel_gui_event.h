// GUI events: the 35 kinds a widget receives, their payloads, the drag data record every drag event points to,
// the tooltip request of the tooltip event, and the one-operation event filter.
#pragma once

#include "containers/qel_array.h"
#include "containers/qel_refcount.h"
#include "math/qel_vector.h"
#include "qel_any.h"
#include "qel_data_statement.h"

#include <cstdint>
#include <string>

class CQelGuiTooltipCallback;
class CQelGuiWidget;

enum class EQelGuiEventKind : int32_t
{
    None = 0,
    SetParent = 1,
    ChildAdded = 2,
    ChildRemoved = 3,
    DataContextChanged = 4,
    LayoutHintsChanged = 5,
    StackChanged = 6,
    Move = 7,
    Resize = 8,
    Show = 9,
    Hide = 10,
    ParentMoved = 11,
    MouseMove = 12,
    MousePress = 13,
    MouseRelease = 14,
    MouseDoubleClick = 15,
    MouseWheel = 16,
    MouseEnter = 17,
    MouseLeave = 18,
    MouseHierarchyEnter = 19,
    MouseHierarchyLeave = 20,
    FocusIn = 21,
    FocusOut = 22,
    KeyPress = 23,
    KeyRelease = 24,
    TextInput = 25,
    Timer = 26,
    Shortcut = 27,
    Tooltip = 28,
    DragQuery = 29,
    DragStart = 30,
    DragEnter = 31,
    DragLeave = 32,
    DragMove = 33,
    Drop = 34,
    DragCompleted = 35,
};

// The name of a kind, for logs and test failures ("MousePress"); "Unknown" outside the table.
const char* GetGuiEventKindName(EQelGuiEventKind kind);

// GUI masks of every event the context builds.
namespace QelGui
{
constexpr int32_t BUTTON_LEFT = 1;
constexpr int32_t BUTTON_RIGHT = 2;
constexpr int32_t BUTTON_MIDDLE = 4;
constexpr int32_t MODIFIER_SHIFT = 1;
constexpr int32_t MODIFIER_CTRL = 2;
constexpr int32_t MODIFIER_ALT = 4;
constexpr int32_t MODIFIER_SYSTEM = 8;
}  // namespace QelGui

// Why the keyboard focus moved.
enum class EQelGuiFocusReason : int32_t
{
    ClickOrCode = 0,
    TabForward = 1,
    TabBackward = 2,
    Hidden = 3,
    ModalElsewhere = 4,
    Destroyed = 5,
};

// Built on the stack by its sender and passed by reference; a handler that wants the event to travel on to the
// parent clears the accepted flag.
class CQelGuiEvent : public CQelRefCounted
{
public:
    explicit CQelGuiEvent(EQelGuiEventKind kind) : m_Kind(kind) {}

    EQelGuiEventKind GetKind() const { return m_Kind; }
    bool IsAccepted() const { return m_Accepted; }
    void SetAccepted(bool accepted) { m_Accepted = accepted; }
    void Accept() { m_Accepted = true; }
    void Ignore() { m_Accepted = false; }

private:
    EQelGuiEventKind m_Kind;
    bool m_Accepted = true;
};

class CQelGuiSetParentEvent : public CQelGuiEvent
{
public:
    CQelGuiSetParentEvent(CQelGuiWidget* oldParent, CQelGuiWidget* newParent)
        : CQelGuiEvent(EQelGuiEventKind::SetParent), m_OldParent(oldParent), m_NewParent(newParent)
    {
    }

    CQelGuiWidget* m_OldParent;
    CQelGuiWidget* m_NewParent;
};

// Kinds ChildAdded and ChildRemoved.
class CQelGuiChildEvent : public CQelGuiEvent
{
public:
    CQelGuiChildEvent(EQelGuiEventKind kind, CQelGuiWidget* child) : CQelGuiEvent(kind), m_Child(child) {}

    CQelGuiWidget* m_Child;
};

class CQelGuiDataContextChangedEvent : public CQelGuiEvent
{
public:
    CQelGuiDataContextChangedEvent(CQelGuiWidget* widget, int32_t key)
        : CQelGuiEvent(EQelGuiEventKind::DataContextChanged), m_Widget(widget), m_Key(key)
    {
    }

    CQelGuiWidget* m_Widget;
    int32_t m_Key;
    // The context now held under the key (empty for one a function produces), and whether one was set.
    SQelDataContext m_Context;
    bool m_Set = false;
};

// Both values are indices into the parent's child list: where the widget was and where it is now.
class CQelGuiStackChangedEvent : public CQelGuiEvent
{
public:
    CQelGuiStackChangedEvent(int32_t formerIndex, int32_t newIndex)
        : CQelGuiEvent(EQelGuiEventKind::StackChanged), m_FormerIndex(formerIndex), m_NewIndex(newIndex)
    {
    }

    int32_t m_FormerIndex;
    int32_t m_NewIndex;
};

// Kinds Move and ParentMoved.
class CQelGuiMoveEvent : public CQelGuiEvent
{
public:
    CQelGuiMoveEvent(EQelGuiEventKind kind, const CVector2f& newPosition, const CVector2f& oldPosition)
        : CQelGuiEvent(kind), m_NewPosition(newPosition), m_OldPosition(oldPosition)
    {
    }

    CVector2f m_NewPosition;
    CVector2f m_OldPosition;
};

class CQelGuiResizeEvent : public CQelGuiEvent
{
public:
    CQelGuiResizeEvent(const CVector2f& newSize, const CVector2f& oldSize, int32_t anchor)
        : CQelGuiEvent(EQelGuiEventKind::Resize), m_NewSize(newSize), m_OldSize(oldSize), m_Anchor(anchor)
    {
    }

    CVector2f m_NewSize;
    CVector2f m_OldSize;
    int32_t m_Anchor;
};

class CQelGuiShowEvent : public CQelGuiEvent
{
public:
    CQelGuiShowEvent() : CQelGuiEvent(EQelGuiEventKind::Show) {}
};

class CQelGuiHideEvent : public CQelGuiEvent
{
public:
    CQelGuiHideEvent() : CQelGuiEvent(EQelGuiEventKind::Hide) {}
};

// Kinds MouseMove, MousePress, MouseRelease and MouseDoubleClick; positions are screen pixels.
class CQelGuiMouseEvent : public CQelGuiEvent
{
public:
    CQelGuiMouseEvent(EQelGuiEventKind kind, const CVector2f& position, int32_t buttons, int32_t button,
                      int32_t modifiers, CQelGuiWidget* hitWidget)
        : CQelGuiEvent(kind), m_Position(position), m_Buttons(buttons), m_Button(button), m_Modifiers(modifiers),
          m_HitWidget(hitWidget)
    {
    }

    CVector2f m_Position;
    int32_t m_Buttons;
    int32_t m_Button;
    int32_t m_Modifiers;
    CQelGuiWidget* m_HitWidget;
};

class CQelGuiMouseWheelEvent : public CQelGuiEvent
{
public:
    CQelGuiMouseWheelEvent(const CVector2f& position, int32_t step, int32_t buttons, int32_t modifiers)
        : CQelGuiEvent(EQelGuiEventKind::MouseWheel), m_Position(position), m_Step(step), m_Buttons(buttons),
          m_Modifiers(modifiers)
    {
    }

    CVector2f m_Position;
    int32_t m_Step;
    int32_t m_Buttons;
    int32_t m_Modifiers;
};

class CQelGuiMouseEnterEvent : public CQelGuiEvent
{
public:
    explicit CQelGuiMouseEnterEvent(CQelGuiWidget* previous)
        : CQelGuiEvent(EQelGuiEventKind::MouseEnter), m_Previous(previous)
    {
    }

    // The widget hovered before.
    CQelGuiWidget* m_Previous;
};

class CQelGuiMouseLeaveEvent : public CQelGuiEvent
{
public:
    explicit CQelGuiMouseLeaveEvent(CQelGuiWidget* next) : CQelGuiEvent(EQelGuiEventKind::MouseLeave), m_Next(next) {}

    // The widget hovered now.
    CQelGuiWidget* m_Next;
};

// Kinds FocusIn and FocusOut.
class CQelGuiFocusEvent : public CQelGuiEvent
{
public:
    CQelGuiFocusEvent(EQelGuiEventKind kind, EQelGuiFocusReason reason) : CQelGuiEvent(kind), m_Reason(reason) {}

    EQelGuiFocusReason m_Reason;
};

// Kinds KeyPress and KeyRelease; the key is an SDL key code, the modifiers GUI modifier bits.
class CQelGuiKeyEvent : public CQelGuiEvent
{
public:
    CQelGuiKeyEvent(EQelGuiEventKind kind, int32_t keyCode, int32_t scanCode, int32_t modifiers)
        : CQelGuiEvent(kind), m_KeyCode(keyCode), m_ScanCode(scanCode), m_Modifiers(modifiers)
    {
    }

    int32_t m_KeyCode;
    int32_t m_ScanCode;
    int32_t m_Modifiers;
};

class CQelGuiTextInputEvent : public CQelGuiEvent
{
public:
    explicit CQelGuiTextInputEvent(std::string text)
        : CQelGuiEvent(EQelGuiEventKind::TextInput), m_Text(std::move(text))
    {
    }

    std::string m_Text;
};

class CQelGuiTimerEvent : public CQelGuiEvent
{
public:
    explicit CQelGuiTimerEvent(int32_t timerId) : CQelGuiEvent(EQelGuiEventKind::Timer), m_TimerId(timerId) {}

    int32_t m_TimerId;
};

// Sent by the shortcut manager to a widget bound to a named shortcut; modifiers are the manager's bits.
class CQelGuiShortcutEvent : public CQelGuiEvent
{
public:
    CQelGuiShortcutEvent(std::string text, uint32_t handle, int32_t keyCode, uint32_t modifiers)
        : CQelGuiEvent(EQelGuiEventKind::Shortcut), m_Text(std::move(text)), m_Handle(handle), m_KeyCode(keyCode),
          m_Modifiers(modifiers)
    {
    }

    std::string m_Text;
    uint32_t m_Handle;
    int32_t m_KeyCode;
    uint32_t m_Modifiers;
};

// What a tooltip event gathers: a widget to show, or texts, with the placement offset and callback.
struct SQelGuiTooltipRequest
{
    SQelGuiTooltipRequest();
    ~SQelGuiTooltipRequest();

    CQelGuiWidget* m_CustomWidget = nullptr;
    std::string m_Tooltip;
    std::string m_DelayedTooltip;
    CVector2f m_Offset;
    CQelPtr<CQelGuiTooltipCallback> m_Callback;
};

class CQelGuiTooltipEvent : public CQelGuiEvent
{
public:
    CQelGuiTooltipEvent(const CVector2f& position, SQelGuiTooltipRequest* request)
        : CQelGuiEvent(EQelGuiEventKind::Tooltip), m_Position(position), m_Request(request)
    {
    }

    CVector2f m_Position;
    SQelGuiTooltipRequest* m_Request;
};

// The running drag's data, owned by the context: the drag start handler fills the payload and may install a
// widget that follows the pointer.
struct SQelGuiDragData
{
    CQelArray<CQelAny<32>> m_Payload;
    CQelGuiWidget* m_Visual = nullptr;
    CVector2f m_VisualOffset;
    // The context destroys the visual when the drag ends.
    bool m_VisualOwned = false;
};

// Base of the drag kinds 30 to 35.
class CQelGuiDragDropEventBase : public CQelGuiEvent
{
public:
    CQelGuiDragDropEventBase(EQelGuiEventKind kind, const CVector2f& position, int32_t buttons, int32_t modifiers,
                             SQelGuiDragData* data)
        : CQelGuiEvent(kind), m_Position(position), m_Buttons(buttons), m_Modifiers(modifiers), m_Data(data)
    {
    }

    CVector2f m_Position;
    int32_t m_Buttons;
    int32_t m_Modifiers;
    SQelGuiDragData* m_Data;
};

class CQelGuiDragStartEvent : public CQelGuiDragDropEventBase
{
public:
    CQelGuiDragStartEvent(const CVector2f& position, int32_t buttons, int32_t modifiers, SQelGuiDragData* data)
        : CQelGuiDragDropEventBase(EQelGuiEventKind::DragStart, position, buttons, modifiers, data)
    {
    }
};

// Kinds DragEnter, DragLeave, DragMove and Drop.
class CQelGuiDragDropEvent : public CQelGuiDragDropEventBase
{
public:
    CQelGuiDragDropEvent(EQelGuiEventKind kind, const CVector2f& position, int32_t buttons, int32_t modifiers,
                         SQelGuiDragData* data, CQelGuiWidget* source)
        : CQelGuiDragDropEventBase(kind, position, buttons, modifiers, data), m_Source(source)
    {
    }

    CQelGuiWidget* m_Source;
};

class CQelGuiDragDropCompletedEvent : public CQelGuiDragDropEvent
{
public:
    CQelGuiDragDropCompletedEvent(const CVector2f& position, int32_t buttons, int32_t modifiers, SQelGuiDragData* data,
                                  CQelGuiWidget* source, bool dropped)
        : CQelGuiDragDropEvent(EQelGuiEventKind::DragCompleted, position, buttons, modifiers, data, source),
          m_Dropped(dropped)
    {
    }

    bool m_Dropped;
};

// Sees events before the widget they are sent to; true consumes the event.
class CQelGuiEventFilter
{
public:
    virtual ~CQelGuiEventFilter() = default;
    virtual bool FilterEvent(CQelGuiWidget* widget, CQelGuiEvent& event, uint64_t filterId) = 0;
};

// One entry of a filter list (a widget's own, or the context's global one). Removal only marks the entry; the
// context erases marked entries at the end of the frame.
struct SQelGuiEventFilterEntry
{
    CQelGuiEventFilter* m_Filter = nullptr;
    uint64_t m_Id = 0;
    bool m_Removed = false;
};

// The next id of the one process-wide counter of filter ids (0 first).
uint64_t AllocateGuiEventFilterId();

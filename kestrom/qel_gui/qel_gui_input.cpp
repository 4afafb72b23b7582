// Input dispatch of the GUI context: the frame's input records become GUI events with hover, focus, capture,
// modality and drag and drop.
#include "qel_gui_context.h"
#include "qel_gui_enums.h"
#include "qel_gui_shortcut_manager.h"
#include "qel_gui_widget.h"
#include "qel_gui_widgets.h"
#include "qel_input_event.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "system/qel_clock.h"

#include <SDL_keycode.h>

namespace
{
constexpr int32_t kCursorNormal = 0;
constexpr int32_t kCursorDragging = 1;
constexpr int32_t kCursorAccepting = 2;

int32_t MapButton(int32_t button)
{
    switch (button)
    {
    case QEL_MOUSE_BUTTON_LEFT: return QelGui::BUTTON_LEFT;
    case QEL_MOUSE_BUTTON_RIGHT: return QelGui::BUTTON_RIGHT;
    case QEL_MOUSE_BUTTON_MIDDLE: return QelGui::BUTTON_MIDDLE;
    default: return 0;
    }
}

// Record modifiers (ctrl 1, alt 2, shift 4, system 8) in the GUI's bits.
int32_t MapRecordModifiers(int32_t modifiers)
{
    int32_t mapped = 0;
    if (modifiers & QEL_MODIFIER_CTRL)
        mapped |= QelGui::MODIFIER_CTRL;
    if (modifiers & QEL_MODIFIER_ALT)
        mapped |= QelGui::MODIFIER_ALT;
    if (modifiers & QEL_MODIFIER_SHIFT)
        mapped |= QelGui::MODIFIER_SHIFT;
    if (modifiers & QEL_MODIFIER_GUI)
        mapped |= QelGui::MODIFIER_SYSTEM;
    return mapped;
}

bool IsFunctionKey(int32_t keyCode)
{
    return keyCode >= SDLK_F1 && keyCode <= SDLK_F12;
}

// The widget and its ancestors, the top-most first.
CQelArray<CQelGuiWidget*> PathFromTop(CQelGuiWidget* widget)
{
    CQelArray<CQelGuiWidget*> path;
    for (CQelGuiWidget* current = widget; current; current = current->GetParent())
        path.Add(current);
    const int32_t count = path.GetSize();
    for (int32_t index = 0; index < count / 2; ++index)
        std::swap(path[index], path[count - 1 - index]);
    return path;
}
}  // namespace

int32_t CQelGuiContext::GetHeldButtons() const
{
    if (!m_Mouse)
        return 0;
    return (m_Mouse->IsLeftDown() ? QelGui::BUTTON_LEFT : 0) | (m_Mouse->IsRightDown() ? QelGui::BUTTON_RIGHT : 0) |
           (m_Mouse->IsMiddleDown() ? QelGui::BUTTON_MIDDLE : 0);
}

int32_t CQelGuiContext::GetHeldModifiers() const
{
    if (!m_Keyboard)
        return 0;
    return (m_Keyboard->IsShiftDown() ? QelGui::MODIFIER_SHIFT : 0) |
           (m_Keyboard->IsCtrlDown() ? QelGui::MODIFIER_CTRL : 0) |
           (m_Keyboard->IsAltDown() ? QelGui::MODIFIER_ALT : 0) |
           (m_Keyboard->IsGuiDown() ? QelGui::MODIFIER_SYSTEM : 0);
}

bool CQelGuiContext::IsInputBlocked() const
{
    for (const CQelGuiWidget* widget : m_ModalStack)
    {
        if (!widget->IsHidden() && widget->GetModality() == static_cast<int32_t>(QelGui::EModality::All))
            return true;
    }
    return false;
}

void CQelGuiContext::HandleInput(CQelArray<SQelInputEvent>& records)
{
    UpdateTimers();
    bool hadMove = false;
    int32_t index = 0;
    while (index < records.GetSize())
    {
        const SQelInputEvent& record = records[index];
        if (QelGui::g_DebugEnabled && HandleDebugInput(record))
        {
            records.EraseAt(index);
            continue;
        }
        bool handled = false;
        switch (record.m_Kind)
        {
        case QEL_INPUT_MOUSE:
            if (record.m_MouseAction == QEL_MOUSE_ACTION_MOVED)
            {
                SQelGuiLastMouseMove& last = GetLastGuiMouseMove();
                last.m_Seen = true;
                last.m_X = record.m_X;
                last.m_Y = record.m_Y;
                hadMove = true;
                if (m_MouseHistoryCapacity > 0)
                {
                    m_MouseHistory[static_cast<int32_t>(m_MouseHistoryHead)] = {static_cast<float>(record.m_X),
                                                                                static_cast<float>(record.m_Y)};
                    m_MouseHistoryHead = (m_MouseHistoryHead + 1) % m_MouseHistoryCapacity;
                    if (m_MouseHistoryCount < m_MouseHistoryCapacity)
                        ++m_MouseHistoryCount;
                }
            }
            handled = HandleMouseInput(record);
            break;
        case QEL_INPUT_KEY: handled = HandleKeyInput(record); break;
        case QEL_INPUT_TEXT: handled = HandleTextInput(record); break;
        default: break;
        }
        // Read after the record: its handler may have opened or closed a modal widget.
        if (handled || IsInputBlocked())
            records.EraseAt(index);
        else
            ++index;
    }
    // Widgets may have moved under a still pointer: hover and drag targets follow them.
    const SQelGuiLastMouseMove& last = GetLastGuiMouseMove();
    if (!hadMove && last.m_Seen)
    {
        SQelInputEvent move;
        move.m_Kind = QEL_INPUT_MOUSE;
        move.m_MouseAction = QEL_MOUSE_ACTION_MOVED;
        move.m_X = last.m_X;
        move.m_Y = last.m_Y;
        HandleMouseInput(move);
    }
    ProcessPendingDeletions();
}

CQelGuiWidget* CQelGuiContext::HitTest(const CVector2f& position, CQelGuiWidget* eventRoot)
{
    if (CQelGuiWidget* hit = m_TooltipRoot->FindWidgetAt(m_TooltipRoot->MapFromScreen(position), false, false))
        return hit;
    for (int32_t list = 0; list < 2; ++list)
    {
        const CQelArray<CQelGuiWidget*>& overlays = m_OverlayLists[list];
        for (int32_t index = overlays.GetSize() - 1; index >= 0; --index)
        {
            CQelGuiWidget* overlay = overlays[index];
            if (overlay->IsHidden())
                continue;
            const CVector2f local = overlay->MapFromScreen(position);
            const bool inside = overlay->ContainsPoint(local);
            if (!inside && !overlay->GetAllowOutside())
                continue;
            const CQelArray<CQelGuiWidget*>& children = overlay->GetChildren();
            for (int32_t child = children.GetSize() - 1; child >= 0; --child)
            {
                CQelGuiWidget* candidate = children[child];
                const float scale = candidate->GetScale();
                if (scale == 0.0f)
                    continue;
                const CVector2f origin = candidate->GetVisualOrigin();
                const CVector2f childLocal{(local.x - origin.x) / scale, (local.y - origin.y) / scale};
                if (CQelGuiWidget* hit = candidate->FindWidgetAt(childLocal, false, false))
                    return hit;
            }
            if (inside && !overlay->IsTransparent())
                return overlay;
        }
    }
    if (CQelGuiWidget* hit = eventRoot->FindWidgetAt(eventRoot->MapFromScreen(position), false, false))
        return hit;
    return eventRoot;
}

void CQelGuiContext::ReorderWindows(CQelGuiWidget* widget, bool press)
{
    for (CQelGuiWidget* current = widget; current; current = current->GetParent())
    {
        const CQelGuiWindow* window = dynamic_cast<const CQelGuiWindow*>(current);
        if (!window)
            continue;
        const QelGui::EReorderOnMouse reorder = window->GetReorderOnMouse();
        if ((press && reorder == QelGui::EReorderOnMouse::PressTop) ||
            (!press && reorder == QelGui::EReorderOnMouse::ReleaseTop))
            current->BringToFront();
        else if ((press && reorder == QelGui::EReorderOnMouse::PressBottom) ||
                 (!press && reorder == QelGui::EReorderOnMouse::ReleaseBottom))
            current->SendToBack();
    }
}

bool CQelGuiContext::HandleMouseInput(const SQelInputEvent& record)
{
    const CVector2f position{static_cast<float>(record.m_X), static_cast<float>(record.m_Y)};
    CQelGuiWidget* modal = GetTopVisibleModal();
    CQelGuiWidget* eventRoot = modal ? modal : m_Root;
    CQelGuiWidget* hit = HitTest(position, eventRoot);
    CQelGuiWidget* start = m_Capture ? m_Capture : hit;
    const int32_t buttons = GetHeldButtons();
    const int32_t modifiers = GetHeldModifiers();
    const int32_t button = MapButton(record.m_MouseButton);
    CQelGuiWidget* handling = nullptr;
    bool accepted = false;
    bool setFocus = false;

    switch (record.m_MouseAction)
    {
    case QEL_MOUSE_ACTION_MOVED:
    {
        CQelGuiMouseEvent event(EQelGuiEventKind::MouseMove, position, buttons, 0, modifiers, hit);
        handling = DispatchEvent(eventRoot, start, event);
        accepted = event.IsAccepted();
        if (m_DragSource)
            UpdateDragTarget(position, buttons, modifiers);
        else if (m_DragArmed && m_Pressed)
            TryStartDrag(position, buttons, modifiers);
        break;
    }
    case QEL_MOUSE_ACTION_PRESSED:
    {
        setFocus = true;
        if (record.m_MouseButton == QEL_MOUSE_BUTTON_WHEEL)
        {
            CQelGuiMouseWheelEvent event(position, record.m_WheelStep, buttons, modifiers);
            DispatchEvent(eventRoot, start, event);
            accepted = event.IsAccepted();
            break;
        }
        CQelGuiEvent query(EQelGuiEventKind::DragQuery);
        m_Pressed = DispatchEvent(eventRoot, start, query);
        // A widget destroyed by its own handler is neither pressed nor captures the mouse.
        if (m_Pressed && m_Pressed->IsPendingDeletion())
            m_Pressed = nullptr;
        CQelGuiMouseEvent event(EQelGuiEventKind::MousePress, position, buttons, button, modifiers, hit);
        CQelGuiWidget* taker = DispatchEvent(eventRoot, start, event);
        accepted = event.IsAccepted();
        if (accepted && taker)
        {
            handling = taker;
            ReorderWindows(taker, true);
            if (taker->GrabsMouse() && !taker->IsPendingDeletion())
                m_Capture = taker;
        }
        m_PressTime = m_Clock->GetElapsed();
        m_PressPosition = position;
        m_DragArmed = true;
        break;
    }
    case QEL_MOUSE_ACTION_RELEASED:
    {
        CQelGuiMouseEvent event(EQelGuiEventKind::MouseRelease, position, buttons, button, modifiers, hit);
        CQelGuiWidget* taker = DispatchEvent(eventRoot, start, event);
        accepted = event.IsAccepted();
        if (accepted && taker)
            ReorderWindows(taker, false);
        if (m_DragSource)
        {
            bool dropped = false;
            if (m_DropTarget && m_DropAccepted)
            {
                CQelGuiDragDropEvent drop(EQelGuiEventKind::Drop, position, buttons, modifiers, &m_DragData,
                                          m_DragSource);
                dropped = SendEvent(m_DropTarget, drop) && drop.IsAccepted();
            }
            SetDragSource(nullptr, position, buttons, modifiers, dropped);
        }
        m_Capture = nullptr;
        m_Pressed = nullptr;
        m_DragArmed = false;
        break;
    }
    case QEL_MOUSE_ACTION_DOUBLE_CLICKED:
    {
        setFocus = true;
        CQelGuiMouseEvent event(EQelGuiEventKind::MouseDoubleClick, position, buttons, button, modifiers, hit);
        handling = DispatchEvent(eventRoot, start, event);
        accepted = event.IsAccepted();
        break;
    }
    default: return false;
    }

    if (m_Capture)
        SetHoveredWidget(m_Capture);
    else if (handling)
        SetHoveredWidget(handling);
    else
        SetHoveredWidget(hit == m_Root ? nullptr : hit);
    if (setFocus)
        SetFocus(handling, QelGui::FOCUS_CLICK, EQelGuiFocusReason::ClickOrCode);
    return accepted;
}

void CQelGuiContext::SetHoveredWidget(CQelGuiWidget* widget)
{
    if (widget && widget->IsPendingDeletion())
        widget = nullptr;
    if (widget == m_Hovered)
        return;
    CQelGuiWidget* old = m_Hovered;
    const CQelArray<CQelGuiWidget*> oldPath = PathFromTop(old);
    const CQelArray<CQelGuiWidget*> newPath = PathFromTop(widget);
    int32_t common = -1;
    while (common + 1 < oldPath.GetSize() && common + 1 < newPath.GetSize() &&
           oldPath[common + 1] == newPath[common + 1])
        ++common;
    if (old)
    {
        if (!old->IsDestroyed())
        {
            CQelGuiMouseLeaveEvent leave(widget);
            SendEvent(old, leave);
        }
        for (int32_t index = oldPath.GetSize() - 1; index > common; --index)
        {
            CQelGuiEvent hierarchyLeave(EQelGuiEventKind::MouseHierarchyLeave);
            SendEvent(oldPath[index], hierarchyLeave);
        }
    }
    m_Hovered = widget;
    if (widget)
    {
        if (!widget->IsDestroyed())
        {
            CQelGuiMouseEnterEvent enter(old);
            SendEvent(widget, enter);
        }
        for (int32_t index = newPath.GetSize() - 1; index > common; --index)
        {
            CQelGuiEvent hierarchyEnter(EQelGuiEventKind::MouseHierarchyEnter);
            SendEvent(newPath[index], hierarchyEnter);
        }
    }
}

bool CQelGuiContext::SetFocus(CQelGuiWidget* widget, int32_t policyMask, EQelGuiFocusReason reason)
{
    if (widget && widget->IsPendingDeletion())
        widget = nullptr;
    if (widget && (widget->IsHidden() || (policyMask != 0 && (widget->GetFocusPolicy() & policyMask) == 0)))
        return false;
    if (widget == m_Focus)
        return true;
    CQelGuiWidget* old = m_Focus;
    if (old && !old->IsDestroyed())
    {
        CQelGuiFocusEvent lost(EQelGuiEventKind::FocusOut, reason);
        SendEvent(old, lost);
    }
    m_Focus = widget;
    if (widget && !widget->IsDestroyed())
    {
        CQelGuiFocusEvent gained(EQelGuiEventKind::FocusIn, reason);
        SendEvent(widget, gained);
    }
    return true;
}

bool CQelGuiContext::HandleKeyInput(const SQelInputEvent& record)
{
    const EQelGuiEventKind kind = record.m_Released ? EQelGuiEventKind::KeyRelease : EQelGuiEventKind::KeyPress;
    const int32_t scanCode = m_Keyboard ? m_Keyboard->GetScancode(record.m_KeyCode) : 0;
    CQelGuiKeyEvent event(kind, record.m_KeyCode, scanCode, MapRecordModifiers(record.m_Modifiers));
    bool handled = false;
    if (m_Focus)
    {
        DispatchEvent(m_Root, m_Focus, event);
        handled = event.IsAccepted();
    }
    if (!handled && !record.m_Released)
    {
        // Plain typing into a text field is not a shortcut; function keys always are.
        const bool typing = (record.m_Modifiers & ~QEL_MODIFIER_SHIFT) == 0 && !IsFunctionKey(record.m_KeyCode) &&
                            m_Keyboard && m_Keyboard->IsTextInputActive();
        if (!typing)
        {
            event.Ignore();
            m_ShortcutManager->HandleKeyEvent(m_Focus, event);
            handled = event.IsAccepted();
        }
    }
    const bool tab = record.m_KeyCode == SDLK_TAB && (record.m_Modifiers & (QEL_MODIFIER_CTRL | QEL_MODIFIER_ALT)) == 0;
    if (!m_Focus && !handled && !record.m_Released && tab)
        handled = m_Root->FocusNextTabTarget((record.m_Modifiers & QEL_MODIFIER_SHIFT) == 0);
    return handled;
}

bool CQelGuiContext::HandleTextInput(const SQelInputEvent& record)
{
    if (!m_Focus)
        return false;
    CQelGuiTextInputEvent event(record.m_Text);
    DispatchEvent(m_Root, m_Focus, event);
    return event.IsAccepted();
}

bool CQelGuiContext::HandleDebugInput(const SQelInputEvent& record)
{
    if (record.m_Kind != QEL_INPUT_MOUSE || !m_Keyboard || !m_Keyboard->IsAltDown())
        return false;
    switch (record.m_MouseAction)
    {
    case QEL_MOUSE_ACTION_PRESSED:
    case QEL_MOUSE_ACTION_DOUBLE_CLICKED:
        if (record.m_MouseButton == QEL_MOUSE_BUTTON_LEFT)
            m_DebugCycleRequest = true;
        return true;
    case QEL_MOUSE_ACTION_RELEASED: return true;
    default: return false;
    }
}

// Drag and drop -------------------------------------------------------------------------------------------------

void CQelGuiContext::TryStartDrag(const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    const CVector2f distance = position - m_PressPosition;
    if (!(m_Clock->GetElapsed() - m_PressTime > m_DragDelay) || !(distance.LengthSquared() > m_DragDistance))
        return;
    m_DragArmed = false;
    CQelGuiWidget* source = m_Pressed;
    CQelGuiDragStartEvent event(position, buttons, modifiers, &m_DragData);
    if (DispatchEvent(source, source, event) != source || !event.IsAccepted())
        return;
    SetDragSource(source, position, buttons, modifiers, false);
    if (m_Mouse)
        m_Mouse->SetCursor(kCursorDragging);
    if (CQelGuiWidget* visual = m_DragData.m_Visual)
    {
        visual->SetParent(m_Root);
        visual->SetPosition(m_Root->MapFromScreen(position + m_DragData.m_VisualOffset));
    }
}

void CQelGuiContext::SetDragSource(CQelGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers,
                                   bool dropped)
{
    if (!m_DragSource)
    {
        m_DragSource = widget && !widget->IsPendingDeletion() ? widget : nullptr;
        return;
    }
    CQelGuiWidget* source = m_DragSource;
    if (!source->IsDestroyed())
    {
        CQelGuiDragDropCompletedEvent completed(position, buttons, modifiers, &m_DragData, source, dropped);
        SendEvent(source, completed);
    }
    m_DropTarget = nullptr;
    m_DropAccepted = false;
    if (m_Mouse)
        m_Mouse->SetCursor(kCursorNormal);
    m_DragData.m_Payload.Clear();
    CQelGuiWidget* visual = m_DragData.m_Visual;
    const bool owned = m_DragData.m_VisualOwned;
    m_DragData.m_Visual = nullptr;
    m_DragData.m_VisualOffset = {};
    m_DragData.m_VisualOwned = false;
    m_DragSource = nullptr;
    if (visual && owned)
        DestroyWidgetTree(visual);
}

void CQelGuiContext::UpdateDragTarget(const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    CQelArray<CQelGuiWidget*> widgets;
    m_Root->CollectWidgetsAt(widgets, m_Root->MapFromScreen(position), false, false);
    CQelGuiWidget* target = nullptr;
    CQelGuiWidget* visual = m_DragData.m_Visual;
    for (CQelGuiWidget* widget : widgets)
    {
        if (widget == m_Root)
            continue;
        if (visual && (widget == visual || widget->IsChildOf(visual, true)))
            continue;
        target = widget;
        break;
    }
    SetDropTarget(target, position, buttons, modifiers);
}

void CQelGuiContext::SetDropTarget(CQelGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers)
{
    CQelGuiWidget* target = widget;
    while (target && !target->IsDropTarget())
        target = target->GetParent();
    if (target && target->IsPendingDeletion())
        target = nullptr;
    if (target != m_DropTarget)
    {
        if (m_DropTarget && !m_DropTarget->IsDestroyed())
        {
            CQelGuiDragDropEvent leave(EQelGuiEventKind::DragLeave, position, buttons, modifiers, &m_DragData,
                                       m_DragSource);
            SendEvent(m_DropTarget, leave);
        }
        m_DropTarget = target;
        m_DropAccepted = false;
        if (target)
        {
            CQelGuiDragDropEvent enter(EQelGuiEventKind::DragEnter, position, buttons, modifiers, &m_DragData,
                                       m_DragSource);
            m_DropAccepted = SendEvent(target, enter) && enter.IsAccepted();
        }
        if (m_Mouse)
            m_Mouse->SetCursor(m_DropAccepted ? kCursorAccepting : kCursorDragging);
    }
    if (m_DropTarget && m_DropAccepted)
    {
        CQelGuiDragDropEvent move(EQelGuiEventKind::DragMove, position, buttons, modifiers, &m_DragData, m_DragSource);
        SendEvent(m_DropTarget, move);
    }
    if (CQelGuiWidget* visual = m_DragData.m_Visual)
    {
        const CQelGuiWidget* parent = visual->GetParent();
        const CVector2f screen = position + m_DragData.m_VisualOffset;
        visual->SetPosition(parent ? parent->MapFromScreen(screen) : screen);
    }
}

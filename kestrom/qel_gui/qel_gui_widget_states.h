// Widget states in least form: named states of a widget (shown, hidden, hovered) with their start and finish
// callbacks. States have no animations yet, so a state that starts finishes at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CQelGuiWidget;

// The fixed kinds of the states the widget base switches between; other states are found by name.
enum class EQelGuiWidgetStateKind : int32_t
{
    Custom = -1,
    Show = 0,
    Hide = 1,
    MouseEnter = 2,
    MouseLeave = 3,
    MouseHierarchyEnter = 4,
    MouseHierarchyLeave = 5,
};

// "_show", "_hide", "_mouse_enter", ... for the fixed kinds; empty for Custom.
const char* GetWidgetStateKindName(EQelGuiWidgetStateKind kind);

using TQelGuiWidgetStateCallback = std::function<void(CQelGuiWidget*)>;

// A state as the widget base builds it before registering it; the registry keeps its own copy.
struct SQelGuiWidgetState
{
    CQelGuiWidget* m_Widget = nullptr;
    EQelGuiWidgetStateKind m_Kind = EQelGuiWidgetStateKind::Custom;
    std::string m_Name;
    std::vector<TQelGuiWidgetStateCallback> m_OnStart;
    std::vector<TQelGuiWidgetStateCallback> m_OnFinish;
};

// Registers a copy with its actions (either may be empty). A state of the same kind (for custom states: the same
// name) that the widget had before is replaced.
void RegisterWidgetState(const SQelGuiWidgetState& state, TQelGuiWidgetStateCallback startingAction,
                         TQelGuiWidgetStateCallback finishingAction);
// The index of the widget's state of that kind or name; -1 when none.
int32_t FindWidgetState(const CQelGuiWidget* widget, EQelGuiWidgetStateKind kind);
int32_t FindWidgetStateByName(const CQelGuiWidget* widget, const std::string& name);
int32_t GetWidgetStateCount(const CQelGuiWidget* widget);
// Plays the state from its start: the starting action and the start callbacks, then (at once) the finishing action
// and the finish callbacks.
void QueueWidgetState(int32_t index);
// The same with a starting value (1 a full start); false for -1.
bool StartWidgetState(int32_t index, float startingValue);
// The progress a running state had reached; states finish as they start, so this is always 1.
float StopWidgetState(int32_t index);
// Every state of the widget goes.
void RemoveWidgetStates(const CQelGuiWidget* widget);

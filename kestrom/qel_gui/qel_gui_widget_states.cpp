#include "qel_gui_widget_states.h"

#include "containers/qel_array.h"
#include "containers/qel_robin_hood_table.h"

#include <memory>
#include <utility>

namespace
{
struct SRegisteredState
{
    SQelGuiWidgetState m_State;
    TQelGuiWidgetStateCallback m_StartingAction;
    TQelGuiWidgetStateCallback m_FinishingAction;
};

// Indices stay valid while their widget keeps the state: freed slots are reused, never moved.
struct SStateTable
{
    CQelArray<std::unique_ptr<SRegisteredState>> m_Slots;
    CQelArray<int32_t> m_FreeSlots;
    CQelUnorderedMap<const CQelGuiWidget*, CQelArray<int32_t>> m_ByWidget;
};

// Widgets live on the GUI thread only.
SStateTable& GetTable()
{
    static SStateTable* s_Table = new SStateTable;
    return *s_Table;
}

const char* const kKindNames[] = {
    "_show", "_hide", "_mouse_enter", "_mouse_leave", "_mouse_hierarchy_enter", "_mouse_hierarchy_leave"};

void FreeSlot(SStateTable& table, int32_t index)
{
    table.m_Slots[index].reset();
    table.m_FreeSlots.Add(index);
}

SRegisteredState* GetSlot(int32_t index)
{
    SStateTable& table = GetTable();
    if (index < 0 || index >= table.m_Slots.GetSize())
        return nullptr;
    return table.m_Slots[index].get();
}

template <typename TMatch>
int32_t FindIndex(const CQelGuiWidget* widget, TMatch match)
{
    SStateTable& table = GetTable();
    const CQelArray<int32_t>* indices = table.m_ByWidget.FindValue(widget);
    if (!indices)
        return -1;
    for (int32_t index : *indices)
    {
        if (match(table.m_Slots[index]->m_State))
            return index;
    }
    return -1;
}

void Play(int32_t index)
{
    // Copies: a callback may remove the widget's states, which frees the slot.
    SRegisteredState* slot = GetSlot(index);
    if (!slot)
        return;
    const SRegisteredState played = *slot;
    CQelGuiWidget* widget = played.m_State.m_Widget;
    if (played.m_StartingAction)
        played.m_StartingAction(widget);
    for (const TQelGuiWidgetStateCallback& callback : played.m_State.m_OnStart)
        callback(widget);
    if (played.m_FinishingAction)
        played.m_FinishingAction(widget);
    for (const TQelGuiWidgetStateCallback& callback : played.m_State.m_OnFinish)
        callback(widget);
}
}  // namespace

const char* GetWidgetStateKindName(EQelGuiWidgetStateKind kind)
{
    const int32_t value = static_cast<int32_t>(kind);
    if (value < 0 || value >= static_cast<int32_t>(std::size(kKindNames)))
        return "";
    return kKindNames[value];
}

void RegisterWidgetState(const SQelGuiWidgetState& state, TQelGuiWidgetStateCallback startingAction,
                         TQelGuiWidgetStateCallback finishingAction)
{
    SStateTable& table = GetTable();
    const int32_t existing = state.m_Kind == EQelGuiWidgetStateKind::Custom
                                 ? FindWidgetStateByName(state.m_Widget, state.m_Name)
                                 : FindWidgetState(state.m_Widget, state.m_Kind);
    auto registered = std::make_unique<SRegisteredState>(
        SRegisteredState{state, std::move(startingAction), std::move(finishingAction)});
    if (registered->m_State.m_Name.empty())
        registered->m_State.m_Name = GetWidgetStateKindName(state.m_Kind);
    if (existing >= 0)
    {
        table.m_Slots[existing] = std::move(registered);
        return;
    }
    int32_t index;
    if (!table.m_FreeSlots.IsEmpty())
    {
        index = table.m_FreeSlots[table.m_FreeSlots.GetSize() - 1];
        table.m_FreeSlots.EraseAt(table.m_FreeSlots.GetSize() - 1);
        table.m_Slots[index] = std::move(registered);
    }
    else
    {
        index = table.m_Slots.GetSize();
        table.m_Slots.Add(std::move(registered));
    }
    table.m_ByWidget[state.m_Widget].Add(index);
}

int32_t FindWidgetState(const CQelGuiWidget* widget, EQelGuiWidgetStateKind kind)
{
    return FindIndex(widget, [kind](const SQelGuiWidgetState& state) { return state.m_Kind == kind; });
}

int32_t FindWidgetStateByName(const CQelGuiWidget* widget, const std::string& name)
{
    return FindIndex(widget, [&name](const SQelGuiWidgetState& state) { return state.m_Name == name; });
}

int32_t GetWidgetStateCount(const CQelGuiWidget* widget)
{
    const CQelArray<int32_t>* indices = GetTable().m_ByWidget.FindValue(widget);
    return indices ? indices->GetSize() : 0;
}

void QueueWidgetState(int32_t index)
{
    Play(index);
}

bool StartWidgetState(int32_t index, float startingValue)
{
    if (!GetSlot(index))
        return false;
    Play(index);
    return true;
}

float StopWidgetState(int32_t index)
{
    return 1.0f;
}

void RemoveWidgetStates(const CQelGuiWidget* widget)
{
    SStateTable& table = GetTable();
    CQelArray<int32_t>* indices = table.m_ByWidget.FindValue(widget);
    if (!indices)
        return;
    for (int32_t index : *indices)
        FreeSlot(table, index);
    table.m_ByWidget.Erase(widget);
}

#include "qel_gui_event.h"

#include "qel_gui_widget_services.h"

#include <iterator>

namespace
{
// By kind number.
const char* const kKindNames[] = {
    "None",           "SetParent",    "ChildAdded", "ChildRemoved", "DataContextChanged",
    "LayoutHints",    "StackChanged", "Move",       "Resize",       "Show",
    "Hide",           "ParentMoved",  "MouseMove",  "MousePress",   "MouseRelease",
    "MouseDouble",    "MouseWheel",   "MouseEnter", "MouseLeave",   "HierarchyEnter",
    "HierarchyLeave", "FocusIn",      "FocusOut",   "KeyPress",     "KeyRelease",
    "TextInput",      "Timer",        "Shortcut",   "Tooltip",      "DragQuery",
    "DragStart",      "DragEnter",    "DragLeave",  "DragMove",     "Drop",
    "DragCompleted",
};

uint64_t s_NextFilterId = 0;
}  // namespace

const char* GetGuiEventKindName(EQelGuiEventKind kind)
{
    const int32_t value = static_cast<int32_t>(kind);
    if (value < 0 || value >= static_cast<int32_t>(std::size(kKindNames)))
        return "Unknown";
    return kKindNames[value];
}

SQelGuiTooltipRequest::SQelGuiTooltipRequest() = default;
SQelGuiTooltipRequest::~SQelGuiTooltipRequest() = default;

uint64_t AllocateGuiEventFilterId()
{
    // Widgets and their filters live on the GUI thread only.
    return s_NextFilterId++;
}

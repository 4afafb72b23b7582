// The widget as a data type of the data system ("QelGuiWidget"): statements in .gui files reach the widget itself,
// its parent and children, show, hide and restack it, play its animation states and read its shortcut text.
#include "qel_data_factory.h"
#include "qel_gui_data_binding.h"
#include "qel_gui_widget.h"

#include <string>

namespace
{
CQelGuiWidget* MutableWidget(void* object)
{
    return static_cast<CQelGuiWidget*>(object);
}

// The text argument at the index, or null when the call has none or it holds another type.
const std::string* TextArgument(const SQelDataCallArgs& args, int32_t index)
{
    const CQelDataValue* argument = args.GetArgument(index);
    return argument ? argument->GetAs<std::string>() : nullptr;
}

void* AccessChild(void* object, const SQelDataCallArgs& args)
{
    const std::string* path = TextArgument(args, 0);
    return object && path ? MutableWidget(object)->FindChildByPath(*path) : nullptr;
}

const void* AccessChildConst(const void* object, const SQelDataCallArgs& args)
{
    return AccessChild(const_cast<void*>(object), args);
}

void* AccessParentPromote(void* object, const SQelDataCallArgs&)
{
    return object ? MutableWidget(object)->GetParent() : nullptr;
}

const void* AccessParentPromoteConst(const void* object, const SQelDataCallArgs& args)
{
    return AccessParentPromote(const_cast<void*>(object), args);
}

bool AccessParent(void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(MutableWidget(object)->GetParent());
    return true;
}

bool TriggerAnimation(void* object, CQelDataValue*, const SQelDataCallArgs& args)
{
    const std::string* name = TextArgument(args, 0);
    if (!object || !name)
        return false;
    MutableWidget(object)->PlayStateByName(*name);
    return true;
}

bool InterruptAnimation(void* object, CQelDataValue*, const SQelDataCallArgs& args)
{
    const std::string* name = TextArgument(args, 0);
    if (!object || !name)
        return false;
    MutableWidget(object)->InterruptStateByName(*name);
    return true;
}

bool InterruptThenTriggerAnimation(void* object, CQelDataValue*, const SQelDataCallArgs& args)
{
    const std::string* from = TextArgument(args, 0);
    const std::string* to = TextArgument(args, 1);
    if (!object || !from || !to)
        return false;
    MutableWidget(object)->SwitchWidgetStateAnimationByName(*from, *to);
    return true;
}

template <void (CQelGuiWidget::*TAction)()>
bool WidgetAction(void* object, CQelDataValue*, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    (MutableWidget(object)->*TAction)();
    return true;
}

bool GetRawShortcut(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const CQelGuiWidget*>(object)->GetShortcutText());
    return true;
}

bool GetShortcut(const void* object, CQelDataValue* value, const SQelDataCallArgs&)
{
    if (!object)
        return false;
    value->Set(static_cast<const CQelGuiWidget*>(object)->GetShortcutTextInParentheses());
    return true;
}

bool DestroyWidget(const void*, CQelDataValue*, const SQelDataCallArgs& args)
{
    const CQelDataValue* argument = args.GetArgument(0);
    CQelGuiWidget* const* widget = argument ? argument->GetAs<CQelGuiWidget*>() : nullptr;
    if (!widget || !*widget)
        return false;
    DestroyWidgetTree(*widget);
    return true;
}

// Functions of the widget type: name, arguments, result type, constant form, mutable form.
struct SWidgetFunctionRow
{
    const char* m_Name;
    int32_t m_ArgumentCount;
    bool m_GivesWidget;
    TQelDataConstFunction m_ConstFunction;
    TQelDataFunction m_Function;
};

const SWidgetFunctionRow kWidgetFunctions[] = {
    {"AccessParent", 0, true, nullptr, &AccessParent},
    {"TriggerAnimation", 1, false, nullptr, &TriggerAnimation},
    {"InterruptAnimation", 1, false, nullptr, &InterruptAnimation},
    {"InterruptThenTriggerAnimation", 2, false, nullptr, &InterruptThenTriggerAnimation},
    {"Hide", 0, false, nullptr, &WidgetAction<&CQelGuiWidget::Hide>},
    {"Show", 0, false, nullptr, &WidgetAction<&CQelGuiWidget::Show>},
    {"GetRawShortcut", 0, false, &GetRawShortcut, nullptr},
    {"GetShortcut", 0, false, &GetShortcut, nullptr},
    {"StackTop", 0, false, nullptr, &WidgetAction<&CQelGuiWidget::BringToFront>},
    {"StackBottom", 0, false, nullptr, &WidgetAction<&CQelGuiWidget::SendToBack>},
};

struct SWidgetDataRegistrar
{
    SWidgetDataRegistrar() { RegisterGuiWidgetDataType(); }
} s_WidgetDataRegistrar;
}  // namespace

bool RegisterGuiWidgetDataType()
{
    const int32_t type = GetGuiWidgetDataTypeId();
    bool registered = RegisterDataType<CQelGuiWidget>("QelGuiWidget");

    SQelDataPromoteDesc child;
    child.m_Name = "AccessChild";
    child.m_ArgumentCount = 1;
    child.m_ReturnType = type;
    child.m_ConstPromote = &AccessChildConst;
    child.m_Promote = &AccessChild;
    registered = RegisterDataPromote(type, child) && registered;

    // Also a promote, so that a statement can go on from the parent.
    SQelDataPromoteDesc parent;
    parent.m_Name = "AccessParent";
    parent.m_ReturnType = type;
    parent.m_ConstPromote = &AccessParentPromoteConst;
    parent.m_Promote = &AccessParentPromote;
    registered = RegisterDataPromote(type, parent) && registered;

    for (const SWidgetFunctionRow& row : kWidgetFunctions)
    {
        SQelDataFunctionDesc desc;
        desc.m_Name = row.m_Name;
        desc.m_ArgumentCount = row.m_ArgumentCount;
        desc.m_ReturnType = row.m_GivesWidget ? type : GetInvalidDataTypeId();
        desc.m_ConstFunction = row.m_ConstFunction;
        desc.m_Function = row.m_Function;
        registered = RegisterDataFunction(type, desc) && registered;
    }

    SQelDataFunctionDesc destroy;
    destroy.m_Name = "QelGuiDestroyWidget";
    destroy.m_ArgumentCount = 1;
    destroy.m_ConstFunction = &DestroyWidget;
    return RegisterGlobalDataFunction(destroy) && registered;
}

// The GUI's developer switches, its scale setting, the console commands that build test widgets from .gui files,
// the names of the GUI shaders' constant buffers and the data functions of the GUI context.
#pragma once

#include "containers/qel_named_index_impl.h"

#include <cstdint>
#include <string>
#include <vector>

class CQelGuiContext;
class CQelGuiReloadableWidgetBase;

namespace QelGui
{
// Switches of the debug overlay and the drawer ("GUI.Debug.DrawAll", "GUI.Debug.DrawUnderMouse",
// "GUI.DebugRenderOutsideParent", "GUI.UseRingbuffer"); "GUI.Draw" and "GUI.Debug" are declared with the context.
extern bool g_DebugDrawAll;
extern bool g_DebugDrawUnderMouse;
extern bool g_DebugRenderOutsideParent;
extern bool g_UseRingbuffer;

// The text's leading decimal number (0 when it has none), clamped to the setting's range; stored when it differs.
void SetGuiScaleFromText(const std::string& text);

extern SQelNamedIndex<> g_GuiConstantsIndex;        // "QelGuiConstants"
extern SQelNamedIndex<> g_GuiWidgetConstantsIndex;  // "QelGuiWidgetConstants"
extern SQelNamedIndex<> g_GuiSpriteConstantsIndex;  // "QelGuiSpriteConstants"

// The names of the dummy widgets "GUI.CreateWidget" made, in creation order.
std::vector<std::string> GetDummyWidgetNames();
// The dummy's reloadable root, or null past the end.
CQelGuiReloadableWidgetBase* GetDummyWidget(int32_t index);
// Destroys every dummy widget.
void ClearDummyWidgets();
}  // namespace QelGui

// Registers "GUI.CreateWidget" and "GUI.ClearWidgets" with the process-wide console registry (made when missing)
// for this context, and a console teardown callback that destroys the dummy widgets and unbinds the commands
// from the context, so that neither outlives it.
void RegisterGuiConsoleCommands(CQelGuiContext* context);

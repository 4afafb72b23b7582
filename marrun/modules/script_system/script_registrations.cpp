#include "script_registrations.h"

#include <mutex>

void RegisterScriptSystemModule()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        // The colour links come before every other link.
        RegisterScriptColorLinks();
        RegisterScriptedGuiFunctions();
        RegisterScriptDocumentationCommand();
        // Effects before links: a game module's registrations of either kind come later and win.
        RegisterControlEffects();
        RegisterFlowEffects();
        RegisterSavedScopeEffects();
        RegisterTooltipEffects();
        RegisterAssertEffects();
        RegisterVariableEffects();
        RegisterSwitchEffect();
        RegisterScriptedListIterators();
        // In the order of the base links' table: the wild cards among them are asked in this order.
        RegisterBaseLinks();
        RegisterControlTriggers();
        RegisterFlowTriggers();
        RegisterVariableTriggers();
        RegisterScriptColorTrigger();
        RegisterScriptDataTypes();
    });
}

namespace
{
// The module's one static initialiser: its registrations exist before the program's entry.
const bool s_Registered = (RegisterScriptSystemModule(), true);
}  // namespace

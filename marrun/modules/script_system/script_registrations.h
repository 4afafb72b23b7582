// The script system's start-up registrations, made by one ordered call: the order decides which registration of a
// keyword wins and in which order wild-card links are asked, and static initialisers of different files have no
// order among them.
#pragma once

// Runs once, whoever calls it first: the module's own static initialiser or InitScriptSystem. A game module makes
// its own registrations after calling it, so that its keywords come after the shared ones.
void RegisterScriptSystemModule();

// The parts, in the order the module call runs them.
void RegisterScriptColorLinks();
void RegisterScriptedGuiFunctions();
void RegisterScriptDocumentationCommand();
// if, else_if, else.
void RegisterControlEffects();
// while, hidden_effect, show_as_tooltip, debug_log.
void RegisterFlowEffects();
void RegisterSavedScopeEffects();
// custom_tooltip, custom_label.
void RegisterTooltipEffects();
void RegisterAssertEffects();
void RegisterVariableEffects();
void RegisterSwitchEffect();
// in_list, in_local_list, in_global_list.
void RegisterScriptedListIterators();
void RegisterBaseLinks();
void RegisterControlTriggers();
void RegisterFlowTriggers();
void RegisterVariableTriggers();
void RegisterScriptColorTrigger();
void RegisterScriptDataTypes();

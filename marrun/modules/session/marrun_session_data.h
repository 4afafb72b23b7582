// What windows learn from the session through the data system: the server information, the parked join requests and
// whether multiplayer can be reached from this machine.
#pragma once

#include <string>

// The game-wide online-account switch; the game application turns it on at start-up.
void SetOnlineAccountSwitch(bool on);
bool IsOnlineAccountSwitchOn();

// Whether this machine can host and join: a matchmaking context, a back end that has games, and, for the back ends
// of online accounts with the switch on, a social profile.
bool IsMultiplayerAccessible();
// The localised sentence that says so, naming the back end.
std::string GetMultiplayerAccessibleText();

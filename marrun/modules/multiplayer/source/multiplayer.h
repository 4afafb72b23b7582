// Hosting: turning the local game into a hosted multiplayer game or back into single player, the answer of the
// session, the start telemetry, kicking, and the status lines of a server without graphics.
#pragma once

#include "marrun_session_types.h"

#include <cstdint>
#include <string>

class IMatchmakingContext;
struct SMarrunHostOptions;

constexpr const char* MARRUN_PRODUCT_DIRECTORY_KEY = "ulvane";
constexpr int32_t MARRUN_HOSTED_PLAYER_LIMIT = 128;

// Hosts with the options, or (mode 0) leaves the hosted game for single player.
void HostGame(const SMarrunHostOptions& options);
void HostGameCallback(EMarrunSessionConnectResponse response, EMarrunSessionConnectRejection rejection);
// The local player's add-player command, then its done-replaying command.
void AddLocalPlayer();
void PostSetPlayerHere();
// Host only: "mp_start".
void SendMultiplayerStartTelemetry(const std::string& playthroughId);
// Host or local only; machines 0 and 1 are ignored.
void KickPlayer(int32_t machineId);

// The text on the console stream and as one line of dedicated_server.log.
void PrintStatusLine(const std::string& text);
// "Time spent connecting: ", the seconds and " s": one console line, three lines of dedicated_server.log.
void PrintTimeSpentConnecting(double seconds);
// What the interface shows after a failed attempt to host.
std::string GetLastHostError();

// The application's product name and versions and the content checksum, which hosting and joining compare.
void FillApplicationIdentity(SMarrunSessionSettings& settings);
// The name the platform gives the local user; empty without a platform.
std::string GetPlatformUserName();
// The online-services session of telemetry events.
uint64_t GetMultiplayerTelemetryHandle();
// The game setup's matchmaking context; null without one.
IMatchmakingContext* GetPlatformMatchmaking();
// Seconds of the high-performance clock, for the waits of hosting and joining.
double GetMultiplayerClockSeconds();

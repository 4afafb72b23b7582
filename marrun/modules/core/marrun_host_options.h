// The options a multiplayer game is hosted with, and the record the front end fills when the command line asks to
// host a game without user input.
#pragma once

#include <cstdint>
#include <string>

struct SMarrunHostOptions
{
    // Owners hold the options through this base and delete them through it.
    virtual ~SMarrunHostOptions() = default;

    uint8_t m_AutoHost = 0;
    int32_t m_NumPlayers = 0;
    int32_t m_StartDelaySeconds = 0;
    // 0 single player, 1 private, any other value public.
    uint8_t m_Mode = 0;
    std::string m_ServerName;
    // Never printed or logged.
    std::string m_Password;
    // Players joining a running game are accepted without asking.
    uint8_t m_HotJoinAutoAccept = 0;
};

// The host options of an automatically hosted game, and what a joining machine tells the game it loads.
class CMarrunIngameInitOptions : public SMarrunHostOptions
{
public:
    ~CMarrunIngameInitOptions() override = default;

    // The join found its server by the server's text rather than by an address.
    uint8_t m_JoinedByServerText = 0;
};

// The achievements manager: whether this session may still earn achievements. Until achievements exist it keeps
// only the conditions that the game and the save system set.
#pragma once

#include <string>

class CAchievementsManager
{
public:
    // The one instance, made on first use and never destroyed.
    static CAchievementsManager& Get();

    // Set at start-up when the game data's checksum matches the released data's; cleared by every reload of game
    // data while the game runs.
    void SetCleanData(bool clean) { m_CleanData = clean; }
    bool HasCleanData() const { return m_CleanData; }
    // Set through the save system's callback with the value it passes.
    void SetSaveValid(bool valid) { m_SaveValid = valid; }
    bool IsSaveValid() const { return m_SaveValid; }
    // Set from the game configuration when a game is set up or loaded.
    void SetIronman(bool ironman) { m_Ironman = ironman; }
    bool IsIronman() const { return m_Ironman; }
    // The debug mode of the achievements system.
    void SetDebug(bool debug) { m_Debug = debug; }

    // The debug flag, or the ironman, save-valid and clean-data flags together.
    bool CanUnlock() const;
    // What the save system stores with a save: 8 bytes of the player's user id (zeros without an achievements back
    // end) while the data is clean, else a fixed marker text.
    std::string GetIdentity() const;

    // The marker text of GetIdentity for sessions whose data is not clean.
    static const char* GetUncleanMarker();

private:
    CAchievementsManager() = default;

    bool m_SaveValid = false;
    bool m_CleanData = false;
    bool m_Ironman = false;
    bool m_Debug = false;
};

#include "achievements_manager.h"

CAchievementsManager& CAchievementsManager::Get()
{
    static CAchievementsManager* s_Manager = new CAchievementsManager;
    return *s_Manager;
}

bool CAchievementsManager::CanUnlock() const
{
    return m_Debug || (m_Ironman && m_SaveValid && m_CleanData);
}

std::string CAchievementsManager::GetIdentity() const
{
    // No achievements back end exists yet, so the user id is 0.
    if (m_CleanData)
        return std::string(8, '\0');
    return GetUncleanMarker();
}

const char* CAchievementsManager::GetUncleanMarker()
{
    return "achievements_locked";
}

#include "achievements_manager.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AchievementsManager, UnlockingNeedsIronmanAValidSaveAndCleanDataUnlessDebugging)
{
    CAchievementsManager& manager = CAchievementsManager::Get();
    EXPECT_EQ(&manager, &CAchievementsManager::Get());
    struct SCase
    {
        bool m_Ironman;
        bool m_SaveValid;
        bool m_Clean;
        bool m_Debug;
        bool m_CanUnlock;
    };
    const SCase cases[] = {
        {true, true, true, false, true},   {false, true, true, false, false}, {true, false, true, false, false},
        {true, true, false, false, false}, {false, false, false, true, true},
    };
    for (const SCase& test : cases)
    {
        manager.SetIronman(test.m_Ironman);
        manager.SetSaveValid(test.m_SaveValid);
        manager.SetCleanData(test.m_Clean);
        manager.SetDebug(test.m_Debug);
        EXPECT_EQ(manager.CanUnlock(), test.m_CanUnlock)
            << test.m_Ironman << test.m_SaveValid << test.m_Clean << test.m_Debug;
    }
    manager.SetDebug(false);
}

TEST(AchievementsManager, TheIdentityIsAUserIdOnlyWhileTheDataIsClean)
{
    CAchievementsManager& manager = CAchievementsManager::Get();
    manager.SetCleanData(true);
    EXPECT_EQ(manager.GetIdentity(), std::string(8, '\0'));
    manager.SetCleanData(false);
    EXPECT_EQ(manager.GetIdentity(), "achievements_locked");
    EXPECT_EQ(std::strlen(CAchievementsManager::GetUncleanMarker()), 19u);
}

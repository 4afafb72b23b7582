#include "marrun_save_converters.h"
#include "marrun_savegame_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<int32_t> s_Ran;

// One converter per revision the game registers; each notes its revision when it runs.
template <int32_t Revision>
void NoteRevision(SSaveGameConverterContext& context)
{
    EXPECT_EQ(context.m_Count, static_cast<int32_t>(s_Ran.size()));
    s_Ran.push_back(Revision);
}

TEST(SaveGameConverters, ConvertersNewerThanTheSaveRunInRevisionOrder)
{
    // Registered out of order, as static initialisers of different files would.
    EXPECT_TRUE(RegisterSaveGameConverter(17716, &NoteRevision<17716>));
    EXPECT_TRUE(RegisterSaveGameConverter(2147483647, &NoteRevision<2147483647>));
    EXPECT_TRUE(RegisterSaveGameConverter(0, &NoteRevision<0>));
    EXPECT_TRUE(RegisterSaveGameConverter(16715, &NoteRevision<16715>));
    EXPECT_TRUE(RegisterSaveGameConverter(15050, &NoteRevision<15050>));
    EXPECT_TRUE(RegisterSaveGameConverter(17335, &NoteRevision<17335>));
    EXPECT_TRUE(RegisterSaveGameConverter(16710, &NoteRevision<16710>));
    // The same converter again: one entry, and only the same revision answers true.
    EXPECT_TRUE(RegisterSaveGameConverter(16715, &NoteRevision<16715>));
    EXPECT_FALSE(RegisterSaveGameConverter(1, &NoteRevision<16715>));
    ASSERT_EQ(GetSaveGameConverters().GetSize(), 7);
    for (int32_t index = 1; index < GetSaveGameConverters().GetSize(); ++index)
        EXPECT_LE(GetSaveGameConverters()[index - 1].m_Revision, GetSaveGameConverters()[index].m_Revision);

    s_Ran.clear();
    EXPECT_EQ(RunSaveGameConverters(nullptr, 16710), 4);
    EXPECT_EQ(s_Ran, (std::vector<int32_t>{16715, 17335, 17716, 2147483647}));
    s_Ran.clear();
    EXPECT_EQ(RunSaveGameConverters(nullptr, -1), 7);
    EXPECT_EQ(s_Ran.front(), 0);
    s_Ran.clear();
    EXPECT_EQ(RunSaveGameConverters(nullptr, 2147483647), 0);
    // Without a game setup that lists the game's revision, the current revision is 0.
    EXPECT_EQ(SSaveGameConverterContext().m_CurrentRevision, 0);
}

TEST(SaveGameDescriptor, ThePathSplitsIntoFolderAndDisplayName)
{
    SetSaveGameExtension(".zarn");
    struct SCase
    {
        const char* m_Path;
        const char* m_Folder;
        const char* m_Name;
    };
    const SCase kCases[] = {
        {"save games/Autosave.zarn", "save games", "Autosave"},
        {"Autosave.zarn", "", "Autosave.zarn"},
        {"a/b/c.zarn", "a/b", "c"},
        {"save games/notes.txt", "save games", "notes.txt"},
        {"save games/.zarn", "save games", ""},
        {"save games/", "save games", ""},
        {"", "", ""},
    };
    for (const SCase& c : kCases)
    {
        const CMarrunSaveGameDescriptorBase descriptor(c.m_Path, 1700000000, true);
        EXPECT_EQ(descriptor.GetFolder(), c.m_Folder) << c.m_Path;
        EXPECT_EQ(descriptor.GetDisplayName(), c.m_Name) << c.m_Path;
        EXPECT_EQ(descriptor.GetSavePath(), c.m_Path);
        EXPECT_EQ(descriptor.GetModificationTime(), 1700000000u);
        EXPECT_TRUE(descriptor.IsFromCloud());
        EXPECT_EQ(descriptor.GetVersionText(), "Unknown version");
        EXPECT_EQ(descriptor.GetSaveVersion(), -1);
    }
}
}  // namespace

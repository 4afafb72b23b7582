#include "content_test_support.h"
#include "dlc_manager.h"
#include "log/qel_log.h"
#include "ugc_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using contenttest::CContentTest;
namespace fs = std::filesystem;

class CWorkshopTest : public CContentTest
{
protected:
    void SetUp() override
    {
        CContentTest::SetUp();
        fs::create_directories(m_Workshop);
        m_Manager.SetUserContentContext(&m_Context);
    }

    // An installed item folder holding one zip with the given descriptor text (none when empty).
    void AddItem(uint64_t id, const std::string& descriptor, const std::string& sharedText = "item")
    {
        const fs::path source = m_Root / ("source_" + std::to_string(id));
        WriteRealFile(source / "common/shared.txt", sharedText);
        if (!descriptor.empty())
            WriteRealFile(source / "descriptor.mod", descriptor);
        const fs::path item = m_Workshop / std::to_string(id);
        fs::create_directories(item);
        ASSERT_TRUE(contenttest::MakeZip(item / "content.zip", source));
    }

    std::string UserModFile(uint64_t id)
    {
        return ReadRealFile(m_User / "mod" / ("ugc_" + std::to_string(id) + ".mod"));
    }

    const fs::path m_Workshop = m_Root / "workshop";
    CLocalUGCContext m_Context{m_Workshop.string()};
    CDLCManager m_Manager;
};

TEST_F(CWorkshopTest, LocalContextListsItemFolders)
{
    AddItem(42, "name=\"x\"\n");
    AddItem(7, "name=\"y\"\n");
    fs::create_directories(m_Workshop / "not_an_id");
    EXPECT_EQ(m_Context.GetNumSubscribedItems(), 2u);
    uint64_t ids[4] = {};
    EXPECT_EQ(m_Context.GetSubscribedItems(ids, 4), 2u);
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(ids[1], 42u);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[1024];
    ASSERT_TRUE(m_Context.GetItemInstallInfo(42, &size, folder, sizeof(folder), &stamp));
    EXPECT_EQ(std::string(folder), (m_Workshop / "42").string());
    EXPECT_GT(size, 0u);
    EXPECT_GT(stamp, 0u);
    EXPECT_FALSE(m_Context.GetItemInstallInfo(5, &size, folder, sizeof(folder), &stamp));
    char small[8];
    EXPECT_FALSE(m_Context.GetItemInstallInfo(42, &size, small, sizeof(small), &stamp));
}

TEST_F(CWorkshopTest, InstalledItemBecomesAnArchiveModThatMounts)
{
    AddItem(42, "name=\"Workshop Rivers\"\npath=\"should/be/dropped\"\ntags={ Map }\n", "from item");
    WriteRealFile(m_User / "dlc_load.json", R"({"enabled_mods":["mod/ugc_42.mod"]})");
    m_Manager.DiscoverContent();

    const std::string archive = (m_Workshop / "42" / "content.zip").string();
    EXPECT_EQ(UserModFile(42), "name=\"Workshop Rivers\"\r\narchive=\"" + archive +
                                   "\"\r\ntags={Map }\r\n"
                                   "remote_file_id=\"42\"\r\n");
    const CDLCDescriptor* mod = m_Manager.FindMod("Workshop Rivers");
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->m_SourceKind, DLC_SOURCE_MOD_ARCHIVE);
    // The temporary mount of the item is gone again.
    EXPECT_FALSE(VfsExists("42/content.zip"));

    m_Manager.MountContent();
    EXPECT_EQ(ReadVirtual("common/shared.txt"), "from item");
}

TEST_F(CWorkshopTest, NewerDescriptorIsLeftAloneOlderIsRewritten)
{
    AddItem(42, "name=\"first\"\n");
    m_Manager.DiscoverContent();
    ASSERT_NE(UserModFile(42).find("first"), std::string::npos);

    // The item changes but the descriptor is newer than the item: nothing is done.
    AddItem(42, "name=\"second\"\n");
    const fs::path descriptor = m_User / "mod/ugc_42.mod";
    fs::last_write_time(descriptor, fs::file_time_type::clock::now() + std::chrono::hours(1));
    m_Manager.DiscoverContent();
    EXPECT_NE(UserModFile(42).find("first"), std::string::npos);

    fs::last_write_time(descriptor, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    m_Manager.DiscoverContent();
    EXPECT_NE(UserModFile(42).find("second"), std::string::npos);
}

TEST_F(CWorkshopTest, DescriptorsOfRemovedItemsAreDeleted)
{
    AddItem(42, "name=\"kept\"\n");
    AddItem(43, "name=\"unsubscribed\"\n");
    m_Manager.DiscoverContent();
    ASSERT_FALSE(UserModFile(43).empty());
    // Unsubscribed: the archive still exists elsewhere, the descriptor goes all the same.
    const fs::path kept = m_Root / "kept_archive.zip";
    fs::copy_file(m_Workshop / "43/content.zip", kept);
    WriteRealFile(m_User / "mod/ugc_43.mod",
                  "name=\"unsubscribed\"\narchive=\"" + kept.string() + "\"\nremote_file_id=\"43\"\n");
    fs::remove_all(m_Workshop / "43");
    // A hand-written mod with a path is never deleted; one whose archive is gone is.
    WriteRealFile(m_User / "mod/hand.mod", "name=\"hand\"\npath=\"mod/hand\"\nremote_file_id=\"99\"\n");
    WriteRealFile(m_User / "mod/lost.mod", "name=\"lost\"\narchive=\"/nowhere/lost.zip\"\nremote_file_id=\"42\"\n");
    m_Manager.DiscoverContent();
    EXPECT_FALSE(UserModFile(42).empty());
    EXPECT_FALSE(fs::exists(m_User / "mod/ugc_43.mod"));
    EXPECT_TRUE(fs::exists(m_User / "mod/hand.mod"));
    EXPECT_FALSE(fs::exists(m_User / "mod/lost.mod"));
}

TEST_F(CWorkshopTest, ItemsWithoutUsableArchives)
{
    // No descriptor inside: an empty name, rejected by discovery.
    AddItem(42, "");
    // No zip at all.
    fs::create_directories(m_Workshop / "43");
    WriteRealFile(m_Workshop / "43/readme.txt", "nothing");
    m_Manager.DiscoverContent();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Incorrect MOD descriptor: \"mod/ugc_42.mod\""), 1) << m_Log.Dump();
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Could not find files for mod: " + (m_Workshop / "43").string()), 1);
    EXPECT_FALSE(VfsExists("43/readme.txt"));
    EXPECT_FALSE(fs::exists(m_User / "mod/ugc_43.mod"));
}

TEST_F(CWorkshopTest, OversizedDescriptorInsideAnArchiveIsNotUnpacked)
{
    // Far above the cap once unpacked, tiny once packed.
    AddItem(42, "name=\"big\"\n" + std::string(17 * 1024 * 1024, '#'));
    m_Manager.DiscoverContent();
    EXPECT_EQ(m_Manager.FindMod("big"), nullptr);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Incorrect MOD descriptor: \"mod/ugc_42.mod\""), 1) << m_Log.Dump();
}

TEST_F(CWorkshopTest, NothingHappensWithoutAContext)
{
    AddItem(42, "name=\"x\"\n");
    m_Manager.SetUserContentContext(nullptr);
    EXPECT_FALSE(m_Manager.InstallWorkshopMod(42));
    m_Manager.DiscoverContent();
    EXPECT_FALSE(fs::exists(m_User / "mod/ugc_42.mod"));
}
}

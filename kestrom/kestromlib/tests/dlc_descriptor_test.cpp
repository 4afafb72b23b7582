#include "dlc_descriptor.h"

#include "containers/qel_array.h"
#include "content_test_support.h"
#include "files/file.h"
#include "files/qel_md5.h"
#include "log/qel_log.h"
#include "parser/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using contenttest::CContentTest;

class CDescriptorTest : public CContentTest
{
protected:
    CDLCDescriptor Read(const std::string& text)
    {
        WriteGameFile("mod/test.mod", text);
        CDLCDescriptor descriptor;
        ReadDescriptorFile(descriptor, "mod/test.mod", false);
        return descriptor;
    }

    static std::string Write(const CDLCDescriptor& descriptor)
    {
        CQelArray<uint8_t>* bytes = new CQelArray<uint8_t>();
        CMemoryFile file(bytes, FILE_MODE_TEXT, 1, true);
        CWriter writer(&file);
        descriptor.WriteMembers(writer);
        return std::string(reinterpret_cast<const char*>(bytes->GetData()), static_cast<size_t>(bytes->GetSize()));
    }

    static std::string Digest(const CDLCDescriptor& descriptor)
    {
        MD5 context;
        descriptor.ComputeChecksum(context);
        context.finalize();
        char text[33];
        context.hex_digest(text);
        return text;
    }
};

TEST_F(CDescriptorTest, ReadsEveryKey)
{
    const CDLCDescriptor descriptor = Read("name=\"Rivers\"\n"
                                           "localizable_name=\"RIVERS_NAME\"\n"
                                           "path=\"mod/rivers\"\n"
                                           "dependencies={ \"Base Fix\" other }\n"
                                           "dependencies={ third }\n"
                                           "replace_path=\"common/a\"\n"
                                           "replace_path=\"common/b\"\n"
                                           "replace_path=\"common/c\"\n"
                                           "user_dir=\"rivers_user\"\n"
                                           "checksum=\"abc\"\n"
                                           "tags={ Map Graphics }\n"
                                           "picture=\"thumb.png\"\n"
                                           "supported_version=\"v1.4\"\n"
                                           "category=\"maps\"\n"
                                           "description=\"More rivers\"\n"
                                           "version=\"2.1\"\n"
                                           "remote_file_id=\"123\"\n"
                                           "description_file=\"desc.txt\"\n"
                                           "yund_id=\"y-1\"\n"
                                           "rail_id=7\n"
                                           "affects_checksum=no\n"
                                           "affects_compatability=YES\n"
                                           "disable_time_widget=yes\n"
                                           "third_party_content=yes\n");
    EXPECT_EQ(descriptor.m_Name, "Rivers");
    EXPECT_EQ(descriptor.m_LocalizableName, "RIVERS_NAME");
    EXPECT_EQ(descriptor.m_Path, "mod/rivers");
    EXPECT_EQ(descriptor.m_Dependencies, (std::vector<std::string>{"Base Fix", "other", "third"}));
    EXPECT_EQ(descriptor.m_ReplacePaths, (std::vector<std::string>{"common/a", "common/b", "common/c"}));
    EXPECT_EQ(descriptor.m_UserDir, "rivers_user");
    EXPECT_EQ(descriptor.m_Checksum, "abc");
    EXPECT_EQ(descriptor.m_Tags, (std::vector<std::string>{"Map", "Graphics"}));
    EXPECT_EQ(descriptor.m_Picture, "thumb.png");
    EXPECT_EQ(descriptor.m_SupportedVersion.ToString(), "1.4.*");
    EXPECT_EQ(descriptor.m_Category, "maps");
    EXPECT_EQ(descriptor.m_Description, "More rivers");
    EXPECT_EQ(descriptor.m_Version, "2.1");
    EXPECT_EQ(descriptor.m_RemoteFileId, "123");
    EXPECT_EQ(descriptor.m_DescriptorFile, "desc.txt");
    EXPECT_EQ(descriptor.m_YundId, "y-1");
    EXPECT_EQ(descriptor.m_RailId, 7u);
    EXPECT_FALSE(descriptor.m_AffectsChecksum);
    EXPECT_TRUE(descriptor.m_AffectsCompatibility);
    EXPECT_TRUE(descriptor.m_DisableTimeWidget);
    EXPECT_TRUE(descriptor.m_ThirdPartyContent);
    EXPECT_EQ(descriptor.m_SourceKind, DLC_SOURCE_NONE);
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();
}

TEST_F(CDescriptorTest, BadFieldsAreLoggedAndKeepTheirValues)
{
    const CDLCDescriptor descriptor = Read("name=\"Bad\"\n"
                                           "affects_checksum=maybe\n"
                                           "steam_id=0x3f\n"
                                           "rail_id=seven\n"
                                           "colour=red\n"
                                           "dependencies=single\n"
                                           "archive=\"bad.zip\"\n");
    EXPECT_EQ(descriptor.m_Name, "Bad");
    EXPECT_TRUE(descriptor.m_AffectsChecksum);
    EXPECT_EQ(descriptor.m_SteamId, 63u);
    EXPECT_EQ(descriptor.m_RailId, 0u);
    EXPECT_TRUE(descriptor.m_Dependencies.empty());
    // Statements after the bad ones are still read, and the source kind still follows the store id.
    EXPECT_EQ(descriptor.m_Archive, "bad.zip");
    EXPECT_EQ(descriptor.m_SourceKind, DLC_SOURCE_STORE);
    EXPECT_TRUE(descriptor.IsValid());
    const std::string errors = m_Log.GetText();
    EXPECT_NE(errors.find("Malformed token: maybe"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Malformed token: seven"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Unexpected token: colour"), std::string::npos) << errors;
}

TEST_F(CDescriptorTest, StringWithLineBreakIsUnreadable)
{
    const CDLCDescriptor descriptor = Read("name=\"two\nlines\"\n");
    EXPECT_EQ(descriptor.m_Name, "Unreadable String");
    EXPECT_TRUE(m_Log.Contains("Malformed token"));
}

TEST_F(CDescriptorTest, ByteOrderMarkStaysGluedToTheFirstKey)
{
    const CDLCDescriptor descriptor = Read("\xEF\xBB\xBFname=\"Marked\"\npath=\"mod/marked\"\nsteam_id=5\n");
    EXPECT_TRUE(descriptor.m_Name.empty());
    EXPECT_EQ(descriptor.m_Path, "mod/marked");
    EXPECT_FALSE(descriptor.IsValid());
    EXPECT_TRUE(m_Log.Contains("Unexpected token: \xEF\xBB\xBFname")) << m_Log.Dump();
}

TEST_F(CDescriptorTest, SupportedVersions)
{
    EXPECT_EQ(Read("supported_version=\"1.2.3.4\"").m_SupportedVersion.ToString(), "1.2.3");
    EXPECT_EQ(Read("supported_version=\"1.4.beta\"").m_SupportedVersion.ToString(), "1.4.*");
    EXPECT_TRUE(m_Log.GetTexts(LOG_KESTROM_ERROR).empty()) << m_Log.Dump();

    const CDLCDescriptor single = Read("name=\"x\"\nsupported_version=\"3\"\n");
    EXPECT_FALSE(single.m_SupportedVersion.IsValid());
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Invalid supported_version in  file: mod/test.mod line: 2"), 1)
        << m_Log.Dump();
    EXPECT_EQ(Write(single), "name=\"x\"\n");

    m_Log.Clear();
    const CDLCDescriptor twice = Read("supported_version=\"1.4\"\nsupported_version=\"1.5\"\n");
    EXPECT_EQ(twice.m_SupportedVersion.GetNumbers().size(), 4u);
    EXPECT_EQ(m_Log.Count(LOG_KESTROM_ERROR, "Invalid supported_version"), 1);
}

TEST_F(CDescriptorTest, DLCValidity)
{
    struct SCase
    {
        const char* m_Text;
        bool m_Valid;
    };
    const SCase cases[] = {
        {"name=\"a\"\narchive=\"a.zip\"\n", false},
        {"name=\"a\"\narchive=\"a.zip\"\nsteam_id=12\n", true},
        {"name=\"a\"\npath=\"dlc/a\"\nsteam_id=12\n", true},
        {"name=\"a\"\nsteam_id=12\n", false},
        {"path=\"dlc/a\"\nsteam_id=12\n", false},
    };
    for (const SCase& entry : cases)
        EXPECT_EQ(Read(entry.m_Text).IsValid(), entry.m_Valid) << entry.m_Text;
}

TEST_F(CDescriptorTest, WritesTheStoredKeysInOrder)
{
    CDLCDescriptor descriptor;
    descriptor.m_Name = "Mod \"One\"";
    descriptor.m_LocalizableName = "never written";
    descriptor.m_Path = "mod/one";
    descriptor.m_Archive = "one.zip";
    descriptor.m_Dependencies = {"a", "b"};
    descriptor.m_ReplacePaths = {"common/x", "common/y"};
    descriptor.m_UserDir = "u";
    descriptor.m_Tags = {"t"};
    descriptor.m_Category = "c";
    descriptor.m_Picture = "p.png";
    descriptor.m_Version = "3";
    descriptor.m_RemoteFileId = "99";
    descriptor.m_DescriptorFile = "d.txt";
    descriptor.m_SteamId = 5;
    descriptor.m_AffectsChecksum = false;
    descriptor.m_SupportedVersion.Parse("1.4");
    const std::string written = Write(descriptor);
    EXPECT_EQ(written, "name=\"Mod \\\"One\\\"\"\n"
                       "path=\"mod/one\"\n"
                       "archive=\"one.zip\"\n"
                       "dependencies={a b }\n"
                       "replace_path=\"common/x\"\n"
                       "replace_path=\"common/y\"\n"
                       "user_dir=\"u\"\n"
                       "tags={t }\n"
                       "category=\"c\"\n"
                       "picture=\"p.png\"\n"
                       "version=\"3\"\n"
                       "remote_file_id=\"99\"\n"
                       "description_file=\"d.txt\"\n"
                       "supported_version=\"1.4.*\"\n");

    // Read back, the written keys come out the same.
    const CDLCDescriptor again = Read(written);
    EXPECT_EQ(again.m_Name, descriptor.m_Name);
    EXPECT_EQ(again.m_Dependencies, descriptor.m_Dependencies);
    EXPECT_EQ(again.m_ReplacePaths, descriptor.m_ReplacePaths);
    EXPECT_EQ(again.m_Tags, descriptor.m_Tags);
    EXPECT_EQ(again.m_SupportedVersion.ToString(), "1.4.*");
    EXPECT_EQ(Write(CDLCDescriptor()), "name=\"\"\n");
}

TEST(DescriptorPathTest, MakeAbsolutePath)
{
    CDLCDescriptor descriptor;
    descriptor.m_Root = "C:\\games\\dravik\\";
    EXPECT_EQ(descriptor.MakeAbsolutePath("mod\\rivers"), "C:/games/dravik/mod/rivers");
    descriptor.m_Root = "/games/dravik";
    EXPECT_EQ(descriptor.MakeAbsolutePath("mod/rivers"), "/games/dravik/mod/rivers");
    descriptor.m_Root.clear();
    EXPECT_EQ(descriptor.MakeAbsolutePath("mod/rivers"), "/mod/rivers");
}

TEST(DescriptorPathTest, WorkshopDescriptorPathAndClimbing)
{
    EXPECT_EQ(MakeWorkshopDescriptorPath("mod", 18446744073709551615ull), "mod/ugc_18446744073709551615.mod");
    EXPECT_TRUE(ContentPathClimbsOut("../outside"));
    EXPECT_TRUE(ContentPathClimbsOut("mod\\..\\..\\x"));
    EXPECT_FALSE(ContentPathClimbsOut("mod/a..b/x"));
}

TEST_F(CDescriptorTest, ChecksumCoversOnlyWhatDecidesCompatibility)
{
    CDLCDescriptor base;
    base.m_Name = "m";
    base.m_Path = "mod/m";
    base.m_Dependencies = {"a"};
    const std::string digest = Digest(base);

    CDLCDescriptor cosmetic = base;
    cosmetic.m_Description = "other";
    cosmetic.m_Tags = {"x"};
    cosmetic.m_Version = "9";
    EXPECT_EQ(Digest(cosmetic), digest);

    CDLCDescriptor changed = base;
    changed.m_AffectsChecksum = false;
    EXPECT_NE(Digest(changed), digest);
    changed = base;
    changed.m_Dependencies = {"b"};
    EXPECT_NE(Digest(changed), digest);

    // An archive in the file system enters with its bytes.
    WriteGameFile("mod/m.zip", "first");
    CDLCDescriptor archived = base;
    archived.m_Archive = "mod/m.zip";
    const std::string withArchive = Digest(archived);
    WriteGameFile("mod/m.zip", "firsT");
    EXPECT_NE(Digest(archived), withArchive);
}
}

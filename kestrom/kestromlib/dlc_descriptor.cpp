#include "dlc_descriptor.h"

#include "files/qel_md5.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "parser/lexer.h"
#include "parser/reader.h"
#include "parser/writer.h"
#include "platform_files.h"
#include "system/qel_system_utils.h"

#include <physfs.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace
{
// Every installation that must agree on content checksums uses these 18 characters and the zero after them.
constexpr char kContentChecksumSalt[19] = "DravikContentSalt1";
static_assert(sizeof(kContentChecksumSalt) == 19);

constexpr size_t kArchiveHashBlock = 1024;

void ReplaceBackslashes(std::string& text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
}

bool KeyIs(const char* key, const char* name)
{
    return std::strcmp(key, name) == 0;
}

// The values of a "{ ... }" block, appended; scripted variables resolved.
void ReadStringList(CReader& reader, std::vector<std::string>& list)
{
    if (reader.GetValue().m_Type != SCRIPT_TOKEN_OPEN_BRACE)
    {
        reader.ReportMalformedToken();
        return;
    }
    CLexer* lexer = reader.GetLexer();
    while (lexer->NextToken() != 0)
    {
        const int32_t type = lexer->GetCurrentToken().m_Type;
        if (type == SCRIPT_TOKEN_CLOSE_BRACE)
            return;
        if (type == SCRIPT_TOKEN_OPEN_BRACE)
        {
            // A nested block is no list value: taken whole and reported.
            reader.ReportMalformedToken();
            reader.SkipBlock();
            continue;
        }
        lexer->GetCurrentToken() = reader.ResolveValueToken();
        list.emplace_back(lexer->GetCurrentToken().GetText());
    }
}

void ReadBool(CReader& reader, bool& field)
{
    bool value = field;
    if (reader.GetBoolValue(value))
        field = value;
}

void ReadUnsigned32(CReader& reader, uint32_t& field)
{
    int32_t value = 0;
    if (reader.GetIntValue(value))
        field = static_cast<uint32_t>(value);
}

void WriteStringMember(CWriter& writer, const char* key, const std::string& value)
{
    writer.WriteKeyString(key);
    writer.WriteString(value);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

// key={a b } on one line, the entries unquoted in the text form.
void WriteListMember(CWriter& writer, const char* key, const std::vector<std::string>& values)
{
    writer.WriteKeyString(key);
    writer.WriteToken(SCRIPT_TOKEN_OPEN_BRACE);
    for (const std::string& value : values)
    {
        writer.WriteString(value, true);
        writer.WriteToken(SCRIPT_TOKEN_SPACE);
    }
    writer.WriteToken(SCRIPT_TOKEN_CLOSE_BRACE);
    writer.WriteToken(SCRIPT_TOKEN_NEWLINE);
}

void Feed(MD5& context, const std::string& text)
{
    if (!text.empty())
        context.update(text.data(), static_cast<uint32_t>(text.size()));
}
}

bool CDLCDescriptor::ReadMember(CReader& reader, int32_t key)
{
    const char* name = reader.GetKey().GetText();
    struct SStringKey
    {
        const char* m_Key;
        std::string CDLCDescriptor::*m_Field;
    };
    static const SStringKey kStringKeys[] = {
        {"name", &CDLCDescriptor::m_Name},
        {"localizable_name", &CDLCDescriptor::m_LocalizableName},
        {"path", &CDLCDescriptor::m_Path},
        {"archive", &CDLCDescriptor::m_Archive},
        {"user_dir", &CDLCDescriptor::m_UserDir},
        {"checksum", &CDLCDescriptor::m_Checksum},
        {"picture", &CDLCDescriptor::m_Picture},
        {"category", &CDLCDescriptor::m_Category},
        {"description", &CDLCDescriptor::m_Description},
        {"version", &CDLCDescriptor::m_Version},
        {"remote_file_id", &CDLCDescriptor::m_RemoteFileId},
        {"description_file", &CDLCDescriptor::m_DescriptorFile},
        {"yund_id", &CDLCDescriptor::m_YundId},
    };
    for (const SStringKey& entry : kStringKeys)
    {
        if (KeyIs(name, entry.m_Key))
        {
            reader.GetStringValue(this->*entry.m_Field);
            return true;
        }
    }
    if (KeyIs(name, "dependencies"))
        ReadStringList(reader, m_Dependencies);
    else if (KeyIs(name, "tags"))
        ReadStringList(reader, m_Tags);
    else if (KeyIs(name, "replace_path"))
    {
        std::string value;
        reader.GetStringValue(value);
        m_ReplacePaths.push_back(value);
    }
    else if (KeyIs(name, "steam_id"))
        ReadUnsigned32(reader, m_SteamId);
    else if (KeyIs(name, "rail_id"))
        ReadUnsigned32(reader, m_RailId);
    else if (KeyIs(name, "affects_checksum"))
        ReadBool(reader, m_AffectsChecksum);
    else if (KeyIs(name, "affects_compatability"))
        ReadBool(reader, m_AffectsCompatibility);
    else if (KeyIs(name, "disable_time_widget"))
        ReadBool(reader, m_DisableTimeWidget);
    else if (KeyIs(name, "third_party_content"))
        ReadBool(reader, m_ThirdPartyContent);
    else if (KeyIs(name, "supported_version"))
    {
        std::string text;
        reader.GetStringValue(text);
        if (!m_SupportedVersion.Parse(text))
            QEL_LOG_ERROR("Invalid supported_version in %s", reader.GetErrorPosition().c_str());
    }
    else
    {
        reader.ReportUnexpectedToken();
        return false;
    }
    return true;
}

void CDLCDescriptor::AfterRead()
{
    if (m_SteamId != 0)
        m_SourceKind = DLC_SOURCE_STORE;
}

void CDLCDescriptor::WriteMembers(CWriter& writer) const
{
    WriteStringMember(writer, "name", m_Name);
    if (!m_Path.empty())
        WriteStringMember(writer, "path", m_Path);
    if (!m_Archive.empty())
        WriteStringMember(writer, "archive", m_Archive);
    if (!m_Dependencies.empty())
        WriteListMember(writer, "dependencies", m_Dependencies);
    for (const std::string& replacePath : m_ReplacePaths)
        WriteStringMember(writer, "replace_path", replacePath);
    if (!m_UserDir.empty())
        WriteStringMember(writer, "user_dir", m_UserDir);
    if (!m_Tags.empty())
        WriteListMember(writer, "tags", m_Tags);
    const std::pair<const char*, const std::string*> optional[] = {
        {"category", &m_Category},
        {"picture", &m_Picture},
        {"version", &m_Version},
        {"remote_file_id", &m_RemoteFileId},
        {"description_file", &m_DescriptorFile},
    };
    for (const auto& [key, value] : optional)
    {
        if (!value->empty())
            WriteStringMember(writer, key, *value);
    }
    if (m_SupportedVersion.IsValid())
        WriteStringMember(writer, "supported_version", m_SupportedVersion.ToString());
}

bool CDLCDescriptor::IsValid() const
{
    if (m_Name.empty() || (m_Path.empty() && m_Archive.empty()))
        return false;
    if (m_SourceKind < DLC_SOURCE_STORE || m_SourceKind > DLC_SOURCE_MOD_FOLDER)
        return false;
    return m_SourceKind != DLC_SOURCE_STORE || m_SteamId != 0;
}

std::string CDLCDescriptor::MakeAbsolutePath(const std::string& path) const
{
    std::string result = m_Root;
    if (result.empty() || (result.back() != '/' && result.back() != '\\'))
        result += '/';
    result += path;
    ReplaceBackslashes(result);
    return result;
}

void CDLCDescriptor::ComputeChecksum(MD5& context) const
{
    context = MD5();
    Feed(context, m_Name);
    Feed(context, std::to_string(m_Name.size()));
    Feed(context, m_Path + std::to_string(static_cast<int32_t>(m_SteamId)) +
                      std::to_string(static_cast<int32_t>(m_RailId)) + m_YundId);
    for (const std::string& dependency : m_Dependencies)
        Feed(context, dependency);
    for (const std::string& replacePath : m_ReplacePaths)
        Feed(context, replacePath);
    context.update(m_AffectsChecksum ? "y" : "n", 1);
    if (!m_Archive.empty() && VfsExists(m_Archive.c_str()))
    {
        ScopedVfsFile archive(m_Archive, VFS_MODE_READ);
        if (archive.IsOpen())
        {
            char block[kArchiveHashBlock];
            for (;;)
            {
                const PHYSFS_sint64 count = PHYSFS_readBytes(archive.GetHandle()->m_File, block, sizeof(block));
                if (count <= 0)
                    break;
                context.update(block, static_cast<uint32_t>(count));
            }
        }
    }
    context.update(kContentChecksumSalt, sizeof(kContentChecksumSalt));
}

void ReadDescriptorFile(CDLCDescriptor& descriptor, const std::string& path, bool textMode)
{
    CTextLexer lexer(path.c_str(), textMode ? LEXER_MODE_TEXT : LEXER_MODE_RAW);
    CReader reader(&lexer, false);
    // The reader skips AfterRead after a failed statement; the descriptor still needs its source kind.
    if (!reader.ReadBlock(&descriptor))
        descriptor.AfterRead();
}

bool FileExistsOnDisk(const std::string& path)
{
    SPlatformFileStatus status;
    if (path.empty() || !PlatformGetFileStatus(path.c_str(), status) || status.m_IsFolder)
        return false;
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

std::string MakeWorkshopDescriptorPath(const std::string& modFolder, uint64_t itemId)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), "%s/ugc_%" PRIu64 ".mod", modFolder.c_str(), itemId);
    return buffer;
}

bool ContentPathClimbsOut(const std::string& path)
{
    std::string normalised = path;
    ReplaceBackslashes(normalised);
    for (const std::string& component : SplitString(normalised, '/'))
    {
        if (component == "..")
            return true;
    }
    return false;
}

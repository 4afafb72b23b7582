#include "files/file.h"
#include "files/qel_zip.h"
#include "httpfileposttransfer.h"
#include "log/qel_log.h"
#include "qel_crash_report.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Whole seconds on the file clock; only differences of these are used.
int64_t FileClockSeconds(fs::file_time_type time)
{
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::vector<fs::path> ListSubFolders(const std::string& folder)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        if (it->is_directory(kindError))
        {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::string Collapse(std::string path)
{
    size_t at;
    while ((at = path.find("//")) != std::string::npos)
    {
        path.erase(at, 1);
    }
    return path;
}
}  // namespace

CQelCrashFileManager::CQelCrashFileManager(const SQelCrashReportSettings* settings, std::string crashesFolder)
    : m_Settings(settings), m_CrashesFolder(std::move(crashesFolder)),
      m_Transfer(std::make_unique<CHTTPFormPostManager>()), m_ForbiddenExtensions{"exe", "cmd", "com", "bat", "rgs",
                                                                                  "reg", "vbs", "msi", "lnk", "sh"}
{
    std::sort(m_ForbiddenExtensions.begin(), m_ForbiddenExtensions.end());
}

CQelCrashFileManager::~CQelCrashFileManager() = default;

bool CQelCrashFileManager::IsForbiddenExtension(const std::string& extension) const
{
    // Letter case does not make a program harmless: "RUN.BAT" is refused like "run.bat".
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::binary_search(m_ForbiddenExtensions.begin(), m_ForbiddenExtensions.end(), lower);
}

int32_t CQelCrashFileManager::DeleteOldCrashes(int32_t days)
{
    const int64_t now = FileClockSeconds(fs::file_time_type::clock::now());
    int32_t count = 0;
    for (const fs::path& folder : ListSubFolders(m_CrashesFolder))
    {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(folder / "meta.yml", error);
        if (error)
        {
            continue;
        }
        if (now - FileClockSeconds(written) > static_cast<int64_t>(days) * 86400)
        {
            fs::remove_all(folder, error);
            if (error)
            {
                QEL_LOG_ERROR("Could not delete crash folder %s: %s", folder.c_str(), error.message().c_str());
                continue;
            }
            ++count;
        }
    }
    return count;
}

bool CQelCrashFileManager::HasCrashFolders() const
{
    return !ListSubFolders(m_CrashesFolder).empty();
}

std::string CQelCrashFileManager::LatestCrashFolder() const
{
    std::string latest;
    fs::file_time_type latestTime{};
    for (const fs::path& folder : ListSubFolders(m_CrashesFolder))
    {
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(folder, error);
        if (!error && (latest.empty() || written > latestTime))
        {
            latest = m_CrashesFolder + "/" + folder.filename().string();
            latestTime = written;
        }
    }
    return latest;
}

bool CQelCrashFileManager::UploadLatestCrash()
{
    if (!HasCrashFolders())
    {
        return false;
    }
    if (m_Settings->m_UploadURL.empty())
    {
        QEL_LOG_ERROR("No URL provided to upload Crash Dumps!");
        return false;
    }
    return UploadCrashFolder(LatestCrashFolder());
}

bool CQelCrashFileManager::UploadCrashFolder(const std::string& folder)
{
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
    {
        QEL_LOG_ERROR("Attempted to upload crash from a non-existant directory: %s.", folder.c_str());
        return false;
    }
    bool hasFiles = false;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        hasFiles = hasFiles || it->is_regular_file(kindError);
    }
    if (!hasFiles)
    {
        QEL_LOG_ERROR("No items to upload in crash directory: %s.", folder.c_str());
        return false;
    }
    CQelArray<uint8_t> bytes;
    CMemoryFile archive(&bytes, FILE_MODE_RAW, 1, false);
    archive.SetName(fs::path(folder).filename().string() + ".zip");
    if (!ZipCrashFolder(folder, archive))
    {
        return false;
    }
    return PostCrashArchive(archive, "application/zip");
}

bool CQelCrashFileManager::ZipCrashFolder(const std::string& folder, CFile& output)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code kindError;
        if (it->is_regular_file(kindError))
        {
            names.push_back(fs::relative(it->path(), folder, kindError).generic_string());
        }
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
    {
        QEL_LOG_ERROR("Cannot create crash archive as no files were found.");
        return false;
    }
    uint64_t total = 0;
    for (const std::string& name : names)
    {
        const size_t dot = name.find_last_of('.');
        const size_t slash = name.find_last_of('/');
        const std::string extension =
            dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : name.substr(dot + 1);
        if (IsForbiddenExtension(extension))
        {
            QEL_LOG_ERROR("Crash directory contains a file with an invalid extension: '%s'.", name.c_str());
            return false;
        }
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(fs::path(folder) / name, sizeError);
        total += sizeError ? 0 : size;
    }
    if (total > m_MaxTotalFileSize)
    {
        QEL_LOG_ERROR("Size of files in crash dump exceeds maximum size.");
        return false;
    }
    const std::string base = fs::path(folder).filename().string();
    bool result = true;
    {
        CZipArchive zip(output);
        for (const std::string& name : names)
        {
            const std::string source = Collapse(folder + "/" + name);
            std::ifstream in(source, std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in && !in.eof())
            {
                QEL_LOG_ERROR("Could not read crash file %s.", source.c_str());
                result = false;
                continue;
            }
            CQelArray<uint8_t> bytes;
            bytes.Resize(static_cast<int32_t>(content.size()));
            if (!content.empty())
            {
                std::memcpy(bytes.GetData(), content.data(), content.size());
            }
            CMemoryFile file(&bytes, FILE_MODE_RAW, 0, false);
            if (!zip.AddFile(file, Collapse(base + "/" + name).c_str(), ZIP_METHOD_DEFLATE, 7))
            {
                result = false;
            }
        }
        if (!zip.WriteCentralDirectory())
        {
            result = false;
        }
    }
    if (static_cast<uint64_t>(output.Length()) > m_MaxZipSize)
    {
        QEL_LOG_ERROR("Size of zipped files in crash dump exceeds maximum size.");
        return false;
    }
    return result;
}

bool CQelCrashFileManager::PostCrashArchive(CFile& file, const char* contentType)
{
    file.Rewind();
    m_Transfer->Post(m_Settings->m_UploadURL.c_str(),
                     std::make_unique<CHTTPFormPostFileEntry>("file", file, contentType), "multipart/form-data");
    m_Transfer->Start();
    return true;
}

bool CQelCrashFileManager::WaitForUploads(uint32_t timeoutMilliseconds)
{
    return m_Transfer->WaitUntilIdle(timeoutMilliseconds);
}

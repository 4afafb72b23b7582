#include "files/checksum.h"

#include "containers/qel_array.h"
#include "files/file.h"
#include "files/virtualfilesystem.h"
#include "log/qel_log.h"
#include "settings/qel_commandline.h"
#include "thread/qel_task_pool.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>

namespace
{
constexpr size_t DIGEST_PIECE_SIZE = 1024;
constexpr const char* MANIFEST_LINE_TRIM = "\n\t\r ";

void FeedDigest(MD5& digest, const uint8_t* bytes, size_t count)
{
    // Pieces also keep each update within the digest's 32-bit length.
    while (count > 0)
    {
        const size_t piece = count < DIGEST_PIECE_SIZE ? count : DIGEST_PIECE_SIZE;
        digest.update(bytes, static_cast<uint32_t>(piece));
        bytes += piece;
        count -= piece;
    }
}

void FeedDigest(MD5& digest, const std::string& text)
{
    FeedDigest(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string TrimManifestText(const std::string& text)
{
    const size_t first = text.find_first_not_of(MANIFEST_LINE_TRIM);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(MANIFEST_LINE_TRIM);
    return text.substr(first, last - first + 1);
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t length = std::char_traits<char>::length(ending);
    return text.size() >= length && text.compare(text.size() - length, length, ending) == 0;
}

// Collects a line of text and writes it, with a newline, to the standard output when it goes out of scope.
class CChecksumLog : public std::ostringstream
{
public:
    CChecksumLog() = default;
    CChecksumLog(const CChecksumLog&) = delete;
    CChecksumLog& operator=(const CChecksumLog&) = delete;
    ~CChecksumLog() override { std::cout << str() << std::endl; }
};

// Reads the listed files into memory on the task pools, in no particular order, while the hashing thread takes
// them in list order.
class CLoadFilesThreaded
{
public:
    explicit CLoadFilesThreaded(const std::vector<std::string>& files) : m_Files(files), m_Slots(files.size()) {}

    void Run();
    void LoadRange(int32_t first, int32_t last);

    // Waits until the file of the slot is loaded or has failed and hands it over; null when it could not be read.
    // Runs the loading here when no worker has started it, so a busy long pool cannot keep the caller waiting.
    std::unique_ptr<CMemoryFile> Take(size_t index, CTask& task);
    // The files not yet started are then skipped.
    void Cancel() { m_Cancelled.store(true, std::memory_order_relaxed); }

private:
    struct SSlot
    {
        std::unique_ptr<CMemoryFile> m_File;
        bool m_Settled = false;
    };

    static std::unique_ptr<CMemoryFile> LoadFile(const std::string& path);
    void Settle(size_t index, std::unique_ptr<CMemoryFile> file);

    const std::vector<std::string>& m_Files;
    std::vector<SSlot> m_Slots;  // under m_Mutex
    std::mutex m_Mutex;
    std::condition_variable m_SlotSettled;
    bool m_Finished = false;  // under m_Mutex
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Cancelled{false};
};

void CLoadFilesThreaded::Run()
{
    m_Started.store(true, std::memory_order_release);
    SParallelForRange range;
    MakeParallelForRange(range, 0, static_cast<int32_t>(m_Files.size()), PARALLEL_FOR_BIG_DIFFERENT_SIZED);
    ParallelFor(range, [this](int32_t first, int32_t last) { LoadRange(first, last); });

    // Whatever happened above, the waiting thread must not wait for a slot that nobody fills any more.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Finished = true;
    m_SlotSettled.notify_all();
}

void CLoadFilesThreaded::LoadRange(int32_t first, int32_t last)
{
    for (int32_t index = first; index < last; ++index)
    {
        std::unique_ptr<CMemoryFile> file;
        if (!m_Cancelled.load(std::memory_order_relaxed))
            file = LoadFile(m_Files[static_cast<size_t>(index)]);
        Settle(static_cast<size_t>(index), std::move(file));
    }
}

std::unique_ptr<CMemoryFile> CLoadFilesThreaded::LoadFile(const std::string& path)
{
    try
    {
        ScopedVfsFile source(path, VFS_MODE_READ);
        if (!source.IsOpen())
            return nullptr;
        auto bytes = std::make_unique<CQelArray<uint8_t>>();
        if (!source.ReadAll(*bytes))
            return nullptr;
        return std::make_unique<CMemoryFile>(bytes.release(), FILE_MODE_RAW, VFS_MODE_READ, true);
    }
    catch (const std::exception&)
    {
        // Out of memory for a huge file: the file counts as unreadable instead of ending the worker.
        return nullptr;
    }
}

void CLoadFilesThreaded::Settle(size_t index, std::unique_ptr<CMemoryFile> file)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    SSlot& slot = m_Slots[index];
    slot.m_File = std::move(file);
    slot.m_Settled = true;
    m_SlotSettled.notify_all();
}

std::unique_ptr<CMemoryFile> CLoadFilesThreaded::Take(size_t index, CTask& task)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Slots[index].m_Settled && !m_Finished)
    {
        if (!m_Started.load(std::memory_order_acquire))
        {
            lock.unlock();
            task.Wait();
            lock.lock();
            continue;
        }
        m_SlotSettled.wait(lock);
    }
    return std::move(m_Slots[index].m_File);
}
}  // namespace

// -----------------------------------------------------------------------------------------------------------------
// CChecksum

CChecksum::CChecksum(const std::string& name) : m_Name(name)
{
}

void CChecksum::AddData(const std::string& path, const uint8_t* bytes, size_t count)
{
    FeedDigest(m_DataDigest, bytes, count);
    FeedDigest(m_DataDigest, path);
}

void CChecksum::Finalize()
{
    if (m_Computed)
        return;
    m_ProgramDigest.finalize();
    m_DataDigest.finalize();
    char hex[33];
    m_DataDigestText = m_DataDigest.hex_digest(hex);
    m_ProgramDigestText = m_ProgramDigest.hex_digest(hex);
    std::unique_ptr<unsigned char[]> raw(m_DataDigest.raw_digest());
    m_DataDigestBytes.assign(reinterpret_cast<const char*>(raw.get()), 16);
    m_Computed = true;
}

std::string CChecksum::GetShortText() const
{
    if (m_DataDigestText.size() < 5)
        return std::string();
    return m_DataDigestText.substr(m_DataDigestText.size() - 4);
}

std::string CChecksum::GetDisplayText() const
{
    return m_Name + " (" + GetShortText() + ")";
}

// -----------------------------------------------------------------------------------------------------------------
// Manifest and file list

bool ReadChecksumManifest(const std::string& manifestPath, std::vector<SChecksumDirectory>& directories,
                          std::string& error)
{
    std::unique_ptr<CArchiveFile> manifest;
    try
    {
        manifest = std::make_unique<CArchiveFile>(manifestPath, FILE_MODE_TEXT, VFS_MODE_READ);
    }
    catch (const CFileException& exception)
    {
        error += "Could not open manifest file: " + exception.GetDescription() + "\n";
        directories.clear();
        return false;
    }
    std::string content;
    try
    {
        int64_t length = manifest->Length();
        if (length < 0)
            length = 0;
        if (length > INT32_MAX)
            QEL_THROW_FILE_EXCEPTION("File too large");
        content.resize(static_cast<size_t>(length));
        manifest->Read(content.data(), content.size());
    }
    catch (const CFileException& exception)
    {
        // A folder in the manifest's place opens but cannot be read.
        error += "Could not read manifest file: " + manifestPath + ": " + exception.GetDescription() + "\n";
        directories.clear();
        return false;
    }
    manifest.reset();

    std::vector<SChecksumDirectory> blocks;
    SChecksumDirectory block;
    auto closeBlock = [&] {
        if (!block.m_Name.empty())
            blocks.push_back(block);
        block = SChecksumDirectory();
    };

    int32_t lineNumber = 0;
    size_t lineStart = 0;
    // A last line without its newline counts like the others.
    while (lineStart < content.size())
    {
        size_t lineEnd = content.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = content.size();
        const std::string line = TrimManifestText(content.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        ++lineNumber;

        if (line.empty() || line[0] == '#')
            continue;
        if (StartsWith(line, "directory"))
        {
            closeBlock();
            continue;
        }

        const size_t equals = line.find('=');
        // A NUL would cut the folder name short where the file system reads it.
        bool known = equals != std::string::npos && line.find('\0') == std::string::npos;
        if (known)
        {
            const std::string key = TrimManifestText(line.substr(0, equals));
            std::string value = TrimManifestText(line.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            if (key == "name")
                block.m_Name = value;
            else if (key == "sub_directories")
                block.m_IncludeSubfolders = value == "yes";
            else if (key == "file_extension")
                block.m_Extension = value;
            else
                known = false;
        }
        if (!known)
        {
            QEL_LOG_ERROR("Checksum manifest %s, line %d: expected directory, name, sub_directories or "
                          "file_extension: %s",
                          manifestPath.c_str(), lineNumber, line.c_str());
            error += "Error while reading manifest file";
            directories.clear();
            return false;
        }
    }
    closeBlock();

    if (blocks.empty())
    {
        error += "Did not find any directory info in the -dirs file!\n";
        directories.clear();
        return false;
    }
    directories = std::move(blocks);
    return true;
}

bool CollectChecksumFiles(const std::vector<SChecksumDirectory>& directories, std::vector<std::string>& files,
                          std::string& error)
{
    bool allFound = true;
    std::vector<std::string> listed;
    for (const SChecksumDirectory& directory : directories)
    {
        if (directory.m_Name.empty() || !VfsExists(directory.m_Name.c_str()))
        {
            error += "Could not find " + directory.m_Name + "\n";
            allFound = false;
            continue;
        }
        VfsListFiles(directory.m_Name.c_str(), listed,
                     directory.m_Extension.empty() ? nullptr : directory.m_Extension.c_str(),
                     directory.m_IncludeSubfolders ? -1 : 0);
        const size_t before = files.size();
        for (const std::string& name : listed)
        {
            if (name.empty() || name.back() == '.')
                continue;
            if (name == ".svn" || EndsWith(name, "/.svn"))
                continue;
            files.push_back(directory.m_Name + "/" + name);
        }
        // A folder may be empty, but a wildcard in the extension or a file named as the folder also ends here.
        if (files.size() == before)
            QEL_LOG_ERROR("Checksum manifest folder %s with extension \"%s\" gives no files", directory.m_Name.c_str(),
                          directory.m_Extension.c_str());
    }
    return allFound;
}

// -----------------------------------------------------------------------------------------------------------------
// Hashing

bool ComputeFileChecksum(const std::vector<std::string>& files, CChecksum& checksum, bool logPerFile,
                         std::string& error)
{
    if (files.size() > static_cast<size_t>(INT32_MAX))
    {
        error += "Too many files to checksum\n";
        return false;
    }

    // Hashed into a copy, so that a failure leaves the caller's checksum as it was.
    CChecksum working = checksum;
    CLoadFilesThreaded loader(files);
    CQelPtr<CTask> task = StartLongTask([&loader] { loader.Run(); });

    bool complete = true;
    for (size_t index = 0; index < files.size(); ++index)
    {
        const std::string& path = files[index];
        const std::unique_ptr<CMemoryFile> file = loader.Take(index, *task);
        if (!file)
        {
            QEL_LOG_ERROR("Checksum: could not read %s", path.c_str());
            error += "Could not read " + path + "\n";
            complete = false;
            loader.Cancel();
            break;
        }
        const uint8_t* bytes = file->GetData();
        const size_t count = static_cast<size_t>(file->GetLength());
        working.AddData(path, bytes, count);

        if (logPerFile)
        {
            MD5 fileDigest;
            FeedDigest(fileDigest, bytes, count);
            FeedDigest(fileDigest, path);
            fileDigest.finalize();
            char hex[33];
            fileDigest.hex_digest(hex);
            {
                CChecksumLog log;
                log << "[Checksum Builder] " << path << ": " << hex << "\n";
            }
            QEL_LOG_DEBUG("%s: %s", path.c_str(), hex);
        }
    }

    // The loader lives on this stack: its task must be over before it goes.
    task->Wait();
    task.Reset();
    if (!complete)
        return false;

    FeedDigest(working.GetDataDigest(), working.GetName());
    working.Finalize();
    checksum = std::move(working);
    return true;
}

bool ComputeGameChecksum(CChecksum& checksum, const std::string& manifestPath, std::string& error)
{
    // The application discards the error text, so what went wrong is logged too.
    const size_t errorStart = error.size();
    auto logFailure = [&] {
        std::string reasons = error.substr(errorStart);
        for (char& character : reasons)
        {
            if (character == '\n')
                character = ' ';
        }
        QEL_LOG_ERROR("Game checksum from %s not computed: %s", manifestPath.c_str(), reasons.c_str());
    };

    std::vector<SChecksumDirectory> directories;
    if (!ReadChecksumManifest(manifestPath, directories, error))
    {
        error += "Could not find directory info!\n";
        error += "Could not find all files!\n";
        logFailure();
        return false;
    }
    std::vector<std::string> files;
    if (!CollectChecksumFiles(directories, files, error))
    {
        error += "Could not find all files!\n";
        error += "Could not find all files!\n";
        logFailure();
        return false;
    }
    const CQelCommandLine* commandLine = GetCommandLine();
    const bool logPerFile = commandLine && commandLine->HasOption("debug_mode");
    return ComputeFileChecksum(files, checksum, logPerFile, error);
}

#include "files/qel_zip.h"

#include "files/file.h"
#include "log/qel_log.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kDataDescriptorSignature = 0x08074B50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;

constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kDataDescriptorSize = 16;
constexpr uint32_t kDirectoryHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kMaxCommentLength = 0xFFFF;

constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kVersionMadeBy = 63;

// The 32-bit fields of the format would reach 4 GiB, but files seek to 32-bit signed positions: archives and
// entries stay within 2 GiB, so every offset can be sought.
constexpr uint64_t kMaxArchiveOffset = static_cast<uint64_t>(INT32_MAX);

uint16_t ReadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

uint32_t ReadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteU16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void WriteU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

struct SZipLocalHeader
{
    uint16_t m_VersionNeeded = 10;
    uint16_t m_Flags = 0;
    uint16_t m_Method = 0;
    uint16_t m_ModificationTime = 0;
    uint16_t m_ModificationDate = 0;
    uint32_t m_Crc32 = 0;
    uint32_t m_CompressedSize = 0;
    uint32_t m_UncompressedSize = 0;
    uint16_t m_NameLength = 0;
    uint16_t m_ExtraLength = 0;

    void Store(uint8_t* bytes) const
    {
        WriteU32(bytes + 0, kLocalHeaderSignature);
        WriteU16(bytes + 4, m_VersionNeeded);
        WriteU16(bytes + 6, m_Flags);
        WriteU16(bytes + 8, m_Method);
        WriteU16(bytes + 10, m_ModificationTime);
        WriteU16(bytes + 12, m_ModificationDate);
        WriteU32(bytes + 14, m_Crc32);
        WriteU32(bytes + 18, m_CompressedSize);
        WriteU32(bytes + 22, m_UncompressedSize);
        WriteU16(bytes + 26, m_NameLength);
        WriteU16(bytes + 28, m_ExtraLength);
    }

    void Load(const uint8_t* bytes)
    {
        m_VersionNeeded = ReadU16(bytes + 4);
        m_Flags = ReadU16(bytes + 6);
        m_Method = ReadU16(bytes + 8);
        m_ModificationTime = ReadU16(bytes + 10);
        m_ModificationDate = ReadU16(bytes + 12);
        m_Crc32 = ReadU32(bytes + 14);
        m_CompressedSize = ReadU32(bytes + 18);
        m_UncompressedSize = ReadU32(bytes + 22);
        m_NameLength = ReadU16(bytes + 26);
        m_ExtraLength = ReadU16(bytes + 28);
    }
};

void StoreDirectoryHeader(const SZipDirectoryEntry& entry, uint8_t* bytes)
{
    WriteU32(bytes + 0, entry.m_Signature);
    WriteU16(bytes + 4, entry.m_VersionMadeBy);
    WriteU16(bytes + 6, entry.m_VersionNeeded);
    WriteU16(bytes + 8, entry.m_Flags);
    WriteU16(bytes + 10, entry.m_Method);
    WriteU16(bytes + 12, entry.m_ModificationTime);
    WriteU16(bytes + 14, entry.m_ModificationDate);
    WriteU32(bytes + 16, entry.m_Crc32);
    WriteU32(bytes + 20, entry.m_CompressedSize);
    WriteU32(bytes + 24, entry.m_UncompressedSize);
    WriteU16(bytes + 28, entry.m_NameLength);
    WriteU16(bytes + 30, entry.m_ExtraLength);
    WriteU16(bytes + 32, entry.m_CommentLength);
    WriteU16(bytes + 34, entry.m_DiskNumberStart);
    WriteU16(bytes + 36, entry.m_InternalAttributes);
    WriteU32(bytes + 38, entry.m_ExternalAttributes);
    WriteU32(bytes + 42, entry.m_LocalHeaderOffset);
}

void LoadDirectoryHeader(const uint8_t* bytes, SZipDirectoryEntry& entry)
{
    entry.m_Signature = ReadU32(bytes + 0);
    entry.m_VersionMadeBy = ReadU16(bytes + 4);
    entry.m_VersionNeeded = ReadU16(bytes + 6);
    entry.m_Flags = ReadU16(bytes + 8);
    entry.m_Method = ReadU16(bytes + 10);
    entry.m_ModificationTime = ReadU16(bytes + 12);
    entry.m_ModificationDate = ReadU16(bytes + 14);
    entry.m_Crc32 = ReadU32(bytes + 16);
    entry.m_CompressedSize = ReadU32(bytes + 20);
    entry.m_UncompressedSize = ReadU32(bytes + 24);
    entry.m_NameLength = ReadU16(bytes + 28);
    entry.m_ExtraLength = ReadU16(bytes + 30);
    entry.m_CommentLength = ReadU16(bytes + 32);
    entry.m_DiskNumberStart = ReadU16(bytes + 34);
    entry.m_InternalAttributes = ReadU16(bytes + 36);
    entry.m_ExternalAttributes = ReadU32(bytes + 38);
    entry.m_LocalHeaderOffset = ReadU32(bytes + 42);
}

uint32_t UpdateCrc(uint32_t crc, const uint8_t* bytes, size_t count)
{
    return static_cast<uint32_t>(crc32_z(crc, bytes, count));
}

// Reads exactly count bytes; file kinds report a short read by false or by throwing.
bool ReadExactly(CFile& file, void* buffer, uint32_t count)
{
    if (count == 0)
    {
        return true;
    }
    return file.Read(buffer, count);
}

// Positions a file at its start, also for kinds that cannot seek but have not been read yet.
bool RewindSource(CFile& source)
{
    return source.SetPosition(0) || source.Tell() == 0;
}

// Input and output halves for compressing length bytes: the output half holds the whole compressed stream of most
// entries (it can be a little longer than its source).
uint64_t CompressionWorkSize(uint64_t length)
{
    return 2 * (length + length / 64 + 1024);
}

// Input and output halves for unpacking an entry: its compressed bytes, and what it unpacks to plus the one byte
// that tells a longer stream.
uint64_t ExtractionWorkSize(const SZipDirectoryEntry& entry, uint64_t maxExtractSize)
{
    const uint64_t output = std::min<uint64_t>(entry.m_UncompressedSize, maxExtractSize) + 1;
    return 2 * std::max<uint64_t>(entry.m_CompressedSize, output);
}

// What one call into zlib or bzip2 came to.
enum class ECodecStep
{
    More,
    End,
    Failed,
};

ECodecStep DeflateStep(z_stream& stream, bool sourceRead)
{
    const int result = deflate(&stream, sourceRead ? Z_FINISH : Z_NO_FLUSH);
    return result == Z_STREAM_END ? ECodecStep::End : (result == Z_OK ? ECodecStep::More : ECodecStep::Failed);
}

// Finishing starts once the source is read and the compressor has taken every byte; neither is undone, so it
// stays on as bzip2 requires.
ECodecStep Bzip2CompressStep(bz_stream& stream, bool sourceRead)
{
    const int result = BZ2_bzCompress(&stream, sourceRead && stream.avail_in == 0 ? BZ_FINISH : BZ_RUN);
    if (result == BZ_STREAM_END)
    {
        return ECodecStep::End;
    }
    return result == BZ_RUN_OK || result == BZ_FINISH_OK ? ECodecStep::More : ECodecStep::Failed;
}

ECodecStep InflateStep(z_stream& stream)
{
    const int result = inflate(&stream, Z_NO_FLUSH);
    return result == Z_STREAM_END ? ECodecStep::End : (result == Z_OK ? ECodecStep::More : ECodecStep::Failed);
}

ECodecStep Bzip2DecompressStep(bz_stream& stream)
{
    const int result = BZ2_bzDecompress(&stream);
    return result == BZ_STREAM_END ? ECodecStep::End : (result == BZ_OK ? ECodecStep::More : ECodecStep::Failed);
}

// z_stream and bz_stream share their buffer fields; only the byte type differs.
template <typename TStream>
void SetStreamInput(TStream& stream, uint8_t* bytes, uint32_t count)
{
    stream.next_in = reinterpret_cast<decltype(stream.next_in)>(bytes);
    stream.avail_in = count;
}

template <typename TStream>
void SetStreamOutput(TStream& stream, uint8_t* bytes, uint32_t count)
{
    stream.next_out = reinterpret_cast<decltype(stream.next_out)>(bytes);
    stream.avail_out = count;
}

// Feeds the source through an initialised compressor into the archive; the work buffer is split in input and
// output halves. step(stream, sourceRead) runs the compressor once.
template <typename TStream, typename TStep>
bool CompressStream(TStream& stream, CFile& source, uint64_t length, CFile& archive, uint8_t* workBuffer,
                    int32_t workBufferSize, uint32_t& crc, uint64_t& compressedSize, TStep step)
{
    const uint32_t half = static_cast<uint32_t>(workBufferSize / 2);
    uint8_t* input = workBuffer;
    uint8_t* output = input + half;
    bool good = true;
    uint64_t left = length;
    uint64_t produced = 0;
    while (good)
    {
        if (stream.avail_in == 0 && left > 0)
        {
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, half));
            if (!ReadExactly(source, input, piece))
            {
                good = false;
                break;
            }
            crc = UpdateCrc(crc, input, piece);
            SetStreamInput(stream, input, piece);
            left -= piece;
        }
        SetStreamOutput(stream, output, half);
        const ECodecStep result = step(stream, left == 0);
        const uint32_t outBytes = half - stream.avail_out;
        if (outBytes > 0)
        {
            archive.Write(output, outBytes);
            produced += outBytes;
        }
        if (result == ECodecStep::End)
        {
            break;
        }
        if (result == ECodecStep::Failed)
        {
            good = false;
        }
    }
    compressedSize = produced;
    return good;
}

// Unpacks an entry from the archive through an initialised decompressor; step(stream) runs it once. True only
// when the stream ended.
template <typename TStream, typename TStep>
bool DecompressStream(TStream& stream, CFile& archive, const SZipDirectoryEntry& entry, uint64_t maxExtractSize,
                      CFile& destination, uint8_t* workBuffer, int32_t workBufferSize, uint32_t& crc, uint64_t& written,
                      TStep step)
{
    const uint32_t half = static_cast<uint32_t>(workBufferSize / 2);
    uint8_t* input = workBuffer;
    uint8_t* output = input + half;
    // Never more than the declared size (itself within the limit) is written.
    const uint64_t limit = std::min<uint64_t>(entry.m_UncompressedSize, maxExtractSize);
    uint64_t left = entry.m_CompressedSize;
    for (;;)
    {
        if (stream.avail_in == 0 && left > 0)
        {
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, half));
            if (!ReadExactly(archive, input, piece))
            {
                return false;
            }
            SetStreamInput(stream, input, piece);
            left -= piece;
        }
        const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(half, limit - written + 1));
        SetStreamOutput(stream, output, room);
        const ECodecStep result = step(stream);
        const uint32_t outBytes = room - stream.avail_out;
        if (written + outBytes > limit)
        {
            return false;
        }
        if (outBytes > 0)
        {
            crc = UpdateCrc(crc, output, outBytes);
            destination.Write(output, outBytes);
            written += outBytes;
        }
        if (result == ECodecStep::End)
        {
            return true;
        }
        // Out of input without the end of the stream: the entry is cut short.
        if (result == ECodecStep::Failed || (outBytes == 0 && stream.avail_in == 0 && left == 0))
        {
            return false;
        }
    }
}
}  // namespace

CZipArchive::CZipArchive(CFile& file) : m_File(file)
{
    m_EndRecord.m_Signature = kEndRecordSignature;
    const int64_t length = m_File.Length();
    m_WriteOffset = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, static_cast<int64_t>(kMaxArchiveOffset)));
    try
    {
        m_DirectoryRead = ReadCentralDirectory();
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": reading its directory failed: %s", m_File.GetName().c_str(),
                      exception.Describe().c_str());
        m_Entries.clear();
        m_DirectoryRead = false;
    }
}

CZipArchive::~CZipArchive() = default;

uint8_t* CZipArchive::ReserveWorkBuffer(uint64_t bytes)
{
    // What the step at hand needs, never more than the fixed size: a small archive costs little, and reading a
    // save's two archives no longer takes the full size twice.
    const int32_t wanted = static_cast<int32_t>(std::clamp<uint64_t>(bytes, kZipMinWorkBufferSize, kZipWorkBufferSize));
    if (m_WorkBufferSize < wanted)
    {
        m_WorkBuffer.reset();
        m_WorkBuffer.reset(new uint8_t[static_cast<size_t>(wanted)]);
        m_WorkBufferSize = wanted;
    }
    return m_WorkBuffer.get();
}

bool CZipArchive::SeekArchive(int64_t offset)
{
    if (offset < 0 || static_cast<uint64_t>(offset) > kMaxArchiveOffset)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": offset %lld is beyond the 2 GiB an archive may have",
                      m_File.GetName().c_str(), static_cast<long long>(offset));
        return false;
    }
    // A file that cannot seek is still usable when it already stands there.
    return m_File.SetPosition(static_cast<int32_t>(offset)) || m_File.Tell() == offset;
}

bool CZipArchive::ReadCentralDirectory()
{
    const int64_t length = m_File.Length();
    if (length < static_cast<int64_t>(kEndRecordSize))
    {
        return true;
    }
    const char* archiveName = m_File.GetName().c_str();
    if (length > static_cast<int64_t>(kMaxArchiveOffset))
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": %lld bytes is larger than the 2 GiB an archive may have", archiveName,
                      static_cast<long long>(length));
        return false;
    }
    const uint32_t fileLength = static_cast<uint32_t>(length);

    // The end record sits at the end, followed only by the archive comment (at most 65,535 bytes).
    const uint32_t tailLength = std::min<uint32_t>(fileLength, kEndRecordSize + kMaxCommentLength);
    const uint32_t tailStart = fileLength - tailLength;
    uint8_t* tail = ReserveWorkBuffer(tailLength);
    if (!SeekArchive(tailStart) || !ReadExactly(m_File, tail, tailLength))
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": the end of the file cannot be read", archiveName);
        return false;
    }
    int64_t endAt = -1;
    for (int64_t at = static_cast<int64_t>(tailLength) - kEndRecordSize; at >= 0; --at)
    {
        const uint8_t* candidate = tail + at;
        if (ReadU32(candidate) == kEndRecordSignature &&
            at + kEndRecordSize + ReadU16(candidate + 20) == static_cast<int64_t>(tailLength))
        {
            endAt = at;
            break;
        }
    }
    if (endAt < 0)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": no end-of-directory record; not a ZIP archive or cut short", archiveName);
        return false;
    }
    const uint8_t* end = tail + endAt;
    SZipEndRecord record;
    record.m_Signature = kEndRecordSignature;
    record.m_DiskNumber = ReadU16(end + 4);
    record.m_DirectoryDisk = ReadU16(end + 6);
    record.m_EntriesOnDisk = ReadU16(end + 8);
    record.m_TotalEntries = ReadU16(end + 10);
    record.m_DirectorySize = ReadU32(end + 12);
    record.m_DirectoryOffset = ReadU32(end + 16);
    record.m_CommentLength = ReadU16(end + 20);
    record.m_Comment.assign(reinterpret_cast<const char*>(end + kEndRecordSize), record.m_CommentLength);

    const uint64_t endRecordOffset = tailStart + static_cast<uint64_t>(endAt);
    if (record.m_DiskNumber != 0 || record.m_DirectoryDisk != 0 || record.m_EntriesOnDisk != record.m_TotalEntries)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": archives split over several disks are not supported", archiveName);
        return false;
    }
    if (static_cast<uint64_t>(record.m_DirectoryOffset) + record.m_DirectorySize > endRecordOffset ||
        static_cast<uint64_t>(record.m_TotalEntries) * kDirectoryHeaderSize > record.m_DirectorySize)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": the directory (offset %u, %u bytes, %u entries) does not fit the file",
                      archiveName, record.m_DirectoryOffset, record.m_DirectorySize, record.m_TotalEntries);
        return false;
    }

    // The directory fits the file, which is smaller than the work buffer or else checked against it here.
    if (record.m_DirectorySize > static_cast<uint32_t>(kZipWorkBufferSize))
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": a directory of %u bytes is too large", archiveName, record.m_DirectorySize);
        return false;
    }
    uint8_t* directory = ReserveWorkBuffer(record.m_DirectorySize);
    if (!SeekArchive(record.m_DirectoryOffset) || !ReadExactly(m_File, directory, record.m_DirectorySize))
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": the directory cannot be read", archiveName);
        return false;
    }
    if (!ReadDirectoryRecords(directory, record.m_DirectorySize, record.m_TotalEntries))
    {
        m_Entries.clear();
        return false;
    }
    m_EndRecord = record;
    // New entries go where the old directory began; the directory is written again after them.
    m_WriteOffset = record.m_DirectoryOffset;
    m_File.SeekToEnd();
    return true;
}

bool CZipArchive::ReadDirectoryRecords(const uint8_t* bytes, uint32_t size, uint32_t count)
{
    const char* archiveName = m_File.GetName().c_str();
    uint64_t at = 0;
    for (uint32_t index = 0; index < count; ++index)
    {
        if (at + kDirectoryHeaderSize > size || ReadU32(bytes + at) != kDirectoryHeaderSignature)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": directory record %u is damaged", archiveName, index);
            return false;
        }
        auto entry = std::make_unique<SZipDirectoryEntry>();
        LoadDirectoryHeader(bytes + at, *entry);
        const uint64_t variableLength =
            static_cast<uint64_t>(entry->m_NameLength) + entry->m_ExtraLength + entry->m_CommentLength;
        if (at + kDirectoryHeaderSize + variableLength > size)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": directory record %u runs past the directory", archiveName, index);
            return false;
        }
        const char* variable = reinterpret_cast<const char*>(bytes + at + kDirectoryHeaderSize);
        entry->m_Name.assign(variable, entry->m_NameLength);
        entry->m_Extra.assign(variable + entry->m_NameLength, entry->m_ExtraLength);
        entry->m_Comment.assign(variable + entry->m_NameLength + entry->m_ExtraLength, entry->m_CommentLength);
        at += kDirectoryHeaderSize + variableLength;
        m_Entries.push_back(std::move(entry));
    }
    return true;
}

bool CZipArchive::AddFile(CFile& source, const char* name, int32_t method, int32_t level)
{
    const char* archiveName = m_File.GetName().c_str();
    if (method != ZIP_METHOD_STORED && method != ZIP_METHOD_DEFLATE && method != ZIP_METHOD_BZIP2)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": compression method %d is not supported", archiveName, method);
        return false;
    }
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (nameLength > 0xFFFF)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": an entry name of %zu bytes is too long", archiveName, nameLength);
        return false;
    }
    if (m_Entries.size() >= 0xFFFF)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": it holds the most entries an archive can hold", archiveName);
        return false;
    }
    const int64_t sourceLength = source.Length();
    if (sourceLength < 0 || static_cast<uint64_t>(sourceLength) > kMaxArchiveOffset)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": %s is too large for an entry", archiveName, name);
        return false;
    }

    SZipLocalHeader header;
    header.m_Method = static_cast<uint16_t>(method);
    header.m_VersionNeeded = method == ZIP_METHOD_DEFLATE ? 20 : (method == ZIP_METHOD_BZIP2 ? 46 : 10);
    header.m_Flags = kFlagDataDescriptor;
    header.m_NameLength = static_cast<uint16_t>(nameLength);

    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t entryEnd = 0;
    try
    {
        if (!SeekArchive(m_WriteOffset))
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": cannot go to offset %u to add %s", archiveName, m_WriteOffset, name);
            return false;
        }
        uint8_t headerBytes[kLocalHeaderSize];
        header.Store(headerBytes);
        m_File.Write(headerBytes, kLocalHeaderSize);
        if (nameLength > 0)
        {
            m_File.Write(name, nameLength);
        }

        bool compressed = false;
        if (!RewindSource(source))
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the source of %s cannot be read from its start", archiveName, name);
        }
        else if (method == ZIP_METHOD_STORED)
        {
            compressed = CopyStored(source, static_cast<uint64_t>(sourceLength), crc, compressedSize);
        }
        else if (method == ZIP_METHOD_DEFLATE)
        {
            compressed = CompressDeflate(source, static_cast<uint64_t>(sourceLength), level, crc, compressedSize);
        }
        else
        {
            compressed = CompressBzip2(source, static_cast<uint64_t>(sourceLength), level, crc, compressedSize);
        }
        entryEnd = static_cast<uint64_t>(m_WriteOffset) + kLocalHeaderSize + nameLength + compressedSize;
        if (compressed && entryEnd + kDataDescriptorSize > kMaxArchiveOffset)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": adding %s would make it larger than 2 GiB", archiveName, name);
            compressed = false;
        }
        if (!compressed)
        {
            // What was written stays behind the write offset and is overwritten by the next entry or directory.
            QEL_LOG_ERROR("ZIP archive \"%s\": %s could not be compressed with method %d level %d; not added",
                          archiveName, name, method, level);
            if (!m_File.SetPosition(static_cast<int32_t>(m_WriteOffset)))
            {
                // A stream that cannot go back keeps the broken bytes; the next entry starts after them.
                const int64_t position = m_File.Tell();
                if (position >= 0 && static_cast<uint64_t>(position) <= kMaxArchiveOffset)
                {
                    m_WriteOffset = static_cast<uint32_t>(position);
                }
            }
            return false;
        }

        header.m_Crc32 = crc;
        header.m_CompressedSize = static_cast<uint32_t>(compressedSize);
        header.m_UncompressedSize = static_cast<uint32_t>(sourceLength);
        if (m_File.SetPosition(static_cast<int32_t>(m_WriteOffset)))
        {
            header.m_Flags &= static_cast<uint16_t>(~kFlagDataDescriptor);
            header.Store(headerBytes);
            m_File.Write(headerBytes, kLocalHeaderSize);
            if (!m_File.SetPosition(static_cast<int32_t>(entryEnd)))
            {
                QEL_LOG_ERROR("ZIP archive \"%s\": cannot return to the end of %s", archiveName, name);
                return false;
            }
        }
        else
        {
            uint8_t descriptor[kDataDescriptorSize];
            WriteU32(descriptor + 0, kDataDescriptorSignature);
            WriteU32(descriptor + 4, crc);
            WriteU32(descriptor + 8, header.m_CompressedSize);
            WriteU32(descriptor + 12, header.m_UncompressedSize);
            m_File.Write(descriptor, kDataDescriptorSize);
            entryEnd += kDataDescriptorSize;
        }
        // Kinds that do not throw (memory files) report a write that did not fit here.
        if (!m_File.IsGood())
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": writing %s failed", archiveName, name);
            return false;
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": adding %s failed: %s", archiveName, name, exception.Describe().c_str());
        return false;
    }

    auto entry = std::make_unique<SZipDirectoryEntry>();
    entry->m_Signature = kDirectoryHeaderSignature;
    entry->m_VersionMadeBy = kVersionMadeBy;
    entry->m_VersionNeeded = header.m_VersionNeeded;
    entry->m_Flags = header.m_Flags;
    entry->m_Method = header.m_Method;
    entry->m_Crc32 = header.m_Crc32;
    entry->m_CompressedSize = header.m_CompressedSize;
    entry->m_UncompressedSize = header.m_UncompressedSize;
    entry->m_NameLength = header.m_NameLength;
    entry->m_DiskNumberStart = m_EndRecord.m_DiskNumber;
    entry->m_LocalHeaderOffset = m_WriteOffset;
    entry->m_Name.assign(name ? name : "", nameLength);
    m_EndRecord.m_EntriesOnDisk = static_cast<uint16_t>(m_EndRecord.m_EntriesOnDisk + 1);
    m_EndRecord.m_TotalEntries = static_cast<uint16_t>(m_EndRecord.m_TotalEntries + 1);
    m_EndRecord.m_DirectorySize +=
        kDirectoryHeaderSize + entry->m_NameLength + entry->m_ExtraLength + entry->m_CommentLength;
    m_Entries.push_back(std::move(entry));
    m_WriteOffset = static_cast<uint32_t>(entryEnd);
    return true;
}

bool CZipArchive::CopyStored(CFile& source, uint64_t length, uint32_t& crc, uint64_t& compressedSize)
{
    uint8_t* buffer = ReserveWorkBuffer(length);
    uint64_t left = length;
    while (left > 0)
    {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, m_WorkBufferSize));
        if (!ReadExactly(source, buffer, piece))
        {
            return false;
        }
        crc = UpdateCrc(crc, buffer, piece);
        m_File.Write(buffer, piece);
        left -= piece;
    }
    compressedSize = length;
    return true;
}

bool CZipArchive::CompressDeflate(CFile& source, uint64_t length, int32_t level, uint32_t& crc,
                                  uint64_t& compressedSize)
{
    z_stream stream{};
    // Raw deflate (no zlib header), as ZIP entries hold it.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    {
        return false;
    }
    ReserveWorkBuffer(CompressionWorkSize(length));
    const bool good = CompressStream(stream, source, length, m_File, m_WorkBuffer.get(), m_WorkBufferSize, crc,
                                     compressedSize, &DeflateStep);
    deflateEnd(&stream);
    return good;
}

bool CZipArchive::CompressBzip2(CFile& source, uint64_t length, int32_t level, uint32_t& crc, uint64_t& compressedSize)
{
    bz_stream stream{};
    const int blockSize = level == 0 ? 1 : level;
    if (BZ2_bzCompressInit(&stream, blockSize, 0, 30) != BZ_OK)
    {
        return false;
    }
    ReserveWorkBuffer(CompressionWorkSize(length));
    const bool good = CompressStream(stream, source, length, m_File, m_WorkBuffer.get(), m_WorkBufferSize, crc,
                                     compressedSize, &Bzip2CompressStep);
    BZ2_bzCompressEnd(&stream);
    return good;
}

bool CZipArchive::WriteCentralDirectory()
{
    const char* archiveName = m_File.GetName().c_str();
    try
    {
        if (!SeekArchive(m_WriteOffset))
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": cannot go to offset %u to write the directory", archiveName,
                          m_WriteOffset);
            return false;
        }
        uint64_t directorySize = 0;
        for (const std::unique_ptr<SZipDirectoryEntry>& entry : m_Entries)
        {
            uint8_t bytes[kDirectoryHeaderSize];
            StoreDirectoryHeader(*entry, bytes);
            m_File.Write(bytes, kDirectoryHeaderSize);
            if (!entry->m_Name.empty())
            {
                m_File.Write(entry->m_Name.data(), entry->m_Name.size());
            }
            if (!entry->m_Extra.empty())
            {
                m_File.Write(entry->m_Extra.data(), entry->m_Extra.size());
            }
            if (!entry->m_Comment.empty())
            {
                m_File.Write(entry->m_Comment.data(), entry->m_Comment.size());
            }
            directorySize +=
                kDirectoryHeaderSize + entry->m_Name.size() + entry->m_Extra.size() + entry->m_Comment.size();
        }
        if (static_cast<uint64_t>(m_WriteOffset) + directorySize + kEndRecordSize + m_EndRecord.m_Comment.size() >
            kMaxArchiveOffset)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the directory would end past 2 GiB", archiveName);
            return false;
        }
        m_EndRecord.m_DirectoryOffset = m_WriteOffset;
        m_EndRecord.m_DirectorySize = static_cast<uint32_t>(directorySize);
        m_EndRecord.m_EntriesOnDisk = static_cast<uint16_t>(m_Entries.size());
        m_EndRecord.m_TotalEntries = static_cast<uint16_t>(m_Entries.size());
        m_EndRecord.m_CommentLength = static_cast<uint16_t>(m_EndRecord.m_Comment.size());
        uint8_t end[kEndRecordSize];
        WriteU32(end + 0, kEndRecordSignature);
        WriteU16(end + 4, m_EndRecord.m_DiskNumber);
        WriteU16(end + 6, m_EndRecord.m_DirectoryDisk);
        WriteU16(end + 8, m_EndRecord.m_EntriesOnDisk);
        WriteU16(end + 10, m_EndRecord.m_TotalEntries);
        WriteU32(end + 12, m_EndRecord.m_DirectorySize);
        WriteU32(end + 16, m_EndRecord.m_DirectoryOffset);
        WriteU16(end + 20, m_EndRecord.m_CommentLength);
        m_File.Write(end, kEndRecordSize);
        if (!m_EndRecord.m_Comment.empty())
        {
            m_File.Write(m_EndRecord.m_Comment.data(), m_EndRecord.m_Comment.size());
        }
        if (!m_File.IsGood())
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": writing the directory failed", archiveName);
            return false;
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": writing the directory failed: %s", archiveName,
                      exception.Describe().c_str());
        return false;
    }
    return true;
}

const SZipDirectoryEntry* CZipArchive::FindEntry(const char* name) const
{
    if (!name)
    {
        return nullptr;
    }
    const size_t nameLength = std::strlen(name);
    for (const std::unique_ptr<SZipDirectoryEntry>& entry : m_Entries)
    {
        if (entry->m_Name.size() == nameLength && std::memcmp(entry->m_Name.data(), name, nameLength) == 0)
        {
            return entry.get();
        }
    }
    return nullptr;
}

bool CZipArchive::ExtractFile(CFile& destination, const char* name)
{
    if (m_Entries.empty())
    {
        return false;
    }
    const SZipDirectoryEntry* found = FindEntry(name);
    if (!found)
    {
        return false;
    }
    const SZipDirectoryEntry& entry = *found;
    const char* archiveName = m_File.GetName().c_str();
    try
    {
        const int64_t fileLength = m_File.Length();
        uint8_t headerBytes[kLocalHeaderSize];
        if (static_cast<int64_t>(entry.m_LocalHeaderOffset) + kLocalHeaderSize > fileLength ||
            !SeekArchive(entry.m_LocalHeaderOffset) || !ReadExactly(m_File, headerBytes, kLocalHeaderSize) ||
            ReadU32(headerBytes) != kLocalHeaderSignature)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the local header of %s at offset %u is missing or damaged", archiveName,
                          name, entry.m_LocalHeaderOffset);
            return false;
        }
        SZipLocalHeader header;
        header.Load(headerBytes);
        const int64_t dataOffset = static_cast<int64_t>(entry.m_LocalHeaderOffset) + kLocalHeaderSize +
                                   header.m_NameLength + header.m_ExtraLength;
        const int64_t dataEnd =
            dataOffset + entry.m_CompressedSize + ((header.m_Flags & kFlagDataDescriptor) ? kDataDescriptorSize : 0);
        if (dataEnd > fileLength)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the data of %s runs past the end of the file", archiveName, name);
            return false;
        }
        const bool sizesInDirectoryOnly = (entry.m_Flags & kFlagDataDescriptor) != 0;
        if (header.m_VersionNeeded != entry.m_VersionNeeded || header.m_Flags != entry.m_Flags ||
            header.m_Method != entry.m_Method || header.m_ModificationTime != entry.m_ModificationTime ||
            header.m_ModificationDate != entry.m_ModificationDate || header.m_NameLength != entry.m_NameLength ||
            (!sizesInDirectoryOnly &&
             (header.m_Crc32 != entry.m_Crc32 || header.m_CompressedSize != entry.m_CompressedSize ||
              header.m_UncompressedSize != entry.m_UncompressedSize)))
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the local header of %s disagrees with the directory", archiveName, name);
            return false;
        }
        if (entry.m_UncompressedSize > m_MaxExtractSize)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": %s unpacks to %u bytes, more than the limit of %llu", archiveName, name,
                          entry.m_UncompressedSize, static_cast<unsigned long long>(m_MaxExtractSize));
            return false;
        }
        if (!SeekArchive(dataOffset))
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": cannot go to the data of %s", archiveName, name);
            return false;
        }

        uint32_t crc = 0;
        uint64_t written = 0;
        bool extracted = false;
        switch (entry.m_Method)
        {
        case ZIP_METHOD_STORED: extracted = ExtractStored(destination, entry, crc, written); break;
        case ZIP_METHOD_DEFLATE: extracted = ExtractDeflate(destination, entry, crc, written); break;
        case ZIP_METHOD_BZIP2: extracted = ExtractBzip2(destination, entry, crc, written); break;
        default:
            QEL_LOG_ERROR("ZIP archive \"%s\": %s uses compression method %u, which is not supported", archiveName,
                          name, entry.m_Method);
            return false;
        }
        if (!extracted)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": the data of %s is damaged or larger than it declares", archiveName,
                          name);
            return false;
        }
        if (written != entry.m_UncompressedSize || crc != entry.m_Crc32)
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": %s fails its size or CRC check", archiveName, name);
            return false;
        }
        if (!destination.IsGood())
        {
            QEL_LOG_ERROR("ZIP archive \"%s\": %s could not be written to %s", archiveName, name,
                          destination.GetName().c_str());
            return false;
        }
        if (header.m_Flags & kFlagDataDescriptor)
        {
            uint8_t descriptor[kDataDescriptorSize];
            if (!SeekArchive(dataOffset + entry.m_CompressedSize) ||
                !ReadExactly(m_File, descriptor, kDataDescriptorSize) ||
                ReadU32(descriptor) != kDataDescriptorSignature || ReadU32(descriptor + 4) != entry.m_Crc32 ||
                ReadU32(descriptor + 8) != entry.m_CompressedSize ||
                ReadU32(descriptor + 12) != entry.m_UncompressedSize)
            {
                QEL_LOG_ERROR(
                    "ZIP archive \"%s\": the data descriptor of %s is missing or disagrees with the directory",
                    archiveName, name);
                return false;
            }
        }
    }
    catch (const CFileException& exception)
    {
        QEL_LOG_ERROR("ZIP archive \"%s\": extracting %s failed: %s", archiveName, name, exception.Describe().c_str());
        return false;
    }
    return true;
}

bool CZipArchive::ExtractStored(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written)
{
    if (entry.m_CompressedSize != entry.m_UncompressedSize)
    {
        return false;
    }
    uint8_t* buffer = ReserveWorkBuffer(entry.m_CompressedSize);
    uint64_t left = entry.m_CompressedSize;
    while (left > 0)
    {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(left, m_WorkBufferSize));
        if (!ReadExactly(m_File, buffer, piece))
        {
            return false;
        }
        crc = UpdateCrc(crc, buffer, piece);
        destination.Write(buffer, piece);
        written += piece;
        left -= piece;
    }
    return true;
}

bool CZipArchive::ExtractDeflate(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written)
{
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
    {
        return false;
    }
    ReserveWorkBuffer(ExtractionWorkSize(entry, m_MaxExtractSize));
    const bool good = DecompressStream(stream, m_File, entry, m_MaxExtractSize, destination, m_WorkBuffer.get(),
                                       m_WorkBufferSize, crc, written, &InflateStep);
    inflateEnd(&stream);
    return good;
}

bool CZipArchive::ExtractBzip2(CFile& destination, const SZipDirectoryEntry& entry, uint32_t& crc, uint64_t& written)
{
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
    {
        return false;
    }
    ReserveWorkBuffer(ExtractionWorkSize(entry, m_MaxExtractSize));
    const bool good = DecompressStream(stream, m_File, entry, m_MaxExtractSize, destination, m_WorkBuffer.get(),
                                       m_WorkBufferSize, crc, written, &Bzip2DecompressStep);
    BZ2_bzDecompressEnd(&stream);
    return good;
}

#include "files/file.h"

#include "containers/qel_array.h"
#include "files/virtualfilesystem.h"

#include <physfs.h>

#include <algorithm>
#include <climits>
#include <cstring>

// ---------------------------------------------------------------------------------------------------------------
// Exceptions

CException::CException(int32_t line, const char* file, const std::string& description)
    : m_Line(line), m_File(file ? file : ""), m_Description(description)
{
}

CException::~CException() = default;

std::string CException::Describe() const
{
    return "Exception in: " + m_File + ", line: " + std::to_string(m_Line) + ". Description: " + m_Description;
}

CFileException::~CFileException() = default;

std::string CFileException::Describe() const
{
    return CException::Describe();
}

// ---------------------------------------------------------------------------------------------------------------
// CFile

namespace
{
constexpr uint32_t FLETCHER_MODULUS = 65535;
constexpr size_t RANGE_PIECE_SIZE = 65536;
constexpr size_t CHECKSUM_BLOCK_SIZE = 262144;
constexpr char END_OF_FILE_CHAR = static_cast<char>(0xFF);
}

namespace
{
// Each step keeps a sum at or below 65535 by one subtraction of 65535, so a sum that is not 0 ends as its
// remainder modulo 65535 with 65535 in place of 0, and a sum stays 0 only while nothing but zeros was added. The
// sums are therefore taken in blocks short enough for 32 bits and reduced once per block, which gives the same
// values as the step-by-step rule.
constexpr size_t kChecksumBlockBytes = 5552;

uint32_t ReduceChecksumSum(uint64_t sum)
{
    if (sum == 0)
        return 0;
    const uint32_t rest = static_cast<uint32_t>(sum % FLETCHER_MODULUS);
    return rest == 0 ? FLETCHER_MODULUS : rest;
}
}  // namespace

void AddToFileChecksum(uint32_t& sum1, uint32_t& sum2, const uint8_t* bytes, size_t count)
{
    uint32_t a = sum1;
    uint32_t b = sum2;
    while (count > 0)
    {
        const size_t block = count < kChecksumBlockBytes ? count : kChecksumBlockBytes;
        // The largest sums of a block stay below 2^32: a < 65536 + 255 * 5552 and b grows by at most a per byte.
        uint32_t blockA = a;
        uint32_t blockB = b;
        size_t index = 0;
        for (; index + 8 <= block; index += 8)
        {
            blockA += bytes[index];
            blockB += blockA;
            blockA += bytes[index + 1];
            blockB += blockA;
            blockA += bytes[index + 2];
            blockB += blockA;
            blockA += bytes[index + 3];
            blockB += blockA;
            blockA += bytes[index + 4];
            blockB += blockA;
            blockA += bytes[index + 5];
            blockB += blockA;
            blockA += bytes[index + 6];
            blockB += blockA;
            blockA += bytes[index + 7];
            blockB += blockA;
        }
        for (; index < block; ++index)
        {
            blockA += bytes[index];
            blockB += blockA;
        }
        a = ReduceChecksumSum(blockA);
        b = ReduceChecksumSum(blockB);
        bytes += block;
        count -= block;
    }
    sum1 = a;
    sum2 = b;
}

CFile::CFile(const std::string& name, int32_t mode, int32_t access)
    : m_Line(1), m_LastChar(0), m_PushedBack(false), m_Mode(mode), m_Access(access), m_Name(name)
{
}

CFile::~CFile() = default;

void CFile::UnreadChar()
{
    m_PushedBack = true;
    // The re-read counts the newline again, so the line stays where a single read left it.
    if (m_LastChar == '\n')
        --m_Line;
}

void CFile::SetMode(int32_t mode)
{
    m_Mode = mode;
}

bool CFile::SetPosition(int32_t position)
{
    return false;
}

void CFile::SeekToEnd()
{
}

bool CFile::Rewind()
{
    return false;
}

bool CFile::Flush()
{
    return false;
}

uint32_t CFile::Checksum(int32_t length)
{
    return 0;
}

bool CFile::ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData)
{
    if (to < 0)
        to = static_cast<int32_t>(std::min<int64_t>(Length(), INT32_MAX));
    if (!SetPosition(from))
        return false;
    uint8_t buffer[RANGE_PIECE_SIZE];
    int64_t remaining = static_cast<int64_t>(to) - from;
    while (remaining > 0)
    {
        const size_t count = static_cast<size_t>(std::min<int64_t>(remaining, RANGE_PIECE_SIZE));
        if (!Read(buffer, count))
            return false;
        if (callback)
            callback(userData, buffer, static_cast<int32_t>(count));
        remaining -= static_cast<int64_t>(count);
    }
    return true;
}

int64_t CFile::LastModifiedTime()
{
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// CArchiveFile

CArchiveFile::CArchiveFile(const std::string& name, int32_t mode, int32_t access)
    : CFile(name, mode, access), m_Handle(nullptr), m_AtEnd(false)
{
    m_Handle = VfsOpenFile(name.c_str(), access);
    if (!m_Handle)
        QEL_THROW_FILE_EXCEPTION("Could not open file: " + name);
}

CArchiveFile::~CArchiveFile()
{
    VfsCloseFile(m_Handle);
}

char CArchiveFile::ReadChar()
{
    if (m_LastChar == '\n')
        ++m_Line;
    if (m_PushedBack)
    {
        m_PushedBack = false;
        return m_LastChar;
    }
    uint8_t byte = 0;
    if (!m_Handle || PHYSFS_readBytes(m_Handle->m_File, &byte, 1) != 1)
    {
        m_AtEnd = true;
        m_LastChar = END_OF_FILE_CHAR;
        return m_LastChar;
    }
    m_LastChar = static_cast<char>(byte);
    return m_LastChar;
}

bool CArchiveFile::ReadAll(CQelArray<uint8_t>& bytes)
{
    const int64_t length = Length();
    if (length > INT32_MAX)
        QEL_THROW_FILE_EXCEPTION("Failed to read from file");
    bytes.Resize(static_cast<int32_t>(length));
    // A file shorter than its length says is a failed read (Read throws), not a file with garbage at its end.
    if (length > 0)
        Read(bytes.GetData(), static_cast<size_t>(length));
    return true;
}

bool CArchiveFile::Reopen(int32_t mode, int32_t access)
{
    if (!m_Handle)
        return false;
    VfsCloseFile(m_Handle);
    m_Handle = nullptr;
    m_Mode = mode;
    m_Access = access;
    m_LastChar = 0;
    m_PushedBack = false;
    m_AtEnd = false;
    m_Line = 1;
    m_Handle = VfsOpenFile(m_Name.c_str(), access);
    return m_Handle != nullptr;
}

bool CArchiveFile::Read(void* buffer, size_t size)
{
    if (size == 0)
        return true;
    if (!m_Handle || !buffer || PHYSFS_readBytes(m_Handle->m_File, buffer, size) != static_cast<PHYSFS_sint64>(size))
        QEL_THROW_FILE_EXCEPTION("Failed to read from file");
    return true;
}

bool CArchiveFile::CanRead()
{
    return true;
}

void CArchiveFile::WriteAll(const void* data, size_t size)
{
    if (size == 0)
        return;
    if (!m_Handle || !data || PHYSFS_writeBytes(m_Handle->m_File, data, size) != static_cast<PHYSFS_sint64>(size))
        QEL_THROW_FILE_EXCEPTION("Failed writing file");
}

void CArchiveFile::WriteString(const char* text)
{
    if (!text || !text[0])
        return;
    const size_t length = std::strlen(text);
    if (m_Mode == FILE_MODE_RAW)
    {
        WriteAll(text, length);
        return;
    }
    std::string expanded;
    expanded.reserve(length * 2);
    for (const char* cursor = text; *cursor; ++cursor)
    {
        if (*cursor == '\n')
            expanded += '\r';
        expanded += *cursor;
    }
    WriteAll(expanded.data(), expanded.size());
}

void CArchiveFile::WriteInt32(int32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    WriteAll(bytes, sizeof(bytes));
}

void CArchiveFile::WriteByte(uint8_t value)
{
    WriteAll(&value, 1);
}

void CArchiveFile::Write(const void* data, size_t size)
{
    WriteAll(data, size);
}

bool CArchiveFile::IsGood()
{
    return m_Handle && !m_AtEnd;
}

bool CArchiveFile::SetPosition(int32_t position)
{
    if (!m_Handle || !VfsSeek(m_Handle, position, 0))
        return false;
    m_AtEnd = false;
    return true;
}

void CArchiveFile::SeekToEnd()
{
    if (!m_Handle)
        return;
    const int64_t length = PHYSFS_fileLength(m_Handle->m_File);
    if (length >= 0)
        PHYSFS_seek(m_Handle->m_File, static_cast<PHYSFS_uint64>(length));
}

bool CArchiveFile::Rewind()
{
    if (!m_Handle)
        return false;
    m_AtEnd = false;
    return PHYSFS_seek(m_Handle->m_File, 0) != 0;
}

bool CArchiveFile::Flush()
{
    return m_Handle && PHYSFS_flush(m_Handle->m_File) != 0;
}

int64_t CArchiveFile::Tell()
{
    if (!m_Handle)
        return -1;
    const int64_t position = PHYSFS_tell(m_Handle->m_File);
    return position < 0 ? -1 : position;
}

int64_t CArchiveFile::Length()
{
    if (!m_Handle)
        return 0;
    const int64_t length = PHYSFS_fileLength(m_Handle->m_File);
    return length < 0 ? 0 : length;
}

uint32_t CArchiveFile::Checksum(int32_t length)
{
    if (length == -1)
        length = static_cast<int32_t>(std::min<int64_t>(Length(), INT32_MAX));
    uint32_t sum1 = 0;
    uint32_t sum2 = 0;
    if (!m_Handle)
        return 0;
    PHYSFS_seek(m_Handle->m_File, 0);
    uint8_t block[CHECKSUM_BLOCK_SIZE];
    int64_t done = 0;
    while (!PHYSFS_eof(m_Handle->m_File) && done < length)
    {
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(length - done, CHECKSUM_BLOCK_SIZE));
        const PHYSFS_sint64 got = PHYSFS_readBytes(m_Handle->m_File, block, wanted);
        if (got <= 0)
            break;
        AddToFileChecksum(sum1, sum2, block, static_cast<size_t>(got));
        done += got;
    }
    return (sum1 << 16) | sum2;
}

int64_t CArchiveFile::LastModifiedTime()
{
    PHYSFS_Stat stat;
    if (!PHYSFS_stat(m_Name.c_str(), &stat))
        return -1;
    return stat.modtime;
}

// ---------------------------------------------------------------------------------------------------------------
// CChecksumFile

CChecksumFile::CChecksumFile() : CFile("checksum", FILE_MODE_RAW, VFS_MODE_WRITE), m_Sum1(0), m_Sum2(0)
{
}

char CChecksumFile::ReadChar()
{
    return 0;
}

bool CChecksumFile::ReadAll(CQelArray<uint8_t>& bytes)
{
    return false;
}

bool CChecksumFile::Reopen(int32_t mode, int32_t access)
{
    if (access == VFS_MODE_READ || access == VFS_MODE_WRITE)
    {
        m_Mode = mode;
        m_Sum1 = 0;
        m_Sum2 = 0;
        m_LastChar = 0;
        m_PushedBack = false;
        m_Access = VFS_MODE_WRITE;
        m_Line = 1;
        // A sink cannot be read: reopening for reading starts it afresh for writing and says no.
        return access == VFS_MODE_WRITE;
    }
    if (access == VFS_MODE_APPEND)
    {
        m_Mode = mode;
        m_Access = VFS_MODE_APPEND;
        m_LastChar = 0;
        m_PushedBack = false;
        m_Line = 1;
        return true;
    }
    return false;
}

bool CChecksumFile::Read(void* buffer, size_t size)
{
    return false;
}

bool CChecksumFile::CanRead()
{
    return false;
}

void CChecksumFile::WriteString(const char* text)
{
    if (text)
        Write(text, std::strlen(text));
}

void CChecksumFile::WriteInt32(int32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    Write(bytes, sizeof(bytes));
}

void CChecksumFile::WriteByte(uint8_t value)
{
    Write(&value, 1);
}

void CChecksumFile::Write(const void* data, size_t size)
{
    if (data)
        AddToFileChecksum(m_Sum1, m_Sum2, static_cast<const uint8_t*>(data), size);
}

bool CChecksumFile::IsGood()
{
    return m_Access == VFS_MODE_WRITE || m_Access == VFS_MODE_APPEND;
}

bool CChecksumFile::SetPosition(int32_t position)
{
    return false;
}

void CChecksumFile::SeekToEnd()
{
}

bool CChecksumFile::Rewind()
{
    m_Sum1 = 0;
    m_Sum2 = 0;
    return true;
}

bool CChecksumFile::Flush()
{
    return false;
}

int64_t CChecksumFile::Tell()
{
    return 0;
}

int64_t CChecksumFile::Length()
{
    return 4;
}

uint32_t CChecksumFile::Checksum(int32_t length)
{
    return (m_Sum1 << 16) | m_Sum2;
}

int64_t CChecksumFile::LastModifiedTime()
{
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// CMemoryFile

CMemoryFile::CMemoryFile(CQelArray<uint8_t>* array, int32_t mode, int32_t access, bool owns)
    : CFile(std::string(), mode, access), m_Array(array), m_Buffer(nullptr), m_Size(0), m_Position(0), m_Capacity(-1),
      m_Overflow(false), m_Owns(owns)
{
}

CMemoryFile::CMemoryFile(uint8_t* buffer, int32_t length)
    : CFile(std::string(), FILE_MODE_RAW, VFS_MODE_READ), m_Array(nullptr), m_Buffer(buffer), m_Size(0), m_Position(0),
      m_Capacity(0), m_Overflow(false), m_Owns(false)
{
    if (buffer && length > 0)
    {
        m_Size = length;
        m_Capacity = length;
    }
}

CMemoryFile::~CMemoryFile()
{
    if (m_Owns)
        delete m_Array;
}

uint8_t* CMemoryFile::GetData()
{
    if (m_Array)
        return m_Array->GetData();
    return m_Buffer;
}

int32_t CMemoryFile::GetLength() const
{
    if (m_Array)
        return m_Array->GetSize();
    return m_Size;
}

char CMemoryFile::ReadChar()
{
    if (m_LastChar == '\n')
        ++m_Line;
    if (m_PushedBack)
    {
        m_PushedBack = false;
        return m_LastChar;
    }
    if (m_Position >= 0 && m_Position < GetLength())
    {
        m_LastChar = static_cast<char>(GetData()[m_Position]);
        ++m_Position;
        return m_LastChar;
    }
    // Past the end the position still moves, which is how IsGood learns that no byte was there.
    if (m_Position < INT32_MAX)
        ++m_Position;
    m_LastChar = END_OF_FILE_CHAR;
    return m_LastChar;
}

bool CMemoryFile::ReadAll(CQelArray<uint8_t>& bytes)
{
    const int32_t length = GetLength();
    if (&bytes != m_Array)
    {
        bytes.Resize(length);
        if (length > 0)
            std::memcpy(bytes.GetData(), GetData(), static_cast<size_t>(length));
    }
    m_Position = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(m_Position) + length, INT32_MAX));
    return true;
}

bool CMemoryFile::Reopen(int32_t mode, int32_t access)
{
    m_Mode = mode;
    m_Access = access;
    m_LastChar = 0;
    m_PushedBack = false;
    m_Line = 1;
    if (access == VFS_MODE_WRITE)
    {
        if (m_Array)
            m_Array->Resize(0);
        m_Size = 0;
        m_Position = 0;
    }
    else if (access == VFS_MODE_APPEND)
        m_Position = GetLength();
    else
        m_Position = 0;
    return true;
}

bool CMemoryFile::Read(void* buffer, size_t size)
{
    const int64_t remaining = static_cast<int64_t>(GetLength()) - m_Position;
    if (remaining < 0 || static_cast<uint64_t>(remaining) < size)
        return false;
    if (size > 0)
    {
        std::memcpy(buffer, GetData() + m_Position, size);
        m_Position += static_cast<int32_t>(size);
    }
    return true;
}

bool CMemoryFile::CanRead()
{
    return true;
}

void CMemoryFile::WriteString(const char* text)
{
    if (text)
        Write(text, std::strlen(text));
}

void CMemoryFile::WriteInt32(int32_t value)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof(bytes));
    Write(bytes, sizeof(bytes));
}

void CMemoryFile::WriteByte(uint8_t value)
{
    Write(&value, 1);
}

void CMemoryFile::Write(const void* data, size_t size)
{
    if (size == 0)
        return;
    if (!data)
        return;
    if (m_Array)
    {
        const int32_t length = m_Array->GetSize();
        const int32_t start = std::min(std::max(m_Position, 0), length);
        const int64_t end = static_cast<int64_t>(start) + static_cast<int64_t>(size);
        if (end > INT32_MAX)
        {
            m_Overflow = true;
            return;
        }
        if (end > length)
            m_Array->Resize(static_cast<int32_t>(end));
        std::memcpy(m_Array->GetData() + start, data, size);
        m_Position = static_cast<int32_t>(end);
        return;
    }
    // A fixed buffer takes a write only whole and only when it fits.
    if (!m_Buffer || m_Position < 0 || static_cast<int64_t>(m_Position) + static_cast<int64_t>(size) > m_Capacity)
    {
        m_Overflow = true;
        return;
    }
    std::memcpy(m_Buffer + m_Position, data, size);
    m_Position += static_cast<int32_t>(size);
    m_Size = std::max(m_Size, m_Position);
}

bool CMemoryFile::IsGood()
{
    const bool knownLength = m_Array != nullptr || m_Buffer != nullptr;
    return !m_Overflow && knownLength && m_Position <= GetLength();
}

bool CMemoryFile::SetPosition(int32_t position)
{
    if (position < 0 || position > GetLength())
        return false;
    m_Position = position;
    return true;
}

void CMemoryFile::SeekToEnd()
{
    m_Position = GetLength();
}

bool CMemoryFile::Rewind()
{
    m_Overflow = false;
    m_Position = 0;
    return true;
}

bool CMemoryFile::Flush()
{
    return false;
}

int64_t CMemoryFile::Tell()
{
    return m_Position;
}

int64_t CMemoryFile::Length()
{
    return GetLength();
}

uint32_t CMemoryFile::Checksum(int32_t length)
{
    const int32_t total = GetLength();
    if (length < 0 || length > total)
        length = total;
    Rewind();
    uint32_t sum1 = 0;
    uint32_t sum2 = 0;
    if (length > 0)
        AddToFileChecksum(sum1, sum2, GetData(), static_cast<size_t>(length));
    m_Position = length;
    return (sum1 << 16) | sum2;
}

bool CMemoryFile::ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData)
{
    const int32_t length = GetLength();
    if (to < 0)
        to = length;
    // The callback gets a pointer into the content: a range outside it would hand out bytes that are not there.
    if (from < 0 || from > to || to > length)
        return false;
    if (callback)
        callback(userData, GetData() ? GetData() + from : nullptr, to - from);
    m_Position = to;
    return true;
}

int64_t CMemoryFile::LastModifiedTime()
{
    return 0;
}

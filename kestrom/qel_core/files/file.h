// Files as objects: a byte stream with a position, a one-character push-back and a line counter for the lexers.
// Kinds: files of the virtual file system (CArchiveFile), memory (CMemoryFile) and a checksum sink (CChecksumFile).
// Failed opens, failed writes and short reads of file objects throw CFileException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

template <typename T>
class CQelArray;

struct SVfsHandle;

// An engine exception: the source place of the throwing code and what went wrong.
class CException
{
public:
    CException(int32_t line, const char* file, const std::string& description);
    CException(const CException& other) = default;
    virtual ~CException();

    // "Exception in: <file>, line: <line>. Description: <description>"
    virtual std::string Describe() const;

    int32_t GetLine() const { return m_Line; }
    const std::string& GetFile() const { return m_File; }
    const std::string& GetDescription() const { return m_Description; }

protected:
    int32_t m_Line;
    std::string m_File;
    std::string m_Description;
};

class CFileException : public CException
{
public:
    using CException::CException;
    CFileException(const CFileException& other) = default;
    ~CFileException() override;
    std::string Describe() const override;
};

#define QEL_THROW_FILE_EXCEPTION(description) throw ::CFileException(__LINE__, __FILE__, (description))

// Mode: 0 raw, anything else text. Access: 0 read, 1 write, 2 append (the open modes of the file system).
constexpr int32_t FILE_MODE_RAW = 0;
constexpr int32_t FILE_MODE_TEXT = 1;

class CMemoryFile;

// A file that shows a window of a memory file: the window's bytes start at m_Start of the memory file and end after
// m_Limit bytes (negative: at the memory file's end). Lexers read such a file in place; they move the memory file's
// position and the window's own position counter, m_Position, which counts from m_Start.
struct SFileMemoryWindow
{
    CMemoryFile* m_Memory = nullptr;
    int64_t m_Start = 0;
    int64_t m_Limit = -1;
    int32_t* m_Position = nullptr;
};

class CFile
{
public:
    // Called with the user data, the bytes and their count.
    using ReadRangeCallback = bool (*)(void* userData, const uint8_t* bytes, int32_t count);

    CFile(const std::string& name, int32_t mode, int32_t access);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // The next byte. The line counter goes up when the byte before it was a newline; after UnreadChar the last
    // byte comes again. At the end: 0xFF (as a char), and IsGood turns false.
    virtual char ReadChar() = 0;
    virtual void UnreadChar();
    virtual bool ReadAll(CQelArray<uint8_t>& bytes) = 0;
    virtual bool Reopen(int32_t mode, int32_t access) = 0;
    virtual bool Read(void* buffer, size_t size) = 0;
    virtual bool CanRead() = 0;
    virtual void WriteString(const char* text) = 0;
    // The 4 bytes of the value in memory (little-endian) order.
    virtual void WriteInt32(int32_t value) = 0;
    virtual void WriteByte(uint8_t value) = 0;
    virtual void Write(const void* data, size_t size) = 0;
    virtual bool IsGood() = 0;
    virtual void SetMode(int32_t mode);
    virtual bool SetPosition(int32_t position);
    virtual void SeekToEnd();
    virtual bool Rewind();
    virtual bool Flush();
    virtual int64_t Tell() = 0;
    virtual int64_t Length() = 0;
    // Fletcher-style sums over the first length bytes (-1: all); the sums start at 0, not 1.
    virtual uint32_t Checksum(int32_t length);
    // Hands the bytes from..to (to < 0: the end) to the callback in pieces of at most 64 KiB.
    virtual bool ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData);
    virtual int64_t LastModifiedTime();
    // False for files whose bytes are not a window of a memory file.
    virtual bool GetMemoryWindow(SFileMemoryWindow& window) { return false; }

    int32_t GetLine() const { return m_Line; }
    int32_t GetMode() const { return m_Mode; }
    int32_t GetAccess() const { return m_Access; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

protected:
    int32_t m_Line;
    char m_LastChar;
    bool m_PushedBack;
    int32_t m_Mode;
    int32_t m_Access;
    std::string m_Name;
};

// One step of the running sums that CFile::Checksum and CChecksumFile share; exposed so that every kind of file
// gives the same value for the same bytes.
void AddToFileChecksum(uint32_t& sum1, uint32_t& sum2, const uint8_t* bytes, size_t count);

// A file of the virtual file system, open from construction (which throws when the open fails).
class CArchiveFile : public CFile
{
public:
    CArchiveFile(const std::string& name, int32_t mode, int32_t access);
    ~CArchiveFile() override;

    char ReadChar() override;
    // The whole file; a short read throws "Failed to read from file".
    bool ReadAll(CQelArray<uint8_t>& bytes) override;
    bool Reopen(int32_t mode, int32_t access) override;
    bool Read(void* buffer, size_t size) override;
    bool CanRead() override;
    // In text mode every newline is written as carriage return + newline.
    void WriteString(const char* text) override;
    void WriteInt32(int32_t value) override;
    void WriteByte(uint8_t value) override;
    void Write(const void* data, size_t size) override;
    bool IsGood() override;
    bool SetPosition(int32_t position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    bool Flush() override;
    int64_t Tell() override;
    int64_t Length() override;
    uint32_t Checksum(int32_t length) override;
    int64_t LastModifiedTime() override;

private:
    void WriteAll(const void* data, size_t size);

    SVfsHandle* m_Handle;
    bool m_AtEnd;
};

// A write-only sink that keeps only the checksum of what is written; never touches a disk and never fails.
class CChecksumFile : public CFile
{
public:
    CChecksumFile();

    char ReadChar() override;
    bool ReadAll(CQelArray<uint8_t>& bytes) override;
    bool Reopen(int32_t mode, int32_t access) override;
    bool Read(void* buffer, size_t size) override;
    bool CanRead() override;
    void WriteString(const char* text) override;
    void WriteInt32(int32_t value) override;
    void WriteByte(uint8_t value) override;
    void Write(const void* data, size_t size) override;
    bool IsGood() override;
    bool SetPosition(int32_t position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    bool Flush() override;
    int64_t Tell() override;
    int64_t Length() override;
    uint32_t Checksum(int32_t length) override;
    int64_t LastModifiedTime() override;

private:
    uint32_t m_Sum1;
    uint32_t m_Sum2;
};

// A file in memory: over a growable byte array (writes overwrite and extend it) or over a fixed buffer (a read
// view that also takes writes while they fit). Nothing is thrown.
class CMemoryFile : public CFile
{
public:
    // Over an array whose content stays as it is; with owns the file deletes the array.
    CMemoryFile(CQelArray<uint8_t>* array, int32_t mode, int32_t access, bool owns);
    // Over length bytes of a caller's buffer: mode 0, access 0, not owned.
    CMemoryFile(uint8_t* buffer, int32_t length);
    ~CMemoryFile() override;

    // Returns 0xFF at the end and still advances, so that IsGood turns false.
    char ReadChar() override;
    // The whole content, whatever the position; the position then advances by the length.
    bool ReadAll(CQelArray<uint8_t>& bytes) override;
    bool Reopen(int32_t mode, int32_t access) override;
    // False, copying nothing, when fewer than size bytes remain.
    bool Read(void* buffer, size_t size) override;
    bool CanRead() override;
    void WriteString(const char* text) override;
    void WriteInt32(int32_t value) override;
    void WriteByte(uint8_t value) override;
    void Write(const void* data, size_t size) override;
    // No overflow, a known length, and the position not beyond the end.
    bool IsGood() override;
    bool SetPosition(int32_t position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    bool Flush() override;
    int64_t Tell() override;
    int64_t Length() override;
    uint32_t Checksum(int32_t length) override;
    // The whole range in one piece; false when it lies outside the content.
    bool ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData) override;
    int64_t LastModifiedTime() override;

    // The content (null when there is none) and its length.
    uint8_t* GetData();
    int32_t GetLength() const;
    bool HasOverflowed() const { return m_Overflow; }

protected:
    // Lexers read memory files in place and move the position after every token, without virtual calls.
    friend class CLexer;

    CQelArray<uint8_t>* m_Array;
    uint8_t* m_Buffer;
    int32_t m_Size;
    int32_t m_Position;
    int32_t m_Capacity;  // -1 over an array
    bool m_Overflow;
    bool m_Owns;
};

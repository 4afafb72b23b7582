// A file that shows a window of another file, so that readers and writers which expect a whole file (lexers, the
// ZIP reader and writer) work on one part of a save: its meta part, or the archive behind its header.
#pragma once

#include "files/file.h"

#include <cstdint>

class CDelimitedFileProxy : public CFile
{
public:
    // The window starts at offset of the file (negative: where the file stands now) and holds limit bytes (negative:
    // up to the file's end). Moves the file to the window's start; the proxy must not outlive the file.
    CDelimitedFileProxy(CFile& file, int64_t offset, int64_t limit);
    ~CDelimitedFileProxy() override;

    // At the window's end: 0xFF, and IsGood turns false, as a memory file does at its end.
    char ReadChar() override;
    void UnreadChar() override;
    // Not offered: false.
    bool ReadAll(CQelArray<uint8_t>& bytes) override;
    bool Reopen(int32_t mode, int32_t access) override;
    // Reads stop at the window's end as writes do: a read that would cross it delivers the bytes up to it and
    // answers false.
    bool Read(void* buffer, size_t size) override;
    bool CanRead() override;
    void WriteString(const char* text) override;
    void WriteInt32(int32_t value) override;
    void WriteByte(uint8_t value) override;
    // Cut to the window's end.
    void Write(const void* data, size_t size) override;
    // Nothing read beyond the window's end, and the file good.
    bool IsGood() override;
    void SetMode(int32_t mode) override;
    // False for a position before the window.
    bool SetPosition(int32_t position) override;
    void SeekToEnd() override;
    bool Rewind() override;
    bool Flush() override;
    int64_t Tell() override;
    // The bytes of the file from the window's start, at least 0 and at most the limit.
    int64_t Length() override;
    // Positions count from the window's start; a range is cut to the window.
    bool ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData) override;
    int64_t LastModifiedTime() override;
    bool GetMemoryWindow(SFileMemoryWindow& window) override;

    int64_t GetOffset() const { return m_Offset; }
    int64_t GetLimit() const { return m_Limit; }

private:
    bool HasLimit() const { return m_Limit >= 0; }

    CFile& m_File;
    int32_t m_Offset;
    int32_t m_Limit;
    int32_t m_Position;
};

// Sources for the lexer tests: memory files over exactly the bytes of a test, and a file kind that is no memory
// file, so that lexers take the character-by-character path over ReadChar, UnreadChar, Read and IsGood.
#pragma once

#include "containers/qel_array.h"
#include "files/file.h"

#include <cstring>
#include <memory>
#include <string>

// A memory file over a heap buffer of exactly the test's bytes, so that a read past them is an ASan report.
class CExactMemoryFile
{
public:
    explicit CExactMemoryFile(const std::string& bytes)
        : m_Bytes(new uint8_t[bytes.empty() ? 1 : bytes.size()]),
          m_File((std::memcpy(m_Bytes.get(), bytes.data(), bytes.size()), m_Bytes.get()),
                 static_cast<int32_t>(bytes.size()))
    {
        m_File.SetName("test.txt");
    }

    CMemoryFile* Get() { return &m_File; }

private:
    std::unique_ptr<uint8_t[]> m_Bytes;
    CMemoryFile m_File;
};

// A read-only stream with the line counting and push-back of the file objects, but not a CMemoryFile.
class CStreamTestFile : public CFile
{
public:
    explicit CStreamTestFile(const std::string& bytes) : CFile("stream.txt", FILE_MODE_TEXT, 0), m_Bytes(bytes) {}

    char ReadChar() override
    {
        if (m_LastChar == '\n')
            ++m_Line;
        if (m_PushedBack)
        {
            m_PushedBack = false;
            return m_LastChar;
        }
        m_LastChar = (m_Position < m_Bytes.size()) ? m_Bytes[m_Position] : static_cast<char>(0xFF);
        ++m_Position;
        return m_LastChar;
    }
    bool ReadAll(CQelArray<uint8_t>&) override { return false; }
    bool Reopen(int32_t, int32_t) override { return false; }
    bool Read(void* buffer, size_t size) override
    {
        if (m_Position > m_Bytes.size() || m_Bytes.size() - m_Position < size)
            return false;
        std::memcpy(buffer, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }
    bool CanRead() override { return true; }
    void WriteString(const char*) override {}
    void WriteInt32(int32_t) override {}
    void WriteByte(uint8_t) override {}
    void Write(const void*, size_t) override {}
    bool IsGood() override { return m_Position <= m_Bytes.size(); }
    void SeekToEnd() override { m_Position = m_Bytes.size(); }
    int64_t Tell() override { return static_cast<int64_t>(m_Position); }
    int64_t Length() override { return static_cast<int64_t>(m_Bytes.size()); }

private:
    std::string m_Bytes;
    size_t m_Position = 0;
};

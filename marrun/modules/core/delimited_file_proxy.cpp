#include "delimited_file_proxy.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr char kEndOfData = static_cast<char>(0xFF);

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
}  // namespace

CDelimitedFileProxy::CDelimitedFileProxy(CFile& file, int64_t offset, int64_t limit)
    : CFile(file.GetName(), file.GetMode() != FILE_MODE_RAW ? FILE_MODE_TEXT : FILE_MODE_RAW, file.GetAccess()),
      m_File(file), m_Offset(ClampToInt32(offset < 0 ? file.Tell() : offset)), m_Limit(ClampToInt32(limit)),
      m_Position(0)
{
    if (m_Limit < 0)
        m_Limit = -1;
    m_File.SetPosition(m_Offset);
    m_Line = m_File.GetLine();
}

CDelimitedFileProxy::~CDelimitedFileProxy() = default;

char CDelimitedFileProxy::ReadChar()
{
    if (HasLimit() && m_Position >= m_Limit)
    {
        // The position still moves, which is how IsGood learns that no byte was there.
        if (m_Position < INT32_MAX)
            ++m_Position;
        m_LastChar = kEndOfData;
        return kEndOfData;
    }
    const char c = m_File.ReadChar();
    ++m_Position;
    m_Line = m_File.GetLine();
    return c;
}

void CDelimitedFileProxy::UnreadChar()
{
    // The end marker was never read from the file: giving it back must not give back the file's last byte.
    if (HasLimit() && m_Position > m_Limit)
    {
        --m_Position;
        return;
    }
    m_File.UnreadChar();
    --m_Position;
    m_Line = m_File.GetLine();
}

bool CDelimitedFileProxy::ReadAll(CQelArray<uint8_t>& bytes)
{
    return false;
}

bool CDelimitedFileProxy::Reopen(int32_t mode, int32_t access)
{
    if (!m_File.Reopen(mode, access))
        return false;
    m_Mode = mode;
    m_Access = access;
    m_LastChar = 0;
    m_PushedBack = false;
    m_Line = 1;
    m_Position = 0;
    m_File.SetPosition(m_Offset);
    return true;
}

bool CDelimitedFileProxy::Read(void* buffer, size_t size)
{
    size_t count = size;
    if (HasLimit())
    {
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(m_Limit) - m_Position);
        count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(std::min<size_t>(size, INT32_MAX))));
    }
    m_Position = ClampToInt32(static_cast<int64_t>(m_Position) + static_cast<int64_t>(count));
    const bool read = count == 0 || m_File.Read(buffer, count);
    return read && count == size;
}

bool CDelimitedFileProxy::CanRead()
{
    return false;
}

void CDelimitedFileProxy::WriteString(const char* text)
{
}

void CDelimitedFileProxy::WriteInt32(int32_t value)
{
}

void CDelimitedFileProxy::WriteByte(uint8_t value)
{
}

void CDelimitedFileProxy::Write(const void* data, size_t size)
{
    size_t count = size;
    if (HasLimit())
    {
        const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(m_Limit) - m_Position);
        count = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(std::min<size_t>(size, INT32_MAX))));
    }
    if (count > 0)
        m_File.Write(data, count);
    m_Position = ClampToInt32(static_cast<int64_t>(m_Position) + static_cast<int64_t>(count));
}

bool CDelimitedFileProxy::IsGood()
{
    return (!HasLimit() || m_Position <= m_Limit) && m_File.IsGood();
}

void CDelimitedFileProxy::SetMode(int32_t mode)
{
    m_Mode = mode != FILE_MODE_RAW ? FILE_MODE_TEXT : FILE_MODE_RAW;
    m_File.SetMode(mode);
}

bool CDelimitedFileProxy::SetPosition(int32_t position)
{
    // Before the window lie bytes that are not this file's.
    if (position < 0)
        return false;
    m_Position = position;
    return m_File.SetPosition(ClampToInt32(static_cast<int64_t>(m_Offset) + position));
}

void CDelimitedFileProxy::SeekToEnd()
{
    if (!HasLimit())
    {
        m_File.SeekToEnd();
        m_Position = ClampToInt32(m_File.Tell() - m_Offset);
        return;
    }
    m_Position = static_cast<int32_t>(Length());
    m_File.SetPosition(ClampToInt32(static_cast<int64_t>(m_Offset) + m_Position));
}

bool CDelimitedFileProxy::Rewind()
{
    m_Position = 0;
    return m_File.SetPosition(m_Offset);
}

bool CDelimitedFileProxy::Flush()
{
    return m_File.Flush();
}

int64_t CDelimitedFileProxy::Tell()
{
    return m_Position;
}

int64_t CDelimitedFileProxy::Length()
{
    const int64_t length = std::max<int64_t>(0, m_File.Length() - m_Offset);
    return HasLimit() ? std::min<int64_t>(length, m_Limit) : length;
}

bool CDelimitedFileProxy::ReadRange(int32_t from, int32_t to, ReadRangeCallback callback, void* userData)
{
    const int64_t length = Length();
    const int64_t end = to < 0 ? length : to;
    // A range past the window would hand out the bytes behind it.
    if (from < 0 || from > end || end > length)
        return false;
    const bool read = m_File.ReadRange(ClampToInt32(static_cast<int64_t>(m_Offset) + from),
                                       ClampToInt32(static_cast<int64_t>(m_Offset) + end), callback, userData);
    m_Position = ClampToInt32(m_File.Tell() - m_Offset);
    return read;
}

int64_t CDelimitedFileProxy::LastModifiedTime()
{
    return m_File.LastModifiedTime();
}

bool CDelimitedFileProxy::GetMemoryWindow(SFileMemoryWindow& window)
{
    CMemoryFile* memory = dynamic_cast<CMemoryFile*>(&m_File);
    if (!memory)
        return false;
    window.m_Memory = memory;
    window.m_Start = m_Offset;
    window.m_Limit = m_Limit;
    window.m_Position = &m_Position;
    return true;
}

// What both lexers do once per token, inline: in-place access to a memory source.
#pragma once

#include "containers/qel_array.h"
#include "files/file.h"
#include "parser/lexer.h"

bool CLexer::GetMemoryView(const char*& data, int64_t& position, int64_t& length) const
{
    if (!m_MemorySource || m_MemorySource->HasOverflowed())
    {
        return false;
    }
    // As GetData, GetLength and Tell give them.
    const CMemoryFile& source = *m_MemorySource;
    if (source.m_Array)
    {
        data = reinterpret_cast<const char*>(source.m_Array->GetData());
        length = data ? source.m_Array->GetSize() : 0;
    }
    else
    {
        data = reinterpret_cast<const char*>(source.m_Buffer);
        length = data ? source.m_Size : 0;
    }
    position = source.m_Position;
    if (m_WindowPosition)
    {
        // Only the window's bytes are the source's.
        const int64_t start = m_WindowStart < length ? m_WindowStart : length;
        data += start;
        length -= start;
        if (m_WindowLimit >= 0 && m_WindowLimit < length)
        {
            length = m_WindowLimit;
        }
        position -= start;
    }
    if (position < 0 || position > length)
    {
        position = length;
    }
    return true;
}

void CLexer::MoveMemoryPosition(int64_t position)
{
    // What SetPosition does with a position inside the data.
    if (m_WindowPosition)
    {
        *m_WindowPosition = static_cast<int32_t>(position);
        position += m_WindowStart;
    }
    m_MemorySource->m_Position = static_cast<int32_t>(position);
}

// A script held in memory with its reader, for the script benchmarks.
#pragma once

#include "containers/qel_array.h"
#include "files/file.h"
#include "parser/lexer.h"
#include "parser/reader.h"

#include <cstdint>
#include <memory>
#include <string>

class CMemoryScript
{
public:
    explicit CMemoryScript(const std::string& text)
    {
        m_Bytes.Assign(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
        m_File = std::make_unique<CMemoryFile>(&m_Bytes, FILE_MODE_TEXT, 0, false);
        m_File->SetName("bench.txt");
        m_Lexer = std::make_unique<CTextLexer>(m_File.get());
        m_Reader = std::make_unique<CReader>(m_Lexer.get(), false);
    }
    CReader& Reader() { return *m_Reader; }

private:
    CQelArray<uint8_t> m_Bytes;
    std::unique_ptr<CMemoryFile> m_File;
    std::unique_ptr<CLexer> m_Lexer;
    std::unique_ptr<CReader> m_Reader;
};

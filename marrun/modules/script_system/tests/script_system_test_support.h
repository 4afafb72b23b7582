// Shared pieces of the script system's tests: scripts read from memory, persistent objects written to text or
// binary, and a small game with one scope type ("country", type 5) installed through the setup table.
#pragma once

#include "containers/qel_array.h"
#include "files/file.h"
#include "parser/lexer.h"
#include "parser/persistent.h"
#include "parser/reader.h"
#include "parser/token_tree.h"
#include "parser/writer.h"
#include "script_scope.h"
#include "script_system_setup.h"

#include <cstring>
#include <memory>
#include <string>

namespace scripttest
{
constexpr uint16_t kCountry = 5;
constexpr uint16_t kProvince = 6;

inline CScopeObjectReference Country(uint32_t id)
{
    return CScopeObjectReference::MakeGame(kCountry, id);
}

inline CScopeObjectReference Province(uint32_t id)
{
    return CScopeObjectReference::MakeGame(kProvince, id);
}

// A script in memory with its lexer and reader; text or binary.
class CScript
{
public:
    explicit CScript(const std::string& bytes, bool binary = false, const char* name = "test.txt")
    {
        m_Bytes.Assign(static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
        m_File = std::make_unique<CMemoryFile>(&m_Bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 0, false);
        m_File->SetName(name);
        if (binary)
            m_Lexer = std::make_unique<CBinLexer>(m_File.get());
        else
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

// The object written as the value of "key = { ... }".
inline std::string Write(const CPersistent& object, bool binary, const char* key = "object")
{
    CQelArray<uint8_t> bytes;
    {
        CMemoryFile file(&bytes, binary ? FILE_MODE_RAW : FILE_MODE_TEXT, 1, false);
        CWriter writer(&file);
        writer.WriteKeyToken(GetOrCreateKeywordToken(key));
        object.Write(writer);
    }
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// Reads "key = { ... }" into the object; the result of its Read.
inline bool Read(CPersistent& object, const std::string& bytes, bool binary)
{
    CScript script(bytes, binary);
    script.Reader().ReadNext();
    return object.Read(script.Reader());
}

inline int32_t CountryKeyword()
{
    static const int32_t s_Token = GetOrCreateKeywordToken("country");
    return s_Token;
}

inline int32_t ProvinceKeyword()
{
    static const int32_t s_Token = GetOrCreateKeywordToken("province");
    return s_Token;
}

// The test game's hooks: countries are valid when their id is not 0.
inline SScriptSystemSetup MakeTestSetup()
{
    SScriptSystemSetup setup;
    // Provinces have no keyword: they are written by number.
    setup.m_ScopeTypeToKeyword = [](uint16_t type) { return type == kCountry ? CountryKeyword() : 0; };
    setup.m_KeywordToScopeType = [](int32_t token) -> uint16_t {
        return token == CountryKeyword() ? kCountry : token == ProvinceKeyword() ? kProvince : 0;
    };
    setup.m_IsGameScopeValid = [](const CScopeObjectReference& scope) { return scope.m_Identity != 0; };
    setup.m_GetGameScopeText = [](const CScopeObjectReference& scope) {
        return (scope.m_Type == kCountry ? "Country " : "Province ") + std::to_string(scope.m_Identity);
    };
    setup.m_GetScopeTypeName = [](uint16_t type) {
        return std::string(type == kCountry ? "country" : type == kProvince ? "province" : "");
    };
    setup.m_GetScopeValueDisplayText = [](const CScopeObjectReference& scope) {
        return "Land " + std::to_string(scope.m_Identity);
    };
    return setup;
}

// Installs a setup for the scope and the test game's again afterwards.
class CScopedScriptSetup
{
public:
    explicit CScopedScriptSetup(const SScriptSystemSetup& setup)
    {
        ResetScriptSystemForTests();
        InitScriptSystem(setup);
    }
    ~CScopedScriptSetup()
    {
        ResetScriptSystemForTests();
        InitScriptSystem(MakeTestSetup());
    }
    CScopedScriptSetup(const CScopedScriptSetup&) = delete;
    CScopedScriptSetup& operator=(const CScopedScriptSetup&) = delete;
};
}  // namespace scripttest
